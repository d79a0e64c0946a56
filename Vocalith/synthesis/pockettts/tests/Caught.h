#pragma once
// The error of type E that `body` throws; a test failure when it throws none.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "Vocalith/synthesis/pockettts/PocketTTSError.h"

template <class E, class F>
E caught(F&& body) {
    try {
        body();
    } catch (const E& e) {
        return e;
    }
    ADD_FAILURE() << "nothing thrown";
    throw std::logic_error("nothing thrown");
}

// The payload of the processingFailed error that `body` throws.
inline std::string processingFailure(const std::function<void()>& body) {
    const auto e = caught<vocalith::PocketTTSError>(body);
    EXPECT_EQ(e.errorCase(), vocalith::PocketTTSError::Case::processingFailed);
    return e.payload();
}
