#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "Vocalith/registry/CanaryPrecision.h"
#include "Vocalith/registry/UnifiedEncoderPrecision.h"
#include "Vocalith/registry/LocalVqeVariant.h"
#include "Vocalith/registry/ModelNamesRecognition.h"
#include "Vocalith/registry/ChatterboxNanoOutputCapacity.h"
#include "Vocalith/registry/PocketTtsPrecision.h"

using namespace vocalith;

namespace {

// allCases in order with these raw values; each raw value makes its case; nothing else does.
template <class E>
void expectRawValues(const std::vector<std::string>& raws) {
    const auto all = E::allCases();
    ASSERT_EQ(all.size(), raws.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].rawValue(), raws[i]);
        EXPECT_EQ(E::fromRawValue(raws[i]), all[i]);
        std::string upper = raws[i];
        for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(E::fromRawValue(upper), std::nullopt) << upper;
        EXPECT_EQ(E::fromRawValue(" " + raws[i]), std::nullopt);
    }
    EXPECT_EQ(E::fromRawValue(""), std::nullopt);
}

}  // namespace

TEST(ModelEnumerationsTest, RawValues) {
    expectRawValues<CanaryPrecision>({"int4", "fp16", "int8"});
    expectRawValues<UnifiedEncoderPrecision>({"int8", "fp16"});
    expectRawValues<LocalVqeVariant>({"v1.3", "v1.2"});
    expectRawValues<LocalVqeChunk>({"16ms", "256ms"});
    expectRawValues<ChatterboxNanoOutputCapacity>({"standard", "extended"});
    expectRawValues<PocketTtsModelPlacement>({"gpu", "ane", "ane-state"});
    expectRawValues<ParakeetEncoderPrecision>({"int8", "int8-v2", "int4"});
    expectRawValues<ModelNames::Sortformer::ModelPrecision>({"fp16", "palettized"});
    EXPECT_EQ(CanaryPrecision::fromRawValue("fp32"), std::nullopt);
    EXPECT_EQ(PocketTtsModelPlacement::fromRawValue("aneState"), std::nullopt);

    std::unordered_set<CanaryPrecision> hashed{CanaryPrecision::int4, CanaryPrecision::fp16, CanaryPrecision::int4};
    EXPECT_EQ(hashed.size(), 2u);
}

TEST(ModelEnumerationsTest, MembersOfTheEnumerations) {
    EXPECT_EQ(ParakeetEncoderPrecision(ParakeetEncoderPrecision::int8).encoderFileName(), "Encoder.mlmodelc");
    EXPECT_EQ(ParakeetEncoderPrecision(ParakeetEncoderPrecision::int8V2).encoderFileName(), "Encoder_v2.mlmodelc");
    EXPECT_EQ(ParakeetEncoderPrecision(ParakeetEncoderPrecision::int4).encoderFileName(), "EncoderInt4.mlmodelc");

    EXPECT_EQ(LocalVqeChunk(LocalVqeChunk::realtime16ms).samplesPerCall(), 256);
    EXPECT_EQ(LocalVqeChunk(LocalVqeChunk::batch256ms).samplesPerCall(), 4096);
    EXPECT_EQ(LocalVqeChunk(LocalVqeChunk::batch256ms).framesPerCall(), 16);

    const ChatterboxNanoOutputCapacity standard = ChatterboxNanoOutputCapacity::standard;
    const ChatterboxNanoOutputCapacity extended = ChatterboxNanoOutputCapacity::extended;
    EXPECT_EQ(standard.flowTokenBucket(), 500);
    EXPECT_EQ(standard.melFrameBucket(), 1000);
    EXPECT_EQ(extended.flowTokenBucket(), 1000);
    EXPECT_EQ(extended.melFrameBucket(), 2000);
    EXPECT_EQ(standard.generationBudget(75), 422);
    EXPECT_EQ(extended.generationBudget(75), 922);
    EXPECT_EQ(standard.generationBudget(497), 0);
    EXPECT_EQ(standard.generationBudget(600), 0);
    EXPECT_EQ(standard.generationBudget(std::numeric_limits<int>::min()), std::numeric_limits<int>::max());
}
