/*
 * Checks the Mandarin date and time rules against tables of written text and expected words, where
 * "nothing" marks text the rule has to refuse. The tables are run as they stand and again through
 * shared helpers for whole tokens and for added suffixes. Scores have a table of their own, and a
 * further test covers the text on either side of a score.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/zh/Date.h"
#include "textnorm/tn/zh/Time.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::zh {
namespace {

using namespace lexwright::tn::testing;

// Numeric dates with the year last put the day first: "05/03/2024" is March 5, and "03/15/2024" is
// refused because 15 is no month. The day is not checked against the length of its month, so
// "2月31日" is read. A two-digit year is spelled as written in "5-3-24" but refused after an English
// month. Decades need a final 0 and a small "s".
constexpr Case kDate[] = {
    {"2024\u5E743\u67085\u65E5", "er ling er si nian san yue wu ri"},
    {"2024\u5E743\u67085\u53F7", "er ling er si nian san yue wu ri"},
    {"2024\u5E743\u67085", "er ling er si nian san yue wu ri"},
    {"3\u67085\u65E5", "san yue wu ri"},
    {"2024\u5E74", "er ling er si nian"},
    {"12\u6708", "shi er yue"},
    {"2\u670831\u65E5", "er yue san shi yi ri"},
    {"2024\u5E743\u67085\u65E5\u3002", "er ling er si nian san yue wu ri"},
    {"2024\u5E7413\u67081\u65E5", nothing},
    {"2024\u5E743\u670840\u65E5", nothing},
    {"March 5, 2024", "er ling er si nian san yue wu ri"},
    {"march 5th 2024", "er ling er si nian san yue wu ri"},
    {"MARCH 5TH, 2024.", "er ling er si nian san yue wu ri"},
    {"March 5", "san yue wu ri"},
    {"March 5 24", nothing},
    {"2024-03-05", "er ling er si nian san yue wu ri"},
    {"2024/3/5", "er ling er si nian san yue wu ri"},
    {"05/03/2024", "er ling er si nian san yue wu ri"},
    {"5-3-24", "er si nian san yue wu ri"},
    {"03/15/2024", nothing},
    {"2024-03", nothing},
    {"2024-03-05-01", nothing},
    {"2024/03/05/01", nothing},
    {"1990s", "yi jiu jiu ling nian dai"},
    {"2000s", "er ling ling ling nian dai"},
    {"1990S", nothing},
    {"1995s", nothing},
    // Mended: a part that is no ASCII number, a day out of range without marker, what follows
    // the day marker and a year text that is no year were skipped, their words dropped.
    {"\u4E8C\u3007\u4E8C\u56DB\u5E743\u67085\u65E5", nothing},
    {"2024\u5E743\u670840", nothing},
    {"2024\u5E743\u67085\u65E5\u5F00\u4F1A", nothing},
    {"\u5E743\u67085\u65E5", nothing},
    {"March 5, abc", nothing},
};

TEST(MandarinDate, Examples) { expect_cases(date::parse, kDate); }

TEST(MandarinDate, WholeToken) {
    expect_whole_tokens(date::parse, kDate);
    // The two suffixes are ordinary words, one Japanese and one Chinese, written without a blank
    // as in running text. A date followed by such a word has to be refused whole, not read with
    // the word lost.
    expect_refused_with_suffix(date::parse, kDate, "\u3067\u3059");
    expect_refused_with_suffix(date::parse, kDate, "\u5F00\u4F1A");
}

// Hours end at 23 and minutes at 59, and a minute of zero is spoken like a missing one. "3点30分钟"
// is refused because "分" is stripped only at the very end, which leaves text that is no number. A
// blank is allowed around the minutes but not before the hour marker. The full-width colon is not
// taken for ":".
constexpr Case kTime[] = {
    {"8\u70B930\u5206", "ba dian san shi fen"},
    {"8\u65F65\u5206", "ba dian ling wu fen"},
    {"12\u70B9", "shi er dian zheng"},
    {"14:30", "shi si dian san shi fen"},
    {"09:05", "jiu dian ling wu fen"},
    {"0:00", "ling dian zheng"},
    {"23:59", "er shi san dian wu shi jiu fen"},
    {"3\u70B9 30 \u5206", "san dian san shi fen"},
    {"3 \u70B9", nothing},
    {"3\u70B9\u534A", nothing},
    {"3\u70B930\u5206\u949F", nothing},
    {"24:00", nothing},
    {"7:60", nothing},
    {"12:30:45", nothing},
    {":30", nothing},
    {"12:", nothing},
    {"7:5", "qi dian ling wu fen"},
    {"12\u65F6", "shi er dian zheng"},
    {"12\u70B90\u5206", "shi er dian zheng"},
    {"14\uFF1A30", nothing},
};

// No row here has the words of a score, so these texts get past that check in parse and reach the
// marker or clock reading.
TEST(MandarinTime, Examples) { expect_cases(time::parse, kTime); }

// Two numbers around a colon after the words of a score, with the text around it as written.
constexpr Case kScore[] = {
    {"\u6BD4\u5206\u662F2:1", "\u6BD4\u5206\u662F er bi yi"},
    {"\u6BD4\u52062:1", "\u6BD4\u5206 er bi yi"},
    {"\u4ECA\u5929\u6BD4\u5206\u662F10:12", "\u4ECA\u5929\u6BD4\u5206\u662F shi bi shi er"},
    {"\u6211\u4EEC\u8D62\u4E860:3", "\u6211\u4EEC\u8D62\u4E86 ling bi san"},
    {"\u4E2D\u56FD\u961F\u4EE53:1\u83B7\u80DC", "\u4E2D\u56FD\u961F\u4EE5 san bi yi\u83B7\u80DC"},
    {"A\u961F\u4EE52:0\u51FB\u8D25B\u961F", "A\u961F\u4EE5 er bi ling\u51FB\u8D25B\u961F"},
    // After other words, or after "以" with no result after it, no score.
    {"\u4F1A\u8BAE\u662F8:30", nothing},
    {"\u6240\u4EE58:30\u5F00\u4F1A", nothing},
    {"\u6BD4\u5206\u662F100:1", nothing},
    {"\u6BD4\u5206\u662F2:1\u83B7\u80DC", nothing},
    {"\u6BD4\u5206\u662F 2:1", nothing},
    {"\u6BD4\u5206\uFF0C2:1", nothing},
    {"\u6BD4\u5206,2:1", nothing},
    {"\u6BD4\u5206\u662F2:1:3", nothing},
    // "以" inside a word, or a result word that starts a longer one, is no score's word; "负于" is.
    {"\u6240\u4EE55:30\u80DC\u5229\u5E7F\u573A\u89C1", nothing},
    {"\u4ED6\u4EE58:30\u8D1F\u8D23\u503C\u73ED", nothing},
    {"\u53EF\u4EE53:1\u83B7\u80DC", nothing},
    {"\u4E2D\u56FD\u961F\u4EE51:2\u8D1F\u4E8E\u65E5\u672C\u961F", "\u4E2D\u56FD\u961F\u4EE5 yi bi er\u8D1F\u4E8E\u65E5\u672C\u961F"},
};

TEST(MandarinScore, Examples) {
    expect_cases(time::parse, kScore);
    // No suffix check follows, unlike for dates and times: text after a result word is kept as
    // written, as "B队" is after "击败", so a longer token can still be a score.
    expect_whole_tokens(time::parse, kScore);
}

// The text beside a score's token can undo it: a sentence cuts "所以5:30胜利" into pieces.
TEST(MandarinScore, UndoneByTextBeside) {
    // The first row is undone from both sides, by "所以" and by "胜利"; the second only by "负责". "的"
    // undoes a score after "赢了" or "输了" but not after "比分为". "负于" is not among the longer words,
    // so that score stands. In the last row "以8:30" has no result word and is no score to begin
    // with, so the answer is false.
    const struct {
        const char* before;
        const char* text;
        const char* after;
        bool undone;
    } cases[] = {
        {"\u6240", "\u4EE55:30\u80DC", "\u5229\u5E7F\u573A\u89C1", true},
        {"\u4ED6", "\u4EE58:30\u8D1F", "\u8D23\u503C\u73ED", true},
        {"", "\u4ED6\u4EEC\u8F93\u4E869:30", "\u7684", true},
        {"", "\u6211\u8D62\u4E8610:30", "\u7684\u6BD4\u8D5B", true},
        {"\u4E2D\u56FD\u961F", "\u4EE53:1\u83B7\u80DC", "\u3002", false},
        {"", "\u4E2D\u56FD\u961F\u4EE51:2\u8D1F", "\u4E8E", false},
        {"", "\u6BD4\u5206\u4E3A2:1", "\u7684\u6BD4\u8D5B", false},
        {"\u6240", "\u4EE58:30", "\u5F00\u4F1A", false},
    };
    for (const auto& c : cases) {
        // The three parts are printed because every row fails at this same line.
        EXPECT_EQ(time::score_undone_by(c.before, c.text, c.after), c.undone) << c.before << "|" << c.text << "|" << c.after;
    }
}

TEST(MandarinTime, WholeToken) {
    expect_whole_tokens(time::parse, kTime);
    // The rule keeps the text around a score, so this shows that a plain time gets no such
    // leniency.
    expect_refused_with_suffix(time::parse, kTime, "\u3067\u3059");
    expect_refused_with_suffix(time::parse, kTime, "\u5F00\u4F1A");
}

}  // namespace
}  // namespace lexwright::tn::zh
