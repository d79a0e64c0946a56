// The Kokoro model store and manager on the scripted stage stand-ins, fetched from the fake hub.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "Vocalith/audio/AudioWAV.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"
#include "Vocalith/synthesis/kokoro/manager/KokoroAneManager.h"
#include "Vocalith/synthesis/kokoro/manager/KokoroAneModelStore.h"
#include "Vocalith/synthesis/frontend/LexwrightSeam.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"
#include "Vocalith/synthesis/kokoro/tests/manager/KokoroManagerFixture.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroHubLayout.h"
#include "Vocalith/testkit/synthesis/kokoro/KokoroV3HubLayout.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/system/OperatingSystemVersion.h"
#include "platform/testsupport/Wait.h"

namespace vocalith::test {
namespace {

using platform::system::OperatingSystemVersion;
using platform::system::ScopedOperatingSystemVersion;

// Both threads may enter loadIfNeeded() together, and whichever comes second must wait for the
// running load or find it done. The log shows which: a second load would repeat the "Loading" line
// and the seven "loaded" lines.
TEST_F(KokoroManagerTest, TwoThreadsShareOneLoad) {
    auto store = makeStore(KokoroAneVariant::japanese);
    std::jthread other([&] { store->loadIfNeeded(); });
    store->loadIfNeeded();
    // Joined before the counts are taken, so that neither call can still be adding messages.
    other.join();
    EXPECT_TRUE(store->isLoaded());
    EXPECT_EQ(count("KokoroAneModelStore", "Loading 7 KokoroAne CoreML models from "), 1u);
    EXPECT_EQ(count("KokoroAneModelStore", "  loaded "), 7u);
    EXPECT_EQ(count("KokoroAneModelStore", "Loaded voice pack 'jf_alpha'"), 1u);
    hub.clearRequests();
    // On a loaded store the call has nothing to do, not even a look at the hub.
    store->loadIfNeeded();
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(KokoroManagerTest, TwoThreadsAskingForOneVoiceAfterTheOther) {
    auto store = makeStore(KokoroAneVariant::english);
    store->loadIfNeeded();
    hub.clearRequests();
    // af_bella came with the models (the download brings the folder's packs); af_sky is fetched.
    for (const std::string voice : {"af_bella", "af_sky"}) {
        const auto first = store->voicePack(voice);
        // The store keeps a pack once it is loaded, so the second call must return the same object
        // and add no second log line.
        EXPECT_EQ(store->voicePack(voice), first);
        EXPECT_EQ(count("KokoroAneModelStore", "Loaded voice pack '" + voice + "'"), 1u);
        // Compared with the reference file read directly, which for af_sky also covers the
        // conversion from the JSON form.
        EXPECT_EQ(first->storage(), KokoroAneVoicePack::load(kokoroRealVoiceFolder() / (voice + ".bin")).storage());
    }
    EXPECT_EQ(requestsTo("af_bella"), 0u);
    EXPECT_EQ(requestsTo("af_sky"), 2u);  // the binary form (404), then the JSON form
    // Both threads ask for a pack that the store has not loaded yet, so the calls can overlap in
    // the fetch, the file write and the cache. Afterwards the pack must be whole.
    std::jthread a([&] { store->voicePack("ef_dora"); });
    store->voicePack("ef_dora");
    a.join();
    EXPECT_EQ(store->voicePack("ef_dora")->storage(),
              KokoroAneVoicePack::load(kokoroRealVoiceFolder() / "ef_dora.bin").storage());
}

TEST_F(KokoroManagerTest, TwoThreadsCleanupDuringTheDownload) {
    auto store = makeStore(KokoroAneVariant::japanese);
    // Slows the answer for the vocabulary so that the load is still in its download when cleanup()
    // is called.
    hub.inject(".*/ANE-ja/vocab.json", testkit::Fault::slowTrickle(1, std::chrono::milliseconds(20), 3000));
    // Written by the loading thread and read only after join(), so it needs no lock.
    std::optional<std::string> failure;
    std::jthread load([&] {
        try {
            store->loadIfNeeded();
        } catch (const platform::CancellationError&) {
            failure = "cancelled";
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    // cleanup() must not come before the download has begun, or there would be nothing to cancel.
    // The arrival of the request at the hub is the sign to wait for.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (const auto& r : hub.requests())
            if (r.path.ends_with("ANE-ja/vocab.json")) return true;
        return false;
    }));
    store->cleanup();
    load.join();
    // The interrupted call ends with the cancellation itself, not with a network error that a
    // caller could mistake for a failed download.
    EXPECT_EQ(failure, "cancelled");
    EXPECT_FALSE(store->isLoaded());
    EXPECT_ANY_THROW(store->vocabulary());
    // A cancelled load does not spoil the store: the next call starts afresh and completes.
    store->loadIfNeeded();
    EXPECT_TRUE(store->isLoaded());
}

TEST_F(KokoroManagerTest, TheSecondGenerationRefusesBeforeAnyDownload) {
    struct Case {
        OperatingSystemVersion os;
        KokoroAneVariant variant;
        KokoroAneComputeUnits units;
        std::string expected;
    };
    // The rows follow the rules one by one: 14.0 is below the required macOS 15, French is not
    // among the supported languages, and the last two ask for other compute units on systems and
    // variants that pass the first two rules.
    for (const Case& c : std::vector<Case>{
             {{14, 0}, KokoroAneVariant::english, KokoroAneComputeUnits::aneTailGpu(),
              "KokoroAne input processing failed: ANE-v3 requires macOS 15 / iOS 18 or newer"},
             {{27, 0}, KokoroAneVariant::french, KokoroAneComputeUnits::aneTailGpu(),
              "KokoroAne input processing failed: ANE-v3 currently supports English, Japanese and Mandarin"},
             {{27, 0}, KokoroAneVariant::english, KokoroAneComputeUnits::cpuOnly(),
              "KokoroAne input processing failed: ANE-v3 uses its validated hybrid ANE/GPU routing; use default "
              "compute units"},
             {{26, 3}, KokoroAneVariant::japanese, KokoroAneComputeUnits::aneTailCpu(),
              "KokoroAne input processing failed: ANE-v3 uses its validated hybrid ANE/GPU routing; use default "
              "compute units"}}) {
        SCOPED_TRACE(c.expected);
        // Stays in force until the end of the round, so that both the making of the store and the
        // load see the chosen system version.
        ScopedOperatingSystemVersion os(c.os);
        auto store = makeStore(c.variant, KokoroAneVersion::v3, c.units);
        const auto error = catchError<KokoroAneError>([&] { store->loadIfNeeded(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorDescription(), c.expected);
        // The refusal has to come before the first request, or a user would download models that
        // cannot be used.
        EXPECT_TRUE(hub.requests().empty());
        EXPECT_ANY_THROW(store->model(KokoroAneStage::albert));
    }
}

TEST_F(KokoroManagerTest, TheBnnsWarningOnlyOn264And265) {
    // The versions enclose the affected range on both sides: 26.3 and 26.6 are the nearest ones
    // that must stay silent.
    for (const auto& [os, warns] : std::vector<std::pair<OperatingSystemVersion, bool>>{
             {{26, 3}, false}, {{26, 4}, true}, {{26, 5}, true}, {{26, 6}, false}, {{27, 0}, false}}) {
        SCOPED_TRACE(os.description());
        ScopedOperatingSystemVersion scoped(os);
        // A new capture in each round, so that a warning from an earlier version is not counted
        // again.
        platform::log::ScopedCapture capture;
        auto m = manager(KokoroAneVariant::japanese);
        m.initialize();
        const auto lines = capture.messages("KokoroAneManager");
        EXPECT_EQ(lines, warns ? std::vector<std::string>{std::string(KokoroAneManager::bnnsWarning)}
                               : std::vector<std::string>{});
        // The warning does not stop anything: the manager becomes available on the affected
        // versions too.
        EXPECT_TRUE(m.isAvailable());
    }
    EXPECT_TRUE(std::string(KokoroAneManager::bnnsWarning).ends_with("the 26.6 line still crashes."));
}

TEST_F(KokoroManagerTest, JapanesePhonemeLikeInputGoesStraightToTheSynthesiser) {
    // Latin letters, IPA signs, spaces and guillemets pass. Empty text, a digit, a tab, kana or
    // kanji each make the answer false, and such text takes the way through the front end.
    for (const auto& [text, like] : std::vector<std::pair<std::string, bool>>{
             {"hello world", true}, {"k\u0254k\u0259\u027e\u0254", true}, {"\u00abq\u00bb", true},
             {"", false}, {"abc1", false}, {"a\tb", false}, {"\u304b", false}, {"\u6f22", false}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(KokoroAneManager::isPhonemeLike(text), like);
    }
    auto m = manager(KokoroAneVariant::japanese);
    EXPECT_EQ(m.phonemes("kono hen"), "kono hen");
    const auto result = m.synthesizeDetailed("kono hen");
    // Without a front end there is no normalisation either, and the result says so by leaving this
    // field unset.
    EXPECT_FALSE(result.normalizedText);
    EXPECT_EQ(result.phonemes, "kono hen");
    expectRoad(result, "kono hen", *m.store()->vocabulary(), "jf_alpha");
    // synthesize() gives the same samples as the detailed call, wrapped as WAV data at 24000 Hz.
    EXPECT_EQ(m.synthesize("kono hen"), AudioWAV::data(result.samples, 24000, false));
}

TEST_F(KokoroManagerTest, PhonemesAbove510ScalarsArePiecesOfOneResult) {
    auto m = manager(KokoroAneVariant::japanese);
    std::string text;
    while (KokoroAneVocab::phonemeLength(text) < 700) text += "konnitiwa sekai. ";
    // Removes the blank after the last sentence. The repeated text has 17 characters, so 42 copies
    // reach 714 and 713 remain, too many for one piece of 510 and few enough for two.
    text.pop_back();
    const auto result = m.synthesizeDetailed(text);
    EXPECT_EQ(result.phonemes, text);
    EXPECT_FALSE(result.normalizedText);
    // The same splitter and limit, used here to work out the pieces that the manager should have
    // made.
    const auto pieces = chunkTextForSynthesis(text, 510, sentenceTerminatorSet(), true);
    ASSERT_EQ(pieces.size(), 2u);
    std::vector<std::int32_t> ids;
    for (const auto& p : pieces) {
        // Each piece is encoded by itself and the ids are joined in order, which is what the
        // result must report for the whole text.
        const auto part = m.store()->vocabulary()->encode(p);
        ids.insert(ids.end(), part.begin(), part.end());
    }
    EXPECT_EQ(result.inputIds, ids);

    // Given phonemes directly, the manager does not split: one character above the limit is an
    // error.
    const std::string tooLong(511, 'a');
    const auto error = catchError<KokoroAneError>([&] { m.synthesizeFromPhonemes(tooLong); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "KokoroAne phoneme sequence has 511 characters (max 510).");
}

TEST_F(KokoroManagerTest, VoicesStoresAndCleanup) {
    // A store of another variant is used as it is; the manager's variant picks the front end.
    KokoroAneManager m(KokoroAneVariant::japanese, std::string("af_heart"), std::nullopt, std::nullopt,
                       makeStore(KokoroAneVariant::english));
    // "hai" is phoneme-like, so the Japanese path passes it on unchanged, while the vocabulary and
    // the voice come from the English store.
    const auto result = m.synthesizeDetailed("hai");
    expectRoad(result, "hai", *m.store()->vocabulary(), "af_heart");
    EXPECT_TRUE(fs::exists(models() / "kokoro-82m-coreml" / "ANE" / "af_heart.bin"));

    // The setter accepts any name. An unknown voice is noticed only when a synthesis asks for its
    // pack.
    m.setDefaultVoice("af_nobody");
    const auto error = catchError<KokoroAneError>([&] { m.synthesizeDetailed("hai"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), KokoroAneError::Case::voiceNotFound);

    m.cleanup();
    EXPECT_FALSE(m.isAvailable());
    // No new initialize() is needed after cleanup(), since the synthesis loads the models itself.
    // The voice given in the call is used, so the unknown default set above plays no part.
    m.synthesizeDetailed("hai", std::string("af_bella"));
    EXPECT_TRUE(m.isAvailable());
}

TEST_F(KokoroManagerTest, EnglishFlapsReachTheSynthesiserAsT) {
    auto m = manager(KokoroAneVariant::english);
    m.setEnglishCustomLexicon({{"better", "b\u02c8\u025b\u027e\u0259\u0279"}});
    // The flap sign from the custom lexicon becomes "T" on the way out, and the rest of the entry
    // is untouched.
    EXPECT_EQ(m.phonemes("better"), "b\u02c8\u025bT\u0259\u0279");
    const auto result = m.synthesizeDetailed("better");
    EXPECT_EQ(result.normalizedText, "better");
    expectRoad(result, "b\u02c8\u025bT\u0259\u0279", *m.store()->vocabulary(), "af_heart");
    // A second call replaces the entry for the word. The plain "t" stays small, so only the flap
    // is rewritten.
    m.setEnglishCustomLexicon({{"better", "b\u02c8\u025bt\u0259\u0279"}});
    EXPECT_EQ(m.phonemes("better"), "b\u02c8\u025bt\u0259\u0279");
}

TEST_F(KokoroManagerTest, MandarinWithoutIdeographsIsItsOwnPhonemes) {
    auto m = manager(KokoroAneVariant::mandarin);
    // The replacement leaves Chinese text as it is and adds a "?" for any other language, so a
    // call with the wrong language code would show in the phonemes.
    synthesis::ScopedLexwrightAnswer answer([](std::string_view text, std::string_view language) {
        return std::optional<std::string>(std::string(text) + (language == "zh" ? "" : "?"));
    });
    const std::string bopomofo = "\u3106\u311a3";
    // Bopomofo with a tone number contains no ideograph, so there is nothing for the pipeline to
    // convert.
    EXPECT_EQ(m.phonemes(bopomofo), bopomofo);
    const auto result = m.synthesizeDetailed(bopomofo);
    EXPECT_FALSE(result.normalizedText);
    expectRoad(result, bopomofo, *m.store()->vocabulary(), "zf_xiaobei");
}

TEST_F(KokoroManagerTest, SpanishWithoutLettersFailsAndItsLexiconWaitsBeforeTryingAgain) {
    auto store = makeStore(KokoroAneVariant::spanish);
    auto now = std::chrono::steady_clock::time_point{};
    // The store takes its time from this variable, so minutes can pass without the test waiting
    // for them.
    store->setClock([&] { return now; });
    KokoroAneManager m(KokoroAneVariant::spanish, std::nullopt, std::nullopt, std::nullopt, store);
    const auto error = catchError<KokoroAneError>([&] { m.phonemes("\u00a1!"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "KokoroAne input processing failed: G2P produced no phonemes for '\u00a1!'.");
    // The missing lexicon is only a warning. The call fails because the text has no letters, not
    // because the lexicon is absent.
    EXPECT_EQ(count("KokoroAneModelStore", "Spanish lexicon unavailable ("), 1u);
    const auto lexiconRequests = [&] { return requestsTo("es_lexicon_cache.json"); };
    EXPECT_EQ(lexiconRequests(), 1u);
    now += std::chrono::seconds(299);
    // 299 seconds after the failure the store still answers with an empty lexicon and leaves the
    // hub alone.
    EXPECT_TRUE(store->spanishLexicon()->lower.empty());
    EXPECT_EQ(lexiconRequests(), 1u);
    hub.writeFile(kokoroHubRepo, "es_lexicon_cache.json", R"({"lower":{"hola":["ˈola"]}})");
    // Now 301 seconds after the failure, so the pause has ended between these two points and the
    // next call asks the hub again, which has the file by now.
    now += std::chrono::seconds(2);
    EXPECT_EQ(store->spanishLexicon()->lower.at("hola"), "ˈola");
    EXPECT_EQ(lexiconRequests(), 2u);
    EXPECT_EQ(count("KokoroAneModelStore", "Loaded Spanish lexicon (1 exceptions)"), 1u);
}

TEST_F(KokoroManagerTest, FrontEndsOfAnotherVariantAreRefused) {
    auto store = makeStore(KokoroAneVariant::japanese);
    store->loadIfNeeded();
    // The store is loaded, so the refusal can only come from its variant.
    const auto mandarin = catchError<KokoroAneError>([&] { store->mandarinG2PPipeline(); });
    ASSERT_TRUE(mandarin);
    EXPECT_EQ(mandarin->errorDescription(),
              "KokoroAne input processing failed: Mandarin G2P requested on a non-mandarin store");
    // Asking for the pipeline does not start a load. It needs the repository folder, which an
    // unloaded store does not have yet.
    const auto unloaded = catchError<KokoroAneError>([&] { makeStore(KokoroAneVariant::mandarin)->mandarinG2PPipeline(); });
    ASSERT_TRUE(unloaded);
    EXPECT_EQ(unloaded->errorDescription(),
              "KokoroAne model 'Mandarin G2P (repo not initialized)' not loaded. Call initialize() first.");
    const auto voice = catchError<KokoroAneError>([&] { makeStore(KokoroAneVariant::english)->voicePack("af_heart"); });
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->errorDescription(),
              "KokoroAne model 'voice pack (repo not initialized)' not loaded. Call initialize() first.");
}

TEST(KokoroAneModelStoreTimings, TheSecondGenerationsTimingMapBecomesStageTimings) {
    struct Case {
        std::map<std::string, double> map;
        KokoroAneStageTimings expected;
    };
    // Keys with a suffix are added up for their stage: Albert_0 with 3 and Albert_1 with 4 give 7,
    // and the two Decoder entries give 1 + 2 = 3.
    KokoroAneStageTimings albert, decoder, named;
    albert.albert = 7;
    decoder.decoder = 3;
    // Every stage gets a different number, so two stages swapped in the mapping would not go
    // unnoticed. "Other" and the lower-case "albert_x" are in the map with 100 and must add
    // nothing.
    named.albert = 1, named.postAlbert = 2, named.alignment = 3, named.prosody = 4, named.noise = 5;
    named.vocoder = 6, named.tail = 7, named.nativeSource = 8, named.generator = 9;
    for (const Case& c : std::vector<Case>{
             {{{"Albert_0", 3}, {"Albert_1", 4}}, albert},
             {{{"Decoder_a", 1}, {"Decoder_b", 2}}, decoder},
             {{}, {}},
             {{{"Albert", 1}, {"PostAlbert", 2}, {"Alignment", 3}, {"Prosody", 4}, {"Noise", 5}, {"Vocoder", 6},
               {"Tail", 7}, {"NativeSource", 8}, {"SourceGenerator", 9}, {"Other", 100}, {"albert_x", 100}},
              named}}) {
        EXPECT_EQ(KokoroAneModelStore::stageTimings(c.map), c.expected);
    }
    EXPECT_EQ(KokoroAneModelStore::stageTimings({}).generator, 0.0);
}

// Synthesis while the setters run: each synthesis sees one value or the other, never a torn one.
TEST_F(KokoroManagerTest, TwoThreadsSynthesisWhileTheSettersRun) {
    KokoroAneManager m(KokoroAneVariant::japanese, std::string("af_heart"), std::nullopt, std::nullopt,
                       makeStore(KokoroAneVariant::english));
    // Both voices are loaded beforehand, so the syntheses below switch between packs that are
    // already in memory.
    m.initialize(std::set<std::string>{"af_heart", "af_bella"});
    std::atomic<bool> done = false;
    std::jthread setters([&] {
        // Even rounds set af_bella and "v", odd ones af_heart and "w", so the values change under
        // the running syntheses again and again.
        for (int i = 0; !done; ++i) {
            m.setDefaultVoice(i % 2 ? "af_heart" : "af_bella");
            m.setEnglishCustomLexicon({{"word", i % 2 ? "w" : "v"}});
            m.setMandarinCustomLexicon(MandarinCustomLexicon::empty());
        }
    });
    for (int i = 0; i < 20; ++i) {
        const auto result = m.synthesizeDetailed("hai");
        // The text is phoneme-like and passes no lexicon, so the phonemes must be the same
        // whichever values the setters have just written.
        EXPECT_EQ(result.phonemes, "hai");
    }
    // Must come before the end of the scope: the jthread joins when it is destroyed, and the loop
    // runs until it sees this flag.
    done = true;
}

// A stage that cannot load ends the load after the stages before it: nothing is committed.
TEST_F(KokoroManagerTest, AStageThatCannotLoadCommitsNothing) {
    // This first store only fills the cache on disk, so that the bundle can be damaged before the
    // second store loads it.
    makeStore(KokoroAneVariant::japanese)->loadIfNeeded();
    const fs::path noise = models() / "kokoro-82m-coreml" / "ANE-ja" / "KokoroNoise_v2.mlmodelc";
    for (const auto& e : fs::directory_iterator(noise))
        if (e.path().filename() != "model.mil") fs::remove_all(e.path());
    // Started after the first load, whose "loaded" lines would otherwise mix with those of the
    // failing one.
    platform::log::ScopedCapture capture;
    auto store = makeStore(KokoroAneVariant::japanese);
    EXPECT_ANY_THROW(store->loadIfNeeded());
    EXPECT_FALSE(store->isLoaded());
    // Four stages were loaded before the failure, yet the store must look as if no load had
    // happened.
    EXPECT_ANY_THROW(store->vocabulary());
    std::vector<std::string> loaded;
    // The prefix has 9 characters, two blanks included, so the name runs from position 9 up to "
    // in ".
    for (const auto& m : capture.messages("KokoroAneModelStore"))
        if (m.starts_with("  loaded ")) loaded.push_back(m.substr(9, m.find(" in ") - 9));
    // This is the order of loading, not the alphabetical one. KokoroNoise_v2 is the fifth, so the
    // list ends before it and the stages after it are not tried.
    EXPECT_EQ(loaded, (std::vector<std::string>{"KokoroAlbert.mlmodelc", "KokoroPostAlbert.mlmodelc",
                                                "KokoroAlignment.mlmodelc", "KokoroProsody_v2.mlmodelc"}));
}

}  // namespace
}  // namespace vocalith::test
