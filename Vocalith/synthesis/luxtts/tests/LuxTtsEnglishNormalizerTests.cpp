#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Vocalith/synthesis/luxtts/LuxTtsEnglishNormalizer.h"

using N = vocalith::LuxTtsEnglishNormalizer;

namespace {

struct Case {
    const char* input;
    const char* expected;
};

}  // namespace

TEST(LuxTtsEnglishNormalizerTest, NormalizeSpeaksNumbersAmountsAndOrdinals) {
    const Case cases[] = {
        {"42", " forty-two "},
        {"7", " seven "},
        {"0", " zero "},
        {"in 1999", "in  nineteen ninety-nine "},
        {"1500 people", " fifteen hundred  people"},
        {"2000", " two thousand "},
        {"2008", " two thousand eight "},
        {"2010", " twenty ten "},
        {"1000", " one thousand "},
        {"3000", " three thousand "},
        {"1001", " ten oh one "},
        {"1905", " nineteen oh five "},
        {"12,345", " twelve thousand, three hundred forty-five "},
        {"$3.50", "  three  dollars,  fifty  cents "},
        {"$0.99", "  ninety-nine  cents "},
        {"$1", "  one  dollar "},
        {"$0", " zero dollars "},
        {"$0.01", "  one  cent "},
        {"$1.2.3", "  one  point  two  point  three  dollars "},
        {"\u00A35", "  five  pounds "},
        {"\u00A31", "  one  pound "},
        {"\u00A31,000", "  one thousand  pounds "},
        {"\u00A33.50", "  three  pounds,  fifty  pence "},
        {"1/2", " one half "},
        {"3/4", " three quarters "},
        {"3/2", " three halves "},
        {"2/3", " two thirds "},
        {"1/3", " one third "},
        {"1/4", " one quarter "},
        {"5/8", " five eighths "},
        {"3.14", " three  point  fourteen "},
        {"50%", " fifty  percent"},
        {"2.5%", " two  point  five  percent"},
        {"21st", " twenty-first "},
        {"12th", " twelfth "},
        {"20th", " twentieth "},
        {"100th", " one hundredth "},
        {"1th", " first "},
        {"1ST", " one ST"},
        {"no digits here", "no digits here"},
        {"1000000000000000", " one thousand trillion "},
    };
    for (const auto& c : cases) EXPECT_EQ(N::normalize(c.input), c.expected) << c.input;
}

// Amounts and runs the plain rules misread: each of these read differently before.
TEST(LuxTtsEnglishNormalizerTest, OverlongRunsSingleCentDigitsAndGroupedNumbers) {
    const Case cases[] = {
        // A run too long for a 64-bit number is read digit by digit (it read "zero").
        {"12345678901234567890", " one two three four five six seven eight nine zero one two three four five six "
                                 "seven eight nine zero "},
        {"99999999999999999999/3", " nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
                                   "nine nine nine nine thirds "},
        {"3/99999999999999999999", " three nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
                                   "nine nine nine nine ninths "},
        {"99999999999999999999th", " nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
                                   "nine nine nine ninth "},
        {"$99999999999999999999", "  nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
                                  "nine nine nine nine  dollars "},
        // One cent digit counts tens; more than two is no count of cents.
        {"$5.5", "  five  dollars,  fifty  cents "},
        {"$0.5", "  fifty  cents "},
        {"$1.999", "  one  point nine nine nine  dollars "},
        // Numbers written with separators are amounts, never years.
        {"1,234", " one thousand, two hundred thirty-four "},
        {"1,005", " one thousand, five "},
        {"1,234.5", " one thousand, two hundred thirty-four  point  five "},
        {"$1,500", "  one thousand, five hundred  dollars "},
        {"\u00A31,999", "  one thousand, nine hundred ninety-nine  pounds "},
        {"1,999 and 1999", " one thousand, nine hundred ninety-nine  and  nineteen ninety-nine "},
    };
    for (const auto& c : cases) EXPECT_EQ(N::normalize(c.input), c.expected) << c.input;
    // The largest run that fits is still a number.
    EXPECT_EQ(N::normalize("9223372036854775807"), " " + N::spellCardinal(9223372036854775807) + " ");
    EXPECT_EQ(N::spellCardinal(9223372036854775807),
              "nine million, two hundred twenty-three thousand, three hundred seventy-two trillion, thirty-six "
              "billion, eight hundred fifty-four million, seven hundred seventy-five thousand, eight hundred seven");
}

