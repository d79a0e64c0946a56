// The sentence mode: the span search, its preparation in both directions, the span cap, and the
// sentences of every language through the plain functions.
#include "textnorm/core/CustomRules.h"
#include "textnorm/core/ItnDispatch.h"
#include "textnorm/core/RuleOperations.h"
#include "textnorm/core/SentenceMode.h"
#include "textnorm/core/lexwright.h"
#include "textnorm/text/TextHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lexwright {
namespace {

constexpr std::uint32_t kHuge = std::numeric_limits<std::uint32_t>::max();

std::string take(char* p) {
    EXPECT_NE(p, nullptr);
    if (p == nullptr) return "<null>";
    std::string s(p);
    lexw_free_string(p);
    return s;
}

std::string repeated(std::string_view word, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ' ';
        out += word;
    }
    return out;
}

class SentenceMode : public ::testing::Test {
protected:
    void SetUp() override { custom_rules::clear_rules(); }
    void TearDown() override { custom_rules::clear_rules(); }
};

TEST_F(SentenceMode, SpanSearchTriesLongestFirstOnPrefixesOfOneText) {
    const auto tokens = pretokenize("a b,c d");
    std::vector<std::string> asked;
    const auto out = span_search(tokens, 3, [&](std::string_view span) -> std::optional<std::string> {
        asked.emplace_back(span);
        if (span == "b,c") return "B";
        if (span == "d") return std::string("d");  // the span itself: not usable
        return std::nullopt;
    });
    EXPECT_EQ(out, "a B d");
    EXPECT_EQ(asked, (std::vector<std::string>{"a b,c d", "a b,c", "a", "b,c d", "b,c", "d"}));
}

// A mark at the end of a span that the rule passed over comes back after the reading; a mark the
// rule needed to read the span ("x." as an abbreviation) does not.
TEST_F(SentenceMode, MarksARulePassedOverComeBack) {
    const auto chain = [](std::string_view span) -> std::optional<std::string> {
        if (span == "a b" || span == "a b," || span == "a b,)" || span == "a b.") return "AB";
        if (span == "x.") return "X";
        if (span == "m" || span == "m.") return "M.";
        if (span == ",") return "comma";
        if (span == "d" || span == "d.") return "D";
        return std::nullopt;
    };
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"a b, c", "AB, c"},
        {"a b,) c", "AB,) c"},
        {"so a b", "so AB"},
        {"x. y", "X y"},    // the rule read the mark
        {"m. y", "M. y"},   // the rule kept it itself
        {", a", ", a"},     // a span of marks alone is not tried, so nothing doubles it
        {"d. y", "D y"},    // a full stop inside the text may be an abbreviation's
        {"so d.", "so D."}, // the text's last one is the sentence's
        {"a b.", "AB."},
    };
    for (const auto& c : cases) EXPECT_EQ(span_search(pretokenize(c.text), 4, chain), c.expected) << c.text;
}

TEST_F(SentenceMode, SpanZeroReadsAsOneAndHugeSpansAreCapped) {
    const auto tokens = pretokenize(repeated("w", 100));
    for (std::uint32_t m : {0u, 1u}) {
        std::size_t longest = 0;
        span_search(tokens, m, [&](std::string_view span) -> std::optional<std::string> {
            longest = std::max(longest, split_whitespace(span).size());
            return std::nullopt;
        });
        EXPECT_EQ(longest, 1u) << m;
    }
    std::size_t longest = 0;
    span_search(tokens, kHuge, [&](std::string_view span) -> std::optional<std::string> {
        longest = std::max(longest, split_whitespace(span).size());
        return std::nullopt;
    });
    EXPECT_EQ(longest, kMaxSpanCap);
}

