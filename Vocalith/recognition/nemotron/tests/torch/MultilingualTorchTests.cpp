// The multilingual recognizer's whole road on TorchScript stand-ins: each variant of the repository
// on a local hub, fetched by downloadVariant, preloaded once and handed to recognizers, fed a
// tone-coded recording through the real mel front end on every decode path, and compared with the
// tokens, text and times the recording spells. A pre-encode cache or encoder cache that is not the
// previous chunk's would put "MISMATCH" into the transcript; a prompt that does not reach the
// encoder would give the wrong language tag.
//
// Every recognizer of these tests runs behind the voice gate (threshold 0.01, the default hangover
// of 2 chunks), whose settings are read once per process: the recording's long silences skip
// whole chunks, whose frames must still count toward later tokens' times.

#include <gtest/gtest.h>

#include "NemotronTorchFixture.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualVariants.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronVoiceGate.h"
#include "Vocalith/recognition/nemotron/multilingual/StreamingNemotronMultilingualAsrManager.h"
#include "Vocalith/testkit/recognition/asr/ToneCoded.h"

using namespace vocalith;
namespace fs = std::filesystem;

namespace {

const fs::path multilingualStandIns = fs::path(NEMOTRON_TORCH_STANDINS) / "multilingual";
const std::string multilingualRepo(Repo(Repo::nemotronMultilingual).remotePath());

constexpr std::int64_t languageTagTone = 30;  // speaks the language tag of the encoder's prompt

// Silence, the tag, three words, three chunks' silence, three words, then 40 frames of silence.
const std::vector<tonecoded::Segment> toneSegments{{0, 3},  {languageTagTone, 2}, {1, 3}, {2, 2}, {3, 4}, {0, 42},
                                                   {7, 3},  {12, 3},             {20, 2}, {0, 6}, {0, 40}};

struct ToneExpectation {
    std::vector<std::int64_t> ids;  // the tag included
    std::string text;
    std::vector<std::int64_t> frames;  // of each timed token
};

ToneExpectation expectedRun(std::int64_t tag) {
    ToneExpectation e;
    std::int64_t frame = 0, last = -1;
    for (const auto& s : toneSegments) {
        const std::int64_t id = s.token == languageTagTone ? tag : s.token;
        if (s.token > 0 && id != last) {
            e.ids.push_back(id);
            if (s.token != languageTagTone) {
                e.frames.push_back(frame);
                e.text += (e.text.empty() ? "w" : " w") + std::to_string(s.token);
            }
            last = id;
        }
        frame += s.frames;
    }
    return e;
}

const std::vector<float>& toneRecording() {
    static const auto samples = tonecoded::synthesize(toneSegments).samples;
    return samples;
}

struct RepositoryVariant {
    const char* subfolder;  // in the repository and below the stand-ins
    const char* language;
    std::int64_t chunkMs;
    std::int64_t tag;        // the language's tag id in the stand-in vocabulary
    std::int64_t gateSkips;  // quiet chunks past the hangover, the padded last one included
};
const RepositoryVariant repositoryVariants[] = {{"latin/1120ms", "fr", 1120, 41, 4},
                                                {"multilingual/560ms", "ja", 560, 42, 10}};

// The decode paths, by the fused models a folder leaves out: B2 wins over B3 over B1 over the bare
// pair when present.
struct DecodePath {
    const char* name;
    std::vector<std::string> omitted;
};
const DecodePath decodePaths[] = {
    {"B2", {}},
    {"B3", {"decoder_joint_argmax"}},
    {"B1", {"decoder_joint_argmax", "decoder_joint_noencproj"}},
    {"bare", {"decoder_joint_argmax", "decoder_joint_noencproj", "decoder_joint"}},
};

class MultilingualTorch : public test::NemotronTorchTest {
protected:
    void SetUp() override {
        NemotronTorchTest::SetUp();
        // Before this process's first recognizer reads the gate's settings (a test process starts
        // with the runner's environment, whatever ran before main).
        env.set("VOCALITH_VAD_RMS_THRESHOLD", "0.01").set("VOCALITH_VAD_HANGOVER_CHUNKS", std::nullopt);
        ASSERT_EQ(NemotronVoiceGateSettings::process(), (NemotronVoiceGateSettings{0.01f, 2}));
    }

