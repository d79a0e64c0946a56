/*
 * Pins down the value types that carry a diarization run's output: segment identity, stage
 * timings, chunk embeddings and the result that bundles them. Expected numbers are written out by
 * hand and JSON is compared as exact text, so a change in key order or number formatting fails
 * here. Decoding tests start from a valid document and break one thing at a time, which ties each
 * refusal to a single cause.
 */
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "Vocalith/diarization/DiarizationResult.h"

using namespace vocalith;
using nlohmann::json;

namespace {

// Equal contents still give different ids, while a copy keeps the id of its source. The end lies
// before the start on purpose: 1.0 - 2.5 must come out as -1.5, not 0.
TEST(TimedSpeakerSegment, IdsAreFreshAndDurationIsNotClamped) {
    const TimedSpeakerSegment a("S1", {0.5f}, 2.5f, 1.0f, 0.9f);
    const TimedSpeakerSegment b("S1", {0.5f}, 2.5f, 1.0f, 0.9f);
    EXPECT_NE(a.id(), b.id());
    EXPECT_FLOAT_EQ(a.durationSeconds(), -1.5f);
    const TimedSpeakerSegment copy = a;
    EXPECT_EQ(copy.id(), a.id());
}

TEST(PipelineTimings, TotalsPercentagesAndBottleneck) {
    const PipelineTimings t(1, 2, 3, 4, 5, 5);
    // Inference covers segmentation, embedding and clustering only: 3 + 4 + 5 = 12. Processing
    // adds compilation, loading and post-processing for 20, so one second is 5 percent.
    EXPECT_EQ(t.totalInferenceSeconds(), 12);
    EXPECT_EQ(t.totalProcessingSeconds(), 20);
    const auto p = t.stagePercentages();
    ASSERT_EQ(p.size(), 6u);
    EXPECT_DOUBLE_EQ(p.at("Model Compilation"), 5);
    EXPECT_DOUBLE_EQ(p.at("Audio Loading"), 10);
    EXPECT_DOUBLE_EQ(p.at("Segmentation"), 15);
    EXPECT_DOUBLE_EQ(p.at("Embedding Extraction"), 20);
    EXPECT_DOUBLE_EQ(p.at("Speaker Clustering"), 25);
    EXPECT_DOUBLE_EQ(p.at("Post Processing"), 25);
    EXPECT_EQ(t.bottleneckStage(), "Speaker Clustering");  // the later equal stage does not replace it

    // With a total of 0 there is nothing to divide by, so no percentages are given, and the
    // bottleneck falls back to the first stage.
    const PipelineTimings zero(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(zero.totalInferenceSeconds(), 0);
    EXPECT_EQ(zero.totalProcessingSeconds(), 0);
    EXPECT_TRUE(zero.stagePercentages().empty());
    EXPECT_EQ(zero.bottleneckStage(), "Model Compilation");

    // Comparisons with NaN are false, so neither a NaN stage nor a NaN in first place may shift
    // the answer from the first stage. The total becomes NaN too, which leaves no usable
    // percentages.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(PipelineTimings(1, nan, 0, 0, 0, 0).bottleneckStage(), "Model Compilation");
    EXPECT_EQ(PipelineTimings(nan, 1, 0, 0, 0, 0).bottleneckStage(), "Model Compilation");
    EXPECT_TRUE(PipelineTimings(1, nan, 0, 0, 0, 0).stagePercentages().empty());
}

TEST(PipelineTimings, JsonKeepsKeyOrderAndStoredTotals) {
    const PipelineTimings t(1, 2, 3, 4, 5, 5.5);
    EXPECT_EQ(t.toJson().dump(),
              R"({"modelCompilationSeconds":1.0,"audioLoadingSeconds":2.0,"segmentationSeconds":3.0,)"
              R"("embeddingExtractionSeconds":4.0,"speakerClusteringSeconds":5.0,"postProcessingSeconds":5.5,)"
              R"("totalInferenceSeconds":12.0,"totalProcessingSeconds":20.5})");
    EXPECT_EQ(PipelineTimings::fromJson(json::parse(t.toJson().dump())), t);

    auto edited = json::parse(t.toJson().dump());
    // The stages still add up to 20.5, so reading back 99 shows that the stored total is taken as
    // it is and not summed again. Percentages follow it: 3 of 99 is about 3.03.
    edited["totalProcessingSeconds"] = 99;
    const auto decoded = PipelineTimings::fromJson(edited);
    EXPECT_EQ(decoded.totalProcessingSeconds(), 99);
    EXPECT_EQ(decoded.totalInferenceSeconds(), 12);
    EXPECT_DOUBLE_EQ(decoded.stagePercentages().at("Segmentation"), 3.0 / 99 * 100);
}

TEST(PipelineTimings, DecodingRefusesMissingKeysAndWrongTypes) {
    const auto good = json::parse(PipelineTimings(1, 2, 3, 4, 5, 6).toJson().dump());
    // One stage and both totals: the totals are required as well, although they could be derived
    // from the stages. A number written as a string is refused, not converted.
    for (const char* key : {"modelCompilationSeconds", "totalInferenceSeconds", "totalProcessingSeconds"}) {
        auto missing = good;
        missing.erase(key);
        EXPECT_THROW(PipelineTimings::fromJson(missing), json::exception) << key;
        auto wrong = good;
        wrong[key] = "1.0";
        EXPECT_THROW(PipelineTimings::fromJson(wrong), json::exception) << key;
    }
    EXPECT_THROW(PipelineTimings::fromJson(json::array()), json::exception);
    // JSON has no infinity, and nlohmann would write null for it, so encoding has to throw instead
    // of losing the value.
    EXPECT_THROW(PipelineTimings(std::numeric_limits<double>::infinity(), 0, 0, 0, 0, 0).toJson(),
                 std::invalid_argument);
}

TEST(ChunkEmbedding, JsonRoundTripAndStrictDecoding) {
    const ChunkEmbedding e("S2", 3, 1, 4.16, 4.336, {0.1f, -2.5f, 1e-7f}, {0.25, -1.0 / 3});
    const auto text = e.toJson().dump();
    // Floats must print in their own shortest form: 0.1f widened to double would read
    // 0.10000000149011612. The rho128 values are doubles and keep all their digits.
    EXPECT_EQ(text, R"({"speakerId":"S2","chunkIndex":3,"speakerIndex":1,"startTimeSeconds":4.16,)"
                    R"("endTimeSeconds":4.336,"embedding256":[0.1,-2.5,1e-07],"rho128":[0.25,-0.3333333333333333]})");
    EXPECT_EQ(ChunkEmbedding::fromJson(json::parse(text)), e);

    const auto good = json::parse(text);
    // Several cases target silent conversions: nlohmann's plain conversion would turn 1.5 into 1,
    // 1LL << 40 does not fit a 32-bit int, and 1e300 is far beyond the largest float.
    struct Bad {
        const char* name;
        const char* key;
        json value;  // null: remove the key
    } bads[] = {
        {"missing rho128", "rho128", nullptr},
        {"missing speakerId", "speakerId", nullptr},
        {"fractional chunk index", "chunkIndex", 1.5},
        {"chunk index beyond Int", "chunkIndex", 1LL << 40},
        {"string in the embedding", "embedding256", json::array({0.1, "x"})},
        {"float overflow in the embedding", "embedding256", json::array({1e300})},
        {"number as speaker id", "speakerId", 7},
    };
    for (const auto& b : bads) {
        // A fresh copy each time keeps the defects from piling up.
        auto j = good;
        if (b.value.is_null()) j.erase(b.key);
        else j[b.key] = b.value;
        EXPECT_THROW(ChunkEmbedding::fromJson(j), json::exception) << b.name;
    }
    EXPECT_THROW(ChunkEmbedding("S1", 0, 0, 0, 1, {std::numeric_limits<float>::quiet_NaN()}, {}).toJson(),
                 std::invalid_argument);
}

// Leaving an optional part out differs from passing an empty one: the chunk embeddings are absent
// in the first result, but present with no elements in the second. The stored segment keeps its
// id, since it is a copy.
TEST(DiarizationResult, StoresItsValuesUnchanged) {
    const DiarizationResult empty({});
    EXPECT_TRUE(empty.segments().empty());
    EXPECT_FALSE(empty.speakerDatabase());
    EXPECT_FALSE(empty.chunkEmbeddings());
    EXPECT_FALSE(empty.timings());

    const TimedSpeakerSegment s("S1", {1.0f}, 0, 1, 1);
    const DiarizationResult full({s}, std::map<std::string, std::vector<float>>{{"S1", {1.0f}}},
                                 std::vector<ChunkEmbedding>{}, PipelineTimings(1, 1, 1, 1, 1, 1));
    ASSERT_EQ(full.segments().size(), 1u);
    EXPECT_EQ(full.segments()[0].id(), s.id());
    EXPECT_EQ(full.speakerDatabase()->at("S1"), std::vector<float>{1.0f});
    EXPECT_TRUE(full.chunkEmbeddings()->empty());
    EXPECT_EQ(full.timings()->totalProcessingSeconds(), 6);
}

}  // namespace
