#pragma once
// Pieces the streaming stand-in scripts share: outputs a manifest may leave out, failures
// injected at a chosen call, and the tone tokens they listen for.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

// A joint rule that tests set and the targets the decoders were fed; safe to use while a
// recognizer runs.
class JointControl {
public:
    // (encoder frame, last token) -> a token, or none for the stand-in's own answer.
    using JointRule = std::function<std::optional<std::int64_t>(const float* frame, std::int64_t lastToken)>;

    void setJointRule(JointRule rule) {
        std::lock_guard lock(mutex_);
        rule_ = std::move(rule);
    }
    std::optional<std::int64_t> jointOverride(const float* frame, std::int64_t lastToken) const {
        JointRule rule;
        {
            std::lock_guard lock(mutex_);
            rule = rule_;
        }
        return rule ? rule(frame, lastToken) : std::nullopt;
    }
    // The "targets" of every decoder call, in order.
    std::vector<std::int64_t> targetsLog() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    void recordTarget(std::int64_t target) {
        std::lock_guard lock(mutex_);
        targets_.push_back(target);
    }

private:
    mutable std::mutex mutex_;
    JointRule rule_;
    std::vector<std::int64_t> targets_;
};

}  // namespace vocalith::testkit::scripted
