#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/transcription/LocalTranscriber.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"
#include "StandInModels.h"

namespace fs = std::filesystem;
using namespace vocalith;

namespace {

class LocalTranscriberHub : public ::testing::Test {
protected:
    StandInModels models;
    testsupport::TempDir dir{"local-transcriber"};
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
    EXPECT_GT(models.fileRequests(), 0u);

    models.hub.clearRequests();
    auto diarized = local.transcribe(audio, true);
    ASSERT_EQ(diarized.size(), 2u);
    EXPECT_TRUE(diarized[0].speaker_id && diarized[0].speaker_id->starts_with("speaker_"));
    EXPECT_TRUE(local.diarizerPrepared());

    // Both models are in memory after the two calls above, so with the count reset a single file
    // request would mean a reload.
    models.hub.clearRequests();
    local.transcribe(audio, true);
    EXPECT_EQ(models.fileRequests(), 0u) << "models load once per transcriber";

    local.release();
    EXPECT_FALSE(local.recognizerLoaded());
    EXPECT_FALSE(local.diarizerPrepared());
}

TEST_F(LocalTranscriberHub, NothingRecognisedPreparesNoDiarizer) {
    auto silence = testsupport::makeTone(dir / "silence.wav", 0, 1, 16000);
    ostrel::LocalTranscriber local;
    *models.silent = true;
    // Speakers are assigned to recognised words, so an empty recognition ends the call before the
    // diarizer is prepared, even with diarize on.
    EXPECT_TRUE(local.transcribe(silence, true).empty());
    EXPECT_FALSE(local.diarizerPrepared());
}
