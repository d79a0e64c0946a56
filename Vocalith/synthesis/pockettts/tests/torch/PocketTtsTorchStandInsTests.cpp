// The TorchScript stand-ins over the whole road: fake hub, download, store, voice, conditioning and
// frames by hand, checked against a NumPy transcription of the stand-ins and the host arithmetic;
// and voice cloning of espeak-ng speech through both Mimi encoders.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsManager.h"
#include "Vocalith/synthesis/pockettts/PocketTtsMimiKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsModelStore.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesizer.h"
#include "Vocalith/synthesis/pockettts/PocketTtsVoiceCloner.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/Process.h"
#include "platform/testsupport/SourceTree.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
namespace kit = testkit::pockettts;
namespace Synth = PocketTtsSynthesizer;
using Placement = PocketTtsModelPlacement;
using Precision = PocketTtsPrecision;
using platform::ml::MLModel;

constexpr std::uint64_t seed = 0x5EED;
constexpr int frameCount = 20;
const std::string text = "Hello there, how are you today?";

std::vector<float> readFloats(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<float> values(static_cast<std::size_t>(fs::file_size(file) / 4));
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
    return values;
}

void writeFloats(const fs::path& file, const std::vector<float>& values) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
}

// Runs the NumPy reference; its result file holds float32 values.
std::vector<float> reference(std::vector<std::string> args, const fs::path& out) {
    args.insert(args.begin(), {"/usr/bin/python3", testsupport::sourcePath(
                                                       "Vocalith/synthesis/pockettts/tests/torch/pockettts_road_reference.py")
                                                       .string()});
    args.push_back(out.string());
    const auto result = testsupport::runProcess(args);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return readFloats(out);
}