// Runs that a backtracking reading of the patterns took minutes over (cubic in their length).
TEST(LuxTtsEnglishNormalizerTest, LongRunsOfDigitsAndSeparatorsAreReadWhole) {
    const auto repeated = [](std::string_view unit, std::size_t bytes) {
        std::string s;
        while (s.size() < bytes) s += unit;
        return s;
    };
    const auto count = [](const std::string& text, std::string_view word) {
        std::size_t n = 0;
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    };
    // Too long for a number: one word per digit, and the separators go.
    const auto digits = N::normalize(repeated("9", 8192));
    EXPECT_EQ(count(digits, "nine"), 8192u);
    const auto separated = N::normalize(repeated("1,", 8192));
    EXPECT_EQ(count(separated, "one"), 4096u);
    EXPECT_TRUE(separated.ends_with(" ,")) << separated.substr(separated.size() - 20);
    EXPECT_EQ(count(N::normalize(repeated("1.", 8192) + "5%"), "percent"), 1u);
    const auto fraction = N::normalize(repeated("7", 4096) + "/" + repeated("3", 4096));
    EXPECT_EQ(count(fraction, "seven"), 4096u);
    EXPECT_TRUE(fraction.ends_with(" three thirds ")) << fraction.substr(fraction.size() - 20);
    // The largest number that fits is still a numerator: nothing is added to it on the way.
    const auto largest = N::normalize("9223372036854775807/3");
    EXPECT_TRUE(largest.ends_with(" eight hundred seven thirds ")) << largest;
}

// A number after the point keeps the value only where it is two digits without a leading zero.
TEST(LuxTtsEnglishNormalizerTest, FractionDigitsWithALeadingZeroOrMoreThanTwoAreReadOneByOne) {
    const Case cases[] = {
        {"1.05", " one  point zero five "},
        {"0.05", " zero  point zero five "},
        {"2.007", " two  point zero zero seven "},
        {"3.14159", " three  point one four one five nine "},
        {"1.0", " one  point zero "},
        {"3.14", " three  point  fourteen "},  // two digits: as before
        {"2.5", " two  point  five "},
        {"2.05%", " two  point zero five  percent"},
        {"version 2.0.1", "version  two  point zero  point  one "},
        {"10.15.7", " ten  point  fifteen  point  seven "},
    };
    for (const auto& c : cases) EXPECT_EQ(N::normalize(c.input), c.expected) << c.input;
}

// Signs, currencies, symbols and shapes of numbers that the number rules alone misread.
TEST(LuxTtsEnglishNormalizerTest, SignsCurrenciesSymbolsAndShapesOfNumbers) {
    const Case cases[] = {
        // Signs: a minus before a number, not a hyphen between words or numbers.
        {"-5", "minus  five "},
        {"it is -5 \u20AC", "it is minus   five  euros "},
        {"\u22123", "minus  three "},
        {"well-5 and 3-4", "well- five  and  three - four "},
        // Currencies before and after the amount, and a scale before the unit.
        {"\u20AC15", "  fifteen  euros "},
        {"\u20AC1.50", "  one  euro,  fifty  cents "},
        {"\u00A5500", "  five hundred  yen "},
        {"50\u00A2", "  fifty  cents "},
        {"1\u00A2", "  one  cent "},
        {"$3 billion", "  three  billion dollars "},
        {"$2.5 million", "  two  point  five  million dollars "},
        {"\u00A33 million", "  three  million pounds "},
        // Temperatures and units after a number.
        {"72\u00B0F", " seventy-two  degrees Fahrenheit "},
        {"20 \u00B0C", " twenty  degrees Celsius "},
        {"1.05 km", " one  point zero five  kilometers "},
        {"1 km", " one  kilometer "},
        {"5kg, 3 cm, 2 mm", " five  kilograms ,  three  centimeters ,  two  millimeters "},
        {"60 mph or 100 km/h", " sixty  miles per hour  or  one hundred  kilometers per hour "},
        {"5 kmh and 5 km2", " five  kmh and  five  km two "},  // not units as written
        // Codes, telephone numbers, times, ratios, dates.
        {"007", " zero zero seven "},
        {"555-0199", " five five five, zero one nine nine "},
        {"212-555-0199", " two one two, five five five, zero one nine nine "},
        {"9:00", "  nine  o'clock "},
        {"9:05", "  nine  oh  five  "},
        {"14:30", "  fourteen   thirty  "},
        {"16:9", "  sixteen  to  nine  "},
        {"2:1", "  two  to  one  "},
        {"01/05/2024", " January fifth,  twenty twenty-four "},
        {"12/31/1999", " December thirty-first,  nineteen ninety-nine "},
        {"2024-01-05", " January fifth,  twenty twenty-four "},
        {"2024-13-05", " twenty twenty-four - thirteen - zero five "},  // no such month: numbers
        {"24/7", "  twenty-four   seven  "},
        // Over-long numerators over 2 and 4 read as the shorter ones do.
        {"99999999999999999999/2", " nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
                                   "nine nine nine nine halves "},
        {"99999999999999999999/4", " nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine nine "
                                   "nine nine nine nine quarters "},
    };
    for (const auto& c : cases) EXPECT_EQ(N::normalize(c.input), c.expected) << c.input;
}