// A spoken address answers spans of any length; in the sentence mode a longer one is read in
// pieces of at most 64 tokens, whatever the maximum span.
TEST_F(SentenceMode, LongerRunsAreReadInPiecesOfSixtyFour) {
    std::string address = "x";
    for (int i = 0; i < 39; ++i) address += " dot x";  // 79 tokens
    const std::string whole(normalize(address));
    ASSERT_EQ(whole.size(), 79u) << whole;  // the rule alone reads all of it
    const std::string capped = normalize_sentence_impl(address, kHuge, false, false);
    EXPECT_EQ(capped, normalize_sentence_impl(address, 64, false, false));
    EXPECT_NE(capped, whole);
    EXPECT_EQ(capped.substr(0, 65), whole.substr(0, 64) + " ") << capped;  // 64 tokens, then the rest
}

// No chain reads a span of marks alone; spans that mix marks and words are still tried.
TEST_F(SentenceMode, SpansMadeOnlyOfMarksAreNotTried) {
    const auto tokens = pretokenize("(( x.\" ?) y");
    std::vector<std::string> asked;
    const auto out = span_search(tokens, 3, [&](std::string_view span) -> std::optional<std::string> {
        asked.emplace_back(span);
        return span == "y" ? std::optional<std::string>("Y") : std::nullopt;
    });
    EXPECT_EQ(out, "(( x.\" ?) Y");
    EXPECT_EQ(asked, (std::vector<std::string>{"(( x", "( x.", "( x", "x.\"", "x.", "x", "?) y", ") y", "y"}));
}

// The sentence operations are bounded like the grammar path: a longer text is an error, NULL through
// every plain function, while a text at the limit is read.
TEST_F(SentenceMode, TextsPastTheByteLimitAreRefused) {
    const std::string atLimit = repeated("five", kMaxSentenceBytes / 5) + std::string(kMaxSentenceBytes % 5 + 1, ' ');
    ASSERT_EQ(atLimit.size(), kMaxSentenceBytes);
    const std::string over = atLimit + "x";
    EXPECT_THROW(normalize_sentence(over), std::length_error);
    EXPECT_THROW(tn_normalize_sentence_with_max_span_lang(over, "de", 16), std::length_error);
    EXPECT_THROW(normalize_sentence_with_max_span_lang(over, "zh", 16), std::length_error);
    const char* text = over.c_str();
    EXPECT_EQ(lexw_normalize_sentence(text), nullptr);
    EXPECT_EQ(lexw_normalize_sentence_with_options(text, 0, 4, 0), nullptr);
    for (const char* lang : {"en", "de", "ja"}) {
        EXPECT_EQ(lexw_normalize_sentence_lang(text, lang), nullptr) << lang;
        EXPECT_EQ(lexw_tn_normalize_sentence_lang(text, lang), nullptr) << lang;
        EXPECT_EQ(lexw_tn_normalize_sentence_with_max_span_lang(text, lang, 2), nullptr) << lang;
    }
    EXPECT_EQ(lexw_tn_normalize_sentence(text), nullptr);
    EXPECT_EQ(lexw_tn_normalize_sentence_with_max_span(text, 2), nullptr);
    const std::string read = take(lexw_normalize_sentence_with_options(atLimit.c_str(), 0, 1, 0));
    EXPECT_EQ(read.substr(0, 4), "5 5 ") << read.substr(0, 40);
    // Marks alone cost no chain at all, so the longest text of them is read at once.
    const std::string marks(kMaxSentenceBytes, '(');
    EXPECT_EQ(take(lexw_tn_normalize_sentence_with_max_span(marks.c_str(), kHuge)), marks);
}

TEST_F(SentenceMode, EmptyOrBlankGivesEmptyEverywhere) {
    for (std::string_view text : {"", " \t\n "}) {
        EXPECT_EQ(normalize_sentence(text), "");
        EXPECT_EQ(normalize_sentence_with_options(text, NormalizeOptions{1, true, true}), "");
        for (std::string_view lang : {"en", "de", "es", "fr", "hi", "ja", "zh", "xx"}) {
            EXPECT_EQ(normalize_sentence_with_max_span_lang(text, lang, 16), "") << lang;
            EXPECT_EQ(tn_normalize_sentence_with_max_span_lang(text, lang, 16), "") << lang;
        }
    }
}

