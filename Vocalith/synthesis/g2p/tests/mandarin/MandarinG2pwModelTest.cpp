#include <gtest/gtest.h>

#include <thread>

#include "Vocalith/synthesis/g2p/mandarin/MandarinG2pwModel.h"
#include "Vocalith/testkit/synthesis/g2p/G2pwStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace MandarinG2pwModelTests {
namespace {

using test::G2pwTwin;
using Answers = std::unordered_map<std::int64_t, std::string>;
using Chars = std::vector<std::string>;

// Labels in class order: 0 ㄌㄜ˙, 1 ㄏㄤˊ, 2 ㄒㄧㄥˊ, 3 ㄓㄤˇ, 4 ㄓㄨㄥ, 5 ㄓㄨㄥˋ, 6 ㄔㄤˊ. The answering
// twins score label (token id mod 7) highest: 行 (id 4) and 了 (id 11) find no candidate of theirs
// there and take their first; 中 (id 5) and 长 (id 10) get their second reading.
const char* const kCatalog = "行 ㄒㄧㄥˊ\n行 ㄏㄤˊ\n长 ㄔㄤˊ\n长 ㄓㄤˇ\n中 ㄓㄨㄥ\n中 ㄓㄨㄥˋ\n了 ㄌㄜ˙\n";
constexpr std::int64_t kLabels = 7;

MandarinBertTokenizer tokenizer() {
    return MandarinBertTokenizer({{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3}, {"行", 4}, {"中", 5},
                                  {"长", 10}, {"了", 11}, {"好", 12}});
}

class MandarinG2pwModelTest : public ::testing::Test {
protected:
    MandarinG2pwModel model(G2pwTwin twin, std::int64_t labelCount = kLabels, int maxLength = 16) {
        const auto folder = dir / ("g2pw-" + std::to_string(++made) + ".mlmodelc");
        test::writeG2pwTwin(folder, twin, labelCount);
        return MandarinG2pwModel(platform::ml::MLModel::load(folder), tokenizer(), MandarinPolyphoneCatalog(kCatalog),
                                 maxLength);
    }

    testsupport::TempDir dir;
    int made = 0;
};

TEST_F(MandarinG2pwModelTest, ChoosesAmongEachTargetsCandidatesWhateverTheLogitsType) {
    for (const auto twin : {G2pwTwin::answersFloat32, G2pwTwin::answersFloat64, G2pwTwin::answersFloat16}) {
        auto g2pw = model(twin);
        // 好 has no readings; -1 and 5 are outside the sentence.
        EXPECT_EQ(g2pw.disambiguate({"行", "中", "长", "了", "好"}, {0, 1, 2, 3, 4, -1, 5}),
                  (Answers{{0, "ㄒㄧㄥˊ"}, {1, "ㄓㄨㄥˋ"}, {2, "ㄓㄤˇ"}, {3, "ㄌㄜ˙"}}))
            << static_cast<int>(twin);
        // The target's token is read at its own position, after [CLS].
        EXPECT_EQ(g2pw.disambiguate({"中", "行"}, {0}), (Answers{{0, "ㄓㄨㄥˋ"}}));
    }
}

TEST_F(MandarinG2pwModelTest, IgnoresCandidatesPastTheLogits) {
    // Three scores: 长's labels 6 and 3 and 中's 4 and 5 have none, so they take their first; 行
    // (id 4, label 4 mod 3 = 1) gets ㄏㄤˊ.
    auto g2pw = model(G2pwTwin::answersFloat32, 3);
    EXPECT_EQ(g2pw.disambiguate({"长", "中", "行"}, {0, 1, 2}), (Answers{{0, "ㄔㄤˊ"}, {1, "ㄓㄨㄥ"}, {2, "ㄏㄤˊ"}}));
}

TEST_F(MandarinG2pwModelTest, RunsTheModelOnlyForTargetsItCanDecide) {
    auto g2pw = model(G2pwTwin::fails, kLabels, 512);
    const Chars long700(700, "中");
    // No targets, a target cut off by the length limit, a character without readings: no run.
    EXPECT_TRUE(g2pw.disambiguate(long700, {}).empty());
    EXPECT_TRUE(g2pw.disambiguate(long700, {600, 510, 700}).empty());
    EXPECT_TRUE(g2pw.disambiguate({"好"}, {0}).empty());
    // A single candidate still asks the model, whose failure ends the call.
    EXPECT_THROW(g2pw.disambiguate({"好", "了"}, {1}), platform::ml::MLModelError);

    auto answering = model(G2pwTwin::answersFloat32, kLabels, 512);
    EXPECT_EQ(answering.disambiguate(long700, {600, 509}), (Answers{{509, "ㄓㄨㄥˋ"}}));
}

TEST_F(MandarinG2pwModelTest, ReportsAMissingLogitsOutput) {
    auto g2pw = model(G2pwTwin::lacksLogits);
    try {
        g2pw.disambiguate({"行"}, {0});
        FAIL();
    } catch (const MandarinG2pwModel::InferenceError& e) {
        EXPECT_EQ(e.errorCase(), MandarinG2pwModel::InferenceError::Case::missingOutput);
        EXPECT_EQ(e.description(), "g2pW model output 'logits' is missing");
    }
}

TEST_F(MandarinG2pwModelTest, SerialisesConcurrentCalls) {
    auto g2pw = model(G2pwTwin::answersFloat32);
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            for (int i = 0; i < 20; ++i)
                wrong[k] += g2pw.disambiguate({"长", "行"}, {0, 1}) != Answers{{0, "ㄓㄤˇ"}, {1, "ㄒㄧㄥˊ"}};
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace MandarinG2pwModelTests
}  // namespace vocalith
