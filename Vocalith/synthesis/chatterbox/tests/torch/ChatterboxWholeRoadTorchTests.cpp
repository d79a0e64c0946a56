// The whole road of both Chatterbox engines on the TorchScript stand-ins: the fake hub serves the
// repository, the manager fetches it into the cache, libtorch runs the models and the synthesizer
// turns the speech tokens into samples. The stand-ins are the scripted twins written again in
// torch, so the same request on the twins must give the same samples: what differs is only the
// model layer's TorchScript path (float16 states and outputs converted at its boundary, the cache
// transfer into states libtorch reads). A NumPy transcription of the stand-ins and of the seeded
// draws predicts every sample from the token list alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Vocalith/synthesis/chatterbox/ChatterboxManager.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxNanoManager.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTokenizer.h"
#include "Vocalith/registry/ModelNamesSynthesis.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/chatterbox/ChatterboxGenerationStandIns.h"
#include "Vocalith/testkit/synthesis/safetensors/SafetensorsWriter.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

const fs::path standIns = CHATTERBOX_STANDINS;
const fs::path roadSamples = CHATTERBOX_ROAD_SAMPLES;

constexpr std::int64_t condRows = 2;

nlohmann::json graphemeVocabulary() {
    nlohmann::json vocab = {{"[UNK]", 2}};
    for (char c = 'a'; c <= 'z'; ++c) vocab[std::string(1, c)] = 10 + (c - 'a');
    return nlohmann::json{{"model", {{"vocab", vocab}}}};
}

// Where the multilingual stand-ins put their decode attention: on the last text position, so
// the analyzer lets the stop through once the text is spoken (the heads average to 1.0).
std::int64_t attentionKey(const std::string& text) {
    const auto tokenizer = ChatterboxTokenizer::fromJson(graphemeVocabulary().dump());
    const auto n = static_cast<std::int64_t>(tokenizer.encode(ChatterboxTokenizer::normalizePunctuation(text), "en").size()) + 2;
    return condRows + n - 1;
}

// Tables, voice and tokenizer of a speaking repository: the speech table chains the start token
// 6561 to token 5 and every other token to the stop token 6562 (single precision: 6562 is no
// half-precision number); element 1 of every row names the multilingual attention key + 1.
void writeAux(const fs::path& folder, bool nano) {
    const std::int64_t hidden = nano ? 768 : 1024;
    const std::int64_t speechRows = nano ? 6563 : 8194;
    std::vector<float> speech(static_cast<std::size_t>(speechRows * hidden), 0.0f);
    for (std::int64_t row = 0; row < speechRows; ++row) speech[static_cast<std::size_t>(row * hidden)] = 6562;
    speech[static_cast<std::size_t>(6561 * hidden)] = 5;
    if (!nano)
        for (std::int64_t row = 0; row < speechRows; ++row)
            speech[static_cast<std::size_t>(row * hidden + 1)] = static_cast<float>(attentionKey("hi") + 1);
    testkit::SafetensorsWriter tables;
    if (nano) {
        tables.f16("text_emb", {50276, 768}, std::vector<float>(50276u * 768, 0.25f)).f32("speech_emb", {6563, 768}, speech);
    } else {
        tables.f16("text_emb", {2454, 1024}, std::vector<float>(2454u * 1024, 0.25f))
            .f32("speech_emb", {8194, 1024}, speech)
            .f16("text_pos_emb", {256, 1024}, std::vector<float>(256u * 1024, 0.0f))
            .f16("speech_pos_emb", {1024, 1024}, std::vector<float>(1024u * 1024, 0.0f));
    }
    tables.write(folder / "tables/tables.safetensors");
    std::vector<float> promptFeat(150 * 80);
    for (std::size_t i = 0; i < promptFeat.size(); ++i) promptFeat[i] = 0.001f * float(i % 997);
    std::vector<std::int32_t> promptTokens(75);
    for (std::size_t i = 0; i < promptTokens.size(); ++i) promptTokens[i] = static_cast<std::int32_t>((i * 7 + 3) % 6561);
    testkit::SafetensorsWriter voice;
    voice.f16("t3_cond_emb", {1, condRows, hidden}, std::vector<float>(static_cast<std::size_t>(condRows * hidden), 0.5f))
        .f32("prompt_feat", {1, 150, 80}, promptFeat)
        .i32("prompt_token", {1, 75}, promptTokens)
        .f32("embedding", {192}, std::vector<float>(192, 2.0f));
    voice.write(folder / "tables/voice-default.safetensors");
    if (nano) {
        testsupport::writeFile(folder / "tokenizer/vocab.json", R"({"h": 1, "i": 2, "hi": 3})");
        testsupport::writeFile(folder / "tokenizer/merges.txt", "#version: 0.2\nh i\n");
        testsupport::writeFile(folder / "tokenizer/added_tokens.json", R"({"[x]": 9})");
    } else {
        testsupport::writeFile(folder / "tokenizer/grapheme_mtl_merged_expanded_v1.json", graphemeVocabulary().dump());
    }
}