TEST(LuxTtsEnglishNormalizerTest, RomanNumeralsAfterANameOrACountingWord) {
    const Case cases[] = {
        {"Henry VIII", "Henry the eighth"},
        {"Louis XIV and Pope John XXIII", "Louis the fourteenth and Pope John the twenty-third"},
        {"World War II", "World War two"},
        {"Chapter IV", "Chapter four"},
        {"Then I went", "Then I went"},      // a lone I is a word
        {"Malcolm X", "Malcolm X"},          // single letters are left alone
        {"the IV drip", "the IV drip"},      // no capitalised word before it
        {"Star Wars IIII", "Star Wars IIII"},  // not a numeral as written
        {"Henry VIII's", "Henry VIII's"},
    };
    for (const auto& c : cases) EXPECT_EQ(N::normalize(c.input), c.expected) << c.input;
}

TEST(LuxTtsEnglishNormalizerTest, FractionsPowersAndFeetAndInches) {
    const Case cases[] = {
        {"\u00BD", " one half "},
        {"2\u00BD", " two  and one half "},
        {"\u00BE of it", " three quarters  of it"},
        {"2\u00B2", " two  squared "},
        {"5 m\u00B3", " five  m cubed "},
        {"30\u2103", " thirty  degrees Celsius "},
        {"6'2\"", "  six  feet  two  inches "},
        {"1\u2032 1\u2033", "  one  foot  one  inch "},
    };
    for (const auto& c : cases) EXPECT_EQ(N::normalize(c.input), c.expected) << c.input;
}

TEST(LuxTtsEnglishNormalizerTest, OrdinalsOfCardinalWords) {
    const Case cases[] = {{"twenty-one", "twenty-first"}, {"ninety", "ninetieth"}, {"one hundred", "one hundredth"},
                          {"eleven", "eleventh"},         {"twelve", "twelfth"},   {"zero", "zeroth"}};
    for (const auto& c : cases) EXPECT_EQ(N::spellOrdinal(c.input), c.expected) << c.input;
}

TEST(LuxTtsEnglishNormalizerTest, AbbreviationsAreWholeWordsInAnyCase) {
    const Case cases[] = {
        {"Dr. Smith", "doctor Smith"}, {"MR", "mister"}, {"1st", "1st"}, {"Mrs", "missus"},
        {"Drs and Co. etc", "doctors and company et cetera"}, {"strong mrs.x", "strong mrs.x"},
        // "co" is a company only as a free-standing "Co.".
        {"example.co.uk", "example.co.uk"}, {"a co-op", "a co-op"}, {"co", "co"},
    };
    for (const auto& c : cases) EXPECT_EQ(N::expandAbbreviations(c.input), c.expected) << c.input;
}

// The words around an abbreviation decide its reading, and whether its stop ends the sentence:
// it stays at the end of the text and before a capitalised word, except after a title.
TEST(LuxTtsEnglishNormalizerTest, AbbreviationsAreReadByTheWordsAroundThem) {
    const Case cases[] = {
        // "St." and "Dr." before a name, after a street's name or number.
        {"Turn onto Main St. and park.", "Turn onto Main street and park."},
        {"It is on Baker St.", "It is on Baker street."},
        {"She lives on 5th St.", "She lives on 5th street."},
        {"Main St is wide", "Main street is wide"},
        {"near St. Louis", "near saint Louis"},
        {"ask Dr. Jones", "ask doctor Jones"},
        {"on Elm Dr. by the lake", "on Elm drive by the lake"},
        {"the dr. said", "the doctor said"},
        {"The Dr. said so.", "The doctor said so."},  // a capital that only starts the sentence
        {"Our Dr. is kind", "Our doctor is kind"},
        {"up Mt. Hood", "up mount Hood"},
        {"down Mill Rd. to", "down Mill road to"},
        {"Ft. Worth", "fort Worth"},
        // "ft" after a number; "Mrs." as the lexicon says it.
        {"she is 5 ft tall", "she is 5 feet tall"},
        {"1 ft and 2.5ft", "1 foot and 2.5 feet"},
        {"He is 6 ft. He is tall.", "He is 6 feet. He is tall."},
        {"Ask Mrs. Gray", "Ask missus Gray"},
        {"Mr. Jones and Ms. Lee", "mister Jones and Ms Lee"},
        {"in 5 ms", "in 5 ms"},
        // The stop inside a sentence and at its end.
        {"Bring pens, paper, etc. Then go home.", "Bring pens, paper, et cetera. Then go home."},
        {"pens, etc. and more", "pens, et cetera and more"},
        {"pens, etc., and more", "pens, et cetera, and more"},
        {"Smith Jr. arrived", "Smith junior arrived"},
        {"I saw Smith Jr.", "I saw Smith junior."},
        {"I saw the Dr.", "I saw the doctor."},
        {"(see Co.)", "(see company.)"},
        {"Acme Co. Ltd. and", "Acme company limited and"},
        // Dotted letters: their expansion, else the letters as one word.
        {"e.g. this", "for example this"},
        {"i.e., that", "that is, that"},
        {"a capital, e.g. Paris or Rome.", "a capital, for example Paris or Rome."},  // they lead on
        {"one city, i.e. London, won", "one city, that is London, won"},
        {"cities, e.g.", "cities, for example."},
        {"the U.S. and", "the US and"},
        {"in the U.S.", "in the US."},
        {"at 12 p.m. Then", "at 12 PM. Then"},
        {"at 12 p.m. today", "at 12 PM today"},
        {"9:00 am and 5:30 pm", "9:00 AM and 5:30 PM"},
        {"5pm or 7 AM", "5 PM or 7 AM"},
        {"I am here", "I am here"},
        {"a.b and a.b.c", "a.b and a.b.c"},
        {"www.a.b.com", "www.a.b.com"},
        {"mail dr.brown@st.org", "mail dr.brown@st.org"},  // an address
    };
    for (const auto& c : cases) EXPECT_EQ(N::expandAbbreviations(c.input), c.expected) << c.input;
    // Read once more, the words stay as they are: the conversion may read a normalised text again.
    for (const auto& c : cases) EXPECT_EQ(N::expandAbbreviations(c.expected), c.expected) << c.expected;
}

