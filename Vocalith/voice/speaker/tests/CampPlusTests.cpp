#include <gtest/gtest.h>

#include <cmath>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/voice/speaker/CampPlus.h"
#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/testkit/voice/speaker/CampPlusStandIns.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;
namespace fs = std::filesystem;

namespace {

// A sine at 16000 samples per second, so the default 0.5 seconds gives 8000 samples. The
// half-sample offset keeps the first one from being zero.
std::vector<float> voice(double pitch, double seconds = 0.5, double amplitude = 0.3) {
    std::vector<float> out(static_cast<std::size_t>(seconds * 16000));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * pitch * (static_cast<double>(i) + 0.5) / 16000));
    return out;
}

// The dot product of a vector with itself is the sum of its squares, so the root is its length.
float norm(const std::vector<float>& v) { return std::sqrt(CampPlusEmbedder::cosine(v, v)); }

}  // namespace

class CampPlus : public ::testing::Test {
protected:
    CampPlusEmbedder embedder(const testkit::CampPlusStandIns& s) {
        s.registerAll();
        s.writeRepository(dir.path());
        return CampPlusEmbedder(CampPlusModels::load(dir.path()));
    }
    testsupport::TempDir dir{"campplus"};
    testkit::CampPlusStandIns standIns;
};

TEST_F(CampPlus, UnitEmbeddingsSeparateVoicesByPitch) {
    auto e = embedder(standIns);
    // The second voice differs in duration and loudness as well, so its closeness to the first
    // shows that pitch is what counts.
    const auto low = e.embed(voice(120)), low2 = e.embed(voice(121, 0.8, 0.6)), high = e.embed(voice(440));
    ASSERT_EQ(low.size(), 8u);
    EXPECT_NEAR(norm(low), 1.0f, 1e-5);
    EXPECT_NEAR(CampPlusEmbedder::cosine(low, low), 1.0f, 1e-5);
    EXPECT_GT(CampPlusEmbedder::cosine(low, low2), 0.95f);
    EXPECT_LT(CampPlusEmbedder::cosine(low, high), 0.2f);
    EXPECT_EQ(CampPlusEmbedder::cosine({}, low), 0.0f);
    // The third element has no partner and is ignored: 1 * 1 + 0 * 0 = 1.
    EXPECT_EQ(CampPlusEmbedder::cosine(std::vector<float>{1, 0, 0}, std::vector<float>{1, 0}), 1.0f);

    e.embed(std::vector<float>{1.0f, -1.0f});
    EXPECT_EQ(standIns.largestInputs->back(), 32768.0);

    const auto tone = testsupport::makeTone(dir / "tone.wav", 120, 0.5);
    EXPECT_GT(CampPlusEmbedder::cosine(e.embed(tone), low), 0.95f);
}

TEST_F(CampPlus, ATinyEmbeddingIsScaledUpNotDividedByZero) {
    testkit::CampPlusStandIns tiny;
    tiny.prefix = "campplus-tiny";
    tiny.scale = 1e-12;
    auto e = embedder(tiny);
    const auto out = e.embed(voice(200));
    // The raw vector has a length of about 1e-12 and is divided by the floor of 1e-9, which leaves
    // 1e-3 and not 1.
    EXPECT_NEAR(norm(out), 1e-3f, 1e-6f);
}

TEST_F(CampPlus, PackagesCompileAndAMissingModelIsNamed) {
    testkit::CampPlusStandIns packaged;
    packaged.packages = true;
    packaged.registerAll();
    packaged.writeRepository(dir.path());
    // The existence test looks for the compiled names, which a folder of packages lacks, yet load
    // accepts the packages.
    EXPECT_FALSE(CampPlusModels::modelsExist(dir.path()));
    const auto models = CampPlusModels::load(dir.path());
    EXPECT_TRUE(models.preprocessor && models.model);

    testsupport::TempDir half{"campplus-half"};
    testkit::CampPlusStandIns lacking;
    lacking.withEmbeddingModel = false;
    lacking.writeRepository(half.path());
    const auto error = catchError<ASRError>([&] { CampPlusModels::load(half.path()); });
    ASSERT_TRUE(error);
    // The preprocessor loads first and is present, so the error names the second model.
    EXPECT_EQ(error->description(), "ASR processing failed: CAM++ model not found: CamPlusPlus");
}

class CampPlusDownload : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_DATA_HOME");
        // Keeps a copy, since setenv may invalidate the pointer. An empty optional records that
        // the variable was not set, and TearDown then removes it.
        saved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        hub.setKeepAlive(false);
        ModelRegistry::setBaseURL(hub.baseUrl());
        standIns.prefix = "campplus-hub";
        standIns.registerAll();
        standIns.writeRepository(hub.root() / "Quenmar/campplus-coreml");
    }
    // Runs even after a failed ASSERT, so the process-wide settings do not reach later tests.
    void TearDown() override {
        if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        ModelRegistry::setBaseURL(std::nullopt);
    }
    // Counts only requests whose path contains "/resolve/"; each match adds 1 as a bool.
    std::size_t fileRequests() const {
        std::size_t n = 0;
        for (const auto& r : hub.requests()) n += r.path.find("/resolve/") != std::string::npos;
        return n;
    }
    fs::path folder() const { return dir / "data/Vocalith/Models/campplus"; }

    // The hub lives inside this folder, so the folder is declared first: it is created before the
    // hub and destroyed after it.
    testsupport::TempDir dir{"campplus-hub"};
    testkit::FakeHub hub{dir / "hub"};
    testkit::CampPlusStandIns standIns;
    std::optional<std::string> saved;
};

TEST_F(CampPlusDownload, FetchesOnceAndAFailedForcedFetchKeepsTheModels) {
    // Capturing starts before the first download, so the message of the second one is among the
    // entries searched below.
    platform::log::ScopedCapture log;
    auto e = CampPlusEmbedder::load();
    EXPECT_EQ(e.embed(voice(150)).size(), 8u);
    const auto fetched = fileRequests();
    EXPECT_GT(fetched, 0u);

    EXPECT_EQ(CampPlusModels::download(), folder());
    EXPECT_EQ(fileRequests(), fetched) << "a complete set is not fetched again";
    bool present = false;
    // The message includes the folder, so this also shows which set was found.
    for (const auto& entry : log.entries())
        present |= entry.message == "CAM++ models already present at: " + folder().string();
    EXPECT_TRUE(present);

    // The hub loses the repository: a forced download fails and the cached set stays usable.
    fs::remove_all(hub.root() / "Quenmar/campplus-coreml");
    EXPECT_ANY_THROW(CampPlusModels::download(true));
    EXPECT_TRUE(CampPlusModels::modelsExist(folder()));
    // Loading proves more than the file names do: the kept set can still be opened.
    EXPECT_TRUE(CampPlusModels::load(folder()).model);

    // With the hub back, a forced download replaces the set.
    standIns.writeRepository(hub.root() / "Quenmar/campplus-coreml");
    EXPECT_EQ(CampPlusModels::download(true), folder());
    EXPECT_TRUE(CampPlusModels::modelsExist(folder()));
    // No staging folder may remain beside the models once the new set is in place.
    EXPECT_FALSE(fs::exists(folder().parent_path() / ".staging-campplus"));
}
