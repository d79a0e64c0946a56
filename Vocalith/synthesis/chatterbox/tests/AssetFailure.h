#pragma once
// The malformed-asset message a call throws, or "" when it succeeds.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"

namespace vocalith::testing_support {

inline std::string malformedAssetMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const ChatterboxError& e) {
        EXPECT_EQ(e.errorCase(), ChatterboxError::Case::malformedAsset);
        return e.payload();
    }
    return "";
}

}  // namespace vocalith::testing_support
