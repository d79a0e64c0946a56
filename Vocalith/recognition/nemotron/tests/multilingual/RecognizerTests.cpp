#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/recognition/nemotron/multilingual/StreamingNemotronMultilingualAsrManager.h"
#include "Vocalith/recognition/nemotron/tests/multilingual/ToneCodedSet.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "Vocalith/recognition/nemotron/multilingual/SharedNemotronMultilingualModels.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/log/Log.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/testsupport/Errors.h"
#include "platform/ml/MLScriptedModel.h"

using namespace vocalith;
namespace fs = std::filesystem;
using platform::ml::MLMultiArrayDataType;
using platform::ml::ScriptedCall;
using Feature = testkit::StandInFeature;

namespace {

// The tone-coded stand-in set (see ToneCodedSet.h): 14 frames per chunk, every decode path
// answering the frame's code.
constexpr std::int64_t kFrames = 14, kChunk = tone_set::toneChunk;

struct StandIns {
    tone_set::ToneCodedSet set;
    std::shared_ptr<tone_set::Control> control = set.control;

    explicit StandIns(std::string prefix) : set(std::move(prefix)) {}
    // A folder with the encoder and the named decode models ("b1", "b2", "b3", "decoder", "joint").
    fs::path folder(const fs::path& f, const std::vector<std::string>& models, bool stateful = false,
                    bool tokenizer = true) const {
        tone_set::Options o;
        o.models = models;
        o.stateful = stateful;
        o.tokenizer = tokenizer;
        return set.folder(f, o);
    }
};

class MultilingualRecognizer : public ::testing::Test {
protected:
    MultilingualRecognizer() : standIns("ml-rec-" + std::to_string(++sets)) {}
    void SetUp() override { env.set("VOCALITH_DISABLE_TOKEN_PREALLOC", std::nullopt); }

    fs::path folder(const std::vector<std::string>& models, bool stateful = false, bool tokenizer = true) {
        return standIns.folder(dir / ("set" + std::to_string(++folders)), models, stateful, tokenizer);
    }
    std::unique_ptr<StreamingNemotronMultilingualAsrManager> loaded(const fs::path& f) {
        auto r = std::make_unique<StreamingNemotronMultilingualAsrManager>();
        r->loadModels(f);
        return r;
    }

    using Run = tone_set::ToneRun;
    // Five chunks and a half, fed in pieces, then finish().
    static Run stream(StreamingNemotronMultilingualAsrManager& r, bool retry = false) {
        return tone_set::stream(r, retry);
    }

    static inline std::atomic<int> sets{0};
    StandIns standIns;
    test::ScopedEnv env;
    testsupport::TempDir dir{"multilingual-recognizer"};
    int folders = 0;
};

bool sameTimings(const std::vector<TokenTiming>& a, const std::vector<TokenTiming>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].tokenId != b[i].tokenId || a[i].startTime != b[i].startTime || a[i].endTime != b[i].endTime)
            return false;
    return true;
}

}  // namespace

TEST_F(MultilingualRecognizer, IntakeCutsWholeChunksAndKeepsTheRestPending) {
    StreamingNemotronMultilingualAsrManager r;
    EXPECT_THROW(r.process(std::vector<float>(kChunk, 0.f)), ASRError);
    EXPECT_EQ(r.pendingSampleCount(), 0);
    r.loadModels(folder({"b1"}));
    const std::int64_t warmUp = standIns.control->encoderCalls;
    EXPECT_EQ(r.process(std::vector<float>(44800, 0.f)), "");
    EXPECT_EQ(r.processedChunks(), 2);
    EXPECT_EQ(r.pendingSampleCount(), 8960);
    EXPECT_EQ(r.absoluteFrameBase(), 2 * kFrames);
    EXPECT_EQ(standIns.control->encoderCalls - warmUp, 2);
}

