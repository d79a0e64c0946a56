#pragma once
// Shared by the store's, the pipeline's and the manager's tests: the fake hub, the scripted
// stand-ins with their recorder, and a models folder.

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Phonemizer.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/styletts/StyleTTS2StandIns.h"
#include "Vocalith/testkit/synthesis/frontend/G2PStandIns.h"

namespace styletts_test {

namespace fs = std::filesystem;
using vocalith::Repo;
using vocalith::StyleTTS2Error;

class StyleTTS2HubTest : public vocalith::test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        vocalith::testkit::registerStyleTTS2Scripts(prefix, recorder);
    }
    // The repository, complete, in the models folder (no fetch needed).
    fs::path cached(const std::vector<std::string>& omit = {}, bool thirdDurationOutput = false) {
        vocalith::testkit::writeStyleTTS2Bundles(models / "styletts2", prefix, omit, thirdDurationOutput);
        return models / "styletts2";
    }
    // The repository on the fake hub only.
    void published() {
        vocalith::testkit::writeStyleTTS2Bundles(dir / "published", prefix);
        publishFolder(Repo::styletts2, dir / "published");
    }
    // The Kokoro repository's English front-end files on the hub: G2P models whose decoder fails
    // (the texts of these tests are all in the lexicon), a vocabulary, and the CMU-derived lexicon
    // cache.
    void publishEnglishFrontEnd() {
        const fs::path kokoro = dir / "kokoro-published";
        vocalith::test::writeEnglishFrontEnd(kokoro, US_LEXICON_FOLDER);
        publishFolder(Repo::kokoro, kokoro);
    }
    // The phonemizer the manager builds, made here from the same lexicon.
    static vocalith::StyleTTS2Phonemizer lexiconPhonemizer() {
        vocalith::LexiconAssetCache cache;
        std::unordered_set<std::string> allowed;
        for (const auto& [symbol, id] : vocalith::StyleTTS2TextCleaner::dictionary()) allowed.insert(symbol);
        cache.ensureLoaded(US_LEXICON_FOLDER, allowed);
        auto maps = cache.lexicons();
        return vocalith::StyleTTS2Phonemizer(maps.word, maps.caseSensitive);
    }
    // The stand-ins' samples for these ids after the pipeline's 50-sample tail trim.
    static std::vector<float> trimmedStandInSamples(const std::vector<std::int32_t>& ids) {
        auto samples = vocalith::testkit::expectedStandInWaveform(ids);
        samples.resize(samples.size() > 50 ? samples.size() - 50 : 0);
        return samples;
    }
    static StyleTTS2Error failure(const std::function<void()>& f) {
        const auto e = vocalith::test::catchError<StyleTTS2Error>(f);
        EXPECT_TRUE(e) << "no StyleTTS2Error";
        return e ? *e : StyleTTS2Error::textTooLong(0, 0);
    }

    // Scripts stay registered after the test: each fixture gets a prefix of its own, and the
    // recorder lives as long as the process.
    std::string prefix = "styletts-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    vocalith::testkit::StyleTTS2Recorder& recorder = *new vocalith::testkit::StyleTTS2Recorder;
    fs::path models = dir / "models";
};

}  // namespace styletts_test
