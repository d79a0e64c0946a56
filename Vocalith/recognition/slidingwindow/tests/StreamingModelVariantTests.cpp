// The variant catalogue, its accessors and the recognizers its factory makes.

#include <unordered_set>

#include "SessionFixture.h"
#include "Vocalith/recognition/nemotron/StreamingNemotronAsrManager.h"
#include "Vocalith/recognition/streaming/unified/StreamingUnifiedAsrManager.h"
#include "Vocalith/recognition/streaming/unified/UnifiedAsrManager.h"

using namespace vocalith;
using namespace vocalith::testing;
using Variant = StreamingModelVariant;
using Family = StreamingModelVariant::EngineFamily;

namespace {

// One expected catalogue entry. At most one of the three optionals is set, matching the family;
// the offline variant sets none, and the factory test recognises it by that.
struct Row {
    Variant variant;
    const char* raw;
    const char* displayName;
    Family family;
    Repo repo;
    std::optional<StreamingChunkSize> eou;
    std::optional<NemotronChunkSize> nemotron = std::nullopt;
    std::optional<UnifiedConfig> unified = std::nullopt;
};

// The order is part of the expectation, as the rows are matched with allCases() by index. In the
// unified rows chunkFrames and rightFrames, the second and third numbers, agree with the named
// latency at 80 ms a frame: 13 + 13 = 26 gives 2080 ms, 7 + 1 = 8 gives 640 ms.
const Row rows[] = {
    {Variant::parakeetEou160ms, "parakeet-eou-160ms", "Parakeet EOU 120M (160ms)", Family::parakeetEou,
     Repo::parakeetEou160, StreamingChunkSize::ms160},
    {Variant::parakeetEou320ms, "parakeet-eou-320ms", "Parakeet EOU 120M (320ms)", Family::parakeetEou,
     Repo::parakeetEou320, StreamingChunkSize::ms320},
    {Variant::parakeetEou1280ms, "parakeet-eou-1280ms", "Parakeet EOU 120M (1280ms)", Family::parakeetEou,
     Repo::parakeetEou1280, StreamingChunkSize::ms1280},
    {Variant::nemotron2240ms, "nemotron-2240ms", "Nemotron 0.6B (2240ms)", Family::nemotron,
     Repo::nemotronStreaming2240, std::nullopt, NemotronChunkSize::ms2240},
    {Variant::nemotron1120ms, "nemotron-1120ms", "Nemotron 0.6B (1120ms)", Family::nemotron,
     Repo::nemotronStreaming1120, std::nullopt, NemotronChunkSize::ms1120},
    {Variant::nemotron560ms, "nemotron-560ms", "Nemotron 0.6B (560ms)", Family::nemotron, Repo::nemotronStreaming560,
     std::nullopt, NemotronChunkSize::ms560},
    {Variant::parakeetUnified2080ms, "parakeet-unified-2080ms", "Parakeet Unified 0.6B (2080ms)",
     Family::parakeetUnified, Repo::parakeetUnified, std::nullopt, std::nullopt, UnifiedConfig{70, 13, 13}},
    {Variant::parakeetUnified1120ms, "parakeet-unified-1120ms", "Parakeet Unified 0.6B (1120ms)",
     Family::parakeetUnified, Repo::parakeetUnified, std::nullopt, std::nullopt, UnifiedConfig{70, 7, 7}},
    {Variant::parakeetUnified320ms, "parakeet-unified-320ms", "Parakeet Unified 0.6B (320ms)",
     Family::parakeetUnified, Repo::parakeetUnified, std::nullopt, std::nullopt, UnifiedConfig{70, 2, 2}},
    {Variant::parakeetUnified640ms, "parakeet-unified-640ms", "Parakeet Unified 0.6B (640ms)",
     Family::parakeetUnified, Repo::parakeetUnified, std::nullopt, std::nullopt, UnifiedConfig{70, 7, 1}},
    {Variant::parakeetUnifiedOffline15s, "parakeet-unified-offline-15s", "Parakeet Unified 0.6B (offline 15s batch)",
     Family::parakeetUnified, Repo::parakeetUnified, std::nullopt},
};

}  // namespace

