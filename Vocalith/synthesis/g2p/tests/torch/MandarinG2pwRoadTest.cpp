// The Mandarin polyphone model over the whole road: the TorchScript stand-in with its vocabulary
// and catalogue published as "ANE-zh/g2pw" of the Kokoro repository on a local hub, fetched by the
// subfolder download, loaded and asked.

#include <gtest/gtest.h>

#include <filesystem>

#include "Vocalith/cache/ModelHub.h"
#include "Vocalith/synthesis/g2p/KokoroAneConstants.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2P.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2pwModel.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/testkit/HubFixture.h"
#include "platform/ml/torch/TorchScriptBackend.h"

using namespace vocalith;

namespace {

class MandarinG2pwRoad : public test::HubTest {
protected:
    std::shared_ptr<MandarinG2pwModel> fetchAndLoad() {
        namespace k = KokoroAneConstants;
        const auto models = dir / "models";
        ModelHub::download(Repo::kokoro, k::g2pwRemoteSubdir, models, {}, {});
        const auto folder = models / k::g2pwRemoteSubdir;
        platform::ml::MLModelConfiguration configuration;
        configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
        return std::make_shared<MandarinG2pwModel>(loadMLModel(folder / k::g2pwModelBundle, configuration),
                                                   MandarinBertTokenizer::load(folder / k::g2pwVocabFile),
                                                   MandarinPolyphoneCatalog::load(folder / k::g2pwPolyphonicCharsFile),
                                                   MandarinBertTokenizer::defaultMaxLength);
    }

    void SetUp() override {
        namespace fs = std::filesystem;
        HubTest::SetUp();
        hub.setKeepAlive(false);
        platform::ml::registerTorchScriptBackend();
        const fs::path standIns = G2PW_STANDINS;
        for (const auto& e : fs::recursive_directory_iterator(standIns))
            if (e.is_regular_file() && e.path().filename() != "stamp")
                hub.writeFile("Quenmar/kokoro-82m-coreml", fs::relative(e.path(), standIns).generic_string(),
                              testsupport::readFile(e.path()));
    }
};

TEST_F(MandarinG2pwRoad, FetchedStandInChoosesEachPolyphonesReading) {
    const auto g2pw = fetchAndLoad();
    // The stand-in scores label (token id mod 23) highest: 了 (id 7) and 好 (id 10) find one of
    // their readings there, the others none of theirs and keep their first.
    EXPECT_EQ(g2pw->disambiguate({"我", "还", "好", "了", "行", "长", "的", "得"}, {0, 1, 2, 3, 4, 5, 6, 7}),
              (std::unordered_map<std::int64_t, std::string>{{1, "ㄏㄞˊ"}, {2, "ㄏㄠˋ"}, {3, "ㄌㄧㄠˇ"},
                                                             {4, "ㄒㄧㄥˊ"}, {5, "ㄔㄤˊ"}, {6, "ㄉㄜ˙"},
                                                             {7, "ㄉㄜˊ"}}));
}

TEST_F(MandarinG2pwRoad, PipelineSpellsTheStandInsReadingsLikeEveryOtherSyllable) {
    const MandarinPinyinDict dict({}, {{U'还', {"hái", "huán"}}, {U'好', {"hǎo", "hào"}}, {U'了', {"le", "liǎo"}},
                                       {U'得', {"de", "dé"}}, {U'你', {"nǐ"}}});
    const MandarinG2P without(dict, std::nullopt, nullptr);
    const MandarinG2P with(dict, std::nullopt, fetchAndLoad());
    // The stand-in's labels ㄏㄞˊ, ㄏㄠˋ, ㄌㄧㄠˇ and ㄉㄜˊ in the model's alphabet; each chosen reading
    // stands alone, so 你 before 好 keeps its third tone.
    EXPECT_EQ(without.phonemize("还你好了得"), "ㄏㄞ2ㄋㄧ2ㄏㄠ3ㄌㄜ5ㄉㄜ5");
    EXPECT_EQ(with.phonemize("还你好了得"), "ㄏㄞ2ㄋㄧ3ㄏㄠ4ㄌ要3ㄉㄜ2");
}

}  // namespace