    // The variant's folder without the path's omitted models, as the repository's only content;
    // with `batched` ("k<K>-<type>"), that batched joint beside them.
    void publish(const RepositoryVariant& v, const DecodePath& p, const std::string& batched = {}) {
        fs::remove_all(hub.root() / multilingualRepo);
        const auto add = [&](const fs::path& source) {
            for (const auto& e : fs::recursive_directory_iterator(source)) {
                if (!e.is_regular_file()) continue;
                const auto relative = fs::relative(e.path(), source);
                const auto model = relative.begin()->stem().string();
                if (std::find(p.omitted.begin(), p.omitted.end(), model) != p.omitted.end()) continue;
                hub.writeFile(multilingualRepo, std::string(v.subfolder) + "/" + relative.generic_string(),
                              testsupport::readFile(e.path()));
            }
        };
        add(multilingualStandIns / v.subfolder);
        if (!batched.empty()) add(multilingualStandIns / "batched" / batched);
    }

    struct Run {
        std::vector<std::int64_t> ids;
        StreamingNemotronMultilingualAsrManager::FinishResult result;
        std::optional<std::string> language;
    };
    // Fed in uneven pieces, decoding as it goes, then finished.
    static Run transcribe(StreamingNemotronMultilingualAsrManager& r) {
        const auto& samples = toneRecording();
        const std::size_t sizes[] = {320, 4517, 1999, 12000, 64};
        std::size_t at = 0;
        for (std::size_t i = 0; at < samples.size(); ++i) {
            const auto n = std::min(sizes[i % std::size(sizes)], samples.size() - at);
            r.process(std::span<const float>(samples).subspan(at, n));
            at += n;
        }
        Run run;
        run.ids = r.accumulatedTokenIds();  // finish() closes the utterance; the recording ends quiet
        run.result = r.finishWithTokenTimings();
        run.language = r.lastDecodeStats().detectedLanguage;
        EXPECT_EQ(r.lastDecodeStats().tokenCount, std::int64_t(run.ids.size()));
        return run;
    }

    static void expectTranscript(const Run& run, const ToneExpectation& e) {
        EXPECT_EQ(run.ids, e.ids);
        EXPECT_EQ(run.result.text, e.text);
        ASSERT_EQ(run.result.timings.size(), e.frames.size());
        for (std::size_t i = 0; i < e.frames.size(); ++i) {
            EXPECT_NEAR(run.result.timings[i].startTime, double(e.frames[i]) * 0.08, 1e-9) << i;
            EXPECT_NEAR(run.result.timings[i].endTime, double(e.frames[i] + 1) * 0.08, 1e-9) << i;
        }
    }

    fs::path models() const { return dir / "models"; }
};

}  // namespace

// Every path of both variants: hub -> downloadVariant -> preloadShared -> loadFromShared, the
// language's prompt, the gate's skips, and the exact ids, text and times.
TEST_F(MultilingualTorch, EveryDecodePathOfEveryVariantTranscribesTheRecordingExactly) {
    for (const auto& v : repositoryVariants)
        for (const auto& p : decodePaths) {
            SCOPED_TRACE(std::string(v.subfolder) + " " + p.name);
            fs::remove_all(models());
            publish(v, p);
            const auto folder = NemotronMultilingualVariants::downloadVariant(v.language, v.chunkMs, models());
            ASSERT_EQ(folder, models() / "nemotron-multilingual" / v.subfolder);
            const auto set = NemotronMultilingualModels::preloadShared(folder, std::nullopt);
            EXPECT_EQ(set.encoderIsStateful, v.chunkMs == 560);
            StreamingNemotronMultilingualAsrManager r;
            r.loadFromShared(set);
            r.setLanguage(v.language);
            const auto run = transcribe(r);
            expectTranscript(run, expectedRun(v.tag));
            EXPECT_EQ(run.language, std::string(v.language));
            EXPECT_EQ(r.vadSkipCount(), v.gateSkips);
        }
    // The stand-ins fit every warm-up prediction and the loads' checks.
    for (const auto& e : log.entries())
        EXPECT_TRUE(e.type != platform::log::Type::error && e.type != platform::log::Type::fault)
            << e.category << ": " << e.message;
}

