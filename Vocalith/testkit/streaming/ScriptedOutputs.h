#pragma once
// Pieces the streaming stand-in scripts share: outputs a manifest may leave out, failures
// injected at a chosen call, and the tone tokens they listen for.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ml/MLScriptedModel.h"

namespace vocalith::testkit::scripted {

inline constexpr auto f32 = platform::ml::MLMultiArrayDataType::float32;
inline constexpr auto i32 = platform::ml::MLMultiArrayDataType::int32;

// Tones 1 ... 30 (250 Hz x k) speak tokens 1 ... 30.
inline constexpr std::int64_t maxToneToken = 30;

// The output, or none when the manifest leaves it out.
inline std::shared_ptr<platform::ml::MLMultiArray> optionalOutput(platform::ml::ScriptedCall& call,
                                                                  const std::string& name,
                                                                  std::vector<std::int64_t> shape = {}) {
    try {
        return call.output(name, std::move(shape));
    } catch (const std::out_of_range&) {
        return nullptr;
    }
}

// Counts the call and throws when it is the one due to fail.
inline void failIfDue(std::atomic<std::int64_t>& calls, const std::atomic<std::int64_t>& failAt, const char* what) {
    const auto n = calls++;
    if (n == failAt.load()) throw std::runtime_error(std::string("scripted ") + what + " failure at call " + std::to_string(n));
}

}  // namespace vocalith::testkit::scripted
