/*
 * Pins down what cleanFillerWords does to one text and to a list of transcript segments. The text
 * form is driven by a table of inputs and expected outputs, the segment form by four lines whose
 * survivors are compared whole.
 */
#include <gtest/gtest.h>

#include "app/core/meetings/FillerWords.h"

using namespace ostrel;

TEST(CleanFillerWords, Examples) {
    struct Case { const char* in; const char* out; };
    // In "uh... okay, we go. and then we stop." the filler goes with its dots, then the new first
    // letter and the one after the full stop are raised. The same rule gives "e.g. This".
    const Case cases[] = {
        {"Um, so we start.", "So we start."},
        {"I think, uh, we should go.", "I think we should go."},
        {"So, hmm, yeah, erm, we did it", "So yeah we did it"},
        {"We agreed, um.", "We agreed"},
        {"The umbrella is here, hmm?", "The umbrella is here?"},
        {"UMM, HELLO", "HELLO"},
        {"Ahh, I see", "Ahh, I see"},
        {"Ahm, I see", "I see"},
        {"Mm-hmm, right.", "- right."},
        {"uh... okay, we go. and then we stop.", "Okay, we go. And then we stop."},
        {"see e.g. this", "See e.g. This"},
        {"Ėėė, gerai", "Gerai"},
        {"Uhm.", ""},
        {"", ""},
        {"It's err… fine", "It's fine"},
        {"don't um-stop", "Don't -stop"},
        {"yy taip, eee… gerai", "Taip, gerai"},
        {"ßtraße is fine", "SStraße is fine"},
        {"Line one\n\nuh line two", "Line one line two"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanFillerWords(c.in), c.out) << "input: " << c.in;
}

TEST(CleanFillerWords, SegmentsKeepIdsAndTimesAndDropEmptyOnes) {
    std::vector<TranscriptSegment> segments{{UUID(), 1, 2, "Anna", "Um, hello."},
                                            {UUID(), 2, 3, "Anna", "Uhm."},
                                            {UUID(), 3, 4, "Ben", "?!"},
                                            {UUID(), 4, 5, "Ben", "42"}};
    auto copy = segments;
    auto cleaned = cleanFillerWords(segments);
    EXPECT_EQ(segments, copy) << "the input is not changed";
    // "Uhm." cleans to nothing and "?!" holds no letter or digit, so both go; "42" counts as
    // content.
    ASSERT_EQ(cleaned.size(), 2u);
    EXPECT_EQ(cleaned[0], (TranscriptSegment{segments[0].id, 1, 2, "Anna", "Hello."}));
    EXPECT_EQ(cleaned[1], segments[3]);
    EXPECT_TRUE(cleanFillerWords(std::vector<TranscriptSegment>{}).empty());
}
