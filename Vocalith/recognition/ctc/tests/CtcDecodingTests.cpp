#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "Vocalith/recognition/ctc/CtcDecoding.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;

namespace {

const std::string mark = "\u2581";

// Rows whose best token per frame is given (-1: no row values at all); the best gets 0.7.
CtcLogProbs rowsWithBest(const std::vector<int>& best, int width) {
    CtcLogProbs rows;
    for (const int b : best) {
        if (b < 0) {
            rows.emplace_back();
            continue;
        }
        std::vector<float> row(static_cast<std::size_t>(width), std::log(0.3f / static_cast<float>(width - 1)));
        row[static_cast<std::size_t>(b)] = std::log(0.7f);
        rows.push_back(row);
    }
    return rows;
}

std::shared_ptr<platform::ml::MLMultiArray> arrayOf(const CtcLogProbs& rows) {
    const auto width = static_cast<std::int64_t>(rows.empty() ? 0 : rows.front().size());
    auto a = platform::ml::MLMultiArray::make({1, static_cast<std::int64_t>(rows.size()), width},
                                              platform::ml::MLMultiArrayDataType::float32);
    float* p = a->data<float>();
    for (const auto& r : rows) p = std::copy(r.begin(), r.end(), p);
    return a;
}

struct GoldenCase {
    std::string name;
    int beamWidth = 0, blankId = 0, tokenCandidates = 0;
    float lmWeight = 0, wordBonus = 0;
    bool withModel = false;
    CtcVocabulary vocabulary;
    CtcLogProbs rows;
    std::string greedy, beam;
};

// The cases and results written by ctc_decoding_reference.py (NumPy) beside this file.
std::vector<GoldenCase> goldens() {
    std::ifstream in(testsupport::sourcePath("Vocalith/recognition/ctc/tests/goldens/ctc_decoding_goldens.txt"));
    std::vector<GoldenCase> cases;
    std::string line;
    const auto rest = [&](std::string_view key) { return line.substr(std::min(line.size(), key.size() + 1)); };
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "case") {
            cases.emplace_back().name = rest(key);
        } else if (key == "params") {
            auto& c = cases.back();
            s >> c.beamWidth >> c.lmWeight >> c.wordBonus >> c.blankId >> c.tokenCandidates >> c.withModel;
        } else if (key == "vocab") {
            int n = 0;
            s >> n;
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                const auto space = line.find(' ');
                cases.back().vocabulary[std::stoi(line.substr(0, space))] = line.substr(space + 1);
            }
        } else if (key == "frames") {
            std::size_t frames = 0, width = 0;
            s >> frames >> width;
            for (std::size_t t = 0; t < frames && std::getline(in, line); ++t) {
                std::istringstream r(line);
                std::vector<float> row(width);
                for (auto& v : row) {
                    std::string field;
                    r >> field;
                    v = std::stof(field);
                }
                cases.back().rows.push_back(std::move(row));
            }
        } else if (key == "greedy") {
            cases.back().greedy = rest(key);
        } else if (key == "beam") {
            cases.back().beam = rest(key);
        }
    }
    return cases;
}

}  // namespace

