/*
 * Pins the constants and the error texts that the rest of the Supertonic-3 code and its callers
 * see. The constants test checks derived products and the language predicates, while the error
 * test builds errors through their factories and compares case, description, code and domain in
 * one table. A changed wording or language list therefore has to be changed here too.
 */
#include <gtest/gtest.h>

#include "Vocalith/synthesis/supertonic/Supertonic3Constants.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"

namespace vocalith {
namespace {

using E = Supertonic3Error;

TEST(Supertonic3Constants, DerivedSizesAndLanguageLists) {
    namespace C = Supertonic3Constants;
    // 512 * 6 = 3072 and 24 * 6 = 144, the second being the channel count in the [1, 144, 256]
    // shape used below.
    EXPECT_EQ(C::baseChunkSize * C::chunkCompressFactor, 3072);
    EXPECT_EQ(C::latentDim * C::chunkCompressFactor, 144);
    EXPECT_EQ(C::availableLanguages.size(), 32u);
    EXPECT_TRUE(C::isAvailableLanguage("na"));
    // Both language checks are case-sensitive, and the CJK check also answers false for "zh",
    // which is not among the available languages.
    EXPECT_FALSE(C::isAvailableLanguage("EN"));
    EXPECT_TRUE(C::isCJKLanguage("ja"));
    EXPECT_TRUE(C::isCJKLanguage("ko"));
    EXPECT_FALSE(C::isCJKLanguage("JA"));
    EXPECT_FALSE(C::isCJKLanguage("zh"));
}

TEST(Supertonic3Error, DescriptionsAndCodes) {
    struct Case {
        E error;
        E::Case kind;
        std::string text;
    };
    // The unsupported-language text spells out the list in order, so adding or moving a language
    // alters it. An empty list of dims must print as "[]".
    const Case cases[] = {
        {E::modelFileNotFound("Vocoder.mlmodelc"), E::Case::modelFileNotFound,
         "Supertonic3 model file not found: Vocoder.mlmodelc"},
        {E::corruptedModel("TextEncoder.mlmodelc", "bad"), E::Case::corruptedModel,
         "Supertonic3 model appears corrupted: TextEncoder.mlmodelc (bad)"},
        {E::downloadFailed("404"), E::Case::downloadFailed, "Supertonic3 download failed: 404"},
        {E::unsupportedLanguage("JA"), E::Case::unsupportedLanguage,
         "Supertonic3 unsupported language 'JA'. Available: en, ko, ja, ar, bg, cs, da, de, el, es, et, fi, fr, hi, "
         "hr, hu, id, it, lt, lv, nl, pl, pt, ro, ru, sk, sl, sv, tr, uk, vi, na"},
        {E::voiceStyleLoadFailed("/v/M1.json", "decode: x"), E::Case::voiceStyleLoadFailed,
         "Supertonic3 voice style load failed at /v/M1.json: decode: x"},
        {E::voiceStyleShapeMismatch("style_ttl", {1, 50, 256}, {50, 256}), E::Case::voiceStyleShapeMismatch,
         "Supertonic3 voice style style_ttl shape mismatch: expected [1, 50, 256], got [50, 256]"},
        {E::voiceStyleShapeMismatch("style_dp", {1, 8, 16}, {}), E::Case::voiceStyleShapeMismatch,
         "Supertonic3 voice style style_dp shape mismatch: expected [1, 8, 16], got []"},
        {E::unicodeIndexerLoadFailed("no"), E::Case::unicodeIndexerLoadFailed,
         "Supertonic3 unicode_indexer.json load failed: no"},
        {E::configLoadFailed("no"), E::Case::configLoadFailed, "Supertonic3 tts.json load failed: no"},
        {E::textTooLong(131, 128), E::Case::textTooLong, "Supertonic3 input chunk has 131 chars; max chunk length is 128."},
        {E::inferenceFailed("vocoder", "missing 'wav' output"), E::Case::inferenceFailed,
         "Supertonic3 vocoder inference failed: missing 'wav' output"},
        {E::invalidTensorShape("vector_estimator", "[1, 144, 256]", "count=7"), E::Case::invalidTensorShape,
         "Supertonic3 vector_estimator tensor shape mismatch: expected [1, 144, 256], got count=7"},
        {E::notInitialized(), E::Case::notInitialized,
         "Supertonic3 manager has not been initialized. Call initialize() first."},
        {E::emptyText(), E::Case::emptyText, "Supertonic3 received empty text after normalization."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorCase(), c.kind) << c.text;
        EXPECT_EQ(c.error.errorDescription(), c.text);
        // The code is the numeric value of the enumerator, so reordering the cases would change
        // the codes callers receive.
        EXPECT_EQ(c.error.code(), static_cast<std::int64_t>(c.kind));
        EXPECT_EQ(c.error.domain(), E::domainName);
    }
    // Covers a negative entry and the largest signed 64-bit value, which must print without
    // narrowing.
    EXPECT_EQ(E::listText({-1, 0, 9223372036854775807}), "[-1, 0, 9223372036854775807]");
    auto shared = E::emptyText().share();
    // The cast succeeds only if the shared pointer still holds the full error type and not a
    // sliced base.
    EXPECT_NE(dynamic_cast<const E*>(shared.get()), nullptr);
}

}  // namespace
}  // namespace vocalith
