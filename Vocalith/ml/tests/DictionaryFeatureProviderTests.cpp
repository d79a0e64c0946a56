/*
 * Checks that the dictionary provider returns the values it was built from, sharing arrays by
 * pointer, and that it rejects unusable values when it is made, before a model sees them.
 */
#include <gtest/gtest.h>

#include "Vocalith/ml/DictionaryFeatureProvider.h"
#include "platform/ml/MLModelError.h"

using namespace vocalith;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;

TEST(DictionaryFeatureProvider, HandsTheValuesOnWithoutCopies) {
    const auto array = MLMultiArray::make({1, 2}, platform::ml::MLMultiArrayDataType::float32);
    const auto provider = makeDictionaryFeatureProvider({{"x", array}, {"n", MLFeatureValue::fromInt64(3)}});
    EXPECT_EQ(provider->featureNames(), (std::set<std::string>{"n", "x"}));
    // Compares pointers, not contents, so a copied array would fail here.
    EXPECT_EQ(provider->featureValue("x")->multiArrayValue(), array);
    EXPECT_EQ(provider->featureValue("n")->int64Value(), 3);
    EXPECT_FALSE(provider->featureValue("y"));
    EXPECT_TRUE(makeDictionaryFeatureProvider({})->featureNames().empty());
}

TEST(DictionaryFeatureProvider, RefusesValuesAModelCannotTake) {
    // Two ways to hold nothing: a value without any content, and a multi-array value whose pointer
    // is null.
    for (const auto& value : {MLFeatureValue(), MLFeatureValue(std::shared_ptr<MLMultiArray>())}) {
        try {
            makeDictionaryFeatureProvider({{"input_id", value}});
            // Reached only when nothing was thrown; without it an accepted value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const platform::ml::MLModelError& e) {
            EXPECT_EQ(e.errorCode(), platform::ml::MLModelErrorCode::featureType);
            // The message has to name the offending feature, so that a caller with several inputs
            // can find it.
            EXPECT_NE(e.description().find("input_id"), std::string::npos);
        }
    }
}