// The speculative windows on the whole road: each batched joint (K = 1, 3, 4, 8, float32 and float16
// scores, each type on each variant), its K taken from the model through the shared set, the drains
// on each decode path in turn. Silent windows must decide exactly what the per-frame loops decide:
// the same ids, text and times, one window with a hit per token.
TEST_F(MultilingualTorch, SpeculativeWindowsOfEveryBatchedJointTranscribeTheRecordingExactly) {
    env.set("VOCALITH_ENABLE_SMART_SPECULATIVE", std::nullopt);
    const std::int64_t windows[] = {1, 3, 4, 8};
    std::size_t turn = 0;
    for (const auto& v : repositoryVariants)
        for (std::size_t i = 0; i < std::size(windows); ++i, ++turn) {
            const auto k = windows[i];
            const auto batched = "k" + std::to_string(k) + ((i + turn / 4) % 2 ? "-float16" : "-float32");
            const auto& p = decodePaths[turn % std::size(decodePaths)];
            SCOPED_TRACE(std::string(v.subfolder) + " " + batched + " drains on " + p.name);
            fs::remove_all(models());
            publish(v, p, batched);
            const auto folder = NemotronMultilingualVariants::downloadVariant(v.language, v.chunkMs, models());
            const auto set = NemotronMultilingualModels::preloadShared(folder, std::nullopt);
            ASSERT_TRUE(set.jointNoEncProjBatched);
            StreamingNemotronMultilingualAsrManager r;
            r.loadFromShared(set);
            r.setLanguage(v.language);
            const auto run = transcribe(r);
            const auto expected = expectedRun(v.tag);
            expectTranscript(run, expected);
            EXPECT_EQ(r.vadSkipCount(), v.gateSkips);
            EXPECT_EQ(r.specWindowsHitNonBlank(), std::int64_t(expected.ids.size()));
            EXPECT_GT(r.specWindowsAllBlank(), 0);
            EXPECT_EQ(r.specWindowsTotal(), r.specWindowsAllBlank() + r.specWindowsHitNonBlank());
        }
    for (const auto& e : log.entries())
        EXPECT_TRUE(e.type != platform::log::Type::error && e.type != platform::log::Type::fault)
            << e.category << ": " << e.message;
}

// The same recording through loadModels(from:), without a language: the automatic prompt's tag.
TEST_F(MultilingualTorch, LoadingTheFolderDirectlyGivesTheSameTranscript) {
    for (const auto& v : repositoryVariants) {
        SCOPED_TRACE(v.subfolder);
        StreamingNemotronMultilingualAsrManager r;
        r.loadModels(multilingualStandIns / v.subfolder);
        const auto run = transcribe(r);
        expectTranscript(run, expectedRun(40));
        EXPECT_EQ(run.language, "en");
        // A second utterance after reset() starts from fresh caches and state.
        r.reset();
        r.setLanguage(v.language);
        const auto again = transcribe(r);
        expectTranscript(again, expectedRun(v.tag));
    }
}

// Two recognizers on one preloaded stateful set, fed in turns: each keeps its own encoder state.
TEST_F(MultilingualTorch, RecognizersOnOneSharedSetKeepTheirOwnEncoderState) {
    const auto set = NemotronMultilingualModels::preloadShared(multilingualStandIns / "multilingual/560ms", std::nullopt);
    ASSERT_TRUE(set.encoderIsStateful);
    StreamingNemotronMultilingualAsrManager a, b;
    a.loadFromShared(set);
    b.loadFromShared(set);
    b.setLanguage("ja");
    const auto& samples = toneRecording();
    for (std::size_t at = 0; at < samples.size(); at += 8960) {
        const auto piece = std::span<const float>(samples).subspan(at, std::min<std::size_t>(8960, samples.size() - at));
        a.process(piece);
        b.process(piece);
    }
    EXPECT_EQ(a.accumulatedTokenIds(), expectedRun(40).ids);
    EXPECT_EQ(b.accumulatedTokenIds(), expectedRun(42).ids);
    const auto ra = a.finishWithTokenTimings();
    const auto rb = b.finishWithTokenTimings();
    EXPECT_EQ(ra.text, expectedRun(40).text);
    EXPECT_EQ(rb.text, expectedRun(42).text);
}
