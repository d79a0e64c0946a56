/*
 * Pins the text, code and domain of the LuxTtsError factories' results, and checks that a shared
 * error can still be cast back to its own type.
 */
#include <gtest/gtest.h>

#include "Vocalith/synthesis/luxtts/LuxTtsError.h"

using vocalith::LuxTtsError;

TEST(LuxTtsErrorTest, DescriptionsWordForWord) {
    const struct {
        LuxTtsError error;
        const char* text;
    } cases[] = {
        {LuxTtsError::downloadFailed(""), "LuxTTS model download failed: "},
        {LuxTtsError::modelFileNotFound("/m/a.bin"), "LuxTTS model file not found: /m/a.bin"},
        {LuxTtsError::corruptedModel("Vocoder282", "bad"), "LuxTTS model Vocoder282 failed to load: bad"},
        {LuxTtsError::tokenizerFailed("x"), "LuxTTS tokenizer failure: x"},
        {LuxTtsError::invalidPromptAudio("short"), "LuxTTS prompt audio invalid: short"},
        {LuxTtsError::inputTooLong("300 tokens"), "LuxTTS input exceeds the fixed CoreML shape bucket: 300 tokens"},
        {LuxTtsError::degenerateDuration(10, 20),
         "LuxTTS duration estimate is degenerate: features length 10 < token count 20 yields < 1 frame per token, "
         "which would collapse every frame onto the pad slot (prompt too short or too many tokens)"},
        {LuxTtsError::inferenceFailed("decoder", "shape"), "LuxTTS inference failed at decoder: shape"},
        {LuxTtsError::notInitialized(), "LuxTTS is not initialized. Call initialize() first."},
    };
    // Codes count from 0 in row order, so downloadFailed is 0 and notInitialized, the ninth row,
    // is 8. A row added in the middle shifts the code expected of the rows after it.
    int code = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), c.text);
        EXPECT_STREQ(c.error.what(), c.text);
        EXPECT_EQ(c.error.code(), code++) << c.text;  // cases keep their declared order
        EXPECT_EQ(c.error.domain(), LuxTtsError::domainName);
    }
}

TEST(LuxTtsErrorTest, KeepsItsTypeWhenShared) {
    // The error is a temporary that dies at the end of this statement, so the shared pointer must
    // own an object of its own. Had it been copied as its base class, the cast below would give
    // null.
    const auto shared = LuxTtsError::notInitialized().share();
    const auto* e = dynamic_cast<const LuxTtsError*>(shared.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->errorCase(), LuxTtsError::Case::notInitialized);
}