class PocketTtsTorchStandInsTest : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        platform::ml::registerTorchScriptBackend();
        hub.setKeepAlive(false);
        kit::publishRepository(hub, dir / "scratch");
    }

    fs::path languageRoot(PocketTtsLanguage language) const {
        return models / "Models" / "pocket-tts" / language.repoSubdirectory();
    }

    // Conditions the store's models on `voice` and the text, then runs the frames by hand as the
    // generation loop does. Per frame: the end-of-speech logit, then 1920 samples.
    std::vector<float> run(PocketTtsModelStore& store, const PocketTtsVoiceData& voice, std::vector<int>& ids) {
        const auto& constants = store.constants();
        ids = constants.tokenizer.encode(text);
        const auto embeddings = Synth::embedTokens(ids, constants);
        auto state = Synth::prefillKVCache(voice, embeddings, constants.bosBeforeVoice, *store.condStep(),
                                           store.condStepLayerKeys(), store.condPrefillModel().get(),
                                           store.condPrefillLayerKeys(), true);
        const auto keys = store.flowlmStepLayerKeys();
        const auto mimiKeys = store.mimiDecoderKeys();
        Synth::MimiState mimi{Synth::makeInitialMimiState(store.repoDir(), mimiKeys.stateShapes)};
        SeededRNG rng(seed);
        auto sequence = Synth::makeStartLatentInput();
        const auto bos = Synth::makeBosEmbeddingArray(constants.bosEmbedding);
        std::vector<float> rows;
        for (int f = 0; f < frameCount; ++f) {
            const auto [logit, transformer] = Synth::runFlowLMStep(sequence, bos, state, *store.flowlmStep(), keys);
            const auto latent =
                Synth::runFlowDecoder(*transformer, *store.flowDecoder(), rng, PocketTtsConstants::temperature);
            const auto audio = Synth::runMimiDecoder(latent, mimi, *store.mimiDecoder(), mimiKeys);
            rows.push_back(logit);
            rows.insert(rows.end(), audio.begin(), audio.end());
            sequence = Synth::makeLatentInput(latent);
        }
        return rows;
    }

    std::vector<float> expected(PocketTtsLanguage language, const std::string& voice, const std::vector<int>& ids) {
        std::string list;
        for (const int id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
        return reference({"frames", languageRoot(language).string(), voice, list, std::to_string(seed), "0.7",
                          std::to_string(frameCount)},
                         dir / "expected.bin");
    }

    static void expectFrames(const std::vector<float>& actual, const std::vector<float>& wanted) {
        ASSERT_EQ(actual.size(), wanted.size());
        int ends = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            if (i % 1921 == 0) ends += actual[i] > PocketTtsConstants::eosThreshold;
            ASSERT_NEAR(actual[i], wanted[i], 1e-5) << "frame " << i / 1921 << " value " << i % 1921;
        }
        EXPECT_EQ(ends, 1) << "the speech ends once within the frames";
    }

    // A loaded store of `language` with its Mimi encoder.
    std::unique_ptr<PocketTtsModelStore> storeWithEncoder(PocketTtsLanguage language) {
        auto store = std::make_unique<PocketTtsModelStore>(language, models, Precision::fp16, Placement::gpu);
        store->loadIfNeeded();
        store->loadMimiEncoderIfNeeded();
        return store;
    }

    fs::path speech(int samples) {
        const fs::path raw = testsupport::makeSpeech(dir / "speech.wav", "Bonjour, ceci est une voix de test.", 24000, 1);
        const fs::path cut = dir / ("speech-" + std::to_string(samples) + ".wav");
        testsupport::sox({raw.string(), cut.string(), "pad", "0", "11", "trim", "0s", std::to_string(samples) + "s"});
        return cut;
    }

    // The frames of a one-chunk batch synthesis at temperature 0 against the reference's frames of
    // the prepared text, up to the end of speech and its tail.
    // `voicePrefix` "half:" reads the voice as the state placement keeps it, in float16.
    void expectReference(const Synth::SynthesisResult& detailed, PocketTtsLanguage language,
                         const PocketTtsConstantsBundle& constants, const std::string& voicePrefix = "") {
        ASSERT_GT(detailed.frameCount, 3);
        ASSERT_LT(detailed.frameCount, frameCount);
        const auto prepared = Synth::prepareText(text, false, language);
        const auto ids = constants.tokenizer.encode(prepared.text);
        std::string list;
        for (const int id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
        const auto wanted = reference({"frames", languageRoot(language).string(),
                                       voicePrefix + (languageRoot(language) / "constants_bin" / "alba.safetensors").string(), list,
                                       "1", "0", std::to_string(detailed.frameCount)},
                                      dir / "expected.bin");
        ASSERT_EQ(wanted.size(), static_cast<std::size_t>(detailed.frameCount) * 1921);
        for (std::int64_t f = 0; f < detailed.frameCount; ++f)
            for (std::int64_t j = 0; j < 1920; ++j)
                ASSERT_NEAR(detailed.samples[static_cast<std::size_t>(f * 1920 + j)],
                            wanted[static_cast<std::size_t>(f * 1921 + 1 + j)], 1e-5)
                    << "frame " << f << " sample " << j;
    }

    // The state model is never on the hub: it goes into the language root before the pack is fetched.
    void placeStateModel(PocketTtsLanguage language) {
        fs::create_directories(languageRoot(language));
        fs::copy(kit::torchStandInsFolder() / "state6" / "pocket_state.mlmodelc",
                 languageRoot(language) / "pocket_state.mlmodelc", fs::copy_options::recursive);
    }

    fs::path models = dir / "models";
};