TEST(StreamingModelVariant, CasesInOrderWithTheirRawValuesAndTable) {
    const auto all = Variant::allCases();
    // Fatal because the loop uses one index for both lists; a longer catalogue would read past the
    // end of rows.
    ASSERT_EQ(all.size(), std::size(rows));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(all[i], row.variant);
        EXPECT_EQ(row.variant.rawValue(), row.raw);
        EXPECT_EQ(Variant::fromRawValue(row.raw), row.variant);
        EXPECT_EQ(row.variant.displayName(), row.displayName);
        EXPECT_EQ(row.variant.engineFamily(), row.family);
        EXPECT_EQ(row.variant.repo(), row.repo);
        // Here and in the next two checks an empty optional equals an empty one, so a variant must
        // also report no parameters for the families it doesn't belong to.
        EXPECT_EQ(row.variant.eouChunkSize(), row.eou);
        EXPECT_EQ(row.variant.nemotronChunkSize(), row.nemotron);
        EXPECT_EQ(row.variant.unifiedConfig(), row.unified);
        // Entered for the four streaming unified variants; the offline one has no configuration.
        // The prefix "parakeet-unified-" is 17 characters long, so substr(17) leaves "2080ms" of
        // "parakeet-unified-2080ms".
        if (const auto c = row.variant.unifiedConfig()) {
            // The case name's latency; the fixed dimensions of the model.
            EXPECT_EQ(std::to_string(c->latencyMs()) + "ms", std::string(row.raw).substr(17));
            // chunkFrames and rightFrames are copied from the value under test, so this line
            // checks the other eight fields; those two are covered by the comparison with the row.
            EXPECT_EQ(*c, (UnifiedConfig{70, c->chunkFrames, c->rightFrames, 16000, 1280, 128, 2, 640, 1024, 10}));
        }
    }
    // Where a repository keeps one folder per chunk size, the raw value ends with that folder; the
    // unified one has no such ending.
    EXPECT_EQ(Repo(Repo::parakeetEou1280).rawValue(), "Quenmar/parakeet-realtime-eou-120m-coreml/1280ms");
    EXPECT_EQ(Repo(Repo::nemotronStreaming560).rawValue(), "Quenmar/nemotron-speech-streaming-en-0.6b-coreml/560ms");
    EXPECT_EQ(Repo(Repo::parakeetUnified).rawValue(), "Quenmar/parakeet-unified-en-0.6b-coreml");
    // Goes through the hash as well as equality. The count is 3 end-of-utterance, 3 Nemotron and 5
    // unified variants, written as a number so that it doesn't follow the table.
    std::unordered_set<Variant> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), 11u);
}

TEST(StreamingModelVariant, OnlyExactRawValuesNameAVariantOrFamily) {
    // Near misses: bare family names, changed case, a trailing space, a cut-off name and the empty
    // string. Matching neither trims nor folds case nor accepts a prefix.
    for (const char* raw : {"parakeet-eou", "Parakeet-EOU-160ms", "PARAKEET-EOU-160MS", "parakeet-eou-160ms ",
                            "nemotron", "parakeet-unified", "parakeet-unified-offline", ""}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(Variant::fromRawValue(raw), std::nullopt);
    }
    // The two sets of names don't overlap: "parakeet-unified" is refused as a variant above but
    // names a family, and "parakeet-eou-160ms" below does the reverse.
    EXPECT_EQ(Family::fromRawValue("parakeet-unified"), Family::parakeetUnified);
    EXPECT_EQ(Family::fromRawValue("parakeet-eou"), Family::parakeetEou);
    EXPECT_EQ(Family::fromRawValue("nemotron"), Family::nemotron);
    for (const char* raw : {"Nemotron", "parakeet-eou-160ms", "parakeet_unified", ""}) EXPECT_EQ(Family::fromRawValue(raw), std::nullopt);
}

TEST(StreamingModelVariant, EndOfUtteranceVariantsMakeUnloadedRecognizersWithTheFixedDebounce) {
    for (const auto& row : rows) {
        if (row.family != Family::parakeetEou) continue;
        SCOPED_TRACE(row.raw);
        const auto made = row.variant.createManager();
        // The pointer form of the cast yields null for a wrong class, which the next line reports.
        // The result is only borrowed: made owns the recognizer and must outlive it.
        auto* eou = dynamic_cast<StreamingEouAsrManager*>(made.get());
        ASSERT_NE(eou, nullptr);
        EXPECT_EQ(eou->chunkSize(), *row.eou);
        // The debounce doesn't follow the chunk size: the 160 ms and 320 ms variants get 1280 too.
        EXPECT_EQ(eou->eouDebounceMs(), 1280);
        EXPECT_EQ(eou->configuration(), platform::ml::MLModelConfiguration{});
        EXPECT_FALSE(eou->isLoaded());
    }
    platform::ml::MLModelConfiguration cpu;
    cpu.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
    const auto made = Variant(Variant::parakeetEou1280ms).createManager(cpu);
    EXPECT_EQ(dynamic_cast<StreamingEouAsrManager&>(*made).configuration(), cpu);
}

