// The variants with their repositories, the constants, and every error message.

#include <gtest/gtest.h>

#include "Vocalith/synthesis/paradee/ParadeeConstants.h"
#include "Vocalith/synthesis/paradee/ParadeeError.h"

namespace vocalith {
namespace {

// Ties each variant to its raw value, subdirectory, remote path and local folder. Both variants
// share one remote path and differ in the last folder part, so their files stay apart on disk.
TEST(ParadeeConstants, VariantsNameTheirRepositoryFolders) {
    struct Case {
        ParadeeVariant variant;
        std::string_view raw, remote, folder;
    };
    // Listed in the order of allCases(), since the loop compares the two by index.
    const Case cases[] = {
        {ParadeeVariant::int8, "int8", "Quenmar/paradee-8m-coreml", "paradee-8m-coreml/int8"},
        {ParadeeVariant::fp32, "fp32", "Quenmar/paradee-8m-coreml", "paradee-8m-coreml/fp32"},
    };
    // An ASSERT, not an EXPECT: with a different count the test stops here, before the loop
    // indexes allCases().
    ASSERT_EQ(ParadeeVariant::allCases().size(), 2u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ParadeeVariant::allCases()[i], c.variant);
        EXPECT_EQ(c.variant.rawValue(), c.raw);
        EXPECT_EQ(c.variant.subdirectory(), c.raw);
        EXPECT_EQ(c.variant.repo().remotePath(), c.remote);
        EXPECT_EQ(c.variant.repo().folderName(), c.folder);
        // Closes the round trip: the raw value must lead back to the same variant.
        EXPECT_EQ(ParadeeVariant::fromRawValue(c.raw), c.variant);
    }
    // Checked at compile time, so a changed constant stops the build. 4000 frames of 600 samples
    // make 2,400,000 samples, which is 100 seconds at 24,000 per second.
    static_assert(ParadeeConstants::maxFrames * ParadeeConstants::samplesPerFrame == 2400000);
    static_assert(ParadeeConstants::maxPhonemeLength + 2 == 512);
    static_assert(ParadeeConstants::prosodyChannels + ParadeeConstants::textChannels == 736);
    static_assert(ParadeeConstants::sampleRate == 24000 && ParadeeConstants::defaultSpeed == 1.0f);
}

// Builds each error through its factory and checks its case, numeric code and exact message, so
// any change of wording has to be made here too.
TEST(ParadeeError, MessagesAndCases) {
    struct Case {
        ParadeeError error;
        ParadeeError::Case kind;
        std::string message;
    };
    // The order matters: a row's index is the code expected of its error, from 0 for
    // downloadFailed to 7 for notInitialized. A case inserted in the middle of the enumeration
    // would shift the codes after it and fail the test.
    const Case cases[] = {
        {ParadeeError::downloadFailed("no network"), ParadeeError::Case::downloadFailed,
         "Paradee model download failed: no network"},
        {ParadeeError::modelFileNotFound("vocab.json"), ParadeeError::Case::modelFileNotFound,
         "Paradee model file not found: vocab.json"},
        {ParadeeError::corruptedModel("ParadeeText.mlmodelc", "bad"), ParadeeError::Case::corruptedModel,
         "Paradee model ParadeeText.mlmodelc failed to load: bad"},
        {ParadeeError::unsupportedComputeUnits("cpuAndGPU"), ParadeeError::Case::unsupportedComputeUnits,
         "Paradee does not support compute units cpuAndGPU: the LSTMs abort on the GPU. "
         "Use .cpuOnly or .cpuAndNeuralEngine."},
        {ParadeeError::inputProcessingFailed("x"), ParadeeError::Case::inputProcessingFailed,
         "Paradee input processing failed: x"},
        {ParadeeError::durationOverflow(4001, 4000), ParadeeError::Case::durationOverflow,
         "Predicted duration 4001 frames exceeds the model limit (4000); shorten the input."},
        {ParadeeError::predictionFailed("y"), ParadeeError::Case::predictionFailed,
         "Paradee CoreML prediction failed: y"},
        {ParadeeError::notInitialized(), ParadeeError::Case::notInitialized,
         "Paradee backend is not initialized; call initialize() first."},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].error.errorCase(), cases[i].kind);
        EXPECT_EQ(cases[i].error.code(), static_cast<std::int64_t>(i));
        EXPECT_EQ(cases[i].error.description(), cases[i].message);
    }
}

}  // namespace
}  // namespace vocalith