TEST_F(MultilingualRecognizer, FinishDecodesEveryPendingChunkThenThePaddedRest) {
    // One sample pads to one chunk.
    auto one = loaded(folder({"b1"}));
    one->process(std::vector<float>(1, 0.5f));
    one->finish();
    EXPECT_EQ(one->processedChunks(), 1);
    EXPECT_EQ(one->pendingSampleCount(), 0);

    // Three and a half chunks buffered without decoding: all four decode, in order.
    auto buffered = loaded(folder({"b1"}));
    auto fed = loaded(folder({"b1"}));
    const std::vector<float> audio(kChunk * 3 + kChunk / 2, 0.01f);
    platform::media::PCMBuffer buffer(platform::media::AudioFormat::standard(16000, 1),
                                      static_cast<std::uint32_t>(audio.size()));
    buffer.setFrameLength(static_cast<std::uint32_t>(audio.size()));
    std::copy(audio.begin(), audio.end(), buffer.floatChannelData(0));
    buffered->appendAudio(buffer);
    const auto text = buffered->finishWithTokenTimings();
    fed->process(audio);
    const auto expected = fed->finishWithTokenTimings();
    EXPECT_EQ(buffered->processedChunks(), 4);
    EXPECT_EQ(text.text, expected.text);
    EXPECT_FALSE(text.text.empty());
    EXPECT_TRUE(sameTimings(text.timings, expected.timings));
    EXPECT_EQ(buffered->lastDecodeStats().processedChunks, 4);
}

TEST_F(MultilingualRecognizer, AFailedFinishLeavesItsAudioUnpadded) {
    auto r = loaded(folder({"b1"}));
    r->process(std::vector<float>(1000, 0.01f));
    standIns.control->failChunk = 0;
    standIns.control->failFrame = 1;
    EXPECT_THROW(r->finish(), std::exception);
    EXPECT_EQ(r->pendingSampleCount(), 1000);
    EXPECT_TRUE(r->accumulatedTokenIds().empty());
    EXPECT_EQ(r->processedChunks(), 0);
}

// Every decode path, cache-tensor and stateful encoder: a failure at chunk n, frame 5, retried,
// gives the clean run's tokens, text and timings, and the paths agree with each other.
TEST_F(MultilingualRecognizer, AFailedChunkRetriedDecodesAsACleanRunOnEveryPath) {
    const std::vector<std::vector<std::string>> paths{{"b3", "b1"}, {"b2"}, {"b1"}, {"decoder", "joint"}};
    std::optional<Run> reference;
    for (const auto& models : paths)
        for (const bool stateful : {false, true})
            for (const std::int64_t failAt : {0, 2}) {
                SCOPED_TRACE(models.front() + (stateful ? " stateful" : "") + " chunk " + std::to_string(failAt));
                const auto f = folder(models, stateful);
                auto clean = loaded(f);
                const auto expected = stream(*clean);
                auto failing = loaded(f);
                standIns.control->failChunk = failAt;
                standIns.control->failFrame = 5;
                const auto got = stream(*failing, true);
                EXPECT_EQ(standIns.control->failChunk, -1);  // the failure did happen
                EXPECT_EQ(got.ids, expected.ids);
                EXPECT_EQ(got.text, expected.text);
                EXPECT_EQ(got.language, expected.language);
                EXPECT_TRUE(sameTimings(got.timings, expected.timings));
                EXPECT_EQ(failing->processedChunks(), clean->processedChunks());
                EXPECT_EQ(failing->chunkCount(), clean->chunkCount() + 1);
                if (!reference) reference = expected;
                EXPECT_EQ(expected.ids, reference->ids);
                EXPECT_TRUE(sameTimings(expected.timings, reference->timings));
            }
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->language, "en");
    EXPECT_FALSE(reference->text.empty());
    EXPECT_EQ(reference->text.find("<en>"), std::string::npos);
    // Tags have no timing.
    EXPECT_LT(reference->timings.size(), reference->ids.size());
}

// Every decoder step reads the state its last accepted token left (h_out = h_in + 1 counts the
// accepted tokens, c_out is the token fed), on every path, with a chunk failing halfway and
// retried: a step may not write its state over one still in use, the stream's or the one a failed
// chunk goes back to.
TEST_F(MultilingualRecognizer, EveryStepReadsTheStateItsLastAcceptedTokenLeft) {
    const std::vector<std::vector<std::string>> paths{{"b3", "b1"}, {"b2"}, {"b1"}, {"decoder", "joint"}};
    for (const auto& models : paths) {
        SCOPED_TRACE(models.front());
        auto r = loaded(folder(models));
        auto& control = *standIns.control;
        const auto reads = [&] {
            std::lock_guard lock(control.mutex);
            return control.stateReads;
        };
        {
            std::lock_guard lock(control.mutex);
            control.stateReads.clear();
            control.recordStates = true;
        }
        for (std::int64_t chunk = 0; chunk < 5; ++chunk) {
            const std::size_t before = reads().size();
            if (chunk == 2) control.failChunk = 2, control.failFrame = 5;
            try {
                r->process(std::vector<float>(kChunk, 0.01f));
            } catch (const std::exception&) {
                {
                    std::lock_guard lock(control.mutex);
                    control.stateReads.resize(before);  // the failed try's steps
                }
                r->process(std::span<const float>());
            }
        }
        EXPECT_EQ(control.failChunk, -1);  // the failure did happen
        {
            std::lock_guard lock(control.mutex);
            control.recordStates = false;
        }
        const auto steps = reads();
        ASSERT_FALSE(steps.empty());
        std::size_t accepted = 0;
        double c = 0;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (i > 0 && steps[i].token != steps[i - 1].token) ++accepted, c = double(steps[i - 1].token);
            ASSERT_EQ(steps[i].h, double(accepted)) << "step " << i;
            ASSERT_EQ(steps[i].c, c) << "step " << i;
        }
        EXPECT_EQ(accepted, r->accumulatedTokenIds().size());
    }
}

