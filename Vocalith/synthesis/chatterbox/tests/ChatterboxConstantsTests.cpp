/*
 * Pins the exact texts of the Chatterbox errors and the numbers behind them: the full
 * descriptions, the token budget turned into seconds, and the single-precision settings and output
 * capacities. The tests share no state and run no model, so a changed wording, rounding or budget
 * shows as a plain mismatch of strings or values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vocalith/synthesis/chatterbox/ChatterboxConstants.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/registry/ChatterboxNanoOutputCapacity.h"

using namespace vocalith;

namespace {

TEST(ChatterboxError, Descriptions) {
    struct Case {
        ChatterboxError error;
        std::string expected;
    };
    const std::vector<Case> cases{
        {ChatterboxError::unsupportedLanguage("zh"),
         "Chatterbox language 'zh' is not supported by the text frontend yet (needs language-specific text "
         "preprocessing). Supported: ar, da, de, el, en, es, fi, fr, hi, it, ms, nl, no, pl, pt, sv, sw, tr"},
        {ChatterboxError::textTooLong(240, 220),
         "Text tokenizes to 240 BPE tokens but the usable budget is 220 (the prefill window minus the voice's "
         "conditioning); split the text"},
        {ChatterboxError::generationTooLong(520, 425),
         "Generated 520 speech tokens but the usable budget is 425 \u2248 17.0 s of audio (the flow bucket minus "
         "the voice's prompt tokens); split the text or load ChatterboxNanoOutputCapacity.extended (Nano only)"},
        {ChatterboxError::downloadFailed("x"), "Chatterbox download failed: x"},
        {ChatterboxError::modelNotFound("y"), "Chatterbox model not found: y"},
        {ChatterboxError::malformedAsset("voice dimensions mismatch"),
         "Chatterbox asset is malformed: voice dimensions mismatch"},
        {ChatterboxError::processingFailed("models unavailable"), "Chatterbox synthesis failed: models unavailable"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.errorDescription(), c.expected);
}

TEST(ChatterboxError, SecondsOfTheBudget) {
    // Cuts out the figure between the almost-equal sign and the unit, so the cases below test the
    // rounding alone. They imply 25 tokens a second: 487 gives 19.48, printed as 19.5, and 922
    // gives 36.88, printed as 36.9.
    const auto seconds = [](int max) {
        const std::string text = ChatterboxError::generationTooLong(1, max).errorDescription();
        const auto from = text.find("\u2248 ") + std::string("\u2248 ").size();
        return text.substr(from, text.find(" s of audio") - from);
    };
    EXPECT_EQ(seconds(487), "19.5");
    EXPECT_EQ(seconds(0), "0.0");
    EXPECT_EQ(seconds(922), "36.9");
}

TEST(ChatterboxConstants, SinglePrecisionValuesAndCapacity) {
    // The float suffix matters: a constant kept as the double 0.05 would not equal 0.05f, and the
    // comparison would fail.
    EXPECT_EQ(ChatterboxConstants::minP, 0.05f);
    EXPECT_EQ(ChatterboxNanoConstants::topP, 0.95f);
    EXPECT_EQ(ChatterboxNanoConstants::repetitionPenalty, 1.2f);
    EXPECT_EQ(ChatterboxConstants::supportedLanguages.size(), 18u);

    using C = ChatterboxNanoOutputCapacity;
    // The prompt and 3 more tokens come off the bucket: 500 - 75 - 3 = 422 and 1000 - 75 - 3 =
    // 922. A prompt of 600 gives 0 instead of -103.
    EXPECT_EQ(C(C::standard).generationBudget(75), 422);
    EXPECT_EQ(C(C::extended).generationBudget(75), 922);
    EXPECT_EQ(C(C::standard).generationBudget(600), 0);
    EXPECT_EQ(C(C::extended).melFrameBucket(), 2000);
    EXPECT_EQ(C::fromRawValue("extended"), C(C::extended));
    // Raw names are matched by case, and an unknown one gives no value instead of a default.
    EXPECT_EQ(C::fromRawValue("Extended"), std::nullopt);
    EXPECT_EQ(C::allCases().size(), 2u);
    EXPECT_EQ(C(C::standard).rawValue(), "standard");
}

}  // namespace
