/*
 * Pins down by example how the text helpers treat white space, letter case, word lookup, digits,
 * big numbers and UTF-8. Inputs sit at the edges where a helper's answer changes: the neighbours
 * of a white space character in bytes or code, truncated sequences, and the last value that fits a
 * type and the first that doesn't. Two helpers are measured against another function instead of
 * fixed results, next_word against split_whitespace and find_phrase against
 * std::string_view::find. Some lookup tables are built as constexpr, so a build that cannot run at
 * compile time fails before any test starts. The tests share no fixture or state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "textnorm/text/CharacterFilters.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/text/Utf8.h"
#include "textnorm/text/WordTable.h"

namespace lexwright {
namespace {

TEST(TrimWhitespace, RemovesEveryUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string_view in, out;
    };
    // The malformed rows show that trimming works on whole characters. In the last one the bytes
    // E2 80 80 are U+2000 and go, while the lone E2 after them starts nothing complete and stays.
    const Case cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  a b  ", "a b"},
        {"\u00A0x\u0085", "x"},
        {"\u3000\u2028\u2029\u202F\u205F\u1680x\u2000\u200A", "x"},
        {"a\u3000b", "a\u3000b"},
        {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is no White_Space
        {"\xC2", "\xC2"},                    // a truncated sequence is kept, not trimmed
        {"\xE3\x80", "\xE3\x80"},
        {"\xE2\x80\x80\xE2", "\xE2"},
    };
    for (const auto& c : cases) {
        // The comparison prints only the views involved, so the trace ties a failure to its input,
        // which matters most where the result is empty.
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(trim_whitespace(c.in), c.out);
    }
    // Each one-sided trim meets an ASCII blank and a wider white space character in the same run,
    // so neither kind may end the trimming early. The blank at the other end must survive.
    EXPECT_EQ(trim_start_whitespace(" \u00A0a "), "a ");
    EXPECT_EQ(trim_end_whitespace(" a\u3000 "), " a");
}

TEST(TrimEnd, SentencePunctuationAndRepeatedCharacter) {
    EXPECT_EQ(trim_end_sentence_punctuation("Hello!?.,,"), "Hello");
    EXPECT_EQ(trim_end_sentence_punctuation("?!..."), "");
    // Trimming ends at the first character from the right that is no punctuation, so a stop
    // between letters is out of reach.
    EXPECT_EQ(trim_end_sentence_punctuation("a.b"), "a.b");
    // The character to trim is a code point, not a byte: U+5206 takes three bytes, and both copies
    // go as six bytes, leaving "30".
    EXPECT_EQ(trim_end_char("30\u5206\u5206", U'\u5206'), "30");
    EXPECT_EQ(trim_end_char("xaa", U'a'), "x");
    EXPECT_EQ(trim_end_char("aaa", U'a'), "");
    EXPECT_EQ(trim_end_char("ab", U'a'), "ab");
}

TEST(SplitWhitespace, RunsAreOneBreak) {
    // The no-break space and the blank after "one" form a single break though they differ in
    // width. Runs at either end yield no empty word.
    EXPECT_EQ(split_whitespace("  one\u00A0 two\tthree  "),
              (std::vector<std::string_view>{"one", "two", "three"}));
    EXPECT_TRUE(split_whitespace(" \u3000 ").empty());
}

TEST(SplitWhitespace, EveryWhiteSpaceBreaksAndNoOtherCharacterOrByteDoes) {
    using Words = std::vector<std::string_view>;
    // The neighbours in the third row differ from white space in their last byte only, as U+1681
    // (E1 9A 81) does from U+1680 (E1 9A 80), so a test of the lead byte alone would break the
    // word. In the fourth row E0 announces two more bytes, but C2 follows; only E0 may be consumed
    // as malformed, or the no-break space C2 A0 would be swallowed.
    const std::pair<std::string_view, Words> cases[] = {
        {"\u0915\u093E\u0085\u0916\u00A0\u0917\u1680\u0918", {"\u0915\u093E", "\u0916", "\u0917", "\u0918"}},
        {"a\u2000b\u200Ac\u2028d\u2029e\u202Ff\u205Fg\u3000h", {"a", "b", "c", "d", "e", "f", "g", "h"}},
        // Characters next to white space in their lead byte or code: none breaks.
        {"a\u00A1b\u1681c\u200Bd\u3001e\u0084f\u2060g", {"a\u00A1b\u1681c\u200Bd\u3001e\u0084f\u2060g"}},
        // Malformed bytes belong to the word; white space right after them still breaks.
        {"a\xE0\u00A0b\xF0\u3000c\x80 d\xE2\x80", {"a\xE0", "b\xF0", "c\x80", "d\xE2\x80"}},
        {"\u4E00\u4E8C \U0001F600x", {"\u4E00\u4E8C", "\U0001F600x"}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(split_whitespace(text), words) << text;
}

TEST(NextWord, WalksThePiecesOfSplitWhitespace) {
    // The ASCII controls from tab to carriage return part words; the separators 0x1C to 0x1F do not.
    // Bytes beyond ASCII: white space, characters next to it in lead byte or code, malformed bytes
    // right before white space.
    for (std::string_view text : {"", "   ", "one", "  one\u00A0 two\tthree  ", "\u3000a\u3000", "x\xFF y\xC3", "a  b",
                                  "a\r\n\v\fb\x1C\x1F c\u0085d\u2028",
                                  "\u0915\u093E\u0085\u0916\u00A0\u0917\u1680\u0918 \u00E9t\u00E9",
                                  "a\u00A1b\u1681c\u200Bd\u3001e\u0084f\u2060g", "a\xE0\u00A0b\xF0\u3000c\x80 d\xE2\x80",
                                  "\xE2\u2028\xC2\u00A0\xE1\x9A\u1680x\xE3\x80"}) {
        // The last text gives four words: the lone E2, the lone C2, the pair E1 9A, and "x" with
        // the truncated E3 80. The white space between them begins with the same lead byte as the
        // fragment before it.
        std::vector<std::string_view> walked;
        std::size_t pos = 0;
        // The caller owns the position and next_word moves it on. An empty view can serve as the
        // end mark because a word has at least one byte.
        for (std::string_view w = next_word(text, pos); !w.empty(); w = next_word(text, pos)) walked.push_back(w);
        EXPECT_EQ(walked, split_whitespace(text)) << text;
        // White space after the last word must be consumed too, so that the position ends at the
        // text's size even when there was no word at all.
        EXPECT_EQ(pos, text.size()) << text;
    }
}

TEST(ToLower, FullUnicodeMapping) {
    EXPECT_EQ(to_lower("12:30 P.M. EST"), "12:30 p.m. est");
    EXPECT_EQ(to_lower("\u00C9T\u00C9"), "\u00E9t\u00E9");
    EXPECT_EQ(to_lower("\u212A"), "k");                  // Kelvin sign
    EXPECT_EQ(to_lower("\u0130"), "i\u0307");            // one character becomes two
    EXPECT_EQ(to_lower("a\xFF"), "a\uFFFD");             // invalid bytes never crash
    // Only a to z change; the two bytes of U+00E9 pass through as they are.
    EXPECT_EQ(ascii_upper("ab\u00E9c"), "AB\u00E9C");
}

// Text below U+0100 is lowered without ICU: every letter with a lower-case form, the ones beside
// them that have none, and bytes that are no such text.
TEST(ToLower, LatinOneLetters) {
    // Capitals here lie 0x20 below their small letters, but U+00D7 and U+00F7 lie in the same
    // ranges and are signs, so adding 0x20 blindly would turn one into the other. U+0100 lies just
    // past the range and must still be lowered along with the letter before it. In the last row
    // the first C3 has no continuation byte and becomes U+FFFD, while the second pairs with 89.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"DÓLARES Céntimos", "dólares céntimos"},
        {"\u00C0\u00D6\u00D8\u00DE", "\u00E0\u00F6\u00F8\u00FE"},
        {"\u00D7\u00DF\u00F7\u00FF\u00B5\u00AA", "\u00D7\u00DF\u00F7\u00FF\u00B5\u00AA"},
        {"\u00A0X\u0085", "\u00A0x\u0085"},
        {"\u00C9\u0100", "\u00E9\u0101"},
        {"\xC3", "\uFFFD"},
        {"\xC3\x28", "\uFFFD("},
        {"\xC3\xC3\x89", "\uFFFD\u00E9"},
    };
    for (const auto& [text, lowered] : cases) EXPECT_EQ(to_lower(text), lowered) << text;
}

// A list is the caller's alone while it is held, nested calls included, and comes empty.
TEST(LentWords, NestedListsAreDistinctAndStartEmpty) {
    {
        const LentWords outer("a b c");
        // Built while the first list is still held. With shared storage, the check of outer below
        // would find the words of inner.
        const LentWords inner("d e");
        EXPECT_EQ(std::vector<std::string_view>(outer.begin(), outer.end()), (std::vector<std::string_view>{"a", "b", "c"}));
        EXPECT_EQ(std::vector<std::string_view>(inner.begin(), inner.end()), (std::vector<std::string_view>{"d", "e"}));
    }
    // Both earlier lists are gone by now, so this one may get storage they used; a size of one
    // shows that none of their words remain.
    const LentWords again(" f ");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], "f");
    // Taken while the previous list is still held, and from a text without words, so nothing of
    // "f" may show through.
    const LentWords none("  ");
    EXPECT_TRUE(none.empty());
}

// A word set knows exactly its words, from tables of words and of pairs; a piece set finds any word
// of its phrases anywhere inside a word.
TEST(WordSet, KnowsExactlyItsWords) {
    constexpr std::array<std::pair<std::string_view, int>, 3> numbers{{{"one", 1}, {"once", 2}, {"\u00E9t\u00E9", 3}}};
    constexpr std::array<std::string_view, 2> joiners{"and", "o"};
    // The pair table contributes its first members only; the numbers beside them play no part in
    // membership.
    const WordSet words(numbers, joiners);
    for (std::string_view w : {"one", "once", "\u00E9t\u00E9", "and", "o"}) EXPECT_TRUE(words.contains(w)) << w;
    // The near misses are beginnings of known words ("on", "an"), a longer form ("ones"), another
    // case ("One") and a doubled word ("oo").
    for (std::string_view w : {"", "on", "ones", "One", "an", "oo", "\u00E9"}) EXPECT_FALSE(words.contains(w)) << w;

    // The two-word phrase counts as two separate pieces, which is why "xdollarsx" and "americanos"
    // are both found below without the other half.
    constexpr std::array<std::string_view, 3> phrases{"dollars americanos", "won", "c\u00E9ntimos"};
    const PieceSet pieces(phrases);
    for (std::string_view w : {"won", "cincowon", "wonder", "xdollarsx", "americanos", "veintec\u00E9ntimos"})
        EXPECT_TRUE(pieces.found_in(w)) << w;
    // A piece must occur whole: "dollar" is only the beginning of one, and "centimos" differs from
    // its piece by the accent.
    for (std::string_view w : {"", "wo", "dollar", "centimos", "americano", "c\u00E9n"}) EXPECT_FALSE(pieces.found_in(w)) << w;
}

// Rows of one word are joined whatever their order in the table; a word of no row, or longer than a
// short word, has no value.
TEST(ShortWordClasses, JoinsTheRowsOfAWord) {
    struct Flags {
        int first = 0;
        int second = 0;
    };
    constexpr auto classes = [] {
        // There is room for six rows but five are filled, and the count passed below is five, so
        // the empty sixth row must not become a word.
        std::array<std::pair<std::string_view, Flags>, 6> rows{{
            {"dot", {.first = 1}}, {"at", {.first = 2}}, {"zero", {.second = 3}}, {"dot", {.second = 4}}, {"é", {.first = 5}},
        }};
        // Zero means that a row says nothing about a field, so it must not overwrite an earlier
        // value. The rows of "dot" are {1, 0} and {0, 4} and join to {1, 4}; plain assignment
        // would lose the 1.
        return short_word_classes(rows, 5, [](Flags& into, const Flags& row) {
            if (row.first) into.first = row.first;
            if (row.second) into.second = row.second;
        });
    }();
    // Five rows, two of them for "dot", leave four distinct words.
    static_assert(classes.size == 4);
    const struct {
        std::string_view word;
        int first, second;
    } cases[] = {{"dot", 1, 4}, {"at", 2, 0}, {"zero", 0, 3}, {"é", 5, 0}};
    for (const auto& c : cases) {
        const Flags* found = classes.find(c.word);
        ASSERT_NE(found, nullptr) << c.word;
        EXPECT_EQ(found->first, c.first) << c.word;
        EXPECT_EQ(found->second, c.second) << c.word;
    }
    for (std::string_view absent : {"", "do", "dots", "Dot", "zerozero", "e"}) EXPECT_EQ(classes.find(absent), nullptr) << absent;

    // A full table: every word finds its own row, and words of no row that share a slot with one
    // find nothing.
    static constexpr auto names = [] {
        std::array<std::array<char, 2>, 100> out{};
        // Row 0 is "a0", row 37 is "d7" and row 99 is "j9", so all hundred words differ. They have
        // no terminating zero, hence the explicit length 2 wherever they are read.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = {static_cast<char>('a' + i / 10), static_cast<char>('0' + i % 10)};
        return out;
    }();
    constexpr auto many = [] {
        std::array<std::pair<std::string_view, int>, 100> rows{};
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = {std::string_view(names[i].data(), 2), static_cast<int>(i)};
        // The table is built during constant evaluation, where reaching a throw is a compile
        // error. A wrongly detected duplicate would therefore stop the build.
        return short_word_classes(rows, rows.size(), [](int&, int) { throw "no word is given twice"; });
    }();
    for (int i = 0; i < 100; ++i) {
        const std::string word{names[static_cast<std::size_t>(i)].data(), 2};
        const int* found = many.find(word);
        ASSERT_NE(found, nullptr) << word;
        EXPECT_EQ(*found, i) << word;
        // For "d7" the absent words are "d7x", "n7" and "d". First letters from k to t do not
        // occur in the table, whose words begin with a to j.
        for (const std::string& absent : {word + "x", std::string(1, static_cast<char>('k' + i / 10)) + word[1], word.substr(0, 1)})
            EXPECT_EQ(many.find(absent), nullptr) << absent;
    }
}

// A word finds the first row of the table with its bytes, whatever the lengths around it; a word of
// no row, one cut from a row's word or longer than any, finds nothing.
TEST(RowsByLength, FindsTheFirstRowOfAWord) {
    static constexpr std::array<std::pair<std::string_view, int>, 6> rows{{
        {"d\u00E9cimo", 1}, {"decimo", 2}, {"d", 3}, {"d\u00E9cimo", 4}, {"decimoprimero", 5}, {"duod\u00E9cimo", 6},
    }};
    static constexpr RowsByLength byLength(rows);
    static_assert(byLength.find("d\u00E9cimo")->second == 1);
    for (const auto& [word, value] : rows) {
        const auto* found = byLength.find(word);
        ASSERT_NE(found, nullptr) << word;
        // Row 4 repeats the word of row 1 and is hidden by it, so looking up its word must give 1.
        EXPECT_EQ(found->second, value == 4 ? 1 : value) << word;
    }
    const std::string longer(40, 'd');
    for (std::string_view absent : {std::string_view(""), std::string_view("dec"), std::string_view("D\u00E9cimo"),
                                    std::string_view("decimoprimer"), std::string_view("decimoprimeros"), std::string_view(longer)})
        EXPECT_EQ(byLength.find(absent), nullptr) << absent;

    static constexpr std::array<std::string_view, 3> words{"at", "punkt", "a"};
    static constexpr RowsByLength wordsByLength(words);
    // The result is the address of the caller's own element, not of a copy, so the table must live
    // as long as the pointers obtained from it.
    EXPECT_EQ(wordsByLength.find("punkt"), &words[1]);
    EXPECT_EQ(wordsByLength.find("pun"), nullptr);
}

// The same answers as std::string_view::find, at the ends of the text and past them.
TEST(FindPhrase, AnswersAsFind) {
    // From position 2 the match at 1 is already passed and the answer is 6. An empty phrase is
    // found at the text's very end (2 in "ab") but not beyond it (3).
    const struct {
        std::string_view text, phrase;
        std::size_t from;
    } cases[] = {
        {"a at b at c", " at ", 0}, {"a at b at c", " at ", 2}, {"a at b at c", " at ", 5}, {" at", " at ", 0},
        {"aaa", "aa", 1},           {"at", "at", 0},            {"at", "at", 1},            {"", "", 0},
        {"ab", "", 2},              {"ab", "", 3},              {"ab", "abc", 0},          {"x\xC3\xA9 y", "\xC3\xA9", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_phrase(c.text, c.phrase, c.from), c.text.find(c.phrase, c.from)) << c.text << " / " << c.phrase << " / " << c.from;
}

TEST(CharacterFilters, KeepOnlyWhatTheRulesRead) {
    EXPECT_EQ(keep_ascii_digits("1,2.5 \u20AC"), "125");
    EXPECT_EQ(keep_digits_and_separators("1,2.5 \u20AC"), "1,2.5");
    EXPECT_EQ(remove_commas("1,2.5 \u20AC"), "12.5 \u20AC");
    // Digits of other scripts, here Devanagari and full-width, are dropped rather than converted.
    EXPECT_EQ(keep_ascii_digits("\u0967\u0968\uFF11"), "");
    // The decimal mark vanishes with the comma, so 1,234.5 becomes 12345. A caller that needs the
    // fraction has to keep the separators.
    EXPECT_EQ(keep_ascii_digits("about 1,234.5"), "12345");
    EXPECT_EQ(keep_digits_and_separators("about 1.5"), "1.5");
    for (auto f : {keep_ascii_digits, keep_digits_and_separators, remove_commas}) EXPECT_EQ(f(""), "");
}

TEST(SplitDigitGroups, SeparatorsEndGroupsOtherCharactersAreSkipped) {
    EXPECT_EQ(split_digit_groups("(555) 123-4567"), (std::vector<std::string>{"555", "123", "4567"}));
    // The plus sign ends no group, so the digits on both sides of it run together, whereas the
    // hyphen starts a new one.
    EXPECT_EQ(split_digit_groups("555+123-4567"), (std::vector<std::string>{"555123", "4567"}));
    EXPECT_EQ(split_digit_groups("--..  "), std::vector<std::string>{});
}

TEST(Numbers, CheckedReading) {
    // The magnitude of the smallest value is one more than INT64_MAX, so reading the digits as a
    // positive int64 and negating afterwards would reject it.
    EXPECT_EQ(parse_i64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parse_i64("+9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parse_i64("9223372036854775808"), std::nullopt);
    EXPECT_EQ(parse_i64("-9223372036854775809"), std::nullopt);
    // Accepted is one optional sign followed by ASCII digits up to the end. Blanks are not
    // skipped, so callers trim first.
    for (std::string_view bad : {"", "-", "+", "--1", "+-1", " 1", "1 ", "1a", "\u0661"})
        EXPECT_EQ(parse_i64(bad), std::nullopt) << bad;
    EXPECT_EQ(parse_u32("+4294967295"), 4294967295u);
    EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
    EXPECT_EQ(parse_u32("-1"), std::nullopt);
    const auto max128 = parse_digits<uint128>("340282366920938463463374607431768211455");
    ASSERT_TRUE(max128);
    // Unsigned subtraction wraps round to the largest value, 2^128 - 1. The next number up, and
    // one of 100000 digits, must come back empty instead of wrapping.
    EXPECT_EQ(*max128, uint128(0) - 1);
    EXPECT_EQ(parse_digits<uint128>("340282366920938463463374607431768211456"), std::nullopt);
    EXPECT_EQ(parse_digits<uint128>(std::string(100000, '9')), std::nullopt);
    EXPECT_EQ(to_int64(int128(INT64_MAX)), INT64_MAX);
    EXPECT_EQ(to_int64(int128(INT64_MIN)), INT64_MIN);
    // The addition happens in 128 bits, so the value itself is exact and only the narrowing can
    // refuse it.
    EXPECT_EQ(to_int64(int128(INT64_MAX) + 1), std::nullopt);
    EXPECT_EQ(to_int64(int128(INT64_MIN) - 1), std::nullopt);
}

TEST(Numbers, DecimalAndGroupedWriting) {
    // Written as a subtraction because 2^127 has no positive int128; for the same reason
    // to_decimal cannot simply negate its argument.
    const int128 min128 = -kInt128Max - 1;
    EXPECT_EQ(to_decimal(0), "0");
    EXPECT_EQ(to_decimal(-5), "-5");
    EXPECT_EQ(to_decimal(kInt128Max), "170141183460469231731687303715884105727");
    EXPECT_EQ(to_decimal(min128), "-170141183460469231731687303715884105728");
    struct Case {
        std::int64_t value;
        std::string_view grouped;
    };
    // 1005 needs the zeros inside its last group, and -999 must not count the sign as a digit,
    // which would give "-,999".
    const Case cases[] = {{0, "0"},           {999, "999"},         {1000, "1,000"}, {1005, "1,005"},
                          {1000000, "1,000,000"}, {-1234, "-1,234"}, {-999, "-999"},
                          {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const auto& c : cases) EXPECT_EQ(format_with_commas(c.value), c.grouped) << c.value;
}

TEST(ReplaceAll, LeftToRightWithoutOverlaps) {
    // The last "et" has no blank after it, so it does not match and stays.
    EXPECT_EQ(replace_all("vingt et un et", " et ", " "), "vingt un et");
    // The first match uses up the blank before the second "und". The blank put in its place is not
    // searched again, or that word would go as well.
    EXPECT_EQ(replace_all("a und und b", " und ", " "), "a und b");
    EXPECT_EQ(replace_all("", "x", "y"), "");
    EXPECT_EQ(replace_all("aaa", "a", "bb"), "bbbbbb");
}

TEST(Utf8, MalformedSequencesReadAsOneReplacementByte) {
    // In order: an overlong form of "/", a surrogate, a value above U+10FFFF, and sequences of
    // three and four bytes that each lack their last byte.
    const std::string_view bad[] = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xF0\x9F\x98"};
    for (auto b : bad) {
        std::size_t pos = 0;
        EXPECT_EQ(next_code_point(b, pos), kReplacementCharacter);
        // Moving on by one byte, whatever length the lead byte announced, keeps loops going
        // forward and lets the following bytes be read afresh.
        EXPECT_EQ(pos, 1u);
    }
    // The four characters take one, two, three and four bytes, ten in all.
    EXPECT_EQ(code_point_count("a\u00E9\u4E00\U0001F600"), 4u);
}

}  // namespace
}  // namespace lexwright
