/*
 * Pins the relation between the chunk limit and the largest bucket, and checks each kind of
 * StyleTTS2Error for its exact message, its case, its code and its domain.
 */
#include <gtest/gtest.h>

#include "Vocalith/synthesis/styletts/StyleTTS2Constants.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"

namespace vocalith {
namespace {

TEST(StyleTTS2Constants, ChunkLimitLeavesOneTokenOfTheLargestBucketForThePad) {
    EXPECT_EQ(StyleTTS2Constants::maxPhonemeChunkChars, 255);
    // 255 characters and one pad token fill the 256-token bucket exactly. Reading the largest size
    // with back() relies on the sizes being in ascending order.
    EXPECT_EQ(StyleTTS2Constants::maxPhonemeChunkChars + 1, StyleTTS2Constants::bucketTokenSizes.back());
    // The two hop constants are declared separately, so a change to one has to be made to the
    // other.
    EXPECT_EQ(StyleTTS2Constants::hopSamples, StyleTTS2Constants::melHopLength);
}

TEST(StyleTTS2Error, DescriptionsAndCodes) {
    struct Case {
        StyleTTS2Error error;
        StyleTTS2Error::Case kind;
        std::string text;
    };
    // Messages are compared as whole strings, so any rewording must be repeated here.
    // noBucketAvailable is given only 300; the 256 in its text comes from the error itself.
    const Case cases[] = {
        {StyleTTS2Error::modelFileNotFound("bert.mlmodelc"), StyleTTS2Error::Case::modelFileNotFound,
         "StyleTTS2 model file not found: bert.mlmodelc"},
        {StyleTTS2Error::corruptedModel("decoder", "bad"), StyleTTS2Error::Case::corruptedModel,
         "StyleTTS2 model appears corrupted: decoder (bad)"},
        {StyleTTS2Error::downloadFailed("404"), StyleTTS2Error::Case::downloadFailed, "StyleTTS2 download failed: 404"},
        {StyleTTS2Error::unsupportedReferenceAudio("x.wav"), StyleTTS2Error::Case::unsupportedReferenceAudio,
         "StyleTTS2 reference audio could not be loaded: x.wav"},
        {StyleTTS2Error::textTooLong(300, 256), StyleTTS2Error::Case::textTooLong,
         "Text produced 300 tokens; StyleTTS2 max bucket holds 256."},
        {StyleTTS2Error::noBucketAvailable(300), StyleTTS2Error::Case::noBucketAvailable,
         "No StyleTTS2 token-axis bucket fits 300 tokens (max bucket = 256)."},
        {StyleTTS2Error::phonemizationFailed("no"), StyleTTS2Error::Case::phonemizationFailed,
         "StyleTTS2 phonemization failed: no"},
        {StyleTTS2Error::inferenceFailed("decoder_pre", "no output value"), StyleTTS2Error::Case::inferenceFailed,
         "StyleTTS2 decoder_pre inference failed: no output value"},
        {StyleTTS2Error::invalidTensorShape("duration_logits", "[1, T, C]", "[1, 3]"),
         StyleTTS2Error::Case::invalidTensorShape,
         "StyleTTS2 duration_logits tensor shape mismatch: expected [1, T, C], got [1, 3]"},
        {StyleTTS2Error::notInitialized(), StyleTTS2Error::Case::notInitialized,
         "StyleTTS2 manager has not been initialized. Call initialize() first."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorCase(), c.kind) << c.text;
        EXPECT_EQ(c.error.errorDescription(), c.text);
        // The code is the enumerator's integer value, so the numbering of the enum is what callers
        // see.
        EXPECT_EQ(c.error.code(), static_cast<std::int64_t>(c.kind));
        EXPECT_EQ(c.error.domain(), StyleTTS2Error::domainName);
    }
    // Shared as an underlying error, it keeps its type.
    auto shared = StyleTTS2Error::notInitialized().share();
    // The cast yields null if sharing copies only the base part of the error, so this guards the
    // derived type.
    EXPECT_NE(dynamic_cast<const StyleTTS2Error*>(shared.get()), nullptr);
}

}  // namespace
}  // namespace vocalith
