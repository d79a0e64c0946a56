/*
 * Checks the decimal, ordinal and fraction passes on whole texts, each on its own, by comparing
 * input with expected output. A pass rewrites the phrases it recognises and leaves other words
 * alone, so many cases have equal input and output to mark where recognition stops. The last test
 * calls the fraction helpers directly, since their index arguments and returned counts cannot be
 * seen in the text results.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "textnorm/itn/hi/Decimal.h"
#include "textnorm/itn/hi/Fraction.h"
#include "textnorm/itn/hi/Ordinal.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::hi {
namespace {

using testing::TextCase;


TEST(HindiDecimal, RewritesDecimalsInText) {
    // A rewrite needs a number before the point word and single digits after it; दस is 10, so that
    // phrase stays. Digits are kept as spoken, so पाँच शून्य gives .५० with its zero. Runs of
    // whitespace shrink to one space even when nothing is rewritten, but a text of whitespace
    // alone comes back as it was.
    const TextCase cases[] = {
        {"तीन दशमलव एक चार", "३.१४"},
        {"एक सौ दशमलव पाँच", "१००.५"},
        {"दशमलव पाँच", "दशमलव पाँच"},
        {"तीन दशमलव", "तीन दशमलव"},
        {"तीन दशमलव दस", "तीन दशमलव दस"},
        {"तीन  दशमलव\tदस", "तीन दशमलव दस"},
        {"कीमत दो दशमलव पाँच शून्य रुपये", "कीमत २.५० रुपये"},
        {"दो दशमलव एक और तीन दशमलव नौ", "२.१ और ३.९"},
        {"दशमलव दशमलव", "दशमलव दशमलव"},
        {"", ""},
        {" \t ", " \t "},
    };
    testing::expect_cases(testing::whole_text(decimal::process), cases);
}

TEST(HindiOrdinal, RewritesOrdinalsInText) {
    // The number words before the ordinal join its stem and the suffix is kept: एक सौ पाँचवीं is
    // 100 + 5 with वीं. A bare suffix, or a stem that is no number as in किताबवीं, stays.
    const TextCase cases[] = {
        {"पाँचवीं", "५वीं"},
        {"बीसवां", "२०वां"},
        {"एक सौ पाँचवीं कक्षा", "१०५वीं कक्षा"},
        {"वीं", "वीं"},
        {"वें  वीं", "वें वीं"},
        {"मेरी दसवें  मंजिल", "मेरी १०वें मंजिल"},
        {"किताबवीं", "किताबवीं"},
        {"कक्षा एक सौ पाँचवीं", "कक्षा १०५वीं"},
        // A rewritten ordinal is one word, and no number word.
        {"पाँचवीं दसवीं", "५वीं १०वीं"},
        {"अरब एक करोड़ एक लाख एक हजार एक सौ एकवां पाँचवीं", "१०१०१०११०१वां ५वीं"},
        // At most ten number words join the ordinal; the one before them stays.
        {"सौ एक अरब एकवां", "१०१००००००००१वां"},
        {"सौ एक अरब एक करोड़ एक लाख एक हजार एक सौ एकवां", "सौ १०१०१०११०१वां"},
    };
    testing::expect_cases(testing::whole_text(ordinal::process), cases);
}

TEST(HindiFraction, RewritesFractionsInText) {
    // पौने takes a quarter off the number after it, so पौने चार is 4 − 1/4, written ३ ३/४. Phrases
    // with a scale, such as ढाई सौ, stay in words because they mean a whole number, here 250.
    // साढ़े alone becomes १/२ but stays before बजे, where no hour was given.
    const TextCase cases[] = {
        {"आधा किलो", "१/२ किलो"},
        {"आधा", "१/२"},
        {"पाव", "१/४"},
        {"तीन चौथाई", "३/४"},
        {"दो तिहाई", "२/३"},
        {"तीन बटा चार", "३/४"},
        {"एक सही एक बटा दो", "१ १/२"},
        {"ढाई", "२ १/२"},
        {"डेढ़ किलो", "१ १/२ किलो"},
        {"ढाई सौ", "ढाई सौ"},
        {"साढ़े तीन", "३ १/२"},
        {"सवा दो", "२ १/४"},
        {"पौने चार", "३ ३/४"},
        {"साढ़े तीन सौ", "साढ़े तीन सौ"},
        {"साढ़े बजे", "साढ़े बजे"},
        {"साढ़े तीन बजे", "३ १/२ बजे"},
        {"साढ़े", "१/२"},
        {"पौन", "३/४"},
    };
    testing::expect_cases(testing::whole_text(fraction::process), cases);
}

TEST(HindiFraction, PhrasesAndTheirLimits) {
    // A phrase missing its numerator or denominator stays whole, including the दो सही before it.
    const TextCase cases[] = {
        {"कुल  तीन बटा चार\tहिस्सा", "कुल ३/४ हिस्सा"},
        {"तीन बटा", "तीन बटा"},
        {"बटा चार", "बटा चार"},
        {"दो सही तीन बटा", "दो सही तीन बटा"},
        {"सवा किलो", "१/४ किलो"},
        {"डेढ़ घंटे", "डेढ़ घंटे"},
        {"", ""},
    };
    testing::expect_cases(testing::whole_text(fraction::process), cases);
}

TEST(HindiFraction, WordTests) {
    EXPECT_TRUE(fraction::is_quantity_word("साढ़े"));
    EXPECT_TRUE(fraction::is_quantity_word("पौना"));
    // The nukta is the separate sign U+093C; the precomposed letter is another word.
    EXPECT_FALSE(fraction::is_quantity_word("\u0938\u093E\u095D\u0947"));
    // The fraction pass does rewrite आधा, so a false here does not mean that the pass ignores the
    // word.
    EXPECT_FALSE(fraction::is_quantity_word("आधा"));
    EXPECT_TRUE(fraction::is_time_word("बजकर"));
    EXPECT_FALSE(fraction::is_time_word("बज"));

    const std::vector<std::string_view> words{"साढ़े", "तीन", "सौ", "किलो", "दो"};
    EXPECT_TRUE(fraction::scale_follows(words, 1));
    // From index 0 the number तीन is stepped over to reach सौ, so a quantity word can be tested
    // before its number. The index past the end, tested last, gives false.
    EXPECT_TRUE(fraction::scale_follows(words, 0));
    EXPECT_FALSE(fraction::scale_follows(words, 3));
    EXPECT_FALSE(fraction::scale_follows(words, 4));
    EXPECT_FALSE(fraction::scale_follows(words, 5));

    const std::vector<std::string_view> bata{"कुल", "तीन", "बटा", "चार", "सौ", "हिस्से"};
    const auto read = fraction::parse_bata_fraction(bata, 1);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->first, "३/४००");
    // The second member counts the words used rather than giving an end index: starting at 1, four
    // words are read and the next unread word is at 5. The denominator takes its scale along, so
    // चार सौ is 400.
    EXPECT_EQ(read->second, 4u);
    EXPECT_FALSE(fraction::parse_bata_fraction(bata, 0).has_value());
    EXPECT_FALSE(fraction::parse_bata_fraction(bata, 2).has_value());
}

}  // namespace
}  // namespace lexwright::itn::hi