TEST_F(MultilingualRecognizer, ACancelledChunkIsUndoneWhole) {
    const auto f = folder({"b1"});
    auto clean = loaded(f);
    const auto expected = stream(*clean);
    auto r = loaded(f);
    std::stop_source stop;
    {
        std::lock_guard lock(standIns.control->mutex);
        standIns.control->onStep = [&](std::int64_t chunk, std::int64_t t) {
            if (chunk == 1 && t == 6) stop.request_stop();
        };
    }
    const std::vector<float> audio(kChunk * 2, 0.01f);
    EXPECT_THROW(r->process(audio, stop.get_token()), platform::CancellationError);
    {
        std::lock_guard lock(standIns.control->mutex);
        standIns.control->onStep = nullptr;
    }
    EXPECT_EQ(r->processedChunks(), 1);
    EXPECT_EQ(r->pendingSampleCount(), kChunk);
    r->process(std::vector<float>(kChunk * 3, 0.01f));
    const auto got = r->finishWithTokenTimings();
    EXPECT_EQ(got.text, expected.text);
    EXPECT_TRUE(sameTimings(got.timings, expected.timings));
}

TEST_F(MultilingualRecognizer, LoadingInstallsTheNewSetWholeOrNothing) {
    auto r = loaded(folder({"b1"}));
    // A folder without a decode path is refused, and the recognizer keeps the set it had.
    try {
        r->loadModels(folder({}));
        FAIL() << "loaded a folder without a decode path";
    } catch (const ASRError& e) {
        EXPECT_NE(std::string(e.what()).find("No decode path in "), std::string::npos) << e.what();
    }
    // So does a folder whose tokenizer is missing.
    EXPECT_ANY_THROW(r->loadModels(folder({"decoder", "joint"}, false, false)));
    EXPECT_TRUE(r->isReady());
    const std::int64_t before = standIns.control->stepCalls;
    r->process(std::vector<float>(kChunk, 0.01f));
    EXPECT_GT(standIns.control->stepCalls, before);

    // A second folder without the fused model decodes on its own bare pair, not the first's B1:
    // the same stream through it gives the bare path's twice-as-many calls.
    r->loadModels(folder({"decoder", "joint"}));
    auto bareOnly = loaded(folder({"decoder", "joint"}));
    const std::int64_t start = standIns.control->stepCalls;
    stream(*r);
    const std::int64_t viaReload = standIns.control->stepCalls - start;
    stream(*bareOnly);
    EXPECT_EQ(standIns.control->stepCalls - start - viaReload, viaReload);
    EXPECT_EQ(r->promptId(), 1);
}

TEST_F(MultilingualRecognizer, ResetStartsAFreshStreamAndCleanupReleasesEveryModel) {
    const auto f = folder({"b2", "decoder", "joint"});
    auto fresh = loaded(f);
    const auto expected = stream(*fresh);
    auto r = loaded(f);
    r->process(std::vector<float>(kChunk * 2 + 100, 0.01f));
    r->reset();
    EXPECT_TRUE(r->accumulatedTokenIds().empty());
    EXPECT_EQ(r->absoluteFrameBase(), 0);
    EXPECT_EQ(r->pendingSampleCount(), 0);
    EXPECT_FALSE(r->detectedLanguage());
    const auto again = stream(*r);
    EXPECT_EQ(again.ids, expected.ids);
    EXPECT_TRUE(sameTimings(again.timings, expected.timings));

    r->cleanup();
    EXPECT_FALSE(r->isReady());
    EXPECT_THROW(r->process(std::vector<float>(kChunk, 0.f)), ASRError);
    EXPECT_THROW(r->finish(), ASRError);
    EXPECT_EQ(r->getPartialTranscript(), "");
}

