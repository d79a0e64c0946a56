// Lower-casing and splitting from a shared span give the bytes and pieces that working them out
// alone gives, for every piece of the text and of its lower-cased form, at every pair of byte offsets.
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"

#include <gtest/gtest.h>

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
