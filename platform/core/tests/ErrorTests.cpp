/*
 * Checks how errors wrap one another and how they survive being shared or caught. A small error
 * type stands at the outer end of a chain, and casts show whether the concrete type is kept.
 */
#include <gtest/gtest.h>

#include "platform/core/Error.h"

namespace {

class SampleError : public platform::ErrorKind<SampleError> {
public:
    explicit SampleError(std::shared_ptr<const platform::Error> underlying = nullptr)
        : ErrorKind("Sample", 7, "Sample failed.", std::move(underlying)) {}
};

TEST(Error, ChainIsSearchedByDomainAndCode) {
    auto url = std::make_shared<const platform::Error>(std::string(platform::domains::urlLoading), -1001, "timed out");
    SampleError outer(url);
    // The outer error's own domain is "Sample", so a match here must come from the wrapped one.
    EXPECT_TRUE(outer.chainContains(platform::domains::urlLoading));
    EXPECT_TRUE(outer.chainContains(platform::domains::urlLoading, -1001));
    // The domain matches but the code differs, and both must match in the same error.
    EXPECT_FALSE(outer.chainContains(platform::domains::urlLoading, -1009));
    EXPECT_FALSE(outer.chainContains(platform::domains::posix));
    EXPECT_EQ(outer.underlying()->code(), -1001);
}

TEST(Error, SharingKeepsTheDynamicType) {
    SampleError e;
    std::shared_ptr<const platform::Error> shared = e.share();
    // A copy made as the base type would lose SampleError, and this cast would give null.
    EXPECT_NE(dynamic_cast<const SampleError*>(shared.get()), nullptr);

    auto fromCatch = platform::errorFromException(std::make_exception_ptr(platform::CancellationError()));
    EXPECT_NE(dynamic_cast<const platform::CancellationError*>(fromCatch.get()), nullptr);

    auto plain = platform::errorFromException(std::make_exception_ptr(std::runtime_error("boom")));
    // An exception from outside the platform's errors keeps its what() text as the description.
    EXPECT_EQ(plain->description(), "boom");
}

}  // namespace
