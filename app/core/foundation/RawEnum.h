#pragma once
// Enumerations stored by raw string. A type derives from RawEnum and brings its cases into scope:
//
//   namespace cases { enum class MicMode { justMe, room, off }; }
//   class MicMode : public RawEnum<MicMode, cases::MicMode, 3> {
//   public:
//       using RawEnum::RawEnum;
//       using enum cases::MicMode;
//       static constexpr std::array<std::string_view, 3> rawValues{"justMe", "room", "off"};
//   };
//
// so that `MicMode::room`, `mode == MicMode::off`, `switch (mode)` and `mode.rawValue()` all work.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <type_traits>

namespace ostrel {

struct RawEnumTag {};

template <class Self, class Case, std::size_t N>
class RawEnum : public RawEnumTag {
public:
    using CaseType = Case;
    static constexpr std::size_t caseCount = N;

    constexpr RawEnum(Case value) noexcept : value_(value) {}
    constexpr operator Case() const noexcept { return value_; }

    std::string_view rawValue() const noexcept { return Self::rawValues[static_cast<std::size_t>(value_)]; }

    // The case whose raw value is exactly `raw` (case-sensitive); none for any other string.
    static std::optional<Self> fromRawValue(std::string_view raw) noexcept {
        for (std::size_t i = 0; i < N; ++i)
            if (Self::rawValues[i] == raw) return Self(static_cast<Case>(i));
        return std::nullopt;
    }

    // Every case in declaration order.
    static std::array<Self, N> allCases() noexcept {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<Self, N>{Self(static_cast<Case>(I))...};
        }(std::make_index_sequence<N>{});
    }

    friend std::ostream& operator<<(std::ostream& os, const RawEnum& value) { return os << value.rawValue(); }

private:
    Case value_;
};

}  // namespace ostrel

template <class T>
    requires std::is_base_of_v<ostrel::RawEnumTag, T>
struct std::hash<T> {
    std::size_t operator()(const T& value) const noexcept {
        return std::hash<int>()(static_cast<int>(static_cast<typename T::CaseType>(value)));
    }
};