TEST_F(SentenceMode, EnglishEdgeCases) {
    struct Case {
        std::string_view text;
        std::uint32_t span;
        bool keep_lone_second;
        std::string_view expected;
    };
    const Case spoken[] = {
        {"I paid five dollars", 16, false, "I paid $5"},
        {"I paid five dollars", 1, false, "I paid 5 dollars"},  // each word alone: no money
        {"I paid five dollars", 0, false, "I paid 5 dollars"},
        {"one hundred twenty three thousand four hundred", 16, false, "123400"},  // the span a number takes
        {"the second", 16, true, "the second"},
        {"the second", 16, false, "the 2nd"},
        {"twenty second", 16, true, "22nd"},  // inside a longer span the ordinal rule reads it
        {"  we have twenty one.  ", 16, false, "we have 21."},
    };
    for (const auto& c : spoken) {
        EXPECT_EQ(normalize_sentence_with_options(c.text, NormalizeOptions{c.span, false, c.keep_lone_second}),
                  c.expected)
            << c.text << " / " << c.span;
    }
    EXPECT_EQ(tn_normalize_sentence("I have 5."), "I have five.");  // a figure before a full stop
    EXPECT_EQ(tn_normalize_sentence("say ``hello world"), "say \"hello world");
    EXPECT_EQ(tn_normalize_sentence("123 Main St"), "one twenty three Main Street");
    EXPECT_EQ(tn_normalize_sentence_with_max_span("I paid $5.20 today.", 0),
              tn_normalize_sentence_with_max_span("I paid $5.20 today.", 1));
}

// English words read by the words around them, alike on both written-to-spoken paths: a street's
// abbreviation after its name, a title before a name, a numeral after a monarch or another word.
TEST_F(SentenceMode, EnglishWordsReadByTheirNeighbours) {
    const std::pair<const char*, std::string_view> rows[] = {
        {"Turn onto Main St. and park.", "Turn onto Main street and park."},
        {"Dr. Jones lives on 5th St. today.", "doctor Jones lives on fifth street today."},
        {"Visit St. Louis, then Oak Dr. now.", "Visit saint Louis, then Oak drive now."},
        {"It is on Main St. Louis sells it.", "It is on Main saint Louis sells it."},  // the next word decides first
        {"Climb Mt. Everest from Elm Rd. today.", "Climb mount Everest from Elm road today."},
        {"Rocky II was better than Episode IV.", "Rocky two was better than Episode four."},
        {"Henry VIII met Pope John Paul II.", "Henry the eighth met Pope John Paul the second."},
        {"Call 911 now, or 5551234567 later.", "Call nine one one now, or five five five, one two three, four five six seven later."},
        {"ZIP code 90210 and extension 4021 work.", "ZIP code nine zero two one zero and extension four zero two one work."},
        {"Take flight UA857 to room 4B today.", "Take flight U A eight fifty seven to room four B today."},
        {"There were 50000 fans.", "There were fifty thousand fans."},
        {"Dial 112 in Europe, 1 in 5 do.", "Dial one one two in Europe, one in five do."},
        {"Play Symphony No. 5 today.", "Play Symphony number five today."},
        {"I found a $100 bill today.", "I found a one hundred dollar bill today."},
        {"It costs 50\u00A2 at Smith & Sons.", "It costs fifty cents at Smith and Sons."},
        {"It is 3x faster on 10x12 boards.", "It is three times faster on ten by twelve boards."},
        {"Ages 18-25, open 9-5, pages 30-45.", "Ages eighteen to twenty five, open nine to five, pages thirty to forty five."},
        {"He is 5'11\" tall.", "He is five feet eleven inches tall."},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(take(lexw_tn_normalize_sentence_lang(text, "en")), expected) << text;
        EXPECT_EQ(take(lexw_tn_fst(text, "en")), expected) << text;
    }
}

