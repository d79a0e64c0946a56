#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Vocalith/asr/AsrModels.h"
#include "Vocalith/download/ModelHub.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/testkit/asr/ParakeetStandIns.h"
#include "Vocalith/testkit/diarization/OfflineDiarizerStandIns.h"
#include "app/core/transcription/LocalTranscriber.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

namespace fs = std::filesystem;
using namespace vocalith;

namespace {

// The recognizer's and the diarizer's stand-in model sets on a fake hub, and a models folder of
// the test's own.
class LocalTranscriberHub : public ::testing::Test {
protected:
    void SetUp() override {
        previousData_ = std::getenv("XDG_DATA_HOME") ? std::optional<std::string>(std::getenv("XDG_DATA_HOME")) : std::nullopt;
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ModelRegistry::setBaseURL(hub.baseUrl());
        hub.setKeepAlive(false);

        const AsrModelVersion version = AsrModelVersion::v3;
        testkit::StandInScripts scripts;
        scripts.prefix = "local-transcriber";
        scripts.joint = std::make_shared<testkit::ScriptedJointTable>(version.blankId());
        scripts.encoderHiddenSize = version.encoderHiddenSize();
        scripts.decoderLayers = version.decoderLayers();
        scripts.fusedFrontEnd = version.hasFusedEncoder();
        // Encoder frames of 80 ms: "hello" at 0.4 s, "world" at 2.0 s.
        scripts.joint->at(5, {.token = 0}).at(25, {.token = 1});
        scripts.joint->rule([silent = silent, blank = version.blankId()](std::int64_t, std::int64_t) {
            return *silent ? std::optional(testkit::JointDecisionScript{.token = blank}) : std::nullopt;
        });
        scripts.registerAll();
        const fs::path source = dir / "published" / "asr";
        testkit::writeParakeetModelSet(source, version, scripts, {{0, "\u2581hello"}, {1, "\u2581world"}});
        upload(std::string(version.repo().remotePath()), source);

        diarizer.prefix = "local-transcriber-diarizer";
        diarizer.behaviour = testkit::OfflineDiarizerStandIns::Behaviour::zeroCost;
        diarizer.registerAll();
        diarizer.writeRepository(hub.root() / "Quenmar/speaker-diarization-coreml");
    }
    void TearDown() override {
        ModelRegistry::setBaseURL(std::nullopt);
        ModelHub::offlineMode = false;
        if (previousData_) ::setenv("XDG_DATA_HOME", previousData_->c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
    }
    void upload(const std::string& repo, const fs::path& source) {
        for (const auto& e : fs::recursive_directory_iterator(source))
            if (e.is_regular_file())
                hub.writeFile(repo, fs::relative(e.path(), source).generic_string(), testsupport::readFile(e.path()));
    }
    std::size_t fileRequests() const {
        std::size_t n = 0;
        for (const auto& r : hub.requests()) n += r.path.find("/resolve/") != std::string::npos;
        return n;
    }

    testsupport::TempDir dir{"local-transcriber"};
    testkit::FakeHub hub{dir / "hub"};
    testkit::OfflineDiarizerStandIns diarizer;
    std::optional<std::string> previousData_;
    // The recognizer hears nothing while set.
    std::shared_ptr<bool> silent = std::make_shared<bool>(false);
};

}  // namespace

TEST_F(LocalTranscriberHub, WordsWithTimesAndSpeakersLoadedOnce) {
    auto audio = testsupport::makeTone(dir / "speech.wav", 200, 4, 16000);
    ostrel::LocalTranscriber local;
    auto words = local.transcribe(audio, false);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, " hello");
    EXPECT_EQ(words[1].text, " world");
    EXPECT_EQ(words[0].type, "word");
    EXPECT_NEAR(*words[0].start, 0.4, 0.1);
    EXPECT_NEAR(*words[1].start, 2.0, 0.1);
    EXPECT_GT(*words[0].end, *words[0].start);
    EXPECT_EQ(words[0].speaker_id, std::nullopt);
    EXPECT_FALSE(local.diarizerPrepared()) << "no diarizer without diarize";
    EXPECT_GT(fileRequests(), 0u);

    hub.clearRequests();
    auto diarized = local.transcribe(audio, true);
    ASSERT_EQ(diarized.size(), 2u);
    EXPECT_TRUE(diarized[0].speaker_id && diarized[0].speaker_id->starts_with("speaker_"));
    EXPECT_TRUE(local.diarizerPrepared());

    hub.clearRequests();
    local.transcribe(audio, true);
    EXPECT_EQ(fileRequests(), 0u) << "models load once per transcriber";

    local.release();
    EXPECT_FALSE(local.recognizerLoaded());
    EXPECT_FALSE(local.diarizerPrepared());
}

TEST_F(LocalTranscriberHub, NothingRecognisedPreparesNoDiarizer) {
    auto silence = testsupport::makeTone(dir / "silence.wav", 0, 1, 16000);
    ostrel::LocalTranscriber local;
    *silent = true;
    EXPECT_TRUE(local.transcribe(silence, true).empty());
    EXPECT_FALSE(local.diarizerPrepared());
}
