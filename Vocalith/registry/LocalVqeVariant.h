#pragma once
// Which trained voice-enhancement model runs (`LocalVqeVariant`) and how many samples one model
// call consumes (`LocalVqeChunk`).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "Vocalith/foundation/EnumCases.h"

namespace vocalith {

class LocalVqeVariant {
public:
    enum class Value : std::uint8_t { v13, v12 };
    using enum Value;

    constexpr LocalVqeVariant(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }

    static constexpr std::array<LocalVqeVariant, 2> allCases() noexcept { return enumCases<LocalVqeVariant, 2>(); }
    constexpr std::string_view rawValue() const noexcept { return value_ == v13 ? "v1.3" : "v1.2"; }
    static constexpr std::optional<LocalVqeVariant> fromRawValue(std::string_view raw) noexcept {
        for (auto v : allCases()) {
            if (v.rawValue() == raw) return v;
        }
        return std::nullopt;
    }
    constexpr std::string_view modelBaseName() const noexcept {
        return value_ == v13 ? "localvqe-v1.3-4.8M" : "localvqe-v1.2-1.3M";
    }

private:
    Value value_;
};

class LocalVqeChunk {
public:
    enum class Value : std::uint8_t { realtime16ms, batch256ms };
    using enum Value;

    constexpr LocalVqeChunk(Value value) noexcept : value_(value) {}
    constexpr operator Value() const noexcept { return value_; }

    static constexpr std::array<LocalVqeChunk, 2> allCases() noexcept { return enumCases<LocalVqeChunk, 2>(); }
    constexpr std::string_view rawValue() const noexcept { return value_ == realtime16ms ? "16ms" : "256ms"; }
    static constexpr std::optional<LocalVqeChunk> fromRawValue(std::string_view raw) noexcept {
        for (auto c : allCases()) {
            if (c.rawValue() == raw) return c;
        }
        return std::nullopt;
    }
    // Samples at 16 kHz, and frames of 256 samples, per model call.
    constexpr int samplesPerCall() const noexcept { return value_ == realtime16ms ? 256 : 4096; }
    constexpr int framesPerCall() const noexcept { return value_ == realtime16ms ? 1 : 16; }

private:
    Value value_;
};

}  // namespace vocalith

template <>
struct std::hash<vocalith::LocalVqeVariant> {
    std::size_t operator()(vocalith::LocalVqeVariant v) const noexcept {
        return std::hash<std::string_view>{}(v.rawValue());
    }
};

template <>
struct std::hash<vocalith::LocalVqeChunk> {
    std::size_t operator()(vocalith::LocalVqeChunk c) const noexcept {
        return std::hash<std::string_view>{}(c.rawValue());
    }
};