TEST_F(PocketTtsTorchStandInsTest, FramesFollowTheReference) {
    struct Case {
        PocketTtsLanguage language;
        Placement placement;
        Precision precision;
        std::string flowFile;
    };
    const std::vector<Case> cases{
        {PocketTtsLanguage::english, Placement::gpu, Precision::fp16, "flowlm_step.mlmodelc"},
        {PocketTtsLanguage::english, Placement::gpu, Precision::int8, "flowlm_stepv2.mlmodelc"},
        {PocketTtsLanguage::german, Placement::ane, Precision::fp16, "flowlm_step_ane.mlmodelc"},
        {PocketTtsLanguage::french24L, Placement::gpu, Precision::fp16, "flowlm_step.mlmodelc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language.rawValue()) + " " + c.flowFile);
        PocketTtsModelStore store(c.language, models, c.precision, c.placement);
        store.loadIfNeeded();
        const fs::path root = languageRoot(c.language);
        EXPECT_TRUE(fs::exists(root / c.flowFile));
        for (const auto& decoy : kit::repositoryDecoys()) EXPECT_FALSE(fs::exists(root / decoy)) << decoy;
        const auto voice = store.voiceData("alba");
        ASSERT_TRUE(voice.cacheSnapshot);
        EXPECT_EQ(static_cast<std::int64_t>(voice.cacheSnapshot->layers.size()), c.language.transformerLayers());
        std::vector<int> ids;
        const auto actual = run(store, voice, ids);
        ASSERT_FALSE(ids.empty());
        expectFrames(actual, expected(c.language, (root / "constants_bin" / "alba.safetensors").string(), ids));
        fs::remove_all(root);
    }
}

TEST_F(PocketTtsTorchStandInsTest, CloningThroughBothEncoders) {
    const fs::path reference30k = speech(30000);
    const auto samples = PocketTtsVoiceCloner::loadReferenceAudio(reference30k);
    ASSERT_EQ(samples.size(), 30000u);

    // English: the shared float32 encoder, no projection; the frames are the speech itself.
    {
        const auto store = storeWithEncoder(PocketTtsLanguage::english);
        EXPECT_FALSE(store->mimiEncoderIsPackLocal());
        const auto voice = store->cloneVoice(reference30k);
        ASSERT_EQ(voice.promptLength, 16);
        for (std::int64_t f = 0; f < 16; ++f)
            for (std::int64_t d = 0; d < 1024; ++d) {
                const std::int64_t i = 1920 * f + d;
                ASSERT_EQ(voice.audioPrompt[static_cast<std::size_t>(f * 1024 + d)], i < 30000 ? samples[i] : 0.0f);
            }
    }

    // french_24l with its own float16 encoder: half-precision frames, the projection never read.
    {
        const auto store = storeWithEncoder(PocketTtsLanguage::french24L);
        ASSERT_TRUE(store->mimiEncoderIsPackLocal());
        fs::remove(languageRoot(PocketTtsLanguage::french24L) / "constants_bin" / "speaker_proj_weight.bin");
        const auto voice = store->cloneVoice(reference30k);
        ASSERT_EQ(voice.promptLength, 16);
        // The speech rounded to half precision and widened back.
        auto single = platform::ml::MLMultiArray::make({30000}, platform::ml::MLMultiArrayDataType::float32);
        std::copy(samples.begin(), samples.end(), single->data<float>());
        auto half = platform::ml::MLMultiArray::make({30000}, platform::ml::MLMultiArrayDataType::float16);
        platform::ml::convertElements(*single, *half);
        for (std::int64_t f = 0; f < 16; ++f)
            for (std::int64_t d = 0; d < 1024; ++d) {
                const std::int64_t i = 1920 * f + d;
                ASSERT_EQ(voice.audioPrompt[static_cast<std::size_t>(f * 1024 + d)],
                          i < 30000 ? static_cast<float>(half->value(i)) : 0.0f);
            }
        fs::remove_all(languageRoot(PocketTtsLanguage::french24L));
    }
}

// Without its own encoder french_24l clones through the shared one and the projection, and the
// clone conditions the cache as a v1 voice (bos_before_voice, then its frames).
TEST_F(PocketTtsTorchStandInsTest, ProjectedCloneAndItsPrefill) {
    const fs::path reference = speech(240000);
    hub.inject(".*mimi_encoderv3.*", testkit::Fault::withStatus(404), 100);
    const auto store = storeWithEncoder(PocketTtsLanguage::french24L);
    ASSERT_FALSE(store->mimiEncoderIsPackLocal());
    const auto voice = store->cloneVoice(reference);
    ASSERT_EQ(voice.promptLength, 125);

    const auto samples = PocketTtsVoiceCloner::loadReferenceAudio(reference);
    std::vector<float> x(125 * 1024);
    for (std::int64_t f = 0; f < 125; ++f)
        for (std::int64_t d = 0; d < 1024; ++d) x[f * 1024 + d] = samples[1920 * f + d];
    writeFloats(dir / "x.bin", x);
    const fs::path pocket = models / "Models" / "pocket-tts";
    const auto projected = ::vocalith::reference(
        {"project", (dir / "x.bin").string(), (pocket / "encoder_recover_pinv.bin").string(),
         (languageRoot(PocketTtsLanguage::french24L) / "constants_bin" / "speaker_proj_weight.bin").string(), "125"},
        dir / "projected.bin");
    ASSERT_EQ(projected.size(), voice.audioPrompt.size());
    for (std::size_t i = 0; i < projected.size(); ++i)
        ASSERT_NEAR(voice.audioPrompt[i], projected[i], 1e-5 * std::max(1.0f, std::abs(projected[i]))) << i;

    // The clone, saved and conditioned as a v1 voice.
    const fs::path saved = dir / "clone.voice";
    PocketTtsVoiceCloner::saveVoice(voice, saved);
    std::vector<int> ids;
    const auto actual = run(*store, PocketTtsVoiceCloner::loadVoice(saved), ids);
    expectFrames(actual, expected(PocketTtsLanguage::french24L, "clone:" + saved.string(), ids));
}

// The step variants end the speech with other logits at the marked step: exactly the threshold,
// just above it, NaN, or never.
TEST(PocketTtsTorchStepVariants, EndOfSpeechLogits) {
    platform::ml::registerTorchScriptBackend();
    const fs::path standIns = kit::torchStandInsFolder();
    const auto conditioner = MLModel::load(standIns / "layers6" / "cond_prefill.mlmodelc");
    const auto condKeys = PocketTtsLayerKeys::discover(*conditioner, "cond_prefill", 6, false);
    struct Case {
        std::string variant;
        float hit;
    };
    for (const auto& [variant, hit] : std::vector<Case>{{"", 0.0f},
                                                        {"minus4", -4.0f},
                                                        {"minus3.99", -3.99f},
                                                        {"nan", NAN},
                                                        {"never", -10.0f}}) {
        SCOPED_TRACE(variant);
        const fs::path folder = variant.empty() ? standIns / "layers6" / "flowlm_step.mlmodelc"
                                                : standIns / "eos" / variant / "flowlm_step.mlmodelc";
        const auto step = MLModel::load(folder);
        const auto keys = PocketTtsLayerKeys::discover(*step, "flowlm_step", 6, true);
        // One text row, id 7, whose marker names the third step.
        std::vector<float> row(1024, 0.0f);
        row[0] = 7.0f;
        row[1] = 2.0f;
        auto state = Synth::makeEmptyKVCache(6, false);
        Synth::runCondPrefill(row, 1, state, *conditioner, condKeys);
        const auto bos = Synth::makeBosEmbeddingArray(std::vector<float>(32, 0.0f));
        for (int k = 0; k < 4; ++k) {
            std::vector<float> latent(32, static_cast<float>(k));
            const auto [logit, transformer] = Synth::runFlowLMStep(Synth::makeLatentInput(latent), bos, state, *step, keys);
            EXPECT_EQ(transformer->value(0), 1.0 + k);  // the position
            EXPECT_EQ(transformer->value(1), 7.0);      // the last conditioned row's id
            EXPECT_EQ(transformer->value(32), static_cast<double>(k));
            const float wanted = k == 2 ? hit : -10.0f;
            if (std::isnan(wanted)) EXPECT_TRUE(std::isnan(logit)) << k;
            else EXPECT_EQ(logit, wanted) << k;
        }
        EXPECT_EQ(Synth::currentKVPosition(state.positions), 5);
    }
}

// The Mimi decoder stand-in pairs each state input with the output the key discovery finds for it.
TEST(PocketTtsTorchStepVariants, MimiDecoderStatePairs) {
    platform::ml::registerTorchScriptBackend();
    const auto decoder = MLModel::load(kit::torchStandInsFolder() / "shared" / "mimi_decoder.mlmodelc");
    const auto keys = PocketTtsMimiKeys::discover(*decoder);
    EXPECT_EQ(keys.audioOutput, "audio");
    ASSERT_EQ(keys.stateMapping.size(), 24u);
    for (std::size_t k = 0; k < 24; ++k) {
        const std::string input(PocketTtsMimiKeys::mimiStateInputNames[k]);
        EXPECT_EQ(keys.stateMapping[k], (PocketTtsMimiKeys::StatePair{
                                            input, input == "attn0_offset" ? input : "var_" + std::to_string(5 + 9 * k)}));
    }
}

// The manager over the same road: a batch synthesis at temperature 0 (no noise, so no seed is
// needed) is the reference's frames up to the end of speech and its tail; a session of the same text
// speaks the same frames; the file is a WAV that soxi reads; a clone goes through a voice file into
// a session.
TEST_F(PocketTtsTorchStandInsTest, TheManagerSpeaksTheReference) {
    PocketTtsManager manager("alba", PocketTtsLanguage::english, models, Precision::fp16, Placement::gpu);
    // Cloning needs no initialisation: the manager loads the encoder itself.
    EXPECT_EQ(manager.cloneVoice(std::vector<float>(48000, 0.25f)).promptLength, 25);
    EXPECT_FALSE(manager.isAvailable());
    manager.initialize();
    struct Case {
        PocketTtsLanguage language;
        Placement placement;
        Precision precision;
    };
    for (const auto& c : std::vector<Case>{{PocketTtsLanguage::german, Placement::ane, Precision::fp16},
                                           {PocketTtsLanguage::french24L, Placement::gpu, Precision::int8}}) {
        SCOPED_TRACE(std::string(c.language.rawValue()));
        PocketTtsManager other("alba", c.language, models, c.precision, c.placement);
        other.initialize();
        expectReference(other.synthesizeDetailed(text, std::nullopt, 0.0f, false), c.language,
                        other.modelStore().constants());
        fs::remove_all(languageRoot(c.language));
    }
    const auto detailed = manager.synthesizeDetailed(text, std::nullopt, 0.0f, false);
    expectReference(detailed, PocketTtsLanguage::english, manager.modelStore().constants());

    const auto session = manager.makeSession(std::nullopt, 0.0f, 7);
    session->enqueue(text);
    session->finish();
    std::vector<float> spoken;
    while (const auto frame = session->frames().next()) spoken.insert(spoken.end(), frame->samples.begin(), frame->samples.end());
    ASSERT_EQ(spoken.size(), detailed.samples.size());
    for (std::size_t i = 0; i < spoken.size(); ++i) ASSERT_NEAR(spoken[i], detailed.samples[i], 1e-5) << i;

    const fs::path wav = dir / "spoken.wav";
    manager.synthesizeToFile(text, wav, std::nullopt, 0.7f, true);
    for (const auto& [flag, value] : std::vector<std::pair<std::string, std::string>>{{"-b", "16"}, {"-c", "1"}, {"-r", "24000"}}) {
        const auto info = testsupport::runProcess({"soxi", flag, wav.string()});
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_EQ(info.output.substr(0, info.output.find_first_of("\r\n")), value) << flag;
    }

    // Equal seeds speak identical frames; the default voice has a snapshot, a clone a prompt.
    const fs::path voiceFile = dir / "clone.voice";
    const auto clone = manager.cloneVoiceToFile(speech(48000), voiceFile);
    const auto loaded = manager.loadClonedVoice(voiceFile);
    EXPECT_EQ(loaded, clone);
    std::vector<std::vector<float>> runs;
    for (int i = 0; i < 2; ++i) {
        const auto cloned = manager.makeSession(loaded, 0.7f, 11);
        cloned->enqueue("Good morning.");
        cloned->finish();
        std::vector<float> samples;
        while (const auto frame = cloned->frames().next()) samples.insert(samples.end(), frame->samples.begin(), frame->samples.end());
        EXPECT_FALSE(samples.empty());
        runs.push_back(std::move(samples));
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(manager.synthesize(text, std::nullopt, 0.7f, false), manager.synthesize(text, std::nullopt, 0.7f, false));
}

// The state placement on the same road: the state model's two functions over float16 caches, the
// voice restored from its half-precision snapshot before every chunk, the noise drawn by the host.
TEST_F(PocketTtsTorchStandInsTest, TheStatePlacementSpeaksTheReference) {
    placeStateModel(PocketTtsLanguage::english);
    PocketTtsManager manager("alba", PocketTtsLanguage::english, models, Precision::fp16, Placement::aneState);
    manager.initialize();
    ASSERT_TRUE(manager.modelStore().stateModelsStore());
    expectReference(manager.synthesizeDetailed(text, std::nullopt, 0.0f, false), PocketTtsLanguage::english,
                    manager.modelStore().constants(), "half:");
}

// Seeded sessions over several chunks and texts follow the reference's noise: one generator and one
// Mimi state run through all of them, every chunk starts from the voice, and each placement draws
// the noise as many times as it steps (the state model takes it before the end-of-speech test, so
// the step that ends a chunk draws too).
TEST_F(PocketTtsTorchStandInsTest, SeededSessionsFollowTheReference) {
    const std::vector<std::string> texts{
        "The quick brown fox jumps over the lazy dog near the river bank today. A second sentence follows it "
        "here, and it runs on for a while so that the whole text needs more than one chunk of tokens. Then "
        "a third one closes it.",
        "Good morning.",
        "  ",
        "How are you today?"};
    struct Case {
        Placement placement;
        std::string reference;  // the reference's placement
        std::string voicePrefix;
    };
    placeStateModel(PocketTtsLanguage::english);
    for (const auto& c : std::vector<Case>{{Placement::gpu, "io", ""}, {Placement::aneState, "state", "half:"}}) {
        SCOPED_TRACE(c.reference);
        PocketTtsManager manager("alba", PocketTtsLanguage::english, models, Precision::fp16, c.placement);
        manager.initialize();
        const auto session = manager.makeSession(std::nullopt, 0.7f, seed);
        for (const auto& t : texts) session->enqueue(t);
        session->finish();
        std::vector<Synth::AudioFrame> frames;
        while (auto frame = session->frames().next()) frames.push_back(std::move(*frame));

        // The chunks as the session cuts them, and what the reference needs of each.
        const auto& in = session->internals();
        const auto& constants = *in.constants;
        std::string chunks, firstText;
        std::vector<std::pair<std::int64_t, std::int64_t>> spoken;  // (utterance, chunk) of each chunk
        std::int64_t utterance = 0;
        for (const auto& t : texts) {
            if (t.find_first_not_of(' ') == std::string::npos) continue;  // white space: no utterance
            const auto cut = Synth::chunkText(t, constants.tokenizer, in.maxTokensPerChunk,
                                              std::min<std::int64_t>(in.maxTokensPerChunk, 50), in.voiceCachePosition,
                                              PocketTtsLanguage::english);
            for (std::size_t i = 0; i < cut.size(); ++i) {
                const auto prepared = Synth::prepareText(cut[i].text, cut[i].isMidSentence, PocketTtsLanguage::english);
                std::string ids;
                for (const int id : constants.tokenizer.encode(prepared.text)) ids += (ids.empty() ? "" : ",") + std::to_string(id);
                const auto chunk = ids + "/" + std::to_string(prepared.framesAfterEos + 2) + "/" +
                                   std::to_string(Synth::maxGenerationFrames(cut[i].text));
                chunks += (chunks.empty() ? "" : ";") + chunk;
                if (utterance == 0) firstText += (firstText.empty() ? "" : ";") + chunk;
                spoken.emplace_back(utterance, static_cast<std::int64_t>(i));
            }
            ++utterance;
        }
        ASSERT_GE(spoken.size(), 4u) << "the first text takes several chunks";
        ASSERT_EQ(spoken[1], (std::pair<std::int64_t, std::int64_t>{0, 1}));

        const auto wanted = reference({"session", languageRoot(PocketTtsLanguage::english).string(),
                                       c.voicePrefix + (languageRoot(PocketTtsLanguage::english) / "constants_bin" /
                                                        "alba.safetensors").string(),
                                       std::to_string(seed), "0.7", c.reference, chunks},
                                      dir / "session.bin");
        ASSERT_EQ(wanted.size(), frames.size() * 1921);
        using Spoken = std::set<std::pair<std::int64_t, std::int64_t>>;
        Spoken seen;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            seen.emplace(frames[f].utteranceIndex.value_or(-1), frames[f].chunkIndex);
            for (std::size_t j = 0; j < 1920; ++j)
                ASSERT_NEAR(frames[f].samples[j], wanted[f * 1921 + 1 + j], 1e-5) << "frame " << f << " sample " << j;
        }
        EXPECT_EQ(seen, Spoken(spoken.begin(), spoken.end()));

        // The streaming synthesis of the first text: every chunk conditioned from the voice, one
        // generator and one Mimi state throughout (at temperature 0 no seed is needed).
        const auto root = languageRoot(PocketTtsLanguage::english);
        const auto batch = reference({"session", root.string(), c.voicePrefix + (root / "constants_bin" / "alba.safetensors").string(),
                                      "1", "0", c.reference, firstText},
                                     dir / "batch.bin");
        const auto stream = manager.synthesizeStreaming(texts[0], std::nullopt, 0.0f);
        std::size_t f = 0;
        while (const auto frame = stream.next()) {
            ASSERT_LT((f + 1) * 1921, batch.size() + 1);
            for (std::size_t j = 0; j < 1920; ++j)
                ASSERT_NEAR(frame->samples[j], batch[f * 1921 + 1 + j], 1e-5) << "streamed frame " << f << " sample " << j;
            ++f;
        }
        EXPECT_EQ(f * 1921, batch.size());
    }
}

}  // namespace
}  // namespace vocalith
