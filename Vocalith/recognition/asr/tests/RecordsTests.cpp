/*
 * Checks the plain value types around speech recognition: configuration, results with their JSON
 * form, word timings and errors. Configurations pass through a factory that raises values below
 * its limits. Results go to JSON and back and must compare equal, with optional parts left out
 * when absent. Token timings are joined into words by a free function, and errors are turned into
 * exact user-facing texts. The tests share two small helpers and no mutable state, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "Vocalith/recognition/asr/ASRConfig.h"
#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/ASRResult.h"

using namespace vocalith;

namespace {

// U+2581, the character that opens a new word in the token texts below. A piece without it
// continues the current word.
const std::string mark = "\u2581";

// Token id 1 and confidence 0.5 are fillers: the words built from these tokens are compared by
// text, start and end alone.
TokenTiming tt(std::string token, double start, double end) { return {std::move(token), 1, start, end, 0.5f}; }

}  // namespace

TEST(ASRConfigTest, DefaultsAndClampedConstruction) {
    const ASRConfig c = ASRConfig::defaultConfig();
    EXPECT_EQ(c.sampleRate, 16000);
    EXPECT_EQ(c.encoderHiddenSize, 1024);
    EXPECT_EQ(c.parallelChunkConcurrency, 4);
    EXPECT_TRUE(c.streamingEnabled);
    EXPECT_EQ(c.streamingThreshold, 480000);
    EXPECT_FALSE(c.melChunkContextOverride.has_value());
    // With no override set, the default configuration answers true. The accessor has to be used
    // rather than the optional field, which is empty here.
    EXPECT_TRUE(c.melChunkContext());
    EXPECT_FALSE(c.dualDecodeArbitration);
    EXPECT_TRUE(c.seamGapRepair);
    EXPECT_EQ(c.seamGapRepairMinGapSeconds, 1.5);
    EXPECT_EQ(c.tdtConfig, TdtConfig::defaultConfig());

    const auto t = TdtConfig::defaultConfig();
    EXPECT_TRUE(t.includeTokenDuration);
    EXPECT_EQ(t.maxSymbolsPerStep, 10);
    EXPECT_EQ(t.durationBins, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(t.blankId, 8192);
    EXPECT_EQ(t.boundarySearchFrames, 20);
    EXPECT_EQ(t.maxTokensPerChunk, 150);
    EXPECT_EQ(t.consecutiveBlankLimit, 5);

    // Two values lie below their limits and are raised: concurrency 0 becomes 1 and the gap 0.2
    // becomes 0.5. The others pass unchanged, even a streaming threshold of 1.
    const auto made = ASRConfig::make({.sampleRate = 8000, .tdtConfig = t, .encoderHiddenSize = 512,
                                       .parallelChunkConcurrency = 0, .streamingEnabled = false,
                                       .streamingThreshold = 1, .melChunkContextOverride = false,
                                       .dualDecodeArbitration = true, .seamGapRepair = false,
                                       .seamGapRepairMinGapSeconds = 0.2});
    EXPECT_EQ(made.sampleRate, 8000);
    EXPECT_EQ(made.streamingThreshold, 1);
    EXPECT_TRUE(made.dualDecodeArbitration);
    EXPECT_EQ(made.parallelChunkConcurrency, 1);
    EXPECT_EQ(made.seamGapRepairMinGapSeconds, 0.5);
    EXPECT_FALSE(made.melChunkContext());
    // Builds a configuration that differs in the gap alone, with a concurrency well above the
    // lower limit.
    auto withGap = [&](double gap) {
        ASRConfig values;
        values.tdtConfig = t;
        values.parallelChunkConcurrency = 8;
        values.seamGapRepairMinGapSeconds = gap;
        return ASRConfig::make(values);
    };
    // NaN has to end at the lower limit too. Comparisons with NaN are false, so a clamp such as
    // std::max lets it through or not depending on the order of its arguments.
    EXPECT_EQ(withGap(NAN).seamGapRepairMinGapSeconds, 0.5);
    EXPECT_EQ(withGap(2.0).seamGapRepairMinGapSeconds, 2.0);
    // A value above the limit is kept as given, not pulled back to the default of 4.
    EXPECT_EQ(withGap(2.0).parallelChunkConcurrency, 8);
}

TEST(ASRResultTest, MinimalResultHasFourKeysAndRoundTrips) {
    // The last four members are optional and absent. They must not appear in the JSON at all, not
    // even as null, or the key count would exceed 4.
    ASRResult r{"hello", 0.75f, 2.5, 0.5, {}, {}, {}, {}};
    const nlohmann::json j = r;
    EXPECT_EQ(j.size(), 4u);
    for (const char* key : {"text", "confidence", "duration", "processingTime"}) EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j.get<ASRResult>(), r);
}

TEST(ASRResultTest, FullResultRoundTripsWithFieldNamesAsKeys) {
    ASRPerformanceMetrics metrics;
    metrics.encoderTime = 0.25;
    // The last list is present but empty. That differs from an absent one: it is written as an
    // empty array, counts towards the 8 keys, and must come back as an empty list for the
    // comparison to hold.
    ASRResult r{"a b", 0.5f, 1.0, 0.1, std::vector<TokenTiming>{{" a", 7, 0.0, 0.08, 0.9f}}, metrics,
                std::vector<std::string>{"Ostrel"}, std::vector<std::string>{}};
    const nlohmann::json j = r;
    EXPECT_EQ(j.size(), 8u);
    EXPECT_EQ(j["tokenTimings"][0]["tokenId"], 7);
    EXPECT_EQ(j["tokenTimings"][0]["token"], " a");
    EXPECT_TRUE(j["ctcAppliedTerms"].is_array());
    EXPECT_EQ(j.get<ASRResult>(), r);

    const WordTiming w{"word", 1.0, 1.5};
    EXPECT_EQ(nlohmann::json(w), (nlohmann::json{{"word", "word"}, {"startTime", 1.0}, {"endTime", 1.5}}));
    EXPECT_EQ(nlohmann::json(w).get<WordTiming>(), w);
}

// Each object lacks exactly one required key: processingTime for the result, confidence for the
// token, endTime for the word. Reading must throw rather than fill in a default.
TEST(ASRResultTest, ReadingRequiresTheFirstFourKeysAndEveryTimingField) {
    EXPECT_THROW(nlohmann::json({{"text", "x"}, {"confidence", 1}, {"duration", 1}}).get<ASRResult>(), nlohmann::json::exception);
    auto token = nlohmann::json{{"token", "a"}, {"tokenId", 1}, {"startTime", 0}, {"endTime", 1}};
    EXPECT_THROW(token.get<TokenTiming>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json({{"word", "a"}, {"startTime", 0}}).get<WordTiming>(), nlohmann::json::exception);
}

// The factor is duration divided by processing time with plain floating-point rules: 3 / 0 gives
// infinity, 0 / 0 gives NaN and 3 / 1.5 gives 2. Callers that show or compare it have to expect
// the first two.
TEST(ASRResultTest, RtfxIsUnguardedAndRescoringKeepsTimings) {
    ASRResult r{"x", 1, 3.0, 0.0, std::vector<TokenTiming>{tt("x", 0, 1)}, {}, {}, {}};
    EXPECT_TRUE(std::isinf(r.rtfx()));
    r.duration = 0;
    EXPECT_TRUE(std::isnan(r.rtfx()));
    r.duration = 3;
    r.processingTime = 1.5;
    EXPECT_FLOAT_EQ(r.rtfx(), 2.0f);
    // Rescoring returns a new result with the given text and term lists. An empty optional stays
    // absent in it, and the token timings are carried over although the text has changed.
    const auto rescored = r.withRescoring("y", std::vector<std::string>{"d"}, std::nullopt);
    EXPECT_EQ(rescored.text, "y");
    EXPECT_EQ(rescored.tokenTimings, r.tokenTimings);
    EXPECT_EQ(rescored.ctcDetectedTerms, std::vector<std::string>{"d"});
    EXPECT_FALSE(rescored.ctcAppliedTerms.has_value());
}

TEST(BuildWordTimingsTest, JoinsPiecesIntoWords) {
    // A marker or a leading space opens a word, and its times run from its first piece with text
    // to its last: "hel", "lo" and "," give "hello," from 0.0 to 0.3. Pad and blank tokens are
    // skipped without closing the word. A marker alone at 0.0 followed by "x" at 0.5 starts the
    // word at 0.5, and a word left empty after trimming is dropped.
    struct Case {
        const char* name;
        std::vector<TokenTiming> tokens;
        std::vector<WordTiming> words;
    } cases[] = {
        {"empty", {}, {}},
        {"pieces and punctuation",
         {tt(mark + "hel", 0.0, 0.1), tt("lo", 0.1, 0.2), tt(",", 0.2, 0.3), tt(mark + "world", 0.4, 0.6)},
         {{"hello,", 0.0, 0.3}, {"world", 0.4, 0.6}}},
        {"first piece without marker", {tt("ab", 0.0, 0.1), tt(" cd", 0.2, 0.3)}, {{"ab", 0.0, 0.1}, {"cd", 0.2, 0.3}}},
        {"pad inside a word", {tt(mark + "a", 0.0, 0.1), tt("<pad>", 0.1, 0.2), tt("<blank>", 0.1, 0.2), tt("b", 0.2, 0.3)},
         {{"ab", 0.0, 0.3}}},
        {"marker alone then a piece", {tt(mark, 0.0, 0.1), tt("x", 0.5, 0.6)}, {{"x", 0.5, 0.6}}},
        {"word that trims to nothing", {tt(mark + " ", 0.0, 0.1), tt(mark + "y", 0.2, 0.3)}, {{"y", 0.2, 0.3}}},
        {"line breaks are not trimmed", {tt(mark + "a\n", 0.0, 0.1)}, {{"a\n", 0.0, 0.1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(buildWordTimings(c.tokens), c.words) << c.name;
}

TEST(ASRErrorTest, DescriptionsAreTheFixedTexts) {
    // The underlying error's description is "x", which is what two of the texts below end with.
    const platform::Error x("test", 1, "x");
    struct Case {
        ASRError error;
        std::string text;
    } cases[] = {
        {ASRError::processingFailed("m"), "ASR processing failed: m"},
        {ASRError::unsupportedPlatform("needs more"), "needs more"},
        {ASRError::streamingConversionFailed(x), "Streaming audio conversion failed: x"},
        {ASRError::fileAccessFailed("/a/b.wav", x), "Failed to access audio file at /a/b.wav: x"},
        {ASRError::encoderInstantiationFailed("m"), "Encoder ANE program failed to instantiate: m"},
        {ASRError::notInitialized(), "AsrManager not initialized. Call initialize() first."},
        {ASRError::invalidAudioData(), "Invalid audio data provided. Must be at least 300ms of 16kHz audio."},
        {ASRError::modelLoadFailed(), "Failed to load Parakeet CoreML models."},
        {ASRError::modelCompilationFailed(), "CoreML model compilation failed after recovery attempts."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.errorDescription(), c.text);
    // The wrapped error stays reachable as an object, so a caller need not parse it out of the
    // text.
    EXPECT_EQ(ASRError::fileAccessFailed("/a/b.wav", x).underlyingShared()->description(), "x");
}
