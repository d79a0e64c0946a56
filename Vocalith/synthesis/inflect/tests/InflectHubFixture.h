#pragma once
// Shared by the store's, the synthesizer's and the manager's tests: the fake hub, the scripted
// stand-ins with their recorder, and a models folder.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/inflect/InflectConstants.h"
#include "Vocalith/synthesis/inflect/InflectError.h"
#include "Vocalith/synthesis/inflect/InflectVariant.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Phonemizer.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/inflect/InflectStandIns.h"
#include "Vocalith/testkit/synthesis/frontend/G2PStandIns.h"

namespace inflect_test {

namespace fs = std::filesystem;
using vocalith::InflectError;
using vocalith::InflectVariant;
using vocalith::Repo;
using Ids = std::vector<std::int32_t>;

// A model that cannot load must say so: with "CI" set the shared G2P model would stay silent.
[[maybe_unused]] inline const bool ciCleared = (::unsetenv("CI"), true);

// The InflectError `f` throws; a test failure when it throws none.
inline InflectError inflectFailure(const std::function<void()>& f) {
    const auto e = vocalith::test::catchError<InflectError>(f);
    EXPECT_TRUE(e) << "no InflectError";
    return e ? *e : InflectError::notInitialized();
}
inline std::string inflectFailureText(const std::function<void()>& f) { return inflectFailure(f).errorDescription(); }

class InflectHubTest : public vocalith::test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        env.set("XDG_CACHE_HOME", (dir / "cache").string()).set("CI", std::nullopt);
        vocalith::testkit::registerInflectScripts(prefix + "-micro", 192, recorder);
        vocalith::testkit::registerInflectScripts(prefix + "-nano", 128, recorder);
    }
    static std::int64_t channels(InflectVariant variant) { return vocalith::InflectConstants::interChannels(variant); }
    std::string scripts(InflectVariant variant) const {
        return prefix + "-" + std::string(vocalith::InflectVariants::rawValue(variant));
    }
    // The variant's repository folder, complete, below the models folder (no fetch needed).
    fs::path cached(InflectVariant variant = InflectVariant::micro, const std::vector<std::string>& omit = {}) {
        const fs::path folder = models / std::string(vocalith::InflectVariants::repo(variant).folderName());
        vocalith::testkit::writeInflectBundles(folder, scripts(variant), channels(variant), omit);
        return folder;
    }
    // The variant's bundles on the fake hub only.
    void published(InflectVariant variant = InflectVariant::micro) {
        const fs::path folder = dir / "published" / std::string(vocalith::InflectVariants::rawValue(variant));
        vocalith::testkit::writeInflectBundles(folder, scripts(variant), channels(variant));
        publishFolder(vocalith::InflectVariants::repo(variant), folder);
    }
    // The Kokoro repository's English front-end files on the hub: G2P models whose decoder fails
    // (the texts of these tests are all in the lexicon), a vocabulary, and the CMU-derived lexicon.
    void publishEnglishFrontEnd() {
        const fs::path kokoro = dir / "kokoro-published";
        vocalith::test::writeEnglishFrontEnd(kokoro, US_LEXICON_FOLDER);
        publishFolder(Repo::kokoro, kokoro);
    }
    // The phonemizer the manager builds, made here from the same lexicon and Inflect's symbols.
    static vocalith::StyleTTS2Phonemizer lexiconPhonemizer() {
        vocalith::LexiconAssetCache cache;
        std::unordered_set<std::string> allowed;
        for (char32_t c : vocalith::inflectSymbols()) {
            std::string s;
            vocalith::appendUtf8(s, c);
            allowed.insert(s);
        }
        cache.ensureLoaded(US_LEXICON_FOLDER, allowed);
        auto maps = cache.lexicons();
        return vocalith::StyleTTS2Phonemizer(maps.word, maps.caseSensitive);
    }
    static InflectError failure(const std::function<void()>& f) { return inflectFailure(f); }
    static std::string failureText(const std::function<void()>& f) { return inflectFailureText(f); }

    // Scripts stay registered after the test: each fixture gets a prefix of its own, and the
    // recorder lives as long as the process.
    std::string prefix = "inflect-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    vocalith::testkit::InflectRecorder& recorder = *new vocalith::testkit::InflectRecorder;
    fs::path models = dir / "models";
};

}  // namespace inflect_test
