/*
 * Checks how PocketTtsModelStore finds, loads and hands out models, layer keys, constants, voices
 * and the Mimi encoder. Packs of description-only models are written below a temporary folder, so
 * a load can do without the hub and a test can damage, remove or swap single files first. Results
 * are read from the store's accessors, its log lines and the requests the hub records. Log and
 * requests gather over a whole test, so they are cleared just before the step to be measured. The
 * concurrent tests send several threads into one store and count loads by a log line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Caught.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLayerKeys.h"
#include "Vocalith/synthesis/pockettts/PocketTtsModelStore.h"
#include "Vocalith/registry/Repo.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/system/OperatingSystemVersion.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
namespace kit = testkit::pockettts;
using platform::ml::MLFeatureSpec;
using Placement = PocketTtsModelPlacement;
using Precision = PocketTtsPrecision;
using Shape = std::vector<std::int64_t>;
using Type = platform::log::Type;

MLFeatureSpec spec(std::string name, Shape shape) {
    return {std::move(name), platform::ml::MLMultiArrayDataType::float32, std::move(shape)};
}

// Outputs of a conditioner or flow-LM step with `layers` caches and position counters.
std::vector<MLFeatureSpec> layerOutputs(int layers, bool flowLM) {
    std::vector<MLFeatureSpec> outputs;
    for (int i = 0; i < layers; ++i) {
        // Cache names go up in steps of two and counters in steps of one: 6 layers give
        // new_cache_1_k, new_cache_3_k and so on to new_cache_11_k, beside pos0 to pos5.
        outputs.push_back(spec("new_cache_" + std::to_string(2 * i + 1) + "_k", {2, 1, 512, 16, 64}));
        outputs.push_back(spec("pos" + std::to_string(i), {1}));
    }
    // These two outputs set a flow-LM step apart from a conditioner. Passing false for a flow-LM
    // file makes key discovery fail, which one test relies on.
    if (flowLM) {
        outputs.push_back(spec("transformer_out", {1, 1, 1024}));
        outputs.push_back(spec("eos_logit", {1, 1, 1}));
    }
    return outputs;
}

// Runs body(0) ... body(count - 1) on threads of their own, all at once, and waits for them.
void onThreads(int count, const std::function<void(int)>& body) {
    std::vector<std::thread> threads;
    // Each thread gets its own copy of body, but what body captured by reference is shared, so it
    // has to live until the joins below.
    for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
    for (auto& t : threads) t.join();
}

class PocketTtsModelStoreTest : public test::HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        // Connections are not kept, because the hub session is shared and outlives the hub of one
        // test.
        hub.setKeepAlive(false);
    }
    // Has to match the folder the store derives from models; a pack written elsewhere would not be
    // found as cached.
    fs::path languageRoot(PocketTtsLanguage language) const {
        return models / "Models" / "pocket-tts" / language.repoSubdirectory();
    }
    // A complete cached pack of description-only models, with its constants and side files, so a
    // load makes no request.
    fs::path pack(PocketTtsLanguage language, Placement placement = Placement::gpu,
                  Precision precision = Precision::fp16) {
        const fs::path root = languageRoot(language);
        const int layers = language.transformerLayers();
        const auto bundle = [&](std::string_view name, std::vector<MLFeatureSpec> outputs) {
            kit::writeDescriptionModel(root / std::string(name), {spec("x", {1})}, std::move(outputs));
            // coremldata.bin makes the bundle count as complete. Without it the folder would look
            // like an interrupted download and cause requests.
            testsupport::writeFile(root / std::string(name) / "coremldata.bin", "stand-in");
        };
        // The state placement has one model in place of the prefill, flow-LM and flow decoder
        // bundles. The Mimi decoder further down is written for every placement.
        if (placement == Placement::aneState) {
            bundle("pocket_state.mlmodelc", {spec("y", {1})});
        } else {
            const bool ane = placement == Placement::ane;
            bundle(ane ? "cond_prefill_ane.mlmodelc" : "cond_prefill.mlmodelc", layerOutputs(layers, false));
            // Precision matters on the GPU placement alone: int8 takes flowlm_stepv2 and fp16
            // takes flowlm_step, while ANE has a single file for both.
            bundle(ane ? "flowlm_step_ane.mlmodelc"
                       : (precision == Precision::int8 ? "flowlm_stepv2.mlmodelc" : "flowlm_step.mlmodelc"),
                   layerOutputs(layers, true));
            bundle("flow_decoder_fused.mlmodelc", {spec("latent_final", {1, 32})});
        }
        // attn0_offset is an input and an output, as carried state is, which leaves audio as the
        // one output that is not state. Discovery has to pick it.
        kit::writeDescriptionModel(root / "mimi_decoder.mlmodelc",
                                   {spec("latent", {1, 32, 1}), spec("attn0_offset", {1})},
                                   {spec("audio", {1, 1, 1920}), spec("attn0_offset", {1})});
        testsupport::writeFile(root / "mimi_decoder.mlmodelc" / "coremldata.bin", "stand-in");
        kit::writeConstantsPack(root);
        // 24-layer packs get two projection files: the weights inside the pack, the pseudo-inverse
        // in the folder above, outside any language. Each holds 131072 bytes, which is 32768
        // floats of four bytes.
        if (language.transformerLayers() == 24) {
            testsupport::writeFile(root / "constants_bin" / "speaker_proj_weight.bin", std::string(131072, '\0'));
            testsupport::writeFile(models / "Models" / "pocket-tts" / "encoder_recover_pinv.bin",
                                   std::string(131072, '\0'));
        }
        return root;
    }
    // Filters by category and by level, so tests can index the result without lines of other
    // components shifting it.
    std::vector<std::string> lines(Type type) const {
        std::vector<std::string> out;
        for (const auto& e : log.entries())
            if (e.category == "PocketTtsModelStore" && e.type == type) out.push_back(e.message);
        return out;
    }
    static void expectNotFound(const std::function<void()>& body, const std::string& payload) {
        const auto e = caught<PocketTTSError>(body);
        EXPECT_EQ(e.errorCase(), PocketTTSError::Case::modelNotFound);
        EXPECT_EQ(e.payload(), payload);
    }

    // Built from the base fixture's dir, which exists by then because base classes are constructed
    // first.
    fs::path models = dir / "models";
};

TEST_F(PocketTtsModelStoreTest, AccessorsBeforeLoading) {
    PocketTtsModelStore store(PocketTtsLanguage::english, models, Precision::fp16, Placement::gpu);
    // Each payload names its own part, so two accessors mixed up would fail here. voiceData
    // reports the repository as missing, not the voice.
    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[&] { store.condStep(); }, "PocketTTS cond_step model not loaded"},
        {[&] { store.condPrefill(); }, "PocketTTS cond_prefill model not loaded"},
        {[&] { store.flowlmStep(); }, "PocketTTS flowlm_step model not loaded"},
        {[&] { store.flowDecoder(); }, "PocketTTS flow_decoder model not loaded"},
        {[&] { store.mimiDecoder(); }, "PocketTTS mimi_decoder model not loaded"},
        {[&] { store.constants(); }, "PocketTTS constants not loaded"},
        {[&] { store.repoDir(); }, "PocketTTS repository not loaded"},
        {[&] { store.stateModels(); }, "PocketTTS state models not loaded"},
        {[&] { store.condStepLayerKeys(); }, "PocketTTS cond_step layer keys not discovered"},
        {[&] { store.flowlmStepLayerKeys(); }, "PocketTTS flowlm_step layer keys not discovered"},
        {[&] { store.mimiDecoderKeys(); }, "PocketTTS mimi_decoder keys not discovered"},
        {[&] { store.mimiEncoder(); }, "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first."},
        {[&] { store.voiceData("alba"); }, "PocketTTS repository not loaded"},
    };
    for (const auto& [body, payload] : cases) expectNotFound(body, payload);
    // These three answer instead of throwing, so a caller may ask them before any load.
    EXPECT_FALSE(store.hasCondPrefill());
    EXPECT_FALSE(store.isMimiEncoderAvailable());
    EXPECT_FALSE(store.speakerProjection());
}

TEST_F(PocketTtsModelStoreTest, GpuLoadsOnceWithDiscoveredKeys) {
    struct Case {
        Precision precision;
        std::string flowFile;
    };
    for (const auto& [precision, flowFile] : std::vector<Case>{{Precision::fp16, "flowlm_step.mlmodelc"},
                                                                {Precision::int8, "flowlm_stepv2.mlmodelc"}}) {
        // The second round needs an empty log too, since the lines below are read by index.
        log.sink().clear();
        const fs::path root = pack(PocketTtsLanguage::english, Placement::gpu, precision);
        PocketTtsModelStore store(PocketTtsLanguage::english, models, precision, Placement::gpu);
        store.loadIfNeeded();
        const auto info = lines(Type::info);
        const std::string p = precision == Precision::int8 ? "int8" : "fp16";
        // Seven lines: the start, four models, the total time and the constants. ASSERT stops the
        // test here, because reading info[6] of a shorter list would run past its end.
        ASSERT_EQ(info.size(), 7u);
        EXPECT_EQ(info[0], "Loading PocketTTS CoreML models (language=english, precision=" + p + ")...");
        EXPECT_EQ(info[1], "Loaded cond_prefill.mlmodelc (computeUnits=all)");
        EXPECT_EQ(info[2], "Loaded " + flowFile + " (computeUnits=all)");
        EXPECT_EQ(info[3], "Loaded flow_decoder_fused.mlmodelc (computeUnits=all)");
        // The Mimi decoder is loaded for the CPU alone, while the three models before it may use
        // all compute units.
        EXPECT_EQ(info[4], "Loaded mimi_decoder.mlmodelc (computeUnits=cpuOnly)");
        // The time differs from run to run, so the pattern fixes just the wording and the two
        // decimals.
        EXPECT_TRUE(std::regex_match(info[5], std::regex(R"(All PocketTTS models loaded in \d+\.\d\ds)"))) << info[5];
        EXPECT_EQ(info[6], "PocketTTS constants loaded");
        // On this placement the conditioner step and the prefill are one model, so both accessors
        // agree, and so do their keys.
        EXPECT_EQ(store.condStep(), store.condPrefill());
        EXPECT_TRUE(store.hasCondPrefill());
        // One cache key for each of the 6 layers of the English pack.
        EXPECT_EQ(store.condStepLayerKeys().cacheKeys.size(), 6u);
        EXPECT_EQ(store.condPrefillLayerKeys(), store.condStepLayerKeys());
        EXPECT_EQ(store.flowlmStepLayerKeys().transformerOut, "transformer_out");
        EXPECT_EQ(store.mimiDecoderKeys().audioOutput, "audio");
        EXPECT_EQ(store.repoDir(), root);

        log.sink().clear();
        hub.clearRequests();
        // A second load must cost nothing: no request and no log line.
        store.loadIfNeeded();
        EXPECT_TRUE(hub.requests().empty());
        EXPECT_TRUE(lines(Type::info).empty());
        // Removed so that the int8 round starts without the fp16 files.
        fs::remove_all(root);
    }
}

TEST_F(PocketTtsModelStoreTest, AneUsesFixedNames) {
    pack(PocketTtsLanguage::german, Placement::ane);
    // int8 is asked for on purpose: the file loaded below is the same ANE build whatever the
    // precision.
    PocketTtsModelStore store(PocketTtsLanguage::german, models, Precision::int8, Placement::ane);
    store.loadIfNeeded();
    // German has 6 layers. The flag is false for the conditioner and true for the flow-LM step,
    // which has the two extra outputs.
    EXPECT_EQ(store.condStepLayerKeys(), PocketTtsLayerKeys::fixedNames(6, false));
    EXPECT_EQ(store.flowlmStepLayerKeys(), PocketTtsLayerKeys::fixedNames(6, true));
    // Index 2 follows the opening line and the line for the prefill model.
    EXPECT_EQ(lines(Type::info)[2], "Loaded flowlm_step_ane.mlmodelc (computeUnits=cpuAndNeuralEngine)");
}

// A failure after the models loaded must leave nothing behind that a later call takes as loaded.
TEST_F(PocketTtsModelStoreTest, FailureAfterTheModelsLeavesTheStoreEmpty) {
    const fs::path root = pack(PocketTtsLanguage::english, Placement::gpu, Precision::int8);
    // The flow-LM step without its outputs: discovery fails, naming the model "flowlm_step".
    kit::writeDescriptionModel(root / "flowlm_stepv2.mlmodelc", {spec("x", {1})}, layerOutputs(6, false));
    PocketTtsModelStore store(PocketTtsLanguage::english, models, Precision::int8, Placement::gpu);
    const auto e = caught<PocketTtsLayerKeys::DiscoveryError>([&] { store.loadIfNeeded(); });
    EXPECT_NE(std::string(e.what()).find("flowlm_step"), std::string::npos) << e.what();
    // The conditioner loads ahead of the flow-LM step, yet it must not be visible: the parts are
    // installed together or not at all.
    expectNotFound([&] { store.condStep(); }, "PocketTTS cond_step model not loaded");
    // The pack folder is the exception. It was found before the failure and stays known.
    EXPECT_EQ(store.repoDir(), root);

    // The constants fail after every model and key: still nothing installed.
    kit::writeDescriptionModel(root / "flowlm_stepv2.mlmodelc", {spec("x", {1})}, layerOutputs(6, true));
    fs::remove(root / "constants_bin" / "bos_emb.bin");
    EXPECT_ANY_THROW(store.loadIfNeeded());
    expectNotFound([&] { store.flowlmStep(); }, "PocketTTS flowlm_step model not loaded");

    // The same store loads once the file is restored, so neither earlier failure is remembered.
    kit::writeConstantsPack(root);
    store.loadIfNeeded();
    EXPECT_TRUE(store.flowlmStep());
    EXPECT_NO_THROW(store.constants());
}

TEST_F(PocketTtsModelStoreTest, AneStateOnAnOlderSystemFailsEveryTime) {
    pack(PocketTtsLanguage::german, Placement::aneState);
    // Makes the system report version 14.6 while this object lives, which is below the macOS 15
    // that the message asks for.
    platform::system::ScopedOperatingSystemVersion older({14, 6});
    PocketTtsModelStore store(PocketTtsLanguage::german, models, Precision::fp16, Placement::aneState);
    // Tried twice, because a failed load must not be taken as done by the next call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto e = caught<PocketTTSError>([&] { store.loadIfNeeded(); });
        EXPECT_EQ(e.errorCase(), PocketTTSError::Case::processingFailed);
        EXPECT_EQ(e.payload(),
                  "PocketTTS `.aneState` placement requires macOS 15+/iOS 18+ (MLState and multifunction CoreML "
                  "models).");
    }
    // The folder is known although the load failed, so the system version is checked after the
    // pack was found and before a state store is made.
    EXPECT_EQ(store.repoDir(), languageRoot(PocketTtsLanguage::german));
    EXPECT_FALSE(store.stateModelsStore());
}

TEST_F(PocketTtsModelStoreTest, VoicesAreFetchedOnce) {
    const fs::path root = pack(PocketTtsLanguage::english);
    // The voice is on the hub but not in the pack. writeVoice writes to disk, so the lambda, which
    // is called on the spot, goes through a file and returns its bytes.
    hub.writeFile(std::string("Quenmar/pocket-tts-coreml"), "v2.1/english/constants_bin/alba.safetensors", [&] {
        kit::writeVoice(dir / "alba.safetensors", 6, 4, [](std::int64_t) { return 4; });
        return testsupport::readFile(dir / "alba.safetensors");
    }());
    PocketTtsModelStore store(PocketTtsLanguage::english, models, Precision::fp16, Placement::gpu);
    store.loadIfNeeded();
    // Leaves the fetch of the voice as the one thing counted.
    hub.clearRequests();
    const auto first = store.voiceData("alba");
    EXPECT_EQ(hub.requests().size(), 1u);
    EXPECT_EQ(store.voiceData("alba"), first);
    // Syntheses share the voice the store holds rather than copying it.
    EXPECT_EQ(store.sharedVoiceData("alba"), store.sharedVoiceData("alba"));
    // Still one request after three more lookups: one by voiceData and two by sharedVoiceData.
    EXPECT_EQ(hub.requests().size(), 1u);
    EXPECT_TRUE(fs::exists(root / "constants_bin" / "alba.safetensors"));
}

TEST_F(PocketTtsModelStoreTest, SpeakerProjection) {
    const fs::path french = pack(PocketTtsLanguage::french24L);
    PocketTtsModelStore store(PocketTtsLanguage::french24L, models, Precision::fp16, Placement::gpu);
    store.loadIfNeeded();
    const auto projection = store.speakerProjection();
    ASSERT_TRUE(projection);
    // The file's 131072 bytes divided by four.
    EXPECT_EQ(projection->targetProj.size(), 32768u);

    // This store loads while the file is whole and asks for the projection after the file was cut.
    // The failure below therefore shows that the files are read on request and not by
    // loadIfNeeded.
    PocketTtsModelStore again(PocketTtsLanguage::french24L, models, Precision::fp16, Placement::gpu);
    again.loadIfNeeded();
    // One float short: 131072 - 4 = 131068 bytes.
    testsupport::writeFile(french / "constants_bin" / "speaker_proj_weight.bin", std::string(131068, '\0'));
    log.sink().clear();
    EXPECT_FALSE(again.speakerProjection());
    // Two lines are expected: the first names the bad file and its size, the second says what
    // cannot work without it.
    EXPECT_EQ(lines(Type::error),
              (std::vector<std::string>{
                  "PocketTTS projection file speaker_proj_weight.bin has 131068 bytes, expected 131072; ignoring.",
                  "PocketTTS speaker projection assets missing for french_24l (need encoder_recover_pinv.bin at repo "
                  "root and speaker_proj_weight.bin in constants_bin). Live voice cloning will not place the voice "
                  "correctly until they are available."}));

    // The German pack has 6 layers and no projection files at all, so the message has to point to
    // the pack-local encoder instead of to missing files.
    fs::remove(models / "Models" / "pocket-tts" / "encoder_recover_pinv.bin");
    pack(PocketTtsLanguage::german);
    PocketTtsModelStore german(PocketTtsLanguage::german, models, Precision::fp16, Placement::gpu);
    german.loadIfNeeded();
    log.sink().clear();
    EXPECT_FALSE(german.speakerProjection());
    EXPECT_EQ(lines(Type::error),
              std::vector<std::string>{
                  "PocketTTS live voice cloning for the german (6-layer) pack requires the pack-local "
                  "mimi_encoderv3.mlmodelc, which is unavailable \u2014 the shared-encoder fallback produces "
                  "garbled/truncated output for this pack. Retry once the encoder can be downloaded, or use the "
                  "24-layer variant (german_24l)."});
}

TEST_F(PocketTtsModelStoreTest, EnglishUsesTheSharedEncoder) {
    const fs::path root = pack(PocketTtsLanguage::english);
    // Both encoders are on disk in the same form, so nothing but the language can decide which one
    // is taken.
    kit::writeDescriptionModel(root / "mimi_encoderv3.mlmodelc", {spec("audio", {1, 1, 240000})},
                               {spec("conditioning", {1, 125, 1024})});
    const fs::path shared = models / "Models" / "pocket-tts" / "mimi_encoderv2.mlmodelc";
    kit::writeDescriptionModel(shared, {spec("audio", {1, 1, 240000})}, {spec("conditioning", {1, 125, 1024})});
    PocketTtsModelStore store(PocketTtsLanguage::english, models, Precision::fp16, Placement::gpu);
    store.loadIfNeeded();
    // Available means that it could be loaded: the answer is already true here, before
    // loadMimiEncoderIfNeeded has run.
    EXPECT_TRUE(store.isMimiEncoderAvailable());
    hub.clearRequests();
    store.loadMimiEncoderIfNeeded();
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_TRUE(store.mimiEncoder());
    EXPECT_FALSE(store.mimiEncoderIsPackLocal());
    // rfind with position 0 tests for a prefix; the time after it varies.
    EXPECT_EQ(lines(Type::info).back().rfind("Mimi encoder loaded in ", 0), 0u);
}

// The shared encoder's clone is reprojected into the pack's speaker space; the pack-local one's is not.
TEST_F(PocketTtsModelStoreTest, CloneVoice) {
    const fs::path french = pack(PocketTtsLanguage::french24L);
    std::vector<float> pinv(32768), target(32768);
    for (std::size_t i = 0; i < pinv.size(); ++i) {
        // Replaces the zero-filled matrices that pack() wrote. Eighths and quarters are exact in a
        // float: pinv repeats 0, 0.125, 0.25, 0.375, 0.5 and target repeats 0, 0.25, 0.5.
        pinv[i] = static_cast<float>(i % 5) / 8.0f;
        target[i] = static_cast<float>(i % 3) / 4.0f;
    }
    // Writes the floats as they lie in memory, so 32768 of them make the 131072 bytes the store
    // expects.
    const auto bytes = [](const std::vector<float>& v) {
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
    };
    testsupport::writeFile(models / "Models" / "pocket-tts" / "encoder_recover_pinv.bin", bytes(pinv));
    testsupport::writeFile(french / "constants_bin" / "speaker_proj_weight.bin", bytes(target));
    kit::writeMimiEncoderTwin(models / "Models" / "pocket-tts" / "mimi_encoderv2.mlmodelc");
    std::vector<float> samples(48000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 7) / 8.0f;

    PocketTtsModelStore store(PocketTtsLanguage::french24L, models, Precision::fp16, Placement::gpu);
    store.loadIfNeeded();
    // Cloning does not load the encoder by itself; the caller has to do that first.
    expectNotFound([&] { store.cloneVoice(samples); }, "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first.");
    // No pack-local encoder on the hub: the shared one, with the projection.
    hub.inject(".*mimi_encoderv3.*", testkit::Fault::withStatus(404), 10);
    store.loadMimiEncoderIfNeeded();
    ASSERT_FALSE(store.mimiEncoderIsPackLocal());
    const auto projected = store.cloneVoice(samples);
    // Clones with the same encoder but no projection. Projecting this prompt by hand must then
    // give what the store returned in one step.
    const auto plain = PocketTtsVoiceCloner::cloneVoice(samples, *store.mimiEncoder(), std::nullopt);
    // 48000 samples at 1920 per frame make 25 frames, the same ratio as 240000 samples to 125.
    EXPECT_EQ(projected.promptLength, 25);
    EXPECT_EQ(projected.audioPrompt,
              PocketTtsVoiceCloner::applySpeakerProjection(plain.audioPrompt, 25, *store.speakerProjection()));

    // A pack-local encoder: the projection files are never read.
    kit::writeMimiEncoderTwin(french / "mimi_encoderv3.mlmodelc");
    testsupport::writeFile(french / "mimi_encoderv3.mlmodelc" / "coremldata.bin", "stand-in");
    // A new store is used, because the first one already holds the shared encoder.
    PocketTtsModelStore local(PocketTtsLanguage::french24L, models, Precision::fp16, Placement::gpu);
    local.loadIfNeeded();
    local.loadMimiEncoderIfNeeded();
    ASSERT_TRUE(local.mimiEncoderIsPackLocal());
    // With this file gone, an attempt to read the projection would show among the error lines
    // checked below.
    fs::remove(french / "constants_bin" / "speaker_proj_weight.bin");
    log.sink().clear();
    // plain came from the shared encoder without projection. Both encoders are the same twin, so
    // an unprojected clone has to match it.
    EXPECT_EQ(local.cloneVoice(samples), plain);
    EXPECT_TRUE(lines(Type::error).empty());
}

// First loads from the hub at once: one download, one load; one voice asked by two threads at
// once: one fetch, the same voice.
TEST_F(PocketTtsModelStoreTest, ConcurrentFirstLoadsFromTheHub) {
    const fs::path root = pack(PocketTtsLanguage::english);
    // The local pack is just the source for publishing. Once models is removed, the hub is the one
    // place left to load from.
    publishFolder(Repo::pocketTts, models / "Models" / "pocket-tts");
    fs::remove_all(models);
    PocketTtsModelStore store(PocketTtsLanguage::english, models, Precision::fp16, Placement::gpu);
    onThreads(4, [&](int) { store.loadIfNeeded(); });
    const auto info = lines(Type::info);
    // The constants line ends a load, so one such line for four callers means that they shared one
    // load.
    EXPECT_EQ(std::count(info.begin(), info.end(), "PocketTTS constants loaded"), 1);
    // One file stands for the whole pack here: a second download would ask for it again.
    EXPECT_EQ(requestsTo("/resolve/main/v2.1/english/cond_prefill.mlmodelc/coremldata.bin"), 1u);
    EXPECT_TRUE(store.flowlmStep());

    // A voice published after the pack was fetched.
    hub.writeFile(std::string("Quenmar/pocket-tts-coreml"), "v2.1/english/constants_bin/alba.safetensors", [&] {
        kit::writeVoice(dir / "alba.safetensors", 6, 4, [](std::int64_t) { return 4; });
        return testsupport::readFile(dir / "alba.safetensors");
    }());
    hub.clearRequests();
    // ICU makes its shared break-iterator data on first use, behind locks that the thread sanitizer
    // cannot see in the uninstrumented library: made here first, the threads only read it.
    PocketTtsConstantsLoader::sanitizedVoiceName("alba");
    // Both elements exist before the threads start and each thread writes its own, so the vector
    // needs no lock.
    std::vector<PocketTtsVoiceData> voices(2);
    onThreads(2, [&](int i) { voices[static_cast<std::size_t>(i)] = store.voiceData("alba"); });
    EXPECT_EQ(voices[0], voices[1]);
    // Two empty voices would be equal as well; the snapshot shows that a real one was loaded.
    ASSERT_TRUE(voices[0].cacheSnapshot);
    EXPECT_EQ(requestsTo("alba.safetensors"), 1u);
    EXPECT_TRUE(fs::exists(root / "constants_bin" / "alba.safetensors"));
}

TEST_F(PocketTtsModelStoreTest, ConcurrentFirstLoadsShareOneLoad) {
    // The pack is already on disk, so this tests the sharing of the load itself, with no download
    // in play.
    pack(PocketTtsLanguage::english);
    PocketTtsModelStore store(PocketTtsLanguage::english, models, Precision::fp16, Placement::gpu);
    onThreads(4, [&](int) { store.loadIfNeeded(); });
    const auto info = lines(Type::info);
    EXPECT_EQ(std::count(info.begin(), info.end(), "PocketTTS constants loaded"), 1);
    EXPECT_TRUE(store.flowlmStep());
}

}  // namespace
}  // namespace vocalith