// Telephone numbers, dates, amounts with a scale, times with seconds, decades, addresses and
// fractions, each of which read as plain numbers before.
TEST(LuxTtsEnglishNormalizerTest, NumbersAreReadInTheirShapes) {
    const Case cases[] = {
        {"(212) 555-0143", " two one two, five five five, zero one four three "},
        {"415 555 2671", " four one five, five five five, two six seven one "},
        {"555.123.4567", " five five five, one two three, four five six seven "},
        {"1-800-555-0199", " one, eight zero zero, five five five, zero one nine nine "},
        {"+44 20 7946 0018", " plus four four, two zero, seven nine four six, zero zero one eight "},
        {"rose +2.5%", "rose + two  point  five  percent"},  // too few digits for a telephone number
        {"+1.5 degrees", "+ one  point  five  degrees"},
        {"June 3.", "June third."},
        {"July 4, 1998", "July fourth,  nineteen ninety-eight "},
        {"Dec. 25", "December twenty-fifth"},
        {"Sept. 9th", "September ninth"},
        {"2 March 1980", "the second of March  nineteen eighty "},
        {"5 May. Then", "the fifth of May. Then"},
        {"on the 1st of May", "on the first of May"},
        {"May 40", "May  forty "},  // no such day
        {"5/1/24", " May first,  twenty-four "},
        {"$2.5M", "  two  point  five  million dollars "},
        {"$27k", "  twenty-seven  thousand dollars "},
        {"$4.2B", "  four  point  two  billion dollars "},
        {"\u00A32.80", "  two  pounds,  eighty  pence "},
        {"7:05:30", "  seven  oh  five  and  thirty  seconds "},
        {"1990s and the '80s", "  nineteen nineties  and the  eighties "},
        {"1900s", "  nineteen hundreds "},
        {"user@example.com", "user at example.com"},
        {"50/50", " fifty fifty "},
        {"60/40", " sixty forty "},
        {"1 Jan. 2021", "the first of January  twenty twenty-one "},
        {"\uFF11\uFF12\uFF13", " one hundred twenty-three "},  // full width
        {"Room \uFF15", "Room  five "},
    };
    for (const auto& c : cases) EXPECT_EQ(N::normalize(c.input), c.expected) << c.input;
}

TEST(LuxTtsEnglishNormalizerTest, AllLettersLooksAtEachCharactersFirstScalar) {
    EXPECT_TRUE(N::isAllLetters(""));
    EXPECT_TRUE(N::isAllLetters("caf\u00E9"));
    EXPECT_TRUE(N::isAllLetters("cafe\u0301"));  // the accent belongs to the e
    EXPECT_FALSE(N::isAllLetters("it's"));
    EXPECT_FALSE(N::isAllLetters("r2d2"));
    EXPECT_FALSE(N::isAllLetters("\u0301a"));  // a lone mark is a character of its own
}

TEST(LuxTtsEnglishNormalizerTest, SafeFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(4);
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = N::normalize(N::expandAbbreviations("Dr. No paid $1,234.56 on 3/4")); });
    for (auto& t : threads) t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, "doctor No paid   one thousand, two hundred thirty-four  dollars,  fifty-six  cents  on  three quarters ");
}
