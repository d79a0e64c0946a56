#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/recognition/recognizers/RecognizerCommon.h"
#include "Vocalith/recognition/recognizers/cohere/CoherePipeline.h"
#include "Vocalith/testkit/recognition/recognizers/CohereStandIns.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModelError.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using testsupport::catchError;
using Language = CohereAsrConfig::Language;
using Variant = CoherePipeline::DecoderVariant;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace fs = std::filesystem;

namespace {

// Built once and shared, as the front end is immutable; the same instance serves the pipelines and
// the tone generator, so both work with the same bands.
std::shared_ptr<const CohereMelSpectrogram> testMel() {
    static const auto mel = std::make_shared<const CohereMelSpectrogram>(testkit::cohereTestMelConfig());
    return mel;
}

// Encoder states [1, L, 1280] whose frames spell `frames` (the stand-in's band + 1; 0 flat).
std::shared_ptr<MLMultiArray> hiddenStates(const std::vector<std::int64_t>& frames) {
    // Only the first of the 1280 values of a frame is written, at offset j * 1280.
    auto hidden = MLMultiArray::make({1, std::int64_t(frames.size()), 1280}, MLMultiArrayDataType::float32);
    for (std::size_t j = 0; j < frames.size(); ++j) hidden->data<float>()[j * 1280] = float(frames[j]);
    return hidden;
}

// Three frames of band 16b + 1 per bucket: the stand-in answers 100 + b for each.
std::vector<std::int64_t> spell(const std::vector<std::int64_t>& buckets) {
    // Buckets {3, 1} become the frames 49, 49, 49, 17, 17, 17 and are answered with 103, 101. A
    // test that wants all n answers must therefore open 3n frames.
    std::vector<std::int64_t> frames;
    for (const auto b : buckets) frames.insert(frames.end(), 3, 16 * b + 1);
    return frames;
}

std::vector<std::int64_t> answers(const std::vector<std::int64_t>& buckets) {
    std::vector<std::int64_t> ids;
    for (const auto b : buckets) ids.push_back(100 + b);
    return ids;
}

// Fixture with a complete model set on disk before each test. A test that needs a defective model
// writes another set over the same folder and loads again; models loaded earlier are separate
// objects.
class CohereFolder : public ::testing::Test {
protected:
    void SetUp() override { writeSet(standIns); }
    void writeSet(testkit::CohereStandIns& s, bool v2 = true, bool v1 = true) {
        s.registerAll();
        s.writeModelSet(dir.path(), testkit::cohereVocabularyJson(), v2, v1);
    }
    // Encoder, decoder and vocabulary all come from the one folder, though the pipeline takes a
    // path for each.
    CoherePipeline::LoadedModels load(Variant variant = Variant::v2) {
        return CoherePipeline::loadModels(dir.path(), dir.path(), dir.path(), variant, platform::ml::MLComputeUnits::cpuOnly);
    }
    // Mind the order: the pipeline takes the n-gram length before the decoder and the penalty
    // last, while this helper has the penalty first. The mask style has to follow the loaded
    // variant, so it is derived from the models and not left to the caller.
    std::vector<std::int64_t> generate(const CoherePipeline::LoadedModels& models, const std::shared_ptr<MLMultiArray>& hidden,
                                       std::int64_t valid, std::int64_t maxNewTokens = 100, float penalty = 1.0f,
                                       std::int64_t ngram = 0) {
        return pipeline.generate(hidden, valid, Language::english, maxNewTokens, ngram, *models.decoder,
                                 CoherePipeline::usesStaticSelfMask(models.decoderVariant), penalty);
    }

    testsupport::TempDir dir{"cohere"};
    testkit::CohereStandIns standIns;
    CoherePipeline pipeline{testMel()};
};

}  // namespace

// ---- tokens to text, vocabulary, windows ----

