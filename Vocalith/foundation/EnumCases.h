#pragma once
// The cases of an enumeration wrapper, in declaration order. A wrapper is a class holding a
// nested `enum class Value` with cases 0..N-1 and a constructor from it.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace vocalith {

template <class E, std::size_t N>
constexpr std::array<E, N> enumCases() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<E, N>{E(static_cast<typename E::Value>(I))...};
    }(std::make_index_sequence<N>{});
}

// The case whose raw value is `raw` (exact, case-sensitive), for wrappers with allCases() and rawValue().
template <class E>
constexpr std::optional<E> enumFromRawValue(std::string_view raw) noexcept {
    for (auto c : E::allCases())
        if (c.rawValue() == raw) return c;
    return std::nullopt;
}

// Hashes a wrapper by its raw value: `template <> struct std::hash<W> : vocalith::RawValueHash<W> {};`
template <class E>
struct RawValueHash {
    std::size_t operator()(E e) const noexcept { return std::hash<std::string_view>{}(e.rawValue()); }
};

}  // namespace vocalith
