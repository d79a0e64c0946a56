#pragma once

#include <optional>

namespace testsupport {

// The error of type E that `f` throws, or none when it returns; errors of other types pass through.
template <class E, class F>
std::optional<E> catchError(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace testsupport