TEST(CohereText, DecodesPiecesBytesAndSkipsControlTokens) {
    const CoherePipeline::Vocabulary vocabulary{
        {0, "<unk>"}, {1, "x"}, {2, "y"}, {3, "z"}, {4, "w"}, {5, "<|pnc|>"}, {6, ""},
        {10, "\u2581Hello"}, {11, "\u2581world"}, {20, "<0xC3>"}, {21, "<0xA9>"}, {22, "<0xZZ>"}, {23, "t"},
        {24, "\u2581\t\u3000x\u00A0\u2581"}, {25, "\n"}};
    struct Case {
        std::vector<std::int64_t> ids;
        std::string text;
    };
    const std::vector<Case> cases{
        {{}, ""},
        {{10, 11}, "Hello world"},
        {{23, 20, 21}, "t\u00E9"},
        {{23, 20}, "t\uFFFD"},
        {{20, 23, 21}, "\uFFFDt\uFFFD"},
        {{0, 1, 2, 3, 4, 5, 6, 99, 10}, "Hello"},
        {{22}, "<0xZZ>"},
        {{24}, "x"},  // spaces, tabs and other space separators trimmed at both ends
        {{25, 10, 25}, "\n Hello\n"},
    };
    // Neighbouring byte tokens are joined before they are read as UTF-8: 20, 21 give one letter,
    // while 20 alone, or 20 and 21 with a "t" between them, give a replacement character for each
    // broken piece. An id the vocabulary lacks, such as 99, adds nothing. Newlines are not
    // trimmed, so the space after one survives as well.
    for (const auto& c : cases) EXPECT_EQ(CoherePipeline::decodeTokens(c.ids, vocabulary), c.text);
}

TEST(CohereText, VocabularyKeysAndFormat) {
    // Keys that are not whole numbers in range are dropped without an error. A sign is accepted,
    // so "+4" is stored as 4.
    const auto parsed = CoherePipeline::parseVocabulary(R"({"12": "a", "name": "b", "-3": "c", "+4": "d", "1.5": "e", "99999999999999999999": "f"})");
    EXPECT_EQ(parsed, (CoherePipeline::Vocabulary{{12, "a"}, {-3, "c"}, {4, "d"}}));
    EXPECT_EQ(CoherePipeline::parseVocabulary(R"({"5": "a", "word": "b"})").size(), 1u);
    // Readable JSON of the wrong shape gives the recogniser's own error. The last sample shows
    // that values are checked under dropped keys too: "x" would be ignored, yet its null spoils
    // the file.
    for (const char* bad : {R"({"5": 3})", R"(["a", "b"])", R"("text")", R"({"5": "a", "x": null})"}) {
        const auto e = catchError<CohereAsrError>([&] { CoherePipeline::parseVocabulary(bad); });
        ASSERT_TRUE(e) << bad;
        EXPECT_EQ(e->errorCase(), CohereAsrError::Case::modelNotFound);
        EXPECT_EQ(e->detail(), "Invalid vocab.json format");
    }
    // Bytes after a NUL are no part of the file, and millions of small values are refused as
    // malformed.
    std::string many = "{\"5\": \"a\", \"x\": [";
    while (many.size() < (15u << 20)) many += "{},";
    // Broken JSON gives the platform's error instead, with its domain and code. The NUL is added
    // as a char, because a literal holding it would end there when converted to a string. The
    // third text is properly closed, with over five million empty objects in 15 MiB, and is
    // refused for their number.
    for (const std::string& broken : {std::string("{\"5\": "), std::string(R"({"5": "a"})") + '\0' + "junk", many + "{}]}"}) {
        const auto e = catchError<platform::Error>([&] { CoherePipeline::parseVocabulary(broken); });
        ASSERT_TRUE(e) << broken.substr(0, 20);
        EXPECT_EQ(e->domain(), platform::domains::cocoa);
        EXPECT_EQ(e->code(), 3840);
    }
}

TEST(CohereWindows, LongAudioWindowsAndValidEncoderFrames) {
    using W = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // Windows of 560000 samples start every 480000, so neighbours share 80000, or 5 s. The list
    // ends with the first window that reaches the end of the audio, and that one is cut to it: at
    // 1040001 samples the second window stops one sample short, so a third is needed.
    EXPECT_EQ(CoherePipeline::windows(960000), (W{{0, 560000}, {480000, 960000}}));
    EXPECT_EQ(CoherePipeline::windows(560001), (W{{0, 560000}, {480000, 560001}}));
    EXPECT_EQ(CoherePipeline::windows(560000), (W{{0, 560000}}));
    EXPECT_EQ(CoherePipeline::windows(1040001), (W{{0, 560000}, {480000, 1040000}, {960000, 1040001}}));
    // The valid mel frames are scaled by 438 / 3500, rounded up, and held between 1 and the length
    // the encoder really returned. So 1 frame gives 0.13, hence 1; 3500 gives 438, or 400 if only
    // 400 came back; and 0 is still raised to 1.
    EXPECT_EQ(CoherePipeline::encoderValidFrames(1, 438, 3500, 438), 1);
    EXPECT_EQ(CoherePipeline::encoderValidFrames(3500, 438, 3500, 438), 438);
    EXPECT_EQ(CoherePipeline::encoderValidFrames(3500, 400, 3500, 438), 400);
    EXPECT_EQ(CoherePipeline::encoderValidFrames(100, 438, 3500, 438), 13);  // ceil(12.51)
    EXPECT_EQ(CoherePipeline::encoderValidFrames(0, 438, 3500, 438), 1);
}

