/*
 * Checks the sanitiser, the term constructor and both file formats. The fixture writes each input
 * to a temporary file and captures the log, so the file tests go through the public loaders and
 * can compare the messages as well as the terms. Log expectations matter here: JSON reports its
 * term warnings once the whole document has decoded, the line format reports none, and a rejected
 * file must leave the log empty.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"
#include "platform/core/Error.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, but within one test the captured messages add up
// over several loads.
class VocabularyFiles : public ::testing::Test {
protected:
    fs::path write(const std::string& name, std::string_view contents) {
        const fs::path p = dir / name;
        testsupport::writeFile(p, contents);
        return p;
    }

    testsupport::TempDir dir{"vocab"};
    platform::log::ScopedCapture log;
};

using Warnings = std::vector<std::string>;

}  // namespace

TEST(SanitizeTermText, CleansAndWarnsAsSpecified) {
    // Warnings are compared in order, so a row also fixes the sequence of the checks: control
    // characters, diacritics, numbers, unusual characters. The NUL row passes an explicit length,
    // because a plain literal would end at the NUL. The escape row is split into two literals,
    // because "\x1bc" would read the c as a further hex digit.
    const struct {
        std::string in, out;
        Warnings warnings;
    } rows[] = {
        {"Kubernetes", "Kubernetes", {}},
        {"Jos\u00e9\n", "Jos\u00e9", {"contains control characters", "contains diacritics - consider adding ASCII alias"}},
        {"GPT-4", "GPT-4", {"contains numbers", "contains unusual characters"}},
        {"\t\n", "", {"contains control characters"}},
        {"   ", "   ", {}},                                  // no control character: nothing removed
        {"a\u00a0b", "a\u00a0b", {}},                          // a no-break space alone is no control
        {"a\u00a0b\n", "ab", {"contains control characters"}},  // with one, white space other than U+0020 goes
        {"O'Brien-Smith", "O'Brien-Smith", {}},
        {"[x]", "[x]", {"contains unusual characters"}},
        {"Cafe\u0301", "Cafe\u0301", {"contains diacritics - consider adding ASCII alias"}},
        // Invisible characters that change what a term matches are removed, not only reported.
        {std::string("ab\0c", 4), "abc", {"contains control characters"}},
        {"ab\x1b" "c", "abc", {"contains control characters"}},
        {"evil\u202egnp", "evilgnp", {"contains control characters"}},
        {"zero\u200bwidth\u2060x\ufeff", "zerowidthx", {"contains control characters"}},
        {"a\u200d\u200cb", "ab", {"contains control characters"}},
        {"\u2066x\u2069", "x", {"contains control characters"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        const auto [out, warnings] = sanitizeTermText(row.in);
        EXPECT_EQ(out, row.out);
        EXPECT_EQ(warnings, row.warnings);
    }
}

TEST(CustomVocabularyTerm, ClampsSimilarityAndLowerCases) {
    // The sharp s is already lower case and stays one letter; only the accented capital and the
    // ASCII capitals change.
    const CustomVocabularyTerm high("\u00c9COLE Stra\u00dfe", 2.0f, std::nullopt, std::nullopt, std::nullopt, 1.7f);
    EXPECT_EQ(high.minSimilarity, 1.0f);
    EXPECT_EQ(high.textLowercased, "\u00e9cole stra\u00dfe");
    const CustomVocabularyTerm low("x", std::nullopt, std::nullopt, std::nullopt, std::nullopt, -0.2f);
    EXPECT_EQ(low.minSimilarity, 0.0f);
    // An absent similarity stays absent and is not turned into 0.
    const CustomVocabularyTerm none("x", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(none.minSimilarity);
}

TEST_F(VocabularyFiles, JsonWithOnlyTermsTakesTheDefaults) {
    const auto c = CustomVocabularyContext::load(write("v.json", R"({"terms": [{"text": "Ostrel"}]})"));
    EXPECT_EQ(c.alpha, 0.5f);
    EXPECT_EQ(c.minCtcScore, -12.0f);
    EXPECT_EQ(c.minSimilarity, 0.52f);
    EXPECT_EQ(c.minCombinedConfidence, 0.54f);
    EXPECT_EQ(c.minTermLength, 3);
    ASSERT_EQ(c.terms.size(), 1u);
    EXPECT_EQ(c.terms[0], CustomVocabularyTerm("Ostrel", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_TRUE(log.messages("CustomVocabulary").empty());
}

TEST_F(VocabularyFiles, JsonTermsAreSanitisedClampedAndLogged) {
    const auto c = CustomVocabularyContext::load(write("v.json", R"({
        "alpha": 0.7, "minCtcScore": -9, "minSimilarity": 0.6, "minCombinedConfidence": 0.3, "minTermLength": 4,
        "unknown": true,
        "terms": [
            {"text": "Jos\u00e9\n", "weight": 3, "aliases": ["\n"], "minSimilarity": 1.7, "extra": 1},
            {"text": "GPT-4", "tokenIds": [1, 2], "ctcTokenIds": [3, -1], "minSimilarity": -0.2},
            {"text": "\t\n"},
            {"text": "Kubernetes", "aliases": ["k8s", "\u200b", " kube"], "weight": null}
        ]})"));
    EXPECT_EQ(c.alpha, 0.7f);
    EXPECT_EQ(c.minCtcScore, -9.0f);
    EXPECT_EQ(c.minSimilarity, 0.6f);
    EXPECT_EQ(c.minCombinedConfidence, 0.3f);
    EXPECT_EQ(c.minTermLength, 4);
    ASSERT_EQ(c.terms.size(), 3u);
    EXPECT_EQ(c.terms[0], CustomVocabularyTerm("Jos\u00e9", 3.0f, std::nullopt, std::nullopt, std::nullopt, 1.0f));
    EXPECT_EQ(c.terms[1], CustomVocabularyTerm("GPT-4", std::nullopt, std::nullopt, std::vector<int>{1, 2},
                                               std::vector<int>{3, -1}, 0.0f));
    EXPECT_EQ(c.terms[2].aliases, (std::vector<std::string>{"k8s", " kube"}));
    // Nothing is expected for "Kubernetes", although one of its aliases is a zero-width space:
    // warnings about aliases are not logged.
    const std::vector<std::string> expected{
        "Term 'Jos\u00e9\n': contains control characters, contains diacritics - consider adding ASCII alias",
        "Term 'GPT-4': contains numbers, contains unusual characters",
        "Term '\t\n': contains control characters",
        "Term '\t\n' is empty after sanitization, skipping",
    };
    EXPECT_EQ(log.messages("CustomVocabulary"), expected);
}

TEST_F(VocabularyFiles, MalformedJsonThrowsAndLogsNothing) {
    // The row with "a\n" is the one that guards the order of work: its text alone would cause a
    // warning, so logging before the bad weight is found would fail the test. The last row is an
    // ordinary literal because it needs the raw byte FF.
    const char* bad[] = {
        R"({"terms": [{"text": "a"}],)",                       // not JSON
        R"({"alpha": 0.5})",                                   // no terms
        R"({"terms": [{"weight": 1}]})",                       // no text
        R"({"terms": [{"text": 5}]})",                         // wrong type
        R"({"terms": [{"text": "a\n", "weight": true}]})",      // booleans are no numbers
        R"({"terms": [{"text": "a"}], "minTermLength": 3.5})",  // not an integer
        R"({"terms": [{"text": "a", "aliases": "b"}]})",
        R"({"terms": [{"text": "a", "ctcTokenIds": [1, "2"]}]})",
        R"({"terms": {"text": "a"}})",
        "[1, 2]",
        "{\"terms\": [{\"text\": \"\xff\"}]}",                 // not UTF-8
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_ANY_THROW(CustomVocabularyContext::load(write("bad.json", text)));
        EXPECT_TRUE(log.messages("CustomVocabulary").empty());
    }
    EXPECT_THROW(CustomVocabularyContext::load(dir / "absent.json"), fs::filesystem_error);
}

TEST_F(VocabularyFiles, SimpleFormatSplitsTermsAndAliases) {
    // The lines end in different breaks, among them LF, CR LF, U+2028, vertical tab, form feed,
    // U+2029 and U+0085, so a break that is not recognised would merge two terms. The line
    // ":orphan" has no term and must vanish.
    const auto c = CustomVocabularyContext::loadFromSimpleFormat(write("v.txt",
        "# comment\n"
        "Kubernetes: k8s, kube\r\n"
        "\n"
        "   \n"
        "a:b:c\u2028"
        ":orphan\x0b"
        "Solo:\f"
        "  Ostrel  \u2029"
        "x: , ,\u0085"
        "tab\t:\talias\t,\n"
        "\t\n"));
    std::vector<std::pair<std::string, std::optional<std::vector<std::string>>>> got;
    for (const auto& t : c.terms) {
        EXPECT_EQ(t.weight, 10.0f);
        EXPECT_FALSE(t.tokenIds || t.ctcTokenIds || t.minSimilarity);
        got.emplace_back(t.text, t.aliases);
    }
    using A = std::vector<std::string>;
    // "a" and "x" are kept although minTermLength is 3: loading stores that limit without applying
    // it. "x" has only empty pieces after its colon, so its aliases are absent rather than an
    // empty list.
    const decltype(got) expected{
        {"Kubernetes", A{"k8s", "kube"}}, {"a", A{"b:c"}}, {"Solo", std::nullopt},
        {"Ostrel", std::nullopt},         {"x", std::nullopt}, {"tab", A{"alias"}},
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(c.alpha, 0.5f);
    EXPECT_EQ(c.minTermLength, 3);
    EXPECT_TRUE(log.messages("CustomVocabulary").empty());
    // C3 opens a two-byte sequence and 28 cannot continue it. The valid first line does not save
    // the file.
    EXPECT_ANY_THROW(CustomVocabularyContext::loadFromSimpleFormat(write("bad.txt", "ok\n\xc3\x28\n")));
}

TEST_F(VocabularyFiles, FormatDetectionLooksAtTheFirstNonBlankByte) {
    // The absent weight shows that the JSON parser ran, since the line format would have set 10.
    const auto json = CustomVocabularyContext::loadVocabularyFile(
        write("a", "\n\n\n  {\"terms\": [{\"text\": \"Ostrel\"}], \"alpha\": 0.9}"));
    EXPECT_EQ(json.alpha, 0.9f);
    ASSERT_EQ(json.terms.size(), 1u);
    EXPECT_EQ(json.terms[0].weight, std::nullopt);

    // A leading "[" does not select JSON, so the first line becomes a term with its brackets and
    // quotes. They are unusual characters, yet they are neither removed nor logged.
    const auto lines = CustomVocabularyContext::loadVocabularyFile(write("b", "[\"Ostrel\"]\nVocalith\n"));
    ASSERT_EQ(lines.terms.size(), 2u);
    EXPECT_EQ(lines.terms[0].text, "[\"Ostrel\"]");
    EXPECT_EQ(lines.terms[1].weight, 10.0f);
    EXPECT_TRUE(log.messages("CustomVocabulary").empty());  // that format logs no warning

    // An empty or blank file is no error and gives no terms.
    EXPECT_TRUE(CustomVocabularyContext::loadVocabularyFile(write("c", "")).terms.empty());
    EXPECT_TRUE(CustomVocabularyContext::loadVocabularyFile(write("d", " \t\r\n")).terms.empty());
}
