// Lower-casing and splitting from a shared span give the bytes and pieces that working them out
// alone gives, for every piece of the text and of its lower-cased form, at every pair of byte offsets.
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright {
namespace {

// Offsets of each piece in its own text, to see the pieces are views of it, not of a copy.
std::vector<std::pair<std::size_t, std::size_t>> places(std::string_view text, const std::vector<std::string_view>& words) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto w : words) out.emplace_back(static_cast<std::size_t>(w.data() - text.data()), w.size());
    return out;
}

struct Alone {
    std::string lower, ascii;
    std::vector<std::pair<std::size_t, std::size_t>> words;
};

Alone alone(std::string_view piece) {
    return {to_lower(piece), ascii_lower(piece), places(piece, split_whitespace(piece))};
}

// `of` is the open span's text or its lower-cased text. What each piece reads alone is worked out on
// a copy, which lies outside the span.
void expect_same_for_every_piece(std::string_view of) {
    const std::string copy(of);
    std::vector<std::vector<Alone>> expected(of.size() + 1);
    for (std::size_t a = 0; a <= of.size(); ++a)
        for (std::size_t b = a; b <= of.size(); ++b) expected[a].push_back(alone(std::string_view(copy).substr(a, b - a)));
    for (std::size_t a = 0; a <= of.size(); ++a) {
        for (std::size_t b = a; b <= of.size(); ++b) {
            const std::string_view piece = of.substr(a, b - a);
            const Alone& want = expected[a][b - a];
            SCOPED_TRACE(std::to_string(a) + ".." + std::to_string(b));
            EXPECT_EQ(to_lower(piece), want.lower);
            EXPECT_EQ(ascii_lower(piece), want.ascii);
            EXPECT_EQ(places(piece, split_whitespace(piece)), want.words);
            std::string buffer;
            EXPECT_EQ(lower_view(piece, buffer), want.lower);
        }
    }
}