TEST(CtcDecoding, LogAddExp) {
    EXPECT_EQ(logAddExp(negativeInfinity, -1.5f), -1.5f);
    EXPECT_EQ(logAddExp(-1.5f, negativeInfinity), -1.5f);
    EXPECT_EQ(logAddExp(negativeInfinity, negativeInfinity), negativeInfinity);
    EXPECT_FLOAT_EQ(logAddExp(-2.0f, -2.0f), -2.0f + std::log(2.0f));
    EXPECT_FLOAT_EQ(logAddExp(-1000.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(logAddExp(std::log(0.25f), std::log(0.5f)), std::log(0.75f));
}

TEST(CtcDecoding, TokenIdsToText) {
    const CtcVocabulary v{{0, mark + "hel"}, {1, "lo"}, {2, mark + "world"}, {3, "\t"}, {4, mark + mark}};
    const std::vector<std::pair<std::vector<int>, std::string>> cases{
        {{0, 1, 2}, "hello world"}, {{}, ""}, {{0, 9, 1}, "hello"}, {{3, 0, 3}, "hel"}, {{4, 0, 4, 2}, "hel   world"}};
    for (const auto& [ids, text] : cases) EXPECT_EQ(decodeCtcTokenIds(ids, v), text) << text;
}

TEST(CtcDecoding, GreedyCollapsesRepeatsAndDropsBlanks) {
    const CtcVocabulary v{{0, mark + "a"}, {1, mark + "b"}};
    struct Case {
        std::vector<int> best;
        std::string text;
    };
    const std::vector<Case> cases{{{0, 0, 2, 0}, "a a"}, {{0, 0, 0}, "a"}, {{0, -1, 0}, "a"},
                                  {{2, 1, 1, 0, 2, 2}, "b a"}, {{}, ""}};
    for (const auto& c : cases) {
        const auto rows = rowsWithBest(c.best, 3);
        EXPECT_EQ(ctcGreedyDecode(rows, v, 2), c.text);
        bool ragged = false;
        for (const auto& r : rows) ragged = ragged || r.empty();
        if (!ragged && !rows.empty()) {
            EXPECT_EQ(ctcGreedyDecode(*arrayOf(rows), v, 2), c.text);
        }
    }
    // Equal values: the lowest id; a row of negative infinities or NaNs gives token 0.
    EXPECT_EQ(ctcGreedyDecode(CtcLogProbs{{-1.0f, -1.0f, -2.0f}}, v, 2), "a");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ctcGreedyDecode(*arrayOf({{negativeInfinity, negativeInfinity, negativeInfinity}, {nan, nan, nan}}), v, 1),
              "a");
}

TEST(CtcDecoding, BeamSearchEdgeCases) {
    const CtcVocabulary v{{0, mark + "a"}, {1, mark + "b"}};
    const auto rows = rowsWithBest({0, 2, 1}, 3);
    EXPECT_EQ(ctcBeamSearch(rows, v, nullptr, 4, 0, 0, 2, 2), "a b");
    EXPECT_EQ(ctcBeamSearch(*arrayOf(rows), v, nullptr, 4, 0, 0, 2, 2), "a b");
    EXPECT_EQ(ctcBeamSearch(CtcLogProbs{}, v, nullptr, 4, 0, 0, 2, 2), "");
    EXPECT_EQ(ctcBeamSearch(CtcLogProbs{{}, {0.0f}}, v, nullptr, 4, 0, 0, 2, 2), "");
    EXPECT_EQ(ctcBeamSearch(rows, v, nullptr, 0, 0, 0, 2, 2), "");  // no beam survives
    EXPECT_EQ(ctcBeamSearch(rows, v, nullptr, 4, 0, 0, 2, 0), "");  // only blank extensions
    // A blank outside the row is never likely and excludes no token.
    EXPECT_EQ(ctcBeamSearch(rowsWithBest({0, 1}, 3), v, nullptr, 4, 0, 0, 7, 3), "a b");
    EXPECT_THROW(ctcBeamSearch(rows, v, nullptr, -1, 0, 0, 2, 2), std::invalid_argument);
    EXPECT_THROW(ctcBeamSearch(rows, v, nullptr, 4, 0, 0, 2, -1), std::invalid_argument);
    EXPECT_THROW(ctcBeamSearch(CtcLogProbs{{0.0f, 0.0f}, {0.0f}}, v, nullptr, 4, 0, 0, 2, 2), std::invalid_argument);
}

TEST(CtcDecoding, AWordEndingWithTheInputIsScored) {
    testsupport::TempDir dir{"ctc-decoding"};
    // "to" alone is likelier acoustically, but the model makes "ka" the better last word; its
    // score and bonus only count if the word that ends with the input is scored.
    testsupport::writeFile(dir / "m.arpa", "\\1-grams:\n-0.1\tka\n-5.0\tto\n");
    const auto lm = ARPALanguageModel::load(dir / "m.arpa");
    const CtcVocabulary v{{0, mark + "ka"}, {1, mark + "to"}};
    const CtcLogProbs rows{{std::log(0.3f), std::log(0.4f), std::log(0.3f)}};
    EXPECT_EQ(ctcBeamSearch(rows, v, nullptr, 3, 1.0f, 0, 2, 2), "to");
    EXPECT_EQ(ctcBeamSearch(rows, v, &lm, 3, 1.0f, 1.0f, 2, 2), "ka");
}

// The documented tie rule: among equally likely candidates the lower id is visited first, so
// its prefix is reached first, keeps its place among beams of equal total and is the final pick.
TEST(CtcDecoding, TiesFollowTheDocumentedRule) {
    testsupport::TempDir dir{"ctc-decoding"};
    testsupport::writeFile(dir / "m.arpa", "\\1-grams:\n-0.1\tka\n-0.1\tto\n");
    const auto lm = ARPALanguageModel::load(dir / "m.arpa");
    // Two contributions of equal probability ("▁ka" and "▁to") with different word pieces, and
    // at the end two beams of exactly equal total.
    const CtcLogProbs rows{{std::log(0.4f), std::log(0.4f), std::log(0.2f)}};
    for (const int width : {1, 2, 3}) {
        EXPECT_EQ(ctcBeamSearch(rows, {{0, mark + "ka"}, {1, mark + "to"}}, &lm, width, 1.0f, 0.5f, 2, 2), "ka");
        EXPECT_EQ(ctcBeamSearch(rows, {{0, mark + "to"}, {1, mark + "ka"}}, &lm, width, 1.0f, 0.5f, 2, 2), "to");
    }
    // Over two frames "ka" is reached by two routes (the beam "ka" by a blank or a repeat, the
    // empty beam by "▁ka"), combined into one entry; it ties with "to" and the rule picks it.
    const CtcLogProbs two{rows[0], rows[0]};
    EXPECT_EQ(ctcBeamSearch(two, {{0, mark + "ka"}, {1, mark + "to"}}, nullptr, 10, 0, 0, 2, 2), "ka");
    EXPECT_EQ(ctcBeamSearch(two, {{0, mark + "to"}, {1, mark + "ka"}}, nullptr, 10, 0, 0, 2, 2), "to");
}

TEST(CtcDecoding, MatchesTheNumPyReference) {
    testsupport::TempDir dir{"ctc-decoding"};
    const auto lm = ARPALanguageModel::load(testsupport::sourcePath("Vocalith/recognition/ctc/tests/goldens/ctc_decoding.arpa"));
    const auto cases = goldens();
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ARPALanguageModel* model = c.withModel ? &lm : nullptr;
        EXPECT_EQ(ctcGreedyDecode(c.rows, c.vocabulary, c.blankId), c.greedy);
        const auto text = ctcBeamSearch(c.rows, c.vocabulary, model, c.beamWidth, c.lmWeight, c.wordBonus, c.blankId,
                                        c.tokenCandidates);
        EXPECT_EQ(text, c.beam);
        // Repeated runs, the array form and a vocabulary map filled in another order agree.
        CtcVocabulary reordered;
        for (int id = static_cast<int>(c.vocabulary.size()) - 1; id >= 0; --id) reordered[id] = c.vocabulary.at(id);
        for (int run = 0; run < 3; ++run) {
            EXPECT_EQ(ctcBeamSearch(*arrayOf(c.rows), reordered, model, c.beamWidth, c.lmWeight, c.wordBonus,
                                    c.blankId, c.tokenCandidates),
                      text);
        }
    }
}
