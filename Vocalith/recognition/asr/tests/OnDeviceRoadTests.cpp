// The application's road through the recognizer, end to end against a local hub: download a model
// set into the models folder, load it, give it to one manager, transcribe WAV files with a fresh
// two-layer state and no language, and turn the token timings into word timings. The models are
// tone-coded stand-ins, so every token, time and word of the result is known in advance.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>

#include <nlohmann/json.hpp>

#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/asr/ToneCoded.h"
#include "Vocalith/recognition/asr/AsrModels.h"
#include "Vocalith/audio/AudioWAV.h"
#include "Vocalith/download/DownloadError.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
// Readable failures: words with their times.
static void PrintTo(const WordTiming& w, std::ostream* out) {
    *out << '"' << w.word << "\" " << w.startTime << '-' << w.endTime;
}
}  // namespace vocalith

using namespace vocalith;
using vocalith::test::catchError;
using vocalith::testkit::Fault;
namespace fs = std::filesystem;

namespace {

// Tone k speaks the piece of token k; the pieces spell words of one or more pieces.
const std::map<std::int64_t, std::string> pieces = {
    {1, "\u2581the"},    {2, "\u2581quick"}, {3, "\u2581bro"},   {4, "wn"},           {5, "\u2581fox"},
    {6, "\u2581jump"},   {7, "s"},           {8, "\u2581over"},  {9, "\u2581la"},     {10, "zy"},
    {11, "\u2581dog"},   {12, ","},          {13, "\u2581and"},  {14, "\u2581we"},    {15, "\u2581meet"},
    {16, "\u2581to"},    {17, "mor"},        {18, "row"},        {19, "."},           {20, "\u2581sound"},
    {21, "\u2581check"}, {22, "?"},          {23, "\u2581yes"},  {24, "!"},
};
// "the quick brown fox jumps over the lazy dog, and we meet tomorrow. sound check? yes!"
const std::vector<std::vector<std::int64_t>> line = {
    {1}, {2}, {3, 4}, {5}, {6, 7}, {8}, {1}, {9, 10}, {11, 12}, {13}, {14}, {15}, {16, 17, 18, 19}, {20}, {21, 22}, {23, 24},
};

// A piece as token timings carry it: the word-boundary marker becomes a space.
std::string spoken(std::int64_t token) {
    const auto& piece = pieces.at(token);
    return piece.rfind("\u2581", 0) == 0 ? " " + piece.substr(3) : piece;
}

struct Truth {
    std::vector<float> samples;
    std::vector<std::int64_t> tokenIds;
    std::vector<double> tokenStarts;
    std::string text;
    std::vector<WordTiming> words;
};

// Speaks `line` `times` times and pads with silence to `seconds`. Each piece is a tone of three
// frames; the pieces of a word follow at once or after one frame, words are 2 to 6 frames apart,
// and each line ends with a pause of 25 frames. Token timings start one frame before the tone (the
// decoder's emission delay) and last the joint's one-frame duration.
Truth speak(int times, double seconds) {
    std::vector<tonecoded::Segment> segments{{0, 5}};
    std::int64_t frame = 5;
    Truth t;
    auto startOf = [](std::int64_t f) { return double(f - 1) * 0.08; };
    int step = 0;
    for (int r = 0; r < times; ++r) {
        for (const auto& word : line) {
            const double start = startOf(frame);
            double end = 0;
            for (std::size_t p = 0; p < word.size(); ++p) {
                if (p > 0 && step++ % 2) segments.push_back({0, 1}), ++frame;
                t.tokenIds.push_back(word[p]);
                t.tokenStarts.push_back(startOf(frame));
                t.text += spoken(word[p]);
                end = startOf(frame) + 0.08;
                segments.push_back({word[p], 3});
                frame += 3;
            }
            std::string text;
            for (auto token : word) text += spoken(token);
            t.words.push_back({text.substr(1), start, end});  // each word opens with a marked piece
            const std::int64_t gap = 2 + step++ % 5;
            segments.push_back({0, gap});
            frame += gap;
        }
        segments.push_back({0, 25});
        frame += 25;
    }
    const auto total = std::int64_t(seconds * 12.5);
    EXPECT_LE(frame, total) << "the line does not fit";
    segments.push_back({0, total - frame});
    t.samples = tonecoded::synthesize(segments).samples;
    t.text.erase(0, 1);
    return t;
}

void writeWav(const fs::path& file, const std::vector<float>& samples) {
    const auto bytes = AudioWAV::data(samples, 16000, false);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class OnDeviceRoad : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        hub.setKeepAlive(false);  // the shared hub session outlives this hub
        // The disk-backed path's temporary audio goes here, so that its removal can be checked.
        env.set("TMPDIR", scratch.path().string());
    }
    void TearDown() override {
        for (AsrModelVersion version : {AsrModelVersion::v2, AsrModelVersion::v3})
            fs::remove_all(AsrModels::defaultCacheDirectory(version));
        HubTest::TearDown();
    }

