#include <gtest/gtest.h>

#include "Vocalith/recognition/slidingwindow/SlidingWindowDecoding.h"

using namespace vocalith;
using namespace vocalith::slidingwindow;

TEST(SlidingWindowDecoding, WindowFramesLandOnTheStreamsTimeLine) {
    const std::vector<std::int64_t> local{0, 10};
    // 144,000 / 1280 = 112.5: the offset is truncated.
    EXPECT_EQ(absoluteFrames(local, 144000), (std::vector<std::int64_t>{112, 122}));
    EXPECT_EQ(absoluteFrames(local, 0), local);
    EXPECT_TRUE(absoluteFrames({}, 144000).empty());
}

TEST(SlidingWindowDecoding, RepeatedTokensAreDroppedOnlyWhenSomeRemain) {
    const std::vector<std::int64_t> kept{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<std::int64_t> frames{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    struct Row {
        std::int64_t count;
        std::vector<std::int64_t> dropped;
    };
    for (const auto& row : std::vector<Row>{{3, {8, 9, 10}}, {10, {}}, {11, {}}, {0, {}}, {-2, {}}, {9, {2, 3, 4, 5, 6, 7, 8, 9, 10}}}) {
        auto tokens = kept;
        auto timestamps = frames;
        EXPECT_EQ(dropRepeatedTokens(tokens, timestamps, row.count), row.dropped) << row.count;
        EXPECT_EQ(tokens.size(), kept.size() - row.dropped.size());
        EXPECT_EQ(timestamps.size(), tokens.size());
        EXPECT_TRUE(std::equal(tokens.begin(), tokens.end(), kept.begin()));
    }
    // Fewer frame indices than tokens: all of them go.
    std::vector<std::int64_t> tokens = kept, shortFrames{1, 2};
    dropRepeatedTokens(tokens, shortFrames, 3);
    EXPECT_TRUE(shortFrames.empty());

    // Then the window's own tokens follow, with -1 for frames it did not give.
    keepTokens(tokens, shortFrames, std::vector<std::int64_t>{11, 12, 13, 14}, std::vector<std::int64_t>{200, 210});
    EXPECT_EQ(shortFrames, (std::vector<std::int64_t>{200, 210, -1, -1}));
    std::vector<std::int64_t> more, moreFrames;
    keepTokens(more, moreFrames, std::vector<std::int64_t>{1}, std::vector<std::int64_t>{5, 6, 7});
    EXPECT_EQ(moreFrames, std::vector<std::int64_t>{5});
}

TEST(SlidingWindowDecoding, SeamTextIsRemovedOnceFromTheEnd) {
    struct Row {
        std::string volatileText, confirmedText;
        std::vector<std::string> candidates;
        std::string volatileAfter, confirmedAfter;
        bool removed;
    };
    const Row rows[] = {
        {"hello there friend", "", {"friend"}, "hello there", "", true},
        {"friend", "good day", {"friend"}, "", "good day", true},
        // No space before the match: not the word; the confirmed text is tested next.
        {"boyfriend", "my friend", {"friend"}, "boyfriend", "my", true},
        {"boyfriend", "", {"friend"}, "boyfriend", "", false},
        // The decoded word does not match, the rendered (boosted) last word does.
        {"we met Kestrel", "", {"kestral", "Kestrel"}, "we met", "", true},
        // One removal at most, the first matching candidate.
        {"a b b", "x b", {"b", "b"}, "a b", "x b", true},
        // Characters, not bytes: a combining accent stays with its letter.
        {"caf\u00e9 cafe\u0301", "", {"cafe\u0301"}, "caf\u00e9", "", true},
        {"hi \U0001F469\u200D\U0001F469\u200D\U0001F467", "", {"\U0001F469\u200D\U0001F469\u200D\U0001F467"}, "hi", "",
         true},
        // A leading accent joins the space before it: one character fewer than the count says, so
        // the text ends one character earlier, and with too few characters nothing is removed.
        {"ab \u0301x", "", {"\u0301x"}, "a", "", true},
        {" \u0301x", "", {"\u0301x"}, " \u0301x", "", false},
        {"", "", {"friend"}, "", "", false},
    };
    for (const auto& row : rows) {
        auto v = row.volatileText, c = row.confirmedText;
        EXPECT_EQ(removeSeamText(v, c, row.candidates), row.removed) << row.volatileText;
        EXPECT_EQ(v, row.volatileAfter) << row.volatileText;
        EXPECT_EQ(c, row.confirmedAfter) << row.volatileText;
    }
}

TEST(SlidingWindowDecoding, RenderedLastWordPrefersTheReplacement) {
    using R = VocabularyRescorer::RescoringResult;
    const std::vector<R> replacements{
        {"kestral", -3, std::string("Kestrel"), -1.0f, true, "ok"},
        {"flew", -3, std::string("Flue"), -1.0f, false, "rejected"},
    };
    EXPECT_EQ(renderedLastWord("a kestral", "a Kestrel", replacements), "Kestrel");
    // Compared lower-cased and without punctuation at the ends.
    EXPECT_EQ(renderedLastWord("a \"Kestral,\"", "a Kestrel", replacements), "Kestrel");
    // A replacement that was not applied, or none: the final text's last word.
    EXPECT_EQ(renderedLastWord("it flew", "it flew", replacements), "flew");
    EXPECT_EQ(renderedLastWord("it flew", "it  flew ", {}), "flew");
    EXPECT_EQ(renderedLastWord("   ", "x", replacements), std::nullopt);
    EXPECT_EQ(renderedLastWord("kestral", "", {{"kestral", 0, std::string(""), std::nullopt, true, ""}}), std::nullopt);
    // The last matching entry wins.
    EXPECT_EQ(renderedLastWord("kestral", "k", {{"kestral", 0, std::string("A"), std::nullopt, true, ""},
                                                {"kestral", 0, std::string("B"), std::nullopt, true, ""}}),
              "B");
}

TEST(SlidingWindowDecoding, ConfirmingPromotesPendingTextAndOthersAccumulate) {
    std::string v, c;
    EXPECT_EQ(updateTranscripts(v, c, "good morning", 0.9f, false, 5.0, 10.0),
              "VOLATILE (0.9): insufficient context (5.0s) - updated volatile 'good morning'");
    EXPECT_EQ(updateTranscripts(v, c, "everyone", 0.5f, false, 12.25, 10.0),
              "VOLATILE (0.5): low confidence - updated volatile 'everyone'");
    EXPECT_EQ(v, "good morning everyone");
    updateTranscripts(v, c, "", 0.1f, false, 13.0, 10.0);
    EXPECT_EQ(v, "good morning everyone");
    EXPECT_EQ(c, "");

    EXPECT_EQ(updateTranscripts(v, c, "next", 0.85f, true, 10.0, 10.0),
              "CONFIRMED (0.85, 10.0s context): promoted to confirmed; new volatile 'next'");
    EXPECT_EQ(c, "good morning everyone");
    EXPECT_EQ(v, "next");
    updateTranscripts(v, c, "", 0.9f, true, 20.0, 10.0);
    EXPECT_EQ(c, "good morning everyone next");
    EXPECT_EQ(v, "");
    // Nothing pending: the confirmed text stays, the window's text becomes pending.
    updateTranscripts(v, c, "later", 0.9f, true, 30.0, 10.0);
    EXPECT_EQ(c, "good morning everyone next");
    EXPECT_EQ(v, "later");
}
