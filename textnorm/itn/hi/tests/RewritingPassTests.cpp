/*
 * Checks the passes that rewrite numbers, dates, times, money, measures, telephone numbers,
 * addresses and fixed words, each on its own. Every table pairs an input with the exact output,
 * and equal pairs mark phrases that a pass must leave alone. The passes are not chained here, so a
 * phrase one of them leaves in words may still be rewritten by another. Date and money helpers are
 * also called directly to fix the indices and counts they return.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "textnorm/itn/hi/Address.h"
#include "textnorm/itn/hi/CardinalPass.h"
#include "textnorm/itn/hi/Date.h"
#include "textnorm/itn/hi/Measure.h"
#include "textnorm/itn/hi/Money.h"
#include "textnorm/itn/hi/Telephone.h"
#include "textnorm/itn/hi/Time.h"
#include "textnorm/itn/hi/Whitelist.h"
#include "textnorm/itn/hi/Word.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::hi {
namespace {

using testing::TextCase;


TEST(HindiCardinalPass, RewritesRunsOfNumberWords) {
    // A run is cut after 15 words: fifteen hundreds add up to 1500 and the remaining two to 200,
    // which gives two numbers.
    const std::string hundreds = testing::repeated("सौ", 17);
    // A comma is set aside while the word is read and then put back, but the danda is not, so
    // पचास। stays in words. Words that do not combine are written one by one, as in १ २ ३. A
    // fraction word needs a scale: डेढ़ सौ is 150, while ढाई alone stays.
    const TextCase cases[] = {
        {"दो सौ पचास रुपये दो", "२५० रुपये २"},
        {"सौ", "१००"},
        {"डेढ़ सौ", "१५०"},
        {"ढाई", "ढाई"},
        {"पचास।", "पचास।"},
        {"पचास,", "५०,"},
        {"दो, तीन", "२, ३"},
        {"एक दो तीन", "१ २ ३"},
        {"दो  सौ\tपचास\nरुपये", "२५० रुपये"},
        {" \t\n ", " \t\n "},
        {"", ""},
        {hundreds, "१५०० २००"},
    };
    testing::expect_cases(testing::whole_text(cardinal::process), cases);
}

// Numbers do not merge across a mark, and "अरब" opening a span is the word "Arab".
TEST(HindiCardinalPass, MarksAndTheWordArab) {
    // अरब counts as a scale only after another number word, so एक अरब is 10^9 while अरब देश is
    // untouched.
    const TextCase cases[] = {
        {"दो, सौ", "२, १००"},
        {"दो सौ, पचास", "२००, ५०"},
        {"अरब देश", "अरब देश"},
        {"अरब", "अरब"},
        {"एक अरब", "१०००००००००"},
        {"एक अरब देश", "१००००००००० देश"},
    };
    testing::expect_cases(testing::whole_text(cardinal::process), cases);
}

TEST(HindiDate, RewritesDatesYearsAndRanges) {
    // A year after a day and month gets a comma in front, whichever of day and month comes first.
    // A number alone is no year: it needs a month, a word such as सन, an era or a range, so पाँच
    // सौ रुपये stays. A comma attached to the day word blocks the whole match. Ranges may run
    // downwards, as 500 to 400 does before the common era, and the era is written once after the
    // pair.
    const TextCase cases[] = {
        {"पाँच जनवरी", "५ जनवरी"},
        {"पाँच जनवरी दो हज़ार बीस", "५ जनवरी, २०२०"},
        {"जनवरी पाँच", "जनवरी ५"},
        {"जनवरी पाँच दो हज़ार बीस", "जनवरी ५, २०२०"},
        {"मार्च की पाँच", "मार्च ५"},
        {"सन दो हज़ार", "सन २०००"},
        {"सन उन्नीस सौ सैंतालीस", "सन १९४७"},
        {"वर्ष", "वर्ष"},
        {"पाँच सौ ईसा पूर्व", "५०० ई.पू."},
        {"सन पाँच सौ ईसवी", "सन ५०० ईसवी"},
        {"पाँच जनवरी पाँच सौ ईसा पूर्व", "५ जनवरी, ५०० ई.पू."},
        {"उन्नीस सौ नब्बे से दो हज़ार तक", "१९९०-२००० तक"},
        {"उन्नीस सौ नब्बे से दो हज़ार", "१९९०-२०००"},
        {"पाँच सौ से चार सौ ईसा पूर्व तक", "५००-४०० ई.पू. तक"},
        {"पाँच", "पाँच"},
        {"पाँच सौ रुपये", "पाँच सौ रुपये"},
        {"जनवरी पाँच, दो हज़ार बीस", "जनवरी पाँच, दो हज़ार बीस"},
        {"जनवरी", "जनवरी"},
        {"", ""},
    };
    testing::expect_cases(testing::whole_text(date::process), cases);
}

TEST(HindiDate, DayBeforeAMonthIsOneToThirtyOne) {
    // 32, 0 and 100 are no days, so those words stay. The month can still take its year: सौ मार्च
    // दो हज़ार leaves सौ and writes मार्च २०००, with no comma because no day was read.
    const TextCase cases[] = {
        {"बत्तीस जनवरी", "बत्तीस जनवरी"},
        {"शून्य जनवरी", "शून्य जनवरी"},
        {"सौ मार्च दो हज़ार", "सौ मार्च २०००"},
        {"इकतीस जनवरी", "३१ जनवरी"},
        {"एक मई दो हज़ार", "१ मई, २०००"},
    };
    testing::expect_cases(testing::whole_text(date::process), cases);
}

TEST(HindiDate, Helpers) {
    EXPECT_TRUE(date::is_hindi_month("फ़रवरी"));
    EXPECT_FALSE(date::is_hindi_month("सोमवार"));
    const std::vector<std::string_view> words{"पाँच", "सौ", "ईसा", "पूर्व", "ईसा"};
    // The first member is the index after the suffix, not a word count: ईसा पूर्व takes positions
    // 2 and 3, so it is 4.
    EXPECT_EQ(date::era_suffix(words, 2), std::make_pair(std::size_t{4}, std::optional<std::string_view>("ई.पू.")));
    // ईसा as the last word has no पूर्व after it and so forms no era.
    EXPECT_EQ(date::era_suffix(words, 4).second, std::nullopt);
    const auto run = date::take_number_run(words, 0);
    ASSERT_TRUE(run.has_value());
    // The run stops at ईसा, having read two words worth 5 × 100.
    EXPECT_EQ(*run, std::make_pair(std::size_t{2}, std::int64_t{500}));
    EXPECT_FALSE(date::take_number_run(words, 2).has_value());
    // An index equal to the size is allowed and gives nothing.
    EXPECT_FALSE(date::take_number_run(words, 5).has_value());
}

TEST(HindiTime, RewritesClockTimesAndSpans) {
    // Quarter words shift the hour: सवा तीन is 3:15 and पौने चार is 4:00 less 15 minutes. A bare
    // pair such as तीन बीस is a time only in some settings: it stays after a number word or plain
    // digits, where it could belong to a longer number, but is rewritten after a finished time
    // such as ३:००. तीन नौ, with a minute below ten, stays too. Minutes with seconds but no hour
    // get ०० in front, and a lone duration such as पाँच मिनट stays in words.
    const TextCase cases[] = {
        {"सवा तीन बजे", "३:१५"},
        {"पौने चार बजे", "३:४५"},
        {"पौने एक बजे", "पौने १:००"},
        {"साढ़े पाँच", "५:३०"},
        {"साढ़े पाँच किलोमीटर", "साढ़े पाँच किलोमीटर"},
        {"साढ़े तीन घंटा", "३:३० घंटा"},
        {"ढाई बजे", "२:३०"},
        {"डेढ़ घंटा", "१:३०"},
        {"तीन बजकर बीस मिनट दस सेकंड", "३:२०:१०"},
        {"तीन बजकर पाँच मिनट", "३:०५"},
        {"तीन बजे", "३:००"},
        {"पाँच मिनट तीस सेकंड", "००:०५:३०"},
        {"पाँच मिनट", "पाँच मिनट"},
        {"मैं तीन बीस पर आऊँगा", "मैं ३:२० पर आऊँगा"},
        {"तीन नौ", "तीन नौ"},
        {"सौ तीन बीस", "सौ तीन बीस"},
        {"१२ तीन बीस", "१२ तीन बीस"},
        {"३:०० तीन बीस", "३:०० ३:२०"},
        {"दो घंटा तीस मिनट", "२:३०"},
        {"दो घंटा", "दो घंटा"},
        {"", ""},
    };
    testing::expect_cases(testing::whole_text(time::process), cases);
}

TEST(HindiTime, ClockHoursAreZeroToTwentyFour) {
    // 24 is the highest hour taken and 25 leaves the whole phrase in words, minutes included. When
    // an hour is followed by seconds only, the minutes are filled with ००, so that 5 seconds
    // cannot be read as 5 minutes.
    const TextCase cases[] = {
        {"पच्चीस बजे", "पच्चीस बजे"},
        {"पच्चीस घंटा तीस मिनट", "पच्चीस घंटा तीस मिनट"},
        {"चौबीस बजे", "२४:००"},
        {"शून्य बजे", "०:००"},
        {"दस घंटा पाँच सेकंड", "१०:००:०५"},
    };
    testing::expect_cases(testing::whole_text(time::process), cases);
}

TEST(HindiMoney, RewritesAmounts) {
    // The currency symbol goes in front of the amount, and paise after rupees become its decimal
    // part, with or without और. The name त्रिनिदाद और टोबैगो डॉलर holds that same और and ends in
    // डॉलर, so it has to match as one name to give tt$ and not $. Two expected symbols are Arabic
    // letters in escapes, which an editor may display in a different order than they are stored.
    const TextCase cases[] = {
        {"दस रुपये", "₹१०"},
        {"दस रुपये पचास पैसे", "₹१०.५०"},
        {"दस रुपये और पचास पैसे", "₹१०.५०"},
        {"पाँच सौ रुपये पचास पैसे", "₹५००.५०"},
        {"सौ डॉलर", "$१००"},
        {"पचास पैसे", "p५०"},
        {"पाँच दशमलव पाँच यूरो", "€५.५"},
        {"डेढ़ सौ डॉलर", "$१५०"},
        {"दस त्रिनिदाद और टोबैगो डॉलर", "tt$१०"},
        {"दस बहरीन दिरहम", "\u002E\u062F\u002E\u0628१०"},
        {"दस अल्जीरियाई दिनार", "\u062F\u062C१०"},
        {"मैंने पाँच सौ रुपये दिए", "मैंने ₹५०० दिए"},
        {"रुपये", "रुपये"},
        {"कुछ रुपये", "कुछ रुपये"},
        {"", ""},
    };
    testing::expect_cases(testing::whole_text(money::process), cases);
}

TEST(HindiMoney, PaiseAreTwoDigitsBelowAHundred) {
    // Paise are hundredths, so 5 must be written ०५: without the zero, ₹१०.५ would mean 50 paise.
    // 100 paise do not fit in two digits and become a separate amount, p१००.
    const TextCase cases[] = {
        {"दस रुपये और पाँच पैसे", "₹१०.०५"},
        {"दस रुपये पाँच पैसे", "₹१०.०५"},
        {"दस रुपये शून्य पैसे", "₹१०.००"},
        {"दस रुपये पचास पैसे", "₹१०.५०"},
        {"दस रुपये निन्यानवे पैसे", "₹१०.९९"},
        {"दस रुपये सौ पैसे", "₹१० p१००"},
    };
    testing::expect_cases(testing::whole_text(money::process), cases);
    const std::vector<std::string_view> words{"पाँच", "पैसे", "सौ", "पैसे"};
    EXPECT_EQ(money::paise_amount(words, 0), std::make_pair(std::string("०५"), std::size_t{2}));
    // सौ पैसे is refused here for being 100, and the pass then writes it on its own.
    EXPECT_FALSE(money::paise_amount(words, 2).has_value());
}

TEST(HindiMoney, NoAmountStartsAfterThePointWord) {
    // After दशमलव only single digits form a decimal, so बीस does not. Reading बीस यूरो by itself
    // would then leave पाँच दशमलव €२०, which splits one number in two, so the phrase stays whole.
    const TextCase cases[] = {
        {"पाँच दशमलव बीस यूरो", "पाँच दशमलव बीस यूरो"},
        {"पाँच दशमलव यूरो", "पाँच दशमलव यूरो"},
        {"पाँच दशमलव पाँच यूरो", "€५.५"},
        {"बीस यूरो", "€२०"},
    };
    testing::expect_cases(testing::whole_text(money::process), cases);
}

TEST(HindiMeasure, RewritesQuantities) {
    // Fractions become decimals here, not the written fractions of the fraction pass: पौने दो is 2
    // − 0.25 = 1.75. With a scale they give whole numbers, so साढ़े तीन सौ is 3.5 × 100 = 350. सवा
    // needs a number after it, while ढाई and डेढ़ are complete amounts. Dimensions joined by बाई
    // are rewritten even when no unit follows.
    const TextCase cases[] = {
        {"पाँच किलोमीटर", "५ km"},
        {"दो किलोमीटर प्रति घंटा", "२ km/h"},
        {"तीन घंटे", "३ h"},
        {"बारह दर्जन", "१२ doz"},
        {"साढ़े तीन मीटर", "३.५ m"},
        {"पौने दो मीटर", "१.७५ m"},
        {"सवा दो किलोमीटर", "२.२५ km"},
        {"पौने एक मीटर", "०.७५ m"},
        {"ढाई किलोमीटर", "२.५ km"},
        {"डेढ़ लीटर", "१.५ L"},
        {"सवा मीटर", "सवा मीटर"},
        {"डेढ़ सौ ग्राम", "१५० g"},
        {"साढ़े तीन सौ ग्राम", "३५० g"},
        {"ढाई सौ ग्राम", "२५० g"},
        {"पाँच दशमलव पाँच किलोमीटर", "५.५ km"},
        {"दस बाई बीस फुट", "१०x२० ft"},
        {"दस बाई बीस", "१०x२०"},
        {"दस बाई बीस कमरा", "१०x२० कमरा"},
        {"मीटर", "मीटर"},
        {"कुछ मीटर", "कुछ मीटर"},
        {"दो वर्ग माइक्रोमीटर", "२ \u00B5m\u00B2"},
        {"पाँच सेल्सियस", "५ \u00B0C"},
        {"तीन एकड़", "३ ac"},
        {"", ""},
    };
    testing::expect_cases(testing::whole_text(measure::process), cases);
}

TEST(HindiMeasure, NoQuantityStartsAfterThePointWord) {
    // The same rule as for money: बीस किलोमीटर is rewritten alone, but not as the tail of a failed
    // decimal.
    const TextCase cases[] = {
        {"पाँच दशमलव बीस किलोमीटर", "पाँच दशमलव बीस किलोमीटर"},
        {"पाँच दशमलव किलोमीटर", "पाँच दशमलव किलोमीटर"},
        {"बीस किलोमीटर", "२० km"},
    };
    testing::expect_cases(testing::whole_text(measure::process), cases);
}

TEST(HindiTelephone, JoinsDigitGroups) {
    // Without a plus, at least four digits are needed before groups are joined: ९ ८ ७ ६ is, ९ ८ ७
    // is not. After a plus word the country code stays apart from the rest. English digit words
    // match in lower case only.
    const TextCase cases[] = {
        {"प्लस ९१ ९८७६५ ४३२१०", "+९१ ९८७६५४३२१०"},
        {"plus ९१ ९८७६", "+९१ ९८७६"},
        {"+ ९ १", "+ ९ १"},
        {"९८७६५४३२१०", "९८७६५४३२१०"},
        {"1234", "1234"},
        {"९ ८ ७ ६", "९८७६"},
        {"९ ८ ७", "९ ८ ७"},
        {"nine eight seven six five", "९८७६५"},
        {"zero one two", "zero one two"},
        {"Zero One Two Three", "Zero One Two Three"},
        {"", ""},
    };
    testing::expect_cases(testing::whole_text(telephone::process), cases);
}

TEST(HindiTelephone, CountryCodesOneAndSevenAreOneDigit) {
    // Codes beginning with 1 or 7 end after that digit. The other two cases, ९१ and ४४, keep both
    // digits.
    const TextCase cases[] = {
        {"प्लस १ ५५५ १२३ ४५६७", "+१ ५५५१२३४५६७"},
        {"प्लस ७ ४९५ १२३४५६७", "+७ ४९५१२३४५६७"},
        {"प्लस ९१ ९८७६", "+९१ ९८७६"},
        {"प्लस ४४ २०७९", "+४४ २०७९"},
    };
    testing::expect_cases(testing::whole_text(telephone::process), cases);
}

TEST(HindiAddress, JoinsHouseNumbers) {
    // A join needs digits on both sides of the separator, so बटा ३ and १२ - stay. Digit groups
    // before it merge, as १२ ३४ does. The comma on the last number is set aside and put back after
    // the joined form.
    const TextCase cases[] = {
        {"१५ बटा ३,", "१५/३,"},
        {"१५,", "१५,"},
        {"१५ / ३, गली", "१५/३, गली"},
        {"बटा ३", "बटा ३"},
        {"१२ ३४ बटा ५", "१२३४/५"},
        {"१२ हाइफन ४,", "१२-४,"},
        {"१२ -", "१२ -"},
        {",", ","},
        {"", ""},
    };
    testing::expect_cases(testing::whole_text(address::process), cases);
}

TEST(HindiWhitelist, ReplacesFixedWords) {
    // Words are compared whole with their punctuation, so डॉक्टर with a comma is not replaced.
    const TextCase cases[] = {
        {"डॉक्टर शर्मा", "डॉ. शर्मा"},
        {"श्रीमती  गुप्ता", "स्मि. गुप्ता"},
        {"आधा किलो", "१/२ किलो"},
        {"डॉक्टर,", "डॉक्टर,"},
        {"", ""},
    };
    testing::expect_cases(testing::whole_text(whitelist::process), cases);
}

TEST(HindiWord, GivesTheTextBack) {
    // Even the whitespace is kept, unlike in the other passes, which shrink it between words.
    for (std::string_view text : {"", "  ", " दो  सौ\t", "अरब"}) EXPECT_EQ(word::process(text), text);
}

}  // namespace
}  // namespace lexwright::itn::hi