// ---- greedy choice ----

TEST(CohereGreedy, BudgetPenaltyAndNgramBan) {
    // The budget counts the ten prompt steps as well: the requested tokens plus 10, at most 108.
    // So 98 is the largest request that is met in full.
    EXPECT_EQ(CohereGreedy::stepBudget(0), 10);
    EXPECT_EQ(CohereGreedy::stepBudget(500), 108);
    EXPECT_EQ(CohereGreedy::stepBudget(98), 108);

    // The penalty works in place. A positive score is divided, 4 / 2 = 2, and a negative one
    // multiplied, -4 * 2 = -8, so both fall. Ids 0 and 1 occur several times but are penalised
    // once, and 7 and -1, which index no score, are skipped.
    std::vector<float> scores{4, -4, 1, 0, 3};
    const std::vector<std::int64_t> repeated{0, 1, 0, 1, 1, 7, -1};
    CohereGreedy::applyRepetitionPenalty(scores, repeated, 2.0f);
    EXPECT_EQ(scores, (std::vector<float>{2, -8, 1, 0, 3}));
    // A penalty of 1 or an empty history must leave the scores as they are.
    CohereGreedy::applyRepetitionPenalty(scores, repeated, 1.0f);
    CohereGreedy::applyRepetitionPenalty(scores, {}, 2.0f);
    EXPECT_EQ(scores, (std::vector<float>{2, -8, 1, 0, 3}));

    constexpr float banned = -1e9f;
    struct Case {
        std::vector<std::int64_t> history;
        std::int64_t n;
        std::vector<float> after;  // scores of ids 0 ... 4, all 1 before
    };
    // a = 0, b = 1, c = 2.
    const std::vector<Case> cases{
        {{0, 1, 2, 4, 0, 1}, 3, {1, 1, banned, 1, 1}},           // a b c ... a b: c banned
        {{0, 1, 2, 4, 0, 1, 0, 1, 3}, 3, {1, 1, 1, 1, 1}},       // key (1, 3) never seen before
        {{0, 1, 2, 0, 1, 3, 0, 1}, 3, {1, 1, banned, banned, 1}},
        {{3, 4, 3}, 1, {1, 1, 1, banned, banned}},               // every id fed
        {{3, 4}, 0, {1, 1, 1, 1, 1}},
        {{}, 1, {1, 1, 1, 1, 1}},
        {{0}, 3, {1, 1, 1, 1, 1}},                               // history shorter than n - 1
        {{2, 2}, 2, {1, 1, banned, 1, 1}},
        {{9, 2, 9}, 2, {1, 1, banned, 1, 1}},                    // the id 9 indexes no score
    };
    // The last n - 1 ids form a key, and each id that followed the same key earlier is banned. In
    // 0 1 2 0 1 3 0 1 with n = 3 the key (0, 1) was followed by 2 and by 3, so both go. With n = 1
    // the key is empty and matches everywhere; n = 0 switches the ban off.
    for (const auto& c : cases) {
        std::vector<float> s(5, 1.0f);
        CohereGreedy::banRepeatedNgrams(s, c.history, c.n);
        EXPECT_EQ(s, c.after) << "n " << c.n << ", history of " << c.history.size();
    }
    // The first of equal scores wins. The ban test further down relies on this to predict id 0.
    EXPECT_EQ(CohereGreedy::choose(std::vector<float>{1, 3, 3, 2}), 1);
    EXPECT_EQ(CohereGreedy::choose(std::vector<float>{-1, -1}), 0);
}

// ---- generation against the decoder stand-in ----