TEST(SharedSpan, EveryPieceReadsAsItDoesAlone) {
    struct Case {
        std::string_view text;
        bool shared;
    };
    const Case cases[] = {
        {"Five DOLLARS and\ttwenty  cents", true},
        {"\u00C0 la R\u00C9UNION \u00E9t\u00E9 \u00DF", true},  // Latin-1 capitals: ascii_lower keeps them
        {"a\u00A0b\u0085c d", true},                          // white space beyond ASCII, two bytes each
        {"  lead and trail  ", true},
        {"\u0130stanbul \u1E9E STRASSE", false},              // lower-casing changes the length
        {"\u039F\u0394\u039F\u03A3 \u0391", false},            // final sigma depends on what follows
        {"ab \xC3 cd \x80", false},                            // invalid bytes
        {"x\u3000y z", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const std::string text(c.text);
        const SharedSpan shared(text);
        const auto lowered = shared.lowered(text);
        ASSERT_EQ(lowered.has_value(), c.shared);
        expect_same_for_every_piece(text);
        // The pieces of the lower-cased text itself, as a rule reads them after lower_view.
        if (lowered) expect_same_for_every_piece(*lowered);
    }
}

bool has_digit(std::string_view word) { return word.find_first_of("0123456789") != std::string_view::npos; }
bool is_lower_and(std::string_view word) { return word == "and"; }
bool any_word(std::string_view) { return true; }

// Every word of the whole text that lies within the piece, as the piece's own words.
TEST(SharedSpan, HoldsWordAnswersForTheWholeWordsOfEveryPiece) {
    const std::string_view texts[] = {
        "Five DOLLARS AND\ttwenty 5  cents and", "\u00C0 la 3R\u00C9 and", "a\u00A0and\u00852 d", "  x AND y1  ",
        "word", "\u0130stanbul and 7",
    };
    const SharedSpan::WordTest tests[] = {&has_digit, &is_lower_and, &any_word};
    for (const std::string_view t : texts) {
        SCOPED_TRACE(std::string(t));
        const std::string text(t);
        const SharedSpan shared(text);
        const auto lowered = shared.lowered(text);
        const std::vector<std::string_view> words = split_whitespace(text);
        for (const auto test : tests) {
            for (std::size_t a = 0; a <= text.size(); ++a) {
                for (std::size_t b = a; b <= text.size(); ++b) {
                    SCOPED_TRACE(std::to_string(a) + ".." + std::to_string(b));
                    const std::string_view piece = std::string_view(text).substr(a, b - a);
                    const auto answer = shared.holds_word(piece, test);
                    EXPECT_EQ(shared_span_holds_word(piece, test), answer.value_or(false));
                    if (!lowered) {
                        EXPECT_EQ(answer, std::nullopt);
                        continue;
                    }
                    if (!answer) continue;  // cut inside a character
                    bool want = false;
                    for (const std::string_view w : words) {
                        const auto begin = static_cast<std::size_t>(w.data() - text.data());
                        if (begin < a || begin + w.size() > b) continue;
                        want = want || test(to_lower(w));
                        // Such a word is one of the piece's own words.
                        const auto own = split_whitespace(piece);
                        EXPECT_TRUE(std::any_of(own.begin(), own.end(), [&](std::string_view o) {
                            return o.data() == w.data() && o.size() == w.size();
                        }));
                    }
                    EXPECT_EQ(*answer, want);
                    // A piece of the lower-cased text answers as the same piece of the text.
                    EXPECT_EQ(shared.holds_word(lowered->substr(a, b - a), test), answer);
                }
            }
        }
    }
    // Text outside the span holds nothing that the span knows of.
    const std::string text = "one 2";
    const SharedSpan shared(text);
    const std::string elsewhere = text;
    EXPECT_EQ(shared.holds_word(elsewhere, &has_digit), std::nullopt);
    EXPECT_FALSE(shared_span_holds_word(elsewhere, &has_digit));
    EXPECT_EQ(shared.holds_word(text, &has_digit), true);
}

// The first word is asked at once, inside a shared span or not; the other words only of a shared piece.
TEST(SharedSpan, TextHoldsWordAsksTheFirstWordOfAnyText) {
    const std::string alone = "7 days  and 3";
    EXPECT_TRUE(text_holds_word(alone, &has_digit));
    EXPECT_FALSE(text_holds_word(std::string_view(alone).substr(2), &has_digit));  // "days  and 3", not shared
    EXPECT_FALSE(text_holds_word("", &has_digit));
    EXPECT_FALSE(text_holds_word("  ", &any_word));
    const SharedSpan shared(alone);
    EXPECT_TRUE(text_holds_word(std::string_view(alone).substr(2), &has_digit));
    EXPECT_FALSE(text_holds_word(std::string_view(alone).substr(2, 9), &has_digit));  // "days  and"
    EXPECT_FALSE(text_holds_word(std::string_view(alone).substr(2, 10), &has_digit));  // "days  and " cut before 3
}

bool is_blank_or_comma(char c) { return c == ' ' || c == ','; }
bool is_not_letter(char c) { return !is_ascii_letter(c); }

// Where a phrase occurs in the lower-cased piece with the piece's ends or a boundary on both sides,
// worked out on the piece alone.
bool piece_holds_phrase(std::string_view lowered, std::span<const std::string_view> phrases, bool (*boundary)(char)) {
    for (const std::string_view phrase : phrases) {
        for (std::size_t p = lowered.find(phrase); p != std::string_view::npos; p = lowered.find(phrase, p + 1)) {
            const std::size_t q = p + phrase.size();
            if ((p == 0 || boundary(lowered[p - 1])) && (q == lowered.size() || boundary(lowered[q]))) return true;
        }
    }
    return false;
}

// One SharedSpan reset from text to text: the places found for one text must not answer for the next.
TEST(SharedSpan, HoldsPhraseAnswersForEveryPieceAsThePieceAlone) {
    static constexpr std::string_view letters[] = {"c u d n n", "doctor", "n", "saint"};
    static constexpr std::string_view accented[] = {"se\u00F1or", "usted", "por ejemplo"};
    const SharedSpan::PhraseSet ascii_set{letters, &is_not_letter, true};
    const SharedSpan::PhraseSet any_set{accented, &is_blank_or_comma, false};
    const std::string_view texts[] = {
        "C U D N N doctors, Saintly doctor-n",
        "usted, Se\u00D1ORA se\u00F1or por  ejemplo,por ejemplo ustedes",
        "the c u d n nx saint",
        "caf\u00E9 doctor n se\u00F1or",
        "\u0130stanbul doctor",  // lower-casing changes the length: not shared
        "nnn n",
    };
    SharedSpan shared;
    for (const std::string_view t : texts) {
        SCOPED_TRACE(std::string(t));
        const std::string text(t);
        shared.reset(text);
        const auto lowered = shared.lowered(text);
        for (const auto* set : {&ascii_set, &any_set}) {
            for (std::size_t a = 0; a <= text.size(); ++a) {
                for (std::size_t b = a; b <= text.size(); ++b) {
                    SCOPED_TRACE(std::to_string(a) + ".." + std::to_string(b));
                    const std::string_view piece = std::string_view(text).substr(a, b - a);
                    const auto answer = shared.holds_phrase(piece, *set);
                    EXPECT_EQ(shared_span_holds_phrase(piece, *set), answer);
                    const auto piece_lowered = shared.lowered(piece);
                    if (!piece_lowered) {
                        // Not shared, or cut inside a character.
                        EXPECT_EQ(answer, std::nullopt);
                        continue;
                    }
                    const bool ascii = std::all_of(piece.begin(), piece.end(),
                                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
                    if (set->ascii_only && !ascii) {
                        EXPECT_EQ(answer, std::nullopt);
                        continue;
                    }
                    // An ASCII piece of an ASCII text always has an answer.
                    if (shared.ascii()) {
                        ASSERT_TRUE(answer.has_value());
                    }
                    if (!answer) continue;
                    EXPECT_EQ(*answer, piece_holds_phrase(*piece_lowered, set->phrases, set->boundary));
                    // A piece of the lower-cased text answers as the same piece of the text.
                    EXPECT_EQ(shared.holds_phrase(lowered->substr(a, b - a), *set), answer);
                }
            }
        }
        if (!lowered) continue;
        // Text elsewhere is no piece of the span.
        const std::string elsewhere = text;
        EXPECT_EQ(shared.holds_phrase(elsewhere, any_set), std::nullopt);
    }
    // An inner span of no text hides the outer one.
    SharedSpan inner;
    EXPECT_EQ(shared_span_holds_phrase("doctor", ascii_set), std::nullopt);
}

TEST(SharedSpan, TextElsewhereAndNestedSpansReadAlone) {
    const std::string outer_text = "ONE Two";
    const std::string inner_text = "THREE four";
    const std::string elsewhere = "ONE Two";  // the same bytes at another place
    const SharedSpan outer(outer_text);
    EXPECT_EQ(outer.lowered(elsewhere), std::nullopt);
    EXPECT_EQ(to_lower(elsewhere), "one two");
    {
        const SharedSpan inner(inner_text);
        EXPECT_EQ(SharedSpan::current(), &inner);
        EXPECT_EQ(to_lower(std::string_view(inner_text).substr(0, 5)), "three");
        EXPECT_EQ(to_lower(outer_text), "one two");
    }
    EXPECT_EQ(SharedSpan::current(), &outer);
    EXPECT_EQ(outer.lowered(std::string_view(outer_text).substr(4)), "two");
}

}  // namespace
}  // namespace lexwright