TEST(StreamingModelVariant, NemotronAndUnifiedVariantsMakeUnloadedRecognizersOfTheirParameters) {
    platform::ml::MLModelConfiguration cpu;
    cpu.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
    for (const auto& row : rows) {
        if (row.family == Family::parakeetEou) continue;
        SCOPED_TRACE(row.raw);
        // Each variant is made twice, with no configuration and with the CPU-only one, to show
        // that a given configuration is passed on.
        for (const auto& given : {std::optional<platform::ml::MLModelConfiguration>(), std::optional(cpu)}) {
            // Without a configuration the recognizer gets a default one, not its own fallback.
            const auto expected = given.value_or(platform::ml::MLModelConfiguration{});
            const auto made = row.variant.createManager(given);
            if (row.family == Family::nemotron) {
                // In these branches a wrong class makes the reference cast throw std::bad_cast, so
                // the test fails before any accessor is called.
                auto& m = dynamic_cast<StreamingNemotronAsrManager&>(*made);
                EXPECT_EQ(m.requestedChunkSize(), row.nemotron);
                EXPECT_EQ(m.mlConfiguration(), expected);
            } else if (row.unified) {
                auto& m = dynamic_cast<StreamingUnifiedAsrManager&>(*made);
                EXPECT_EQ(m.config(), *row.unified);
                EXPECT_EQ(m.encoderPrecision(), UnifiedEncoderPrecision::int8);
                EXPECT_EQ(m.mlConfiguration(), expected);
                EXPECT_FALSE(m.isLoaded());
            } else {
                // Reached only by the offline variant, the one remaining row without a unified
                // configuration; the factory gives it a different class from the streaming
                // presets.
                auto& m = dynamic_cast<UnifiedAsrManager&>(*made);
                EXPECT_EQ(m.config(), UnifiedConfig::defaultConfig());
                // The default is spelled out as well, because comparing with defaultConfig() alone
                // would still pass if the default itself changed.
                EXPECT_EQ(m.config(), (UnifiedConfig{70, 13, 13, 16000, 1280, 128, 2, 640, 1024, 10}));
                EXPECT_EQ(m.encoderPrecision(), UnifiedEncoderPrecision::int8);
                EXPECT_EQ(m.mlConfiguration(), expected);
                EXPECT_FALSE(m.isLoaded());
            }
        }
    }
}

using StreamingModelVariantRoad = SessionTest;

// Every variant's recognizer, made by the factory inside the session, fetched from the hub into
// the default models folder, loaded, fed and finished.
TEST_F(StreamingModelVariantRoad, EveryVariantLoadsFromTheHubAndTranscribesThroughTheSession) {
    publishAllVariants();
    const auto recording = eouSpeech();
    SlidingWindowAsrSession session;
    // All variants take turns on one session and one source, so each engine has to be removed
    // before the next is created.
    for (const auto variant : Variant::allCases()) {
        SCOPED_TRACE(variant.rawValue());
        // The five unified variants share a repository; without clearing, requests made for the
        // first would satisfy the check for the others.
        hub.clearRequests();
        const auto engine = session.createEngine(variant, AudioSource::microphone);
        // Fetched from the variant's own repository (and subfolder).
        const auto repo = variant.repo();
        // The subfolder is part of the prefix when there is one, as in ".../resolve/main/560ms/",
        // so a fetch of another chunk size from the same repository doesn't count.
        EXPECT_GT(requestsTo(std::string(repo.remotePath()) + "/resolve/main/" +
                             (repo.subPath() ? std::string(*repo.subPath()) + "/" : "")),
                  0u);
        testkit::feed(*engine, recording.samples);
        EXPECT_EQ(engine->finish(), recording.text);
        // The cast gives null for the other families, which skips the check for them.
        if (auto* eou = dynamic_cast<StreamingEouAsrManager*>(engine.get())) {
            EXPECT_TRUE(eou->debugFeatureBuffer().empty());  // debug capture is off
        }
        // Without this the next createEngine() would return the engine already registered for the
        // microphone and ignore its variant.
        session.removeEngine(AudioSource::microphone);
    }
    // Checked once after the loop, so it covers every variant: engines never trigger the load of
    // the batch models that streams need.
    EXPECT_TRUE(sessionLines("Loading ASR models").empty());
}