TEST_F(CohereFolder, GeneratesThroughThreadedCachesForEachVariantAndCacheType) {
    // A run is repeated for half and single precision caches, since the pipeline has to take the
    // element type from the loaded decoder.
    for (const auto type : {MLMultiArrayDataType::float16, MLMultiArrayDataType::float32}) {
        testkit::CohereStandIns s;
        s.prefix = std::string("cohere-") + (type == MLMultiArrayDataType::float16 ? "f16" : "f32");
        s.cacheType = type;
        writeSet(s);
        for (const auto variant : {Variant::v2, Variant::v1}) {
            const auto models = load(variant);
            // 15 valid frames are five buckets of three.
            const auto tokens = generate(models, hiddenStates(spell({3, 1, 4, 1, 5})), 15);
            EXPECT_EQ(tokens, answers({3, 1, 4, 1, 5})) << int(variant);
        }
        // A v1 decoder sees its self-mask grow one position per step, v2 a fixed 108.
        ASSERT_GE(s.log->selfMaskLengths.size(), 12u);
        // Both variants write to the same log, v2 first, and take the same number of steps for the
        // same input, so the halves can be compared step by step. Positions count from 0 in steps
        // of one.
        const auto calls = s.log->selfMaskLengths.size() / 2;
        for (std::size_t k = 0; k < calls; ++k) {
            EXPECT_EQ(s.log->selfMaskLengths[k], 108);
            EXPECT_EQ(s.log->selfMaskLengths[calls + k], std::int64_t(k + 1));
            EXPECT_EQ(s.log->positions[k], std::int64_t(k));
        }
        // The prompt is fed one token per step, in order, before any answer is fed back.
        EXPECT_EQ(std::vector<std::int64_t>(s.log->fed.begin(), s.log->fed.begin() + 10),
                  Language(Language::english).promptSequence());
    }
}

TEST_F(CohereFolder, BudgetEndTokenAndCrossMask) {
    const auto models = load();
    // 120 buckets are more than the decoder can answer within 108 steps, so here it is the budget
    // and not the end token that stops generation.
    std::vector<std::int64_t> many;
    for (int k = 0; k < 120; ++k) many.push_back(k % 8);
    const auto hidden = hiddenStates(spell(many));
    // The first answer is chosen at step 9, the last prompt step. A request of 0 allows steps 0 to
    // 9 and so yields one token; 3 allows 13 steps and yields four; 500 is capped at 108 steps,
    // where steps 9 to 107 yield 99.
    EXPECT_EQ(generate(models, hidden, 360, 0), answers({0}));
    EXPECT_EQ(standIns.log->positions.size(), 10u) << "a budget of 10 steps";
    EXPECT_EQ(generate(models, hidden, 360, 500).size(), 99u);
    EXPECT_EQ(standIns.log->positions.back(), 107);
    EXPECT_EQ(generate(models, hidden, 360, 3), answers({0, 1, 2, 3}));

    // Nothing spelled: the end token at step 9 leaves nothing.
    standIns.log->positions.clear();
    EXPECT_TRUE(generate(models, hiddenStates({0, 0}), 2).empty());
    EXPECT_EQ(standIns.log->positions.size(), 10u);

    // V frames open: all of them (V = L), or the first alone, which spells only flat frames.
    standIns.log->openCrossFrames.clear();
    const auto fifteen = hiddenStates(spell({2, 6, 7, 1, 0}));
    EXPECT_EQ(generate(models, fifteen, 15), answers({2, 6, 7, 1, 0}));
    EXPECT_EQ(standIns.log->openCrossFrames.front(), 15);
    EXPECT_EQ(generate(models, fifteen, 1), std::vector<std::int64_t>{});
    EXPECT_EQ(standIns.log->openCrossFrames.back(), 1);
    // Seven open frames cover buckets 2 and 6 in full and a single frame of bucket 7, which is too
    // little for an answer.
    EXPECT_EQ(generate(models, fifteen, 7), answers({2, 6}));
}