// English spoken sentences: a score is no time, hours sharing a period stay plain, a code keeps its
// zeros, and a lone letter after an address keeps its blank.
TEST_F(SentenceMode, EnglishSpokenCodesScoresAndAddresses) {
    const std::pair<const char*, std::string_view> rows[] = {
        {"the score was three to one", "the score was 3-1"},
        {"it is three to one", "it is 3 to 1"},
        {"meet at ten to five", "meet at 04:50"},
        {"at six and seven pm", "at 6 and 7 p.m."},
        {"the code is zero zero seven", "the code is 007"},
        {"email tom at mail dot com i think", "email tom@mail.com i think"},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(take(lexw_normalize_sentence(text)), expected) << text;
    EXPECT_EQ(take(lexw_normalize("zero zero seven")), "007");
}

TEST_F(SentenceMode, LanguageChoices) {
    const std::string ja = "\u4FA1\u683C\u306F\u4E09\u767E\u4E8C\u5341\u5186\u3067\u3059";
    const std::string zh = "\u6211\u6709\u4E09\u767E\u4E8C\u5341\u5143";
    for (std::uint32_t span : {0u, 1u, 16u, kHuge}) {
        EXPECT_EQ(normalize_sentence_with_max_span_lang(ja, "ja", span), normalize_with_lang(ja, "ja"));
        EXPECT_EQ(normalize_sentence_with_max_span_lang(zh, "zh", span), normalize_with_lang(zh, "zh"));
        for (std::string_view lang : {"en", "", "EN", "english"}) {
            EXPECT_EQ(tn_normalize_sentence_with_max_span_lang("I paid $5 on 5/3.", lang, span),
                      tn_normalize_sentence_with_max_span("I paid $5 on 5/3.", span));
            EXPECT_EQ(normalize_sentence_with_max_span_lang("I paid five dollars", lang, span),
                      normalize_sentence_impl("I paid five dollars", span, false, false));
        }
    }
}

TEST_F(SentenceMode, CustomRuleAcrossWordsInFourLanguages) {
    custom_rules::add_rule("Gee Pee Tee", "GPT");
    for (std::string_view lang : {"en", "de", "es", "fr"}) {
        EXPECT_EQ(normalize_sentence_with_max_span_lang("I use gee  pee tee daily", lang, 16), "I use GPT daily")
            << lang;
        EXPECT_EQ(normalize_sentence_with_max_span_lang("I use gee pee tee daily", lang, 2), "I use gee pee tee daily")
            << lang;
    }
    EXPECT_EQ(normalize_sentence_with_max_span_lang("gee pee tee", "ja", 16), "gee pee tee");
}

// Sentences of the rule families with plain words around them, through the plain functions.
TEST_F(SentenceMode, SentencesOfEveryLanguageThroughThePlainFunctions) {
    struct Case {
        const char* text;
        const char* language;
        std::string_view expected;
    };
    const Case spoken[] = {
        {"I paid five dollars and twenty cents", "en", "I paid $5.20"},
        {"my email is bob at gamma dot d", "en", "my email is bob@gamma.d"},
        {"mi correo es ana arroba casa punto com", "es", "mi correo es ana@casa.com"},
        {"es cuesta veinte euros hoy", "es", "es cuesta \u20AC20 hoy"},
        {"nos vemos a las dos y media de la tarde", "es", "nos vemos a las 2:30 de la tarde"},
        {"llega a las siete de la ma\u00F1ana", "es", "llega a las 7:00 de la ma\u00F1ana"},
        {"schreib an anna at firma punkt de", "de", "schreib an anna@firma.de"},
        {"ich habe dreiundzwanzig euro bezahlt", "de", "ich habe \u20AC23 bezahlt"},
        {"um drei uhr zehn minuten fünf sekunden ging er nach hause", "de", "um 03:10:05 Uhr ging er nach hause"},
        {"il a vingt-trois ans", "fr", "il a 23 ans"},
        {"\u092E\u0947\u0930\u0947 \u092A\u093E\u0938 \u092A\u093E\u0901\u091A \u0938\u094C \u0930\u0941\u092A\u092F\u0947 "
         "\u0939\u0948\u0902",
         "hi", "\u092E\u0947\u0930\u0947 \u092A\u093E\u0938 \u20B9\u096B\u0966\u0966 \u0939\u0948\u0902"},
        {"\u4FA1\u683C\u306F\u4E09\u767E\u4E8C\u5341\u5186\u3067\u3059", "ja", "\u4FA1\u683C\u306F320\u5186\u3067\u3059"},
        {"\u6211\u6709\u4E09\u767E\u4E8C\u5341\u5143", "zh", "\u6211\u6709\u00A5320"},
    };
    for (const auto& c : spoken) {
        EXPECT_EQ(take(lexw_normalize_sentence_lang(c.text, c.language)), c.expected) << c.text;
    }
    EXPECT_EQ(take(lexw_normalize_sentence("I paid five dollars and twenty cents")), "I paid $5.20");

    const Case written[] = {
        {"I paid $5.20 today.", "en", "I paid five dollars twenty cents today."},
        {"Ich habe 5 \u20AC bezahlt.", "de", "Ich habe fuenf euro bezahlt."},
        {"Pagu\u00E9 5 \u20AC ayer.", "es", "Pagu\u00E9 cinco euros ayer."},
        {"Il a pay\u00E9 5 \u20AC hier.", "fr", "Il a pay\u00E9 cinq euros hier."},
        {"\u092E\u0948\u0902\u0928\u0947 \u20B95 \u0926\u093F\u090F", "hi",
         "\u092E\u0948\u0902\u0928\u0947 paanch rupaye \u0926\u093F\u090F"},
        {"\u5024\u6BB5\u306F \u00A55 \u3067\u3059", "ja", "\u5024\u6BB5\u306F go en \u3067\u3059"},
        {"\u4EF7\u683C \u00A55", "zh", "\u4EF7\u683C wu yuan"},
        // A hyphen between CJK pieces joins them; it is no minus sign.
        {"\u4ECE1\u6708-3\u6708", "zh", "\u4ECE yi yue- san yue"},
    };
    for (const auto& c : written) {
        EXPECT_EQ(take(lexw_tn_normalize_sentence_lang(c.text, c.language)), c.expected) << c.text;
    }
    EXPECT_EQ(take(lexw_normalize_sentence_with_options("I paid five dollars", 0, 0, 0)),
              take(lexw_normalize_sentence("I paid five dollars")));
}

// Two numbers side by side, joined by a blank, a comma or the word for "and", stay two numbers:
// no rule adds them up or glues them into one, and one number is read whole, however many words it
// takes. Where speech is ambiguous the row says which reading is given: a year ("twenty twenty
// five", "zwanzig dreißig") keeps every digit of the two numbers.
TEST_F(SentenceMode, TwoNumbersStayTwo) {
    struct Case {
        const char* text;
        std::string_view expected;
    };
    const Case english[] = {
        {"we read chapters three and four today", "we read chapters 3 and 4 today"},
        {"pages ten and eleven", "pages 10 and 11"},
        {"pages ten eleven", "pages 10 11"},
        {"between three and four o'clock", "between 3 and 04:00"},
        {"five dollars, ten dollars, fifteen dollars", "$5, $10, $15"},
        {"ten dollars and five dollars", "$10 and $5"},
        {"chapter three, chapter four", "chapter 3, chapter 4"},
        {"two point five and three point five", "2.5 and 3.5"},
        {"the first and second floor", "the 1st and 2nd floor"},
        {"one hundred and five people", "105 people"},
        {"in twenty twenty five we moved", "in 2025 we moved"},  // a year
        {"back in nineteen ninety", "back in 1990"},            // a year
        {"ten first", "10 1st"},
        {"in twenty five three people", "in 25 3 people"},
        // A word cut at its apostrophe is read whole or not at all: the "o" of "o'clock" is no zero.
        {"nineteen four o'clock", "19 04:00"},
        {"one hundred and twenty three", "123"},
        {"nine hundred and ninety nine", "999"},
        {"one hundred twenty three thousand four hundred and five", "123405"},
        {"the years two thousand and two thousand one", "the years 2000 and 2001"},
        {"two hundred and three hundred people", "200 and 300 people"},
        {"five dollars ten dollars", "$5 $10"},
        {"two point five ten cents", "2.5 $0.10"},
        {"I paid in dollars", "I paid in dollars"},
    };
    for (const auto& c : english) {
        EXPECT_EQ(take(lexw_normalize_sentence_lang(c.text, "en")), c.expected) << c.text;
        EXPECT_EQ(take(lexw_normalize_sentence(c.text)), c.expected) << c.text;
    }
    // The single-text function reads the whole text as one instance or gives it back: the rule that
    // answers reads every word, so no word is dropped or glued to a number.
    const Case single[] = {
        {"turn to pages twelve and thirteen", "turn to pages twelve and thirteen"},
        {"two and two make four", "two and two make four"},
        {"I counted six hundred and sixty six sheep", "I counted six hundred and sixty six sheep"},
        {"call five five five one two three four now", "call five five five one two three four now"},
        {"my ip is one nine two dot one six eight dot zero dot one", "my ip is 192.168.0.1"},  // the address rule
        {"room two b", "room two b"},
        {"ssn one two three four five six seven eight nine please", "ssn one two three four five six seven eight nine please"},
        {"one hundred and twenty three", "123"},
        {"five five five one two three four", "555-1234"},
        {"one nine two dot one six eight dot zero dot one", "192.168.0.1"},
        {"nineteen twenty x ten eighty", "1920x1080"},
        {"my SSN is one two three four five six seven eight nine", "my SSN is 123-45-6789"},
    };
    for (const auto& c : single) EXPECT_EQ(take(lexw_normalize(c.text)), c.expected) << c.text;
    const Case german[] = {
        {"kapitel drei und vier", "kapitel drei und vier"},
        {"einhundertdreiundzwanzig und fünf euro", "123 und \u20AC5"},
        {"zehn und elf", "10 und 11"},
        {"zwanzig euro und dreißig euro", "\u20AC20 und \u20AC30"},
        {"fünf euro, zehn euro", "\u20AC5, \u20AC10"},
        {"tausendundeine nacht", "1001 nacht"},
        {"seite zwanzig dreißig", "seite 2030"},  // a year
        {"neunzehnhundert und zweitausend", "1900 und 2000"},
        {"zweihundert und dreihundert leute", "200 und 300 leute"},
        {"hundert und fünf", "105"},
        {"tausend und eins", "1001"},
    };
    const Case spanish[] = {
        {"los capítulos tres y cuatro", "los capítulos tres y cuatro"},
        {"diez y once", "10 y 11"},
        {"treinta y cinco", "35"},
        {"ciento y uno", "101"},
        {"páginas veinte treinta", "páginas 20 30"},  // no year is said so, nor a telephone number
        {"diez once", "10 11"},
        {"mil novecientos y dos mil", "1900 y 2000"},
        {"dos millones y medio", "2500000"},
        {"un millón y medio de personas", "1500000 de personas"},
        {"treinta y cinco y medio", "35 1/2"},
        {"dos y medio", "2 1/2"},
        {"cinco euros y diez euros", "\u20AC5 y \u20AC10"},
        {"cincuenta y cinco doce treinta y cuatro cero nueve", "5512-3409"},  // a telephone number
        {"cinco cinco", "55"},
    };
    const Case french[] = {
        {"les chapitres trois et quatre", "les chapitres trois et quatre"},
        {"dix et onze", "10 et 11"},
        {"pages vingt trente", "pages 20 30"},
        {"cinq euros, dix euros", "5 \u20AC, 10 \u20AC"},
        {"soixante et onze", "71"},
        {"trois euros et quatre euros", "3 \u20AC et 4 \u20AC"},
        {"dix euros et vingt euros", "10 \u20AC et 20 \u20AC"},
        {"dix euros et vingt centimes", "10,20 \u20AC"},
        {"deux mille", "2000"},
        {"deux cent et trois cents personnes", "200 et 300 personnes"},
        {"vingt pour cent", "20 %"},
    };
    const Case hindi[] = {
        {"बारह और तेरह", "१२ और १३"},
        {"दो सौ और तीन सौ लोग", "२०० और ३०० लोग"},
    };
    const Case japanese[] = {
        {"十二と十三", "12と13"},
        {"二百と三百", "200と300"},
    };
    const Case mandarin[] = {
        {"第十二和十三页", "第12和13页"},
        {"二百和三百个人", "200和300个人"},
    };
    for (const auto& [language, cases] : {std::pair{"de", std::span<const Case>(german)},
                                          std::pair{"es", std::span<const Case>(spanish)},
                                          std::pair{"fr", std::span<const Case>(french)},
                                          std::pair{"hi", std::span<const Case>(hindi)},
                                          std::pair{"ja", std::span<const Case>(japanese)},
                                          std::pair{"zh", std::span<const Case>(mandarin)}}) {
        for (const auto& c : cases)
            EXPECT_EQ(take(lexw_normalize_sentence_lang(c.text, language)), c.expected) << language << ": " << c.text;
    }
}

// A spoken address runs from its user part to the last label after a "dot"; the words before and
// after it, and between two addresses, keep their blanks.
TEST_F(SentenceMode, AddressesKeepTheWordsAroundThem) {
    struct Case {
        const char* text;
        const char* language;
        std::string_view expected;
    };
    const Case cases[] = {
        {"mail tom at example dot com please", "en", "mail tom@example.com please"},
        {"send it to bill at corp dot com then call", "en", "send it to bill@corp.com then call"},
        {"write to alpha dot beta at gamma dot d today", "en", "write to alpha.beta@gamma.d today"},
        {"my email is b o b at x ray dot d thanks", "en", "my email is bob@xray.d thanks"},
        {"visit w w w dot gamma dot com now", "en", "visit www.gamma.com now"},
        {"schreib an info at firma punkt de bitte", "de", "schreib an info@firma.de bitte"},
        {"anna at web punkt de oder bob at gmx punkt de", "de", "anna@web.de oder bob@gmx.de"},
        {"besuch w w w punkt firma punkt de heute", "de", "besuch www.firma.de heute"},
        {"écris à paul arobase site point fr merci", "fr", "écris à paul@site.fr merci"},
        {"écris à jean point dupont arobase site point fr merci", "fr", "écris à jean.dupont@site.fr merci"},
        {"escribe a ana arroba casa punto com por favor", "es", "escribe a ana@casa.com por favor"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(take(lexw_normalize_sentence_lang(c.text, c.language)), c.expected) << c.language << ": " << c.text;
    EXPECT_EQ(take(lexw_normalize("mail tom at example dot com please")), "mail tom@example.com please");
}

// Eight threads read sentences while rules are added and removed: each lookup sees the table
// before or after a change, never half of one.
TEST_F(SentenceMode, ReadersWhileRulesChange) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const std::string out = t % 2 == 0 ? normalize_sentence("I use gee pee tee for five dollars")
                                                   : take(lexw_normalize_sentence_lang("sag gee pee tee bitte", "de"));
                const bool replaced = out.find("GPT") != std::string::npos;
                const bool kept = out.find("gee pee tee") != std::string::npos;
                EXPECT_TRUE(replaced != kept) << out;
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            custom_rules::add_rule("gee pee tee", "GPT");
            lexw_add_rule("other rule", "x");
            if (i % 2) custom_rules::remove_rule("gee pee tee");
            lexw_remove_rule("other rule");
        }
    });
    for (auto& t : threads) t.join();
    stop = true;
    writer.join();
}

}  // namespace
}  // namespace lexwright
