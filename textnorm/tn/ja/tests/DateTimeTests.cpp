/*
 * Checks the Japanese date and time rules against tables that pair a written input with its
 * romanised reading or with `nothing`. Each table is used twice: expect_cases compares every row
 * with the rule's answer, then the whole-token checks take the accepted rows, put extra text
 * around them and expect a refusal. A row added with a reading is therefore tested in its
 * surrounded forms too. The date word helpers are also called directly.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/ja/Date.h"
#include "textnorm/tn/ja/NumberWords.h"
#include "textnorm/tn/ja/Time.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::ja {
namespace {

using namespace lexwright::tn::testing;

// The closing 日 may be missing after a full date with a year ("2024年3月15") but not after a bare
// month and day ("7月7"). In the slashed form the year stands first with four digits, so "24/03/15"
// and "15/03/2024" give nothing. A decade must end in zero: "1990s" is read, "1995s" is not.
constexpr Case kDate[] = {
    {"2024\u5E743\u670815\u65E5", "ni sen ni juu yon nen san gatsu juu go nichi"},
    {"2024\u5E741\u67081\u65E5", "ni sen ni juu yon nen ichi gatsu tsuitachi"},
    {"2024\u5E7412\u670824\u65E5", "ni sen ni juu yon nen juu ni gatsu ni juu yokka"},
    {"2024\u5E743\u670815", "ni sen ni juu yon nen san gatsu juu go nichi"},
    // Months with their own readings; a month and day without a year, and a month alone.
    {"2025\u5E744\u67081\u65E5", "ni sen ni juu go nen shi gatsu tsuitachi"},
    {"7\u67087\u65E5", "shichi gatsu nanoka"},
    {"9\u6708", "ku gatsu"},
    {"12\u670824\u65E5", "juu ni gatsu ni juu yokka"},
    {"7\u67087", nothing},
    {"13\u6708", nothing},
    {"9\u6708\u306B", nothing},
    {"2024\u5E743\u670815\u65E5\u3002", "ni sen ni juu yon nen san gatsu juu go nichi"},
    {"2024\u5E7413\u67081\u65E5", nothing},
    {"2024\u5E743\u670832\u65E5", nothing},
    {"2024\u5E74 3\u670815\u65E5", nothing},
    {"\u5E743\u670815\u65E5", nothing},
    {"march 15, 2024", "ni sen ni juu yon nen san gatsu juu go nichi"},
    {"January 20th 2024", "ni sen ni juu yon nen ichi gatsu hatsuka"},
    {"may 5", "go gatsu itsuka"},
    {"may", nothing},
    {"2024/03/15", "ni sen ni juu yon nen san gatsu juu go nichi"},
    {"2024-3-15", "ni sen ni juu yon nen san gatsu juu go nichi"},
    {"24/03/15", nothing},
    {"15/03/2024", nothing},
    {"2024/13/01", nothing},
    {"2024-03", nothing},
    {"1990s", "sen kyuu hyaku kyuu juu nen dai"},
    {"1995s", nothing},
    // Mended: what followed 日 was dropped, and so was a year text that is no year.
    {"2024\u5E743\u670815\u65E5\uFF08\u91D1\uFF09", nothing},
    {"2024\u5E743\u670815\u65E5\u306B\u4F1A\u3046", nothing},
    {"october 10, abc", nothing},
};

TEST(JapaneseDate, Examples) { expect_cases(date::parse, kDate); }

TEST(JapaneseDate, WholeToken) {
    expect_whole_tokens(date::parse, kDate);
    // The suffix is glued on without a blank, so "2024年3月15日" becomes "2024年3月15日です". A rule that
    // stopped reading at 日 would still answer and fail here.
    expect_refused_with_suffix(date::parse, kDate, "\u3067\u3059");
    expect_refused_with_suffix(date::parse, kDate, "\u5F00\u4F1A");
}

TEST(JapaneseDate, DayAndMonthWords) {
    // Days ending in 4 keep the irregular "yokka" after the tens, while 11 is regular although day
    // 1 alone is "tsuitachi".
    EXPECT_EQ(date::ja_day_words(14), "juu yokka");
    EXPECT_EQ(date::ja_day_words(11), "juu ichi nichi");
    // The word helper does no range check and gives words for day 0.
    EXPECT_EQ(date::ja_day_words(0), "zero nichi");
    EXPECT_EQ(date::ja_month_words(3), "san gatsu");
    EXPECT_EQ(date::ja_month_words(12), "juu ni gatsu");
    EXPECT_EQ(number_to_words(1990), "sen kyuu hyaku kyuu juu");
}

// The minute word changes its sound with the last digit: 1 gives "ippun", 3 "sanpun", 6 "roppun",
// 8 "happun" and a final 0 "juppun", while 5 and 9 keep "fun". Hours 4, 7 and 9 are "yo", "shichi"
// and "ku", also inside 14, 17 and 19. Zero minutes are left unsaid, so "4:00" is "yo ji". Hours
// stop at 23 and minutes at 59.
constexpr Case kTime[] = {
    {"3:15", "san ji juu go fun"},
    {"4:00", "yo ji"},
    {"7:01", "shichi ji ippun"},
    {"9:10", "ku ji juppun"},
    {"14:30", "juu yo ji san juppun"},
    {"17:45", "juu shichi ji yon juu go fun"},
    {"19:08", "juu ku ji happun"},
    {"0:03", "zero ji sanpun"},
    {"12:20", "juu ni ji ni juppun"},
    {"23:59", "ni juu san ji go juu kyuu fun"},
    {"6:16", "roku ji juu roppun"},
    {"3\u6642", "san ji"},
    {"3\u664215\u5206", "san ji juu go fun"},
    {"3\u664215", "san ji juu go fun"},
    {"3\u6642\u5206", "san ji"},
    {"3\u664215\u5206\u3002", "san ji juu go fun"},
    {"3\u6642\u534A", nothing},
    {"24:00", nothing},
    {"12:60", nothing},
    {"24\u6642", nothing},
    {"\u664215\u5206", nothing},
    {"3\u6642 15\u5206", nothing},
    // Mended: what followed 分 was dropped.
    {"15\u66425\u5206\u3067\u3059", nothing},
};

TEST(JapaneseTime, Examples) { expect_cases(time::parse, kTime); }

TEST(JapaneseTime, WholeToken) {
    expect_whole_tokens(time::parse, kTime);
    expect_refused_with_suffix(time::parse, kTime, "\u3067\u3059");
    expect_refused_with_suffix(time::parse, kTime, "\u5F00\u4F1A");
}

}  // namespace
}  // namespace lexwright::tn::ja