TEST_F(MultilingualRecognizer, TheForcedPrefixSeedsTheDecoderWithTheLanguageTag) {
    auto r = loaded(folder({"b1", "decoder", "joint"}));
    r->setLanguage("en");
    EXPECT_EQ(r->promptId(), 2);
    EXPECT_FALSE(r->detectedLanguage());
    r->setForcedPrefix(true);
    EXPECT_TRUE(r->forcedPrefixEnabled());
    EXPECT_EQ(r->detectedLanguage(), "en");
    r->reset();
    EXPECT_EQ(r->detectedLanguage(), "en");  // seeded again
    r->setLanguage(std::nullopt);
    EXPECT_EQ(r->promptId(), 1);
}

TEST_F(MultilingualRecognizer, TerminalPunctuationIsAddedOnRequest) {
    auto r = loaded(folder({"b1"}));
    r->setAppendTerminalPunctuation(true);
    const auto run = stream(*r);
    ASSERT_FALSE(run.text.empty());
    EXPECT_EQ(run.text.back(), '.');
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(run.text.front())));
    EXPECT_EQ(r->finish(), "");
    EXPECT_EQ(r->lastDecodeStats().tokenCount, 0);
}

namespace {
CustomVocabularyTerm vocabularyTerm(std::string text) {
    return CustomVocabularyTerm(std::move(text), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}
bool hasId(const std::vector<std::int64_t>& ids, std::int64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

// The stand-ins' logits are one-hot: a boosted candidate ("abc" is id 0) beats every blank.
TEST_F(MultilingualRecognizer, ACustomVocabularyBiasesThroughTheLogitsModel) {
    const auto argmaxOnly = folder({"b2"});
    const auto reference = stream(*loaded(argmaxOnly));
    ASSERT_FALSE(hasId(reference.ids, 0));

    // Only the fused-argmax model and no "decoder_joint" to load: no bias, the tokens stay.
    auto unbiasable = loaded(argmaxOnly);
    unbiasable->setCustomVocabulary({vocabularyTerm("abc")});
    EXPECT_FALSE(unbiasable->hasVocabularyBias());
    EXPECT_EQ(stream(*unbiasable).ids, reference.ids);

    // With "decoder_joint" in the folder, the bias loads it and steers the tokens.
    const auto both = folder({"b2", "b1"});
    auto biased = loaded(both);
    biased->setCustomVocabulary({vocabularyTerm("abc")});
    const auto steered = stream(*biased);
    EXPECT_TRUE(hasId(steered.ids, 0));
    // It survives a reload, and a failed chunk retried leaves the bias's history as it was.
    biased->loadModels(both);
    EXPECT_TRUE(biased->hasVocabularyBias());
    standIns.control->failChunk = 2;
    standIns.control->failFrame = 5;
    const auto retried = stream(*biased, true);
    EXPECT_EQ(standIns.control->failChunk, -1);
    EXPECT_EQ(retried.ids, steered.ids);

    // No usable term: no bias.
    biased->setCustomVocabulary({vocabularyTerm("ab")});
    EXPECT_FALSE(biased->hasVocabularyBias());
    biased->reset();
    EXPECT_EQ(stream(*biased).ids, reference.ids);
}

namespace {
CustomVocabularyTerm weightedTerm(std::string text, float weight) {
    return CustomVocabularyTerm(std::move(text), weight, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}
// The vocabulary lines a call logged, "I " for info and "E " for a warning or an error.
std::vector<std::string> vocabularyLines(const platform::log::ScopedCapture& log) {
    std::vector<std::string> out;
    for (const auto& e : log.entries())
        if (e.category == "NemotronMultilingualStreaming" &&
            (e.message.starts_with("Custom vocabulary") || e.message.starts_with("Loaded decoder_joint")))
            out.push_back((e.type == platform::log::Type::info ? "I " : "E ") + e.message);
    return out;
}
const std::string kOnlyArgmax =
    "E Custom vocabulary requires a logits-producing step decoder, but only the fused-argmax (decoder_joint_argmax) "
    "asset is loaded. Vocabulary biasing is DISABLED. Ship the decoder_joint_noencproj or decoder_joint asset to "
    "enable it.";
const std::string kLoadedB1 =
    "I Loaded decoder_joint for custom vocabulary \u2014 the fused-argmax (B2) path exposes no logits, so biased "
    "decoding uses B1";
const std::string kActive =
    "I Custom vocabulary active: preferring the logits-producing step decoder over the fused-argmax "
    "(decoder_joint_argmax) asset so emissions can be biased";
}  // namespace

// "decoder_joint" is loaded only when the fused-argmax model is the sole step model; with a bias
// the steps go B3, B1, the bare pair, B2. Every outcome is logged at its level.
TEST_F(MultilingualRecognizer, TheVocabularyRebuildLoadsDecoderJointOnlyWhenNothingElseGivesLogits) {
    const std::string overweight =
        "E Custom vocabulary: 1 term(s) with weight > 6.0 use the 4.5 default instead (a weight that large is a CTC "
        "rescoring value, not a per-token logit bonus)";
    struct Case {
        const char* name;
        std::vector<std::string> models;
        bool brokenB1;  // an unloadable "decoder_joint.mlmodelc" beside them
        std::vector<CustomVocabularyTerm> terms;
        std::vector<std::string> lines;  // a line ending in a space is a prefix
        bool bias;
        bool bare;  // biased steps run on the bare pair
    };
    const auto abc = vocabularyTerm("abc");
    const std::vector<Case> cases{
        {"argmax only", {"b2"}, false, {abc}, {kOnlyArgmax}, false, false},
        {"argmax and decoder_joint files", {"b2", "b1"}, false, {abc}, {kLoadedB1, kActive}, true, false},
        {"argmax, bare pair and decoder_joint files", {"b2", "decoder", "joint", "b1"}, false, {abc}, {kActive}, true, true},
        {"decoder_joint that fails to load", {"b2"}, true, {abc},
         {"E Custom vocabulary: failed to load decoder_joint from ", kOnlyArgmax}, false, false},
        {"overweight term", {"b1"}, false, {weightedTerm("abc", 12)}, {overweight}, true, false},
        {"no usable term", {"b1"}, false, {vocabularyTerm("ab"), weightedTerm("abc", 0)},
         {"E Custom vocabulary: no usable terms after length/weight guards"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = folder(c.models);
        if (c.brokenB1) fs::create_directories(f / "decoder_joint.mlmodelc");
        auto r = loaded(f);
        platform::log::ScopedCapture log;
        r->setCustomVocabulary(c.terms);
        auto lines = vocabularyLines(log);
        for (std::size_t i = 0; i < std::min(lines.size(), c.lines.size()); ++i)
            if (c.lines[i].ends_with(" ") && lines[i].starts_with(c.lines[i]))
                lines[i] = c.lines[i];
        EXPECT_EQ(lines, c.lines);
        if (const auto raw = vocabularyLines(log); c.brokenB1 && !raw.empty()) {
            EXPECT_TRUE(raw[0].starts_with(c.lines[0] + f.string() + ": ")) << raw[0];
        }
        EXPECT_EQ(r->hasVocabularyBias(), c.bias);
        const auto decoderCallsBefore = standIns.control->decoderCalls.load();
        const auto run = stream(*r);
        EXPECT_EQ(hasId(run.ids, 0), c.bias);
        EXPECT_EQ(standIns.control->decoderCalls > decoderCallsBefore, c.bare);
    }
}

// A recognizer set up from shared models has no bias until a vocabulary is given after the set-up,
// and has no folder to load "decoder_joint" from: not even the one an earlier load came from.
TEST_F(MultilingualRecognizer, ASharedSetUpHasNoBiasUntilAVocabularyFollowsIt) {
    const auto withLogits = NemotronMultilingualModels::preloadShared(folder({"b1"}), std::nullopt);
    StreamingNemotronMultilingualAsrManager r;
    r.setCustomVocabulary({vocabularyTerm("abc")});
    {
        platform::log::ScopedCapture log;
        r.loadFromShared(withLogits);
        const auto lines = log.messages("NemotronMultilingualStreaming");
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Nemotron multilingual manager initialized from shared models (1120ms chunks)."),
                  lines.end());
    }
    EXPECT_FALSE(r.hasVocabularyBias());
    EXPECT_FALSE(hasId(stream(r).ids, 0));
    r.setCustomVocabulary({vocabularyTerm("abc")});
    EXPECT_TRUE(r.hasVocabularyBias());
    EXPECT_TRUE(hasId(stream(r).ids, 0));

    const auto argmaxWithB1Files = folder({"b2", "b1"});
    const auto argmaxOnly = NemotronMultilingualModels::preloadShared(argmaxWithB1Files, std::nullopt);
    ASSERT_FALSE(argmaxOnly.decoderJoint);
    r.loadModels(argmaxWithB1Files);
    r.loadFromShared(argmaxOnly);
    platform::log::ScopedCapture log;
    r.setCustomVocabulary({vocabularyTerm("abc")});
    EXPECT_EQ(vocabularyLines(log), std::vector<std::string>{kOnlyArgmax});
    EXPECT_FALSE(r.hasVocabularyBias());
}

// A reset that cannot make fresh state says so and leaves none: decoding refuses until a reset
// that succeeds, which decodes as a clean stream.
TEST_F(MultilingualRecognizer, AResetThatCannotMakeFreshStateLeavesNone) {
    auto r = loaded(folder({"b1"}));
    const auto reference = stream(*r);
    platform::log::ScopedCapture log;
    {
        platform::ml::ScopedArrayAllocationFailure failing;
        r->reset();
    }
    const auto entries = log.entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const platform::log::Entry& e) {
        return e.type == platform::log::Type::error && e.message.starts_with("Failed to reset states: ");
    }));
    EXPECT_FALSE(r->isReady());
    const auto error = testsupport::catchError<ASRError>([&] { r->process(std::vector<float>(kChunk, 0.01f)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), ASRError::Case::notInitialized);
    r->reset();
    EXPECT_TRUE(r->isReady());
    EXPECT_EQ(stream(*r).ids, reference.ids);
}

namespace timer_clock {
// Ticks once per reading on the owner's thread, and a thousand more for each encoder run there.
std::atomic<std::uint64_t> now{0};
std::atomic<std::thread::id> owner;
std::uint64_t read() {
    if (std::this_thread::get_id() == owner.load()) ++now;
    return now.load();
}
}  // namespace timer_clock

// A chunk that takes the encoding prepared during the previous one spends preparation time, not
// encoder time; a chunk that runs the encoder spends its mel on preparation and its run on encoding.
TEST_F(MultilingualRecognizer, EachTimerTakesItsOwnSpan) {
    auto r = loaded(folder({"b1"}));
    timer_clock::owner = std::this_thread::get_id();
    standIns.control->onEncode = [](std::int64_t) {
        if (std::this_thread::get_id() == timer_clock::owner.load()) timer_clock::now += 1000;
    };
    setNemotronTimerClockForTesting(&timer_clock::read);
    struct Restore {
        ~Restore() { setNemotronTimerClockForTesting(nullptr); }
    } restore;
    const auto prep = r->prepNanos(), enc = r->encNanos(), dec = r->decNanos();
    const auto encoderCalls = standIns.control->encoderCalls.load();
    // Chunk 0 runs the encoder and prepares chunk 1 beside its decoding; chunk 1 takes that.
    r->process(std::vector<float>(2 * kChunk, 0.01f));
    ASSERT_EQ(r->processedChunks(), 2);
    ASSERT_EQ(standIns.control->encoderCalls - encoderCalls, 2);
    EXPECT_EQ(r->prepNanos() - prep, 2u) << "one tick for chunk 0's mel, one for chunk 1's taking";
    EXPECT_EQ(r->encNanos() - enc, 1001u) << "chunk 0's encoder run alone";
    EXPECT_EQ(r->decNanos() - dec, 2u);
}

// "bcd" has no fresh start in the vocabulary, only "cd" continuing "▁b": a chunk that fails right
// after emitting "▁b" must put the history back, or its retry opens with a continuation.
TEST_F(MultilingualRecognizer, AFailedChunkPutsBackTheBiasHistoryItBegan) {
    const auto f = folder({"b1"});
    auto clean = loaded(f);
    clean->setCustomVocabulary({vocabularyTerm("bcd")});
    const auto expected = stream(*clean);
    ASSERT_TRUE(hasId(expected.ids, 8));
    EXPECT_NE(expected.text.find("bcd"), std::string::npos) << expected.text;

    auto r = loaded(f);
    r->setCustomVocabulary({vocabularyTerm("bcd")});
    // Chunk 1, frame 7 speaks "▁b" (code 2): its second call, which would choose "cd", fails.
    standIns.control->failChunk = 1;
    standIns.control->failFrame = 7;
    standIns.control->failAfterCalls = 1;
    const auto retried = stream(*r, true);
    EXPECT_EQ(standIns.control->failChunk, -1);
    EXPECT_EQ(retried.ids, expected.ids);
    EXPECT_EQ(retried.text, expected.text);
    EXPECT_TRUE(sameTimings(retried.timings, expected.timings));
}

// Without the batched joint the load says so: at info normally, at warning when the path was asked
// for; an explicit "no" in any case wins, quoted as written.
TEST_F(MultilingualRecognizer, TheLoadReportsWhetherTheSpeculativePathCanRun) {
    const auto f = folder({"b1"});
    const std::string missing =
        "Smart-spec: assets missing (joint_noencproj_batched.mlpackage); falling back to legacy inner loop";
    struct Case {
        std::optional<std::string> value;
        std::string line;
        bool warning;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, missing, false},
                                           {"1", missing, true},
                                           {"", missing, true},
                                           {"FALSE", "Smart-spec: explicitly disabled via VOCALITH_ENABLE_SMART_SPECULATIVE=FALSE", false},
                                           {"No", "Smart-spec: explicitly disabled via VOCALITH_ENABLE_SMART_SPECULATIVE=No", false}}) {
        SCOPED_TRACE(c.value.value_or("unset"));
        env.set("VOCALITH_ENABLE_SMART_SPECULATIVE", c.value);
        platform::log::ScopedCapture log;
        loaded(f);
        const auto entries = log.entries();
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [](const auto& e) { return e.message.rfind("Smart-spec:", 0) == 0; });
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(it->message, c.line);
        EXPECT_EQ(it->type != platform::log::Type::info, c.warning);
    }
}

