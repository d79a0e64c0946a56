/*
 * Pins the fixed facts of the Inflect backend: how the two sizes are spelled, which channel count
 * and repository belong to each, and how errors read. The expected strings are written out in
 * full, so a change to a name, a path or a message shows here as a failure. No model is loaded and
 * nothing is fetched; the tests share no state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Vocalith/synthesis/inflect/InflectConstants.h"
#include "Vocalith/synthesis/inflect/InflectError.h"
#include "Vocalith/synthesis/inflect/InflectVariant.h"
#include "Vocalith/registry/ModelNames.h"

namespace vocalith {
namespace {

TEST(InflectVariant, RawValuesAreExact) {
    EXPECT_EQ(InflectVariants::fromRawValue("nano"), InflectVariant::nano);
    EXPECT_EQ(InflectVariants::fromRawValue("micro"), InflectVariant::micro);
    // Near misses: empty, wrong case and a trailing space. Matching neither trims nor folds case.
    for (const char* text : {"", "Nano", "MICRO", "micro "}) {
        EXPECT_EQ(InflectVariants::fromRawValue(text), std::nullopt) << text;
    }
    // The order of allCases is held as well as its content.
    EXPECT_EQ(InflectVariants::allCases[0], InflectVariant::micro);
    EXPECT_EQ(InflectVariants::allCases[1], InflectVariant::nano);
}

TEST(InflectVariant, ChannelsAndRepositories) {
    EXPECT_EQ(InflectConstants::interChannels(InflectVariant::micro), 192);
    EXPECT_EQ(InflectConstants::interChannels(InflectVariant::nano), 128);
    // rawValue starts with the owner while folderName leaves it out; the hub address needs the
    // first, the local cache path the second.
    EXPECT_EQ(InflectVariants::repo(InflectVariant::micro).rawValue(), "Quenmar/inflect-v2-coreml/micro");
    EXPECT_EQ(InflectVariants::repo(InflectVariant::nano).folderName(), "inflect-v2-coreml/nano");
    EXPECT_EQ(InflectVariants::subdirectory(InflectVariant::nano), "nano");
    // Every bucket has its bundle among the files a fetch must leave.
    const auto required = ModelNames::Inflect::requiredModels();
    // One synthesizer per bucket plus the encoder. The size check catches surplus names, the loop
    // below absent ones.
    EXPECT_EQ(required.size(), InflectConstants::frameBuckets.size() + 1);
    for (auto bucket : InflectConstants::frameBuckets) {
        EXPECT_TRUE(required.contains(ModelNames::Inflect::synthesizerFile(static_cast<int>(bucket)))) << bucket;
    }
}

TEST(InflectError, Descriptions) {
    struct Case {
        InflectError error;
        InflectError::Case errorCase;
        std::string text;
    };
    // Listed in the order of the numeric codes: the loop expects downloadFailed to be 0 and counts
    // up to 7 for notInitialized, so inserting or moving a case changes the codes callers see.
    const Case cases[] = {
        {InflectError::downloadFailed("x"), InflectError::Case::downloadFailed, "Inflect model download failed: x"},
        {InflectError::modelFileNotFound("encoder.mlmodelc"), InflectError::Case::modelFileNotFound,
         "Inflect model file not found: encoder.mlmodelc"},
        {InflectError::corruptedModel("a", "b"), InflectError::Case::corruptedModel, "Inflect model a failed to load: b"},
        {InflectError::phonemizationFailed("p"), InflectError::Case::phonemizationFailed,
         "Inflect phonemization failed: p"},
        {InflectError::inputProcessingFailed("i"), InflectError::Case::inputProcessingFailed,
         "Inflect input processing failed: i"},
        {InflectError::durationOverflow(2100, 2048), InflectError::Case::durationOverflow,
         "Predicted duration 2100 frames exceeds the largest bucket (2048); shorten the input chunk."},
        {InflectError::predictionFailed("q"), InflectError::Case::predictionFailed, "Inflect CoreML prediction failed: q"},
        {InflectError::notInitialized(), InflectError::Case::notInitialized,
         "Inflect backend is not initialized; call initialize() first."},
    };
    int code = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorCase(), c.errorCase);
        EXPECT_EQ(c.error.errorDescription(), c.text);
        EXPECT_EQ(c.error.code(), code++);
    }
    // The frame count stays readable as a number, not only inside the message.
    EXPECT_EQ(InflectError::durationOverflow(12345678, 2048).frames(), 12345678);
}

}  // namespace
}  // namespace vocalith
