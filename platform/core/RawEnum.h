#pragma once
// Enumerations with raw values (strings, or numbers). A type derives from RawEnum, lists its
// cases in an enum declared beside it and its raw values in case order:
//
//   namespace cases { enum class MicMode { justMe, room, off }; }
//   class MicMode : public platform::RawEnum<MicMode, cases::MicMode, 3> {
//   public:
//       using RawEnum::RawEnum;
//       using enum cases::MicMode;
//       static constexpr std::array<std::string_view, 3> rawValues{"justMe", "room", "off"};
//   };
//
// so that `MicMode::room`, `mode == MicMode::off`, `switch (mode)`, `mode.rawValue()`,
// `MicMode::fromRawValue("room")`, `MicMode::allCases()` and `std::hash<MicMode>` all work. A type
// whose raw values live in a table of its .cpp declares its own rawValue() and fromRawValue(); one
// without raw values uses the rest.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform {

struct RawEnumTag {};

template <class Self, class Case, std::size_t N>
class RawEnum : public RawEnumTag {
public:
    using Value = Case;
    static constexpr std::size_t caseCount = N;

    constexpr RawEnum(Case value) noexcept : value_(value) {}
    constexpr operator Case() const noexcept { return value_; }

    template <class S = Self>
    constexpr auto rawValue() const noexcept -> std::remove_cvref_t<decltype(S::rawValues[0])> {
        return S::rawValues[static_cast<std::size_t>(value_)];
    }

    // The case whose raw value is exactly `raw` (case-sensitive); none for any other value.
    template <class S = Self>
    static constexpr std::optional<Self> fromRawValue(
        typename std::remove_cvref_t<decltype(S::rawValues)>::value_type raw) noexcept {
        for (std::size_t i = 0; i < N; ++i)
            if (S::rawValues[i] == raw) return Self(static_cast<Case>(i));
        return std::nullopt;
    }

    // Every case in declaration order.
    static constexpr std::array<Self, N> allCases() noexcept {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<Self, N>{Self(static_cast<Case>(I))...};
        }(std::make_index_sequence<N>{});
    }

    friend std::ostream& operator<<(std::ostream& os, const RawEnum& value)
        requires requires(const Self& self) { self.rawValue(); }
    {
        return os << static_cast<const Self&>(value).rawValue();
    }

protected:
    Case value_;
};

}  // namespace platform

template <class T>
    requires std::is_base_of_v<platform::RawEnumTag, T>
struct std::hash<T> {
    std::size_t operator()(const T& value) const noexcept {
        return std::hash<std::size_t>()(static_cast<std::size_t>(static_cast<typename T::Value>(value)));
    }
};