class MultilingualRecognizerConcurrency : public MultilingualRecognizer {};

TEST_F(MultilingualRecognizerConcurrency, ResetOrCleanupDuringAPredictionCannotWriteTheOldStreamBack) {
    for (const bool cleanup : {false, true}) {
        auto r = loaded(folder({"b1"}));
        std::atomic<bool> inPrediction{false};
        {
            std::lock_guard lock(standIns.control->mutex);
            standIns.control->onStep = [&](std::int64_t chunk, std::int64_t t) {
                if (chunk == 0 && t == 3) inPrediction = true;
            };
        }
        std::thread feeder([&] { r->process(std::vector<float>(kChunk * 2, 0.01f)); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!inPrediction && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_TRUE(inPrediction);
        if (cleanup) r->cleanup();
        else r->reset();
        feeder.join();
        {
            std::lock_guard lock(standIns.control->mutex);
            standIns.control->onStep = nullptr;
        }
        EXPECT_TRUE(r->accumulatedTokenIds().empty());
        EXPECT_EQ(r->absoluteFrameBase(), 0);
        EXPECT_EQ(r->processedChunks(), 0);
        EXPECT_EQ(r->pendingSampleCount(), 0);
        EXPECT_EQ(r->isReady(), !cleanup);
    }
}

TEST_F(MultilingualRecognizerConcurrency, APartialCallbackSeesTheCommittedChunkAndMayCallBack) {
    auto r = loaded(folder({"b1"}));
    std::vector<std::string> seen;
    bool agreed = true;
    r->setPartialCallback([&](const std::string& text) {
        seen.push_back(text);
        agreed = agreed && r->getPartialTranscript() == text;
    });
    r->process(std::vector<float>(kChunk * 3, 0.01f));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(agreed);
    EXPECT_EQ(seen.back(), r->getPartialTranscript());
}

TEST_F(MultilingualRecognizerConcurrency, TwoRecognizersShareOneSetWithStatesOfTheirOwn) {
    const auto set = NemotronMultilingualModels::preloadShared(folder({"b1"}, true), std::nullopt);
    StreamingNemotronMultilingualAsrManager a, b;
    a.loadFromShared(set);
    b.loadFromShared(set);
    Run ra, rb;
    std::thread ta([&] { ra = stream(a); });
    std::thread tb([&] { rb = stream(b); });
    ta.join();
    tb.join();
    auto alone = loaded(folder({"b1"}, true));
    const auto expected = stream(*alone);
    EXPECT_EQ(ra.ids, expected.ids);
    EXPECT_EQ(rb.ids, expected.ids);
    EXPECT_TRUE(sameTimings(ra.timings, expected.timings));
}
