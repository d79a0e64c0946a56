/*
 * Checks the value and provider types that a model call takes in and hands back: a feature value
 * holds one kind at a time, and a provider maps names to such values. Arrays are compared as
 * pointers, so the tests prove which object comes back and not merely what it contains. No model
 * is loaded, and the tests share nothing.
 */
#include <gtest/gtest.h>

#include "platform/ml/MLFeatureValue.h"

using namespace platform::ml;

TEST(MLFeatureValue, HoldsOneKindAndSharesArrays) {
    auto array = MLMultiArray::make({2}, MLMultiArrayDataType::float32);
    MLFeatureValue v(array);
    EXPECT_EQ(v.type(), MLFeatureType::multiArray);
    EXPECT_EQ(v.multiArrayValue(), array);  // the same object, not a copy
    EXPECT_EQ(MLFeatureValue::fromInt64(7).int64Value(), 7);
    EXPECT_EQ(MLFeatureValue::fromInt64(7).multiArrayValue(), nullptr);
    EXPECT_EQ(MLFeatureValue::fromDouble(0.5).type(), MLFeatureType::float64);
    EXPECT_EQ(MLFeatureValue::fromString("a").stringValue(), "a");
    EXPECT_EQ(MLFeatureValue().type(), MLFeatureType::invalid);
    // A null array makes an invalid value, the same as a default one, and not a multi-array value
    // that holds null.
    EXPECT_EQ(MLFeatureValue(std::shared_ptr<MLMultiArray>()).type(), MLFeatureType::invalid);
    EXPECT_EQ(static_cast<int>(MLFeatureType::multiArray), 5);
    EXPECT_EQ(static_cast<int>(MLFeatureType::state), 8);
}

TEST(MLDictionaryFeatureProvider, NamesItsFeaturesAndAnswersNoneForOthers) {
    auto a = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    MLDictionaryFeatureProvider p({{"a", MLFeatureValue(a)}, {"n", MLFeatureValue::fromInt64(3)}});
    EXPECT_EQ(p.featureNames(), (std::set<std::string>{"a", "n"}));
    EXPECT_EQ(p.featureValue("a")->multiArrayValue(), a);
    EXPECT_FALSE(p.featureValue("b").has_value());
    MLDictionaryFeatureProvider fromArrays(std::map<std::string, std::shared_ptr<MLMultiArray>>{{"x", a}});
    EXPECT_EQ(fromArrays.featureValue("x")->multiArrayValue(), a);
}

// A feature's array straight from a provider: the array itself, or null for a feature that is no
// array or is not there, from a dictionary and from a provider that answers only by values.
TEST(MLFeatureProvider, HandsOutAFeaturesArrayOrNull) {
    // Overrides nothing but these two methods, so multiArray() below runs the base class's own way
    // of finding an array.
    struct ByValues final : MLFeatureProvider {
        MLDictionaryFeatureProvider inner;
        std::set<std::string> featureNames() const override { return inner.featureNames(); }
        std::optional<MLFeatureValue> featureValue(const std::string& name) const override {
            return inner.featureValue(name);
        }
    };
    auto a = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    const std::map<std::string, MLFeatureValue> features{{"a", MLFeatureValue(a)}, {"n", MLFeatureValue::fromInt64(3)}};
    ByValues byValues;
    byValues.inner = MLDictionaryFeatureProvider(features);
    const MLDictionaryFeatureProvider dictionary(features);
    // The casts give the braced list one element type; two different pointer types could not be
    // deduced.
    for (const MLFeatureProvider* provider : {static_cast<const MLFeatureProvider*>(&byValues),
                                              static_cast<const MLFeatureProvider*>(&dictionary)}) {
        EXPECT_EQ(provider->multiArray("a"), a);
        EXPECT_EQ(provider->multiArray("n"), nullptr);
        EXPECT_EQ(provider->multiArray("b"), nullptr);
    }
}
