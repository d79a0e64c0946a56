/*
 * Fills a feature provider, empties it and fills it again to pin down three rules: a repeated name
 * replaces its array, clearing drops the references, and a full provider refuses a new name.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Vocalith/ml/ReusableFeatureProvider.h"

using namespace vocalith;
using platform::ml::MLMultiArray;

// Set, replaced, cleared and refilled, as a decoder does once per step.
TEST(ReusableFeatureProvider, HoldsTheArraysOfTheCurrentStepOnly) {
    const auto a = MLMultiArray::make({1}, platform::ml::MLMultiArrayDataType::float32);
    const auto b = MLMultiArray::make({1}, platform::ml::MLMultiArrayDataType::float32);
    ReusableFeatureProvider in;
    in.set("token", a);
    in.set("h_in", a);
    in.set("token", b);
    EXPECT_EQ(in.featureNames(), (std::set<std::string>{"h_in", "token"}));
    EXPECT_EQ(in.featureValue("token")->multiArrayValue(), b);
    EXPECT_EQ(in.featureValue("h_in")->multiArrayValue(), a);
    EXPECT_FALSE(in.featureValue("c_in"));

    // The second set of "token" already let go of a, so "h_in" holds the last reference to it
    // besides the local one.
    in.clear();
    EXPECT_TRUE(in.featureNames().empty());
    EXPECT_FALSE(in.featureValue("token"));
    EXPECT_EQ(a.use_count(), 1);  // let go of
    in.set("encoder", b);
    EXPECT_EQ(in.featureNames(), (std::set<std::string>{"encoder"}));

    // "encoder" is still set, so these seven names make eight, and the next new name has to throw.
    static const char* const names[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (const char* name : names) in.set(name, a);
    EXPECT_THROW(in.set("one too many", a), std::length_error);
    in.set("a", b);  // a name it has still takes a new array
    EXPECT_EQ(in.featureValue("a")->multiArrayValue(), b);
}
