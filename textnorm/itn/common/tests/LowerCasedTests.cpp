#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/common/Written.h"
#include "textnorm/text/TextHelpers.h"

namespace lexwright::itn {
namespace {

// The source text a phrase is found at, or nothing.
std::optional<std::string> found(std::string_view text, std::string_view phrase, bool whole_words) {
    const LowerCased lowered(text);
    const auto range = lowered.find(phrase, whole_words);
    if (!range) return std::nullopt;
    return std::string(text.substr(range->first, range->second - range->first));
}

TEST(LowerCased, FindsPhrasesInTheWrittenText) {
    struct Row {
        std::string_view text, phrase;
        bool whole_words;
        std::optional<std::string_view> source;
    };
    const Row rows[] = {
        {"Doctor Who", "doctor", false, "Doctor"},
        {"İSTANBUL DOCTOR", "doctor", false, "DOCTOR"},
        {"GROẞE Straße", "straße", false, "Straße"},
        {"DOCTORS", "doctor", false, "DOCTOR"},
        {"DOCTORS", "doctor", true, std::nullopt},
        {"the (doctor), please", "doctor", true, "doctor"},
        {"doctors doctor", "doctor", true, "doctor"},
        {"a\u00A0saint\u3000b", "saint", true, "saint"},
        // "İ" lower-cases to "i" and a combining dot: a phrase may not end inside it.
        {"İ", "i", false, std::nullopt},
        {"", "doctor", false, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto got = found(row.text, row.phrase, row.whole_words);
        EXPECT_EQ(got, row.source ? std::optional<std::string>(*row.source) : std::nullopt) << row.text;
    }
}

TEST(LowerCased, MapsOffsetsAcrossLengthChanges) {
    const LowerCased lowered("İx");  // "i\u0307x": 3 bytes where the source has 2
    EXPECT_EQ(lowered.text(), "i\u0307x");
    EXPECT_EQ(lowered.source_range(0, 3), std::make_pair(std::size_t{0}, std::size_t{2}));
    EXPECT_EQ(lowered.source_range(3, 4), std::make_pair(std::size_t{2}, std::size_t{3}));
    EXPECT_FALSE(lowered.source_range(1, 4).has_value());
    EXPECT_FALSE(lowered.source_range(0, 9).has_value());
}

// The fast path must give what ICU gives: every character up to U+024F alone and after a capital,
// and texts with invalid bytes, other scripts or combining marks.
TEST(LowerCased, LatinLowerCasingMatchesFullLowerCasing) {
    auto utf8 = [](char32_t c) {
        std::string out;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        return out;
    };
    for (char32_t c = 0; c < 0x250; ++c) {
        for (const std::string& text : {utf8(c), "A" + utf8(c) + "Z", utf8(c) + "\u00C9ME"}) {
            EXPECT_EQ(to_lower_latin(text), to_lower(text)) << static_cast<unsigned>(c);
            std::string buffer;
            EXPECT_EQ(lower_latin_view(text, buffer), to_lower(text)) << static_cast<unsigned>(c);
        }
    }
    const std::string_view texts[] = {
        "", "VINGT-CINQUIÈME", "Dix-Neuvième Siècle", "ÆŒ", "İSTANBUL", "E\u0301TÉ", "\xC3", "\xC3(", "\xC2\xC3\xA9",
        "\xC0\x80", "É\xFF", std::string_view("\0É", 3), "ΣΑΣ É",
    };
    for (std::string_view text : texts) {
        EXPECT_EQ(to_lower_latin(text), to_lower(text)) << text;
        std::string buffer;
        EXPECT_EQ(lower_latin_view(text, buffer), to_lower(text)) << text;
    }
    // A text that lower-casing leaves as it is is not copied.
    std::string buffer;
    const std::string_view lower = "vingt-cinquième ß";
    EXPECT_EQ(lower_latin_view(lower, buffer).data(), lower.data());
}

TEST(LowerCased, CapitalsAndTwoDigitFields) {
    EXPECT_TRUE(is_capital_letter(U'D'));
    EXPECT_TRUE(is_capital_letter(U'\u00C9'));
    EXPECT_FALSE(is_capital_letter(U'd'));
    EXPECT_FALSE(is_capital_letter(U'1'));
    EXPECT_EQ(at_least_two_digits(5), "05");
    EXPECT_EQ(at_least_two_digits(0), "00");
    EXPECT_EQ(at_least_two_digits(120), "120");
}

}  // namespace
}  // namespace lexwright::itn
