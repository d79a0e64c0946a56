#pragma once
// The cases of an enumeration wrapper, in declaration order. A wrapper is a class holding a
// nested `enum class Value` with cases 0..N-1 and a constructor from it.

#include <array>
#include <cstddef>
#include <utility>

namespace vocalith {

template <class E, std::size_t N>
constexpr std::array<E, N> enumCases() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<E, N>{E(static_cast<typename E::Value>(I))...};
    }(std::make_index_sequence<N>{});
}

}  // namespace vocalith