// The scripted twins under the set's file names, for buckets N and T.
std::shared_ptr<testkit::ChatterboxStandInLog> writeTwins(const fs::path& folder, bool nano, const std::string& prefill,
                                                          const std::string& decode, const std::string& flow,
                                                          const std::string& vocoder, std::int64_t n, std::int64_t t) {
    testkit::ChatterboxStandInScripts scripts;
    scripts.prefix = "road-twin-" + std::string(nano ? "nano-" : "multilingual-") + std::to_string(n);
    scripts.nano = nano;
    scripts.keepVocoderNoise = false;
    if (!nano) scripts.attentionKey = attentionKey("hi");
    scripts.registerAll();
    const fs::path written = folder / "twins";
    scripts.writeModels(written, n, t);
    fs::create_directories(folder);
    for (const auto& [from, to] : {std::pair{"prefill.mlmodelc", prefill}, {"decode.mlmodelc", decode},
                                   {"flow.mlmodelc", flow}, {"vocoder.mlmodelc", vocoder}})
        fs::rename(written / from, folder / to);
    fs::remove_all(written);
    return scripts.log;
}

// The voice's prompt tokens (writeAux).
std::vector<int> promptTokens() {
    std::vector<int> tokens(75);
    for (std::size_t i = 0; i < tokens.size(); ++i) tokens[i] = static_cast<int>((i * 7 + 3) % 6561);
    return tokens;
}

// The samples the NumPy transcription predicts for a run that sampled `samplerDraws` tokens and
// handed `speech` to the flow, buckets N and T (chatterbox_road_samples.py).
std::vector<float> transcribedSamples(const fs::path& scratch, std::uint64_t seed, std::int64_t samplerDraws,
                                      const std::vector<int>& speech, std::int64_t n, std::int64_t t) {
    const nlohmann::json request{{"seed", seed},          {"sampler_draws", samplerDraws}, {"prompt_tokens", promptTokens()},
                                 {"speech_tokens", speech}, {"token_bucket", n},            {"frame_bucket", t}};
    const fs::path in = scratch / "road-request.json";
    const fs::path out = scratch / "road-samples.f32";
    testsupport::writeFile(in, request.dump());
    const std::string command = "/usr/bin/python3 '" + roadSamples.string() + "' '" + in.string() + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(out, std::ios::binary);
    std::vector<float> samples(static_cast<std::size_t>(fs::exists(out) ? fs::file_size(out) / sizeof(float) : 0));
    file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    fs::remove(in);
    fs::remove(out);
    return samples;
}

// The speech tokens the flow was given: "tokens" after the prompt, up to "token_len".
std::vector<int> flowSpeechTokens(const testkit::ChatterboxStandInLog& log) {
    std::vector<int> speech;
    if (log.flowLengths.size() < 2) return speech;
    for (auto i = log.flowLengths[1]; i < log.flowLengths[0]; ++i)
        speech.push_back(static_cast<int>(log.flowTokens[static_cast<std::size_t>(i)]));
    return speech;
}

std::size_t linesContaining(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

void expectSameSamples(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    std::size_t worst = 0;
    float gap = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (const float d = std::abs(actual[i] - expected[i]); d > gap) gap = d, worst = i;
    EXPECT_LE(gap, 1e-6f) << "sample " << worst << ": " << actual[worst] << " vs " << expected[worst];
}

class ChatterboxWholeRoad : public test::HubTest {
protected:
    static void SetUpTestSuite() { platform::ml::registerTorchScriptBackend(); }
    void SetUp() override {
        HubTest::SetUp();
        for (const char* name : {"chatterbox-multilingual", "chatterbox-nano"}) fs::remove_all(ensureTtsModelsDirectory() / name);
    }
    void TearDown() override {
        for (const char* name : {"chatterbox-multilingual", "chatterbox-nano"}) fs::remove_all(ensureTtsModelsDirectory() / name);
        HubTest::TearDown();
    }
    // The hub's copy: the torch stand-ins of `repository` with speaking side files.
    void publish(Repo repo, const std::string& repository, bool nano) {
        const fs::path staging = dir / ("staging-" + repository);
        fs::copy(standIns / repository, staging, fs::copy_options::recursive);
        writeAux(staging, nano);
        publishFolder(repo, staging);
    }
    // The cache's copy with the scripted twins in place of the torch models.
    std::shared_ptr<testkit::ChatterboxStandInLog> cacheTwins(const std::string& repository, bool nano, std::int64_t n,
                                                              std::int64_t t) {
        namespace names = ModelNames;
        const fs::path repo = ensureTtsModelsDirectory() / repository;
        fs::remove_all(repo);
        std::shared_ptr<testkit::ChatterboxStandInLog> twinLog;
        if (nano)
            twinLog = writeTwins(repo, true, std::string(names::ChatterboxNano::prefillFile), std::string(names::ChatterboxNano::decodeFile),
                       std::string(n == 500 ? names::ChatterboxNano::flowFile : names::ChatterboxNano::flowFileExtended),
                       std::string(n == 500 ? names::ChatterboxNano::vocoderFile : names::ChatterboxNano::vocoderFileExtended),
                       n, t);
        else
            twinLog = writeTwins(repo, false, std::string(names::Chatterbox::prefillFile), std::string(names::Chatterbox::decodeFile),
                       std::string(names::Chatterbox::flowFile), std::string(names::Chatterbox::vocoderFile), n, t);
        writeAux(repo, nano);
        return twinLog;
    }
};

}  // namespace