TEST_F(CohereFolder, PenaltyAndBanChangeTheChoices) {
    const auto models = load();
    // The stand-in's answer is the one score above zero: banned, the lowest other id wins.
    const auto hidden = hiddenStates(spell({1, 2, 1, 3, 2}));
    // The plain run is the baseline for the two that follow.
    EXPECT_EQ(generate(models, hidden, 15, 100, 1.0f, 0), answers({1, 2, 1, 3, 2}));
    // Bigram ban: at the fifth choice the ids fed before that step end with 101, which was once
    // followed by 102, so the answer 102 is banned.
    const auto banned = generate(models, hidden, 15, 100, 1.0f, 2);
    // The ban looks at the ids fed before the current step, so 103, which is being fed at the
    // fifth choice, is not in the history yet. Were it counted, the key would be 103, nothing
    // would have followed it, and 102 would stand. Only the first five tokens are compared, as the
    // forced 0 is fed back afterwards.
    ASSERT_GE(banned.size(), 5u);
    EXPECT_EQ(std::vector<std::int64_t>(banned.begin(), banned.begin() + 5), (std::vector<std::int64_t>{101, 102, 101, 103, 0}));
    // A penalty keeps a positive answer ahead: 1 / 2 is still above 0.
    EXPECT_EQ(generate(models, hidden, 15, 100, 2.0f, 0), answers({1, 2, 1, 3, 2}));
}

TEST_F(CohereFolder, RefusesSettingsThatWouldRunPastTheCaches) {
    const auto models = load();
    const auto hidden = hiddenStates(spell({1}));
    struct Case {
        std::int64_t maxNewTokens;
        float penalty;
    };
    // With -1 the budget would be 9 steps, too few for the ten-token prompt; -10 gives none and
    // -200 a negative number. A penalty must be above zero, because positive scores are divided by
    // it. NAN is listed because a plain check for penalty <= 0 is false for it and would let it
    // through.
    for (const auto& c : std::vector<Case>{{-1, 1.0f}, {-10, 1.0f}, {-200, 1.0f}, {5, 0.0f}, {5, -1.0f}, {5, NAN}}) {
        // Without this, calls logged before the case would hide whether the refusal came early
        // enough.
        standIns.log->positions.clear();
        const auto e = catchError<CohereAsrError>([&] { generate(models, hidden, 3, c.maxNewTokens, c.penalty); });
        ASSERT_TRUE(e) << c.maxNewTokens << " " << c.penalty;
        EXPECT_EQ(e->errorCase(), CohereAsrError::Case::invalidInput);
        EXPECT_TRUE(standIns.log->positions.empty()) << "refused before any decoder call";
    }
    const auto audio = testkit::cohereToneAudio(*testMel(), {1, 2}, 1.0);
    // The same limits hold at the two public entry points. Here the penalty comes before the
    // n-gram length, the reverse of generate.
    EXPECT_TRUE(catchError<CohereAsrError>([&] { pipeline.transcribe(audio, models, Language::english, -10, 1.0f, 0); }));
    EXPECT_TRUE(catchError<CohereAsrError>([&] { pipeline.transcribeLong(audio, models, Language::english, 5, 0.0f, 0); }));
}