    // Publishes a tone-coded set of `version` whose vocabulary holds the pieces above.
    void publish(AsrModelVersion version) {
        const tonecoded::Models written(version);
        const fs::path source = fs::directory_iterator(written.dir.path())->path();
        nlohmann::json vocabulary = nlohmann::json::object();
        for (std::int64_t id = 0; id < version.blankId(); ++id)
            vocabulary[std::to_string(id)] = pieces.count(id) ? pieces.at(id) : "\u2581t" + std::to_string(id);
        const std::string repo(version.repo().remotePath());
        for (const auto& e : fs::recursive_directory_iterator(source)) {
            if (!e.is_regular_file()) continue;
            const auto path = fs::relative(e.path(), source).generic_string();
            hub.writeFile(repo, path, path == "parakeet_vocab.json" ? vocabulary.dump() : testsupport::readFile(e.path()));
        }
    }

    void expectTranscript(AsrManager& manager, const fs::path& file, const Truth& truth, bool onePass) {
        SCOPED_TRACE(file.filename().string());
        writeWav(file, truth.samples);
        auto state = TdtDecoderState::make(2);
        const auto result = manager.transcribe(file, state);

        EXPECT_EQ(result.text, truth.text);
        EXPECT_DOUBLE_EQ(result.duration, double(truth.samples.size()) / 16000.0);
        EXPECT_NEAR(result.confidence, 0.9f, 1e-5);
        ASSERT_TRUE(result.tokenTimings);
        std::vector<std::int64_t> ids;
        std::vector<double> starts;
        for (const auto& t : *result.tokenTimings) {
            ids.push_back(t.tokenId);
            starts.push_back(t.startTime);
            EXPECT_DOUBLE_EQ(t.endTime, t.startTime + 0.08) << t.token;
            EXPECT_EQ(t.token, spoken(t.tokenId));
        }
        EXPECT_EQ(ids, truth.tokenIds);
        EXPECT_EQ(starts, truth.tokenStarts);
        EXPECT_EQ(buildWordTimings(*result.tokenTimings), truth.words);

        // Only the one-pass path carries the caller's state on; the disk-backed one leaves no
        // temporary audio behind.
        EXPECT_EQ(state.lastToken, onePass ? std::optional(truth.tokenIds.back()) : std::nullopt);
        EXPECT_TRUE(fs::is_empty(scratch.path()));
    }

    testsupport::TempDir scratch{"road"};
};

}  // namespace

TEST_F(OnDeviceRoad, DownloadedSetTranscribesShortAndLongFilesToTheExactWords) {
    const Truth shortTake = speak(1, 14.96);
    const Truth longTake = speak(3, 44.0);
    ASSERT_LE(shortTake.samples.size(), 240'000u);  // one pass
    ASSERT_GT(std::int64_t(longTake.samples.size()), ASRConfig().streamingThreshold);  // disk-backed, in windows
    ASSERT_EQ(shortTake.text, "the quick brown fox jumps over the lazy dog, and we meet tomorrow. sound check? yes!");
    ASSERT_EQ(shortTake.words[2].word, "brown");

    for (AsrModelVersion version : {AsrModelVersion::v3, AsrModelVersion::v2}) {
        SCOPED_TRACE(std::string(version.caseName()));
        publish(version);
        const fs::path folder = AsrModels::download(std::nullopt, false, version);
        EXPECT_EQ(folder, AsrModels::defaultCacheDirectory(version));
        EXPECT_TRUE(AsrModels::modelsExist(folder, version));

        AsrManager manager;
        manager.loadModels(AsrModels::load(folder, std::nullopt, version));
        expectTranscript(manager, dir / "short.wav", shortTake, true);
        expectTranscript(manager, dir / "long.wav", longTake, false);
    }
}

TEST_F(OnDeviceRoad, AFileTheHubCannotServeFailsTheFirstRunAndTheNextRunRecovers) {
    publish(AsrModelVersion::v3);
    const std::string joint = "JointDecisionv3.mlmodelc/model.json";
    hub.inject(".*/resolve/main/JointDecisionv3\\.mlmodelc/model\\.json", Fault::withStatus(404), 2);

    // The cache repairs once, then the user sees which file the hub would not give.
    const auto failed = catchError<DownloadError>([] { AsrModels::download(); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorCase(), DownloadError::Case::downloadFailed);
    EXPECT_EQ(failed->errorDescription(),
              "Failed to download " + joint + ": The operation couldn\u2019t be completed. (HTTP error 404.)");
    EXPECT_EQ(requestsTo("/resolve/main/" + joint), 2u);

    // The next run takes the same road and ends with a working recognizer.
    AsrManager manager;
    manager.loadModels(AsrModels::load(AsrModels::download()));
    const Truth take = speak(1, 14.96);
    expectTranscript(manager, dir / "take.wav", take, true);
}