TEST_F(ChatterboxWholeRoad, NanoFromTheHubSpeaksAsItsTwinsAndRepeatsItself) {
    publish(Repo::chatterboxNano, "chatterbox-nano", true);
    for (const auto capacity : {ChatterboxNanoOutputCapacity::standard, ChatterboxNanoOutputCapacity::extended}) {
        SCOPED_TRACE(capacity == ChatterboxNanoOutputCapacity::standard ? "standard" : "extended");
        const std::int64_t n = capacity == ChatterboxNanoOutputCapacity::standard ? 500 : 1000;
        const auto twinLog = cacheTwins("chatterbox-nano", true, n, 2 * n);
        const auto expected = ChatterboxNanoManager(capacity).synthesize("hi", 0.8f, 1000, 0.95f, 1.2f, 7);
        // Token 5 sampled from the prefill, the stop from the one decode step, then the three
        // silence tokens: two sampler draws before the flow's.
        const std::vector<int> speech{5, 4299, 4299, 4299};
        EXPECT_EQ(flowSpeechTokens(*twinLog), speech);
        EXPECT_EQ(twinLog->decodeCalls, 1);
        fs::remove_all(ensureTtsModelsDirectory() / "chatterbox-nano");
        log.sink().clear();

        const std::size_t before = hub.requests().size();
        ChatterboxNanoManager manager(capacity);
        const auto first = manager.synthesize("hi", 0.8f, 1000, 0.95f, 1.2f, 7);
        const auto again = manager.synthesize("hi", 0.8f, 1000, 0.95f, 1.2f, 7);
        const auto other = manager.synthesize("hi", 0.8f, 1000, 0.95f, 1.2f, 8);
        EXPECT_GT(hub.requests().size(), before);  // the set came from the hub
        EXPECT_EQ(first.sampleRate, 24000);
        EXPECT_EQ(first.samples, again.samples);  // same seed, same samples
        EXPECT_NE(first.samples, other.samples);  // the seed reaches the noise
        // Token 5, then the three silence tokens.
        EXPECT_EQ(linesContaining(log.messages("ChatterboxNanoManager"), " (4 tokens): prefill "), 3u);
        expectSameSamples(first.samples, expected.samples);
        expectSameSamples(first.samples, transcribedSamples(dir.path(), 7, 2, speech, n, 2 * n));
        expectSameSamples(other.samples, transcribedSamples(dir.path(), 8, 2, speech, n, 2 * n));
    }
}

TEST_F(ChatterboxWholeRoad, MultilingualFromTheHubSpeaksAsItsTwinsAndRepeatsItself) {
    const auto twinLog = cacheTwins("chatterbox-multilingual", false, 500, 1000);
    const auto expected = ChatterboxManager().synthesize("hi", "en", 0.5f, 0.8f, 2.0f, 0.05f, 1.0f, 7);
    // Token 5 from the prefill, then draws while the analyzer holds the stop back: every decode
    // step is followed by one draw, the stop's included. Tokens from 6561 up are fed back only.
    const auto speech = flowSpeechTokens(*twinLog);
    ASSERT_EQ(speech.size(), 7u);
    EXPECT_EQ(speech.front(), 5);
    EXPECT_TRUE(std::all_of(speech.begin(), speech.end(), [](int t) { return t >= 0 && t < 6561; }));
    const std::int64_t draws = twinLog->decodeCalls + 1;
    EXPECT_GE(draws, 8);
    // The analyzer holds the stop back for a few steps of attention on the last text position.
    ASSERT_EQ(linesContaining(log.messages("ChatterboxManager"), " (7 tokens): prefill "), 1u)
        << ::testing::PrintToString(log.messages("ChatterboxManager"));
    fs::remove_all(ensureTtsModelsDirectory() / "chatterbox-multilingual");
    log.sink().clear();

    publish(Repo::chatterbox, "chatterbox-multilingual", false);
    ChatterboxManager manager;
    const auto first = manager.synthesize("hi", "en", 0.5f, 0.8f, 2.0f, 0.05f, 1.0f, 7);
    const auto again = manager.synthesize("hi", "en", 0.5f, 0.8f, 2.0f, 0.05f, 1.0f, 7);
    EXPECT_FALSE(hub.requests().empty());
    EXPECT_EQ(first.sampleRate, 24000);
    EXPECT_EQ(first.samples, again.samples);
    EXPECT_EQ(linesContaining(log.messages("ChatterboxManager"), " (7 tokens): prefill "), 2u);
    expectSameSamples(first.samples, expected.samples);
    expectSameSamples(first.samples, transcribedSamples(dir.path(), 7, draws, speech, 500, 1000));
}