TEST_F(CohereFolder, MissingDecoderOutputsAreNamed) {
    testkit::CohereStandIns noLogits;
    noLogits.prefix = "cohere-no-logits";
    noLogits.omitLogits = true;
    writeSet(noLogits);
    // Loading still succeeds: an absent output is noticed only when a step reads it, unlike the
    // absent cache input in the loading test.
    auto models = load();
    auto e = catchError<CohereAsrError>([&] { generate(models, hiddenStates(spell({1})), 3); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description(), "Decoding failed: Decoder output missing 'logits'");

    testkit::CohereStandIns noCache;
    noCache.prefix = "cohere-no-cache";
    // Leaving out a middle layer shows that the message names the layer concerned and not merely
    // the first.
    noCache.omitCacheLayer = 5;
    writeSet(noCache);
    models = load();
    e = catchError<CohereAsrError>([&] { generate(models, hiddenStates(spell({1})), 3); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description(), "Decoding failed: Missing updated cache for layer 5");

    testkit::CohereStandIns noHidden;
    noHidden.prefix = "cohere-no-hidden";
    noHidden.omitHiddenStates = true;
    writeSet(noHidden);
    models = load();
    // The encoder's output is read only in transcribe, since generate is handed ready-made states.
    // 1600 samples are 10 valid frames, enough to get past the length check.
    e = catchError<CohereAsrError>([&] {
        pipeline.transcribe(std::vector<float>(1600, 0.1f), models, Language::english, 10, 1.0f, 0);
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description(), "Encoding failed: Encoder output missing 'hidden_states'");
}

// ---- loading ----

TEST_F(CohereFolder, LoadingChecksTheVariantCacheInputsAndVocabulary) {
    testsupport::TempDir only2("cohere-v2-only");
    // The folder holds a v2 decoder only. Asking for v1 must fail with the path and the variant,
    // not fall back to the decoder that is there.
    standIns.writeModelSet(only2.path(), testkit::cohereVocabularyJson(), true, false);
    auto e = catchError<CohereAsrError>([&] {
        CoherePipeline::loadModels(only2.path(), only2.path(), only2.path(), Variant::v1, platform::ml::MLComputeUnits::all);
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description(), "Model not found: Decoder not found at " +
                                    (only2.path() / "cohere_decoder_cache_external.mlmodelc").string() + " (variant: v1).");

    testkit::CohereStandIns stateful;
    stateful.prefix = "cohere-internal";
    // The decoder file exists and opens, but lacks the cache inputs the pipeline feeds. This has
    // to surface at load time, where the message can still name the path.
    stateful.cacheExternal = false;
    writeSet(stateful);
    e = catchError<CohereAsrError>([&] { load(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description(), "Decoding failed: Decoder at " +
                                    (dir.path() / "cohere_decoder_cache_external_v2.mlmodelc").string() +
                                    " is not cache-external (missing k_cache_0).");

    // Restores a sound set, so the vocabulary is the only thing wrong in the next step.
    writeSet(standIns);
    std::ofstream(dir / "vocab.json") << R"({"100": 5})";
    e = catchError<CohereAsrError>([&] { load(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description(), "Model not found: Invalid vocab.json format");
    // A missing vocabulary gives the platform's file error, whereas one with bad content gives the
    // recogniser's.
    fs::remove(dir / "vocab.json");
    EXPECT_TRUE(catchError<platform::Error>([&] { load(); }));
    fs::remove_all(dir / "cohere_encoder.mlmodelc");
    // The vocabulary is put back so that the missing encoder is the only possible cause.
    std::ofstream(dir / "vocab.json") << testkit::cohereVocabularyJson();
    EXPECT_TRUE(catchError<platform::ml::MLModelError>([&] { load(); })) << "a missing encoder fails in loading";

    writeSet(standIns);
    // The capture has to exist before the load whose messages it should hold.
    platform::log::ScopedCapture log;
    const auto models = load(Variant::v1);
    EXPECT_EQ(models.decoderVariant, Variant::v1);
    EXPECT_EQ(models.vocabulary.size(), 14u);
    const auto lines = log.messages("CoherePipeline");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Loaded vocabulary with 14 tokens"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Loading decoder from " + (dir.path() / "cohere_decoder_cache_external.mlmodelc").string()), lines.end());
}

// A vocabulary that is a link to a device cannot be read, with the reason kept beneath.
TEST_F(CohereFolder, AVocabularyThatIsNoRegularFileIsUnreadable) {
    // The old file must go first, as create_symlink fails on an existing name. /dev/zero never
    // ends, so a loader that just read to the end of the file would not return; the kind of file
    // has to be checked before reading.
    fs::remove(dir / "vocab.json");
    fs::create_symlink("/dev/zero", dir / "vocab.json");
    const auto e = catchError<platform::Error>([&] { load(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code(), 256);
    EXPECT_EQ(e->description(), "The file \u201cvocab.json\u201d couldn\u2019t be read.");
    // The outer error carries the general message for the user, and the cause stays reachable
    // through underlying().
    ASSERT_TRUE(e->underlying());
    EXPECT_NE(std::string(e->underlying()->description()).find("not a regular file"), std::string::npos);
}

TEST(CoherePipelineFrontEnd, RefusesFewerBandsThanTheEncoderReads) {
    auto config = testkit::cohereTestMelConfig();
    config.nMels = 64;
    // The mismatch is refused when the pipeline is built, before any model is loaded or audio
    // read.
    const auto e = catchError<CohereAsrError>([&] { CoherePipeline p(std::make_shared<const CohereMelSpectrogram>(config)); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), CohereAsrError::Case::invalidInput);
    EXPECT_EQ(e->description(), "Invalid input: The front end makes 64 mel bands; the encoder reads 128");
}

// ---- transcription ----

TEST_F(CohereFolder, WindowLengthsReachTheEncoderAndDecoder) {
    const auto models = load();
    // 159 samples give no valid frame. The encoder length alone would not reveal this, as it is
    // never below 1, so the check belongs before the encoder.
    const auto e = catchError<CohereAsrError>([&] {
        pipeline.transcribe(std::vector<float>(159, 0.1f), models, Language::english, 10, 1.0f, 0);
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description(), "Invalid input: Audio too short to extract mel features");

    // 0.01 s is 160 samples: one valid mel frame, and 438 / 3500 rounded up opens one encoder
    // frame.
    pipeline.transcribe(testkit::cohereToneAudio(*testMel(), {1}, 0.01), models, Language::english, 10, 1.0f, 0);
    EXPECT_EQ(standIns.log->featureLengths.back(), 1);
    EXPECT_EQ(standIns.log->openCrossFrames.back(), 1);

    // Five tones of 7 s make 35 s, exactly one window, so neither padding nor cutting plays a
    // part.
    const auto full = testkit::cohereToneAudio(*testMel(), {1, 3, 5, 7, 0}, 7.0);
    ASSERT_EQ(full.size(), 560000u);
    const auto r = pipeline.transcribe(full, models, Language::english, 50, 1.0f, 0);
    EXPECT_EQ(standIns.log->featureLengths.back(), 3500);
    EXPECT_EQ(standIns.log->openCrossFrames.back(), 438);
    EXPECT_EQ(r.tokenIds, answers({1, 3, 5, 7, 0}));
    EXPECT_EQ(r.text, "b1 b3 b5 b7 b0");
    // The total spans both stages and whatever runs around them, so it may exceed their sum but
    // not fall below it.
    EXPECT_GE(r.totalSeconds, r.encoderSeconds + r.decoderSeconds);

    // Beyond one window: the first 3500 frames only, with a warning.
    platform::log::ScopedCapture log;
    auto longer = full;
    // Two more tones of 2.5 s add 80000 samples. Since transcribe handles one window only, they
    // are dropped and five tokens remain; longer audio has to go through transcribeLong.
    const auto tail = testkit::cohereToneAudio(*testMel(), {2, 4}, 2.5);
    longer.insert(longer.end(), tail.begin(), tail.end());
    EXPECT_EQ(pipeline.transcribe(longer, models, Language::english, 50, 1.0f, 0).tokenIds.size(), 5u);
    EXPECT_EQ(standIns.log->featureLengths.back(), 3500);
    const auto lines = log.messages("CoherePipeline");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Audio exceeds one 35 s window; recognising the first 560000 of 640000 samples (80000 left out)"),
              lines.end());
}

// A 60 s tone-coded recording: two windows, joined on the five tones they share.
TEST_F(CohereFolder, LongRecordingJoinsItsWindowsForBothDecoders) {
    // One tone per second. The windows cover 0 to 35 s and 30 to 60 s and share the tones 7 2 4 0
    // 6. Joining gives 35 + 30 - 5 = 60 tokens, so a failed join would show as repeated or lost
    // tones.
    const std::vector<std::int64_t> buckets{3, 1, 6, 2, 7, 0, 5, 4, 2, 6, 1, 3, 0, 7, 5, 1, 4, 6, 3, 2,
                                            5, 0, 2, 7, 4, 1, 6, 0, 3, 5, 7, 2, 4, 0, 6, 1, 5, 3, 7, 6,
                                            0, 4, 2, 1, 7, 3, 6, 5, 0, 1, 2, 4, 5, 7, 1, 0, 3, 4, 6, 2};
    const auto audio = testkit::cohereToneAudio(*testMel(), buckets, 1.0);
    ASSERT_EQ(audio.size(), 960000u);
    std::string text;
    for (const auto b : buckets) text += (text.empty() ? "b" : " b") + std::to_string(b);
    for (const auto variant : {Variant::v2, Variant::v1}) {
        const auto models = load(variant);
        // The variants share one log, so it is emptied for each.
        standIns.log->featureLengths.clear();
        // 60 requested tokens apply to each window, not to the recording: 70 steps are enough for
        // the 35 answers of the first window.
        const auto r = pipeline.transcribeLong(audio, models, Language::german, 60, 1.0f, 0);
        EXPECT_EQ(r.tokenIds, answers(buckets)) << CoherePipeline::variantName(variant);
        EXPECT_EQ(r.text, text);
        // The second window has 480000 samples, hence 3000 valid frames and not 3500.
        EXPECT_EQ(standIns.log->featureLengths, (std::vector<std::int64_t>{3500, 3000}));
    }
}
