#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Vocalith/recognition/nemotron/multilingual/NemotronBlankRescue.h"
#include "Vocalith/recognition/nemotron/multilingual/StreamingNemotronMultilingualAsrManager.h"
#include "Vocalith/testkit/HubFixture.h"
#include "Vocalith/testkit/recognition/nemotron/NemotronMultilingualStandIns.h"
#include "Vocalith/testkit/recognition/streaming/EouRecordings.h"
#include "platform/log/Log.h"
#include "platform/testsupport/TempDir.h"

namespace failure_injection_tests {

using namespace vocalith;

// Where a run fails, once: at the n-th encoder call given a "cache_len" of L, which tells the
// chunks apart whichever thread encodes them (the running stream's chunk k has k + 1, its
// preparation made beside chunk k - 1 as well; a second decoding starts again at 1), or at the
// n-th call of the model the drains use. 0: never.
struct Injection {
    std::mutex mutex;
    std::map<std::int64_t, int> encodings;  // by "cache_len"
    std::int64_t failCacheLength = 0;
    int failEncoding = 0;
    std::atomic<int> drains{0}, failDrain{0};
    std::string drainModel;
};

// The real-shape stand-ins on a tone-coded stream of four chunks, every one of them loud, handed
// over in one call: w1 at frame 0; tone 1 again at frames 18 to 20, which the running stream,
// fed w1 last, does not emit, so its span is decoded again from a fresh state and w1 spliced in
// at frame 18; w2 at 32 and w3 at 46. Every chunk after the first is prepared ahead, every word
// is found by a speculative window and followed by a drain.
class MultilingualFailures : public ::testing::Test {
protected:
    MultilingualFailures() {
        scripts.prefix = "failure-injection";
        scripts.onEncoderCall = [i = injection](const platform::ml::ScriptedCall& call) {
            const auto length = static_cast<std::int64_t>(call.input("cache_len")[0]);
            std::lock_guard lock(i->mutex);
            if (++i->encodings[length] == i->failEncoding && length == i->failCacheLength)
                throw std::runtime_error("injected encoder failure");
        };
        scripts.onDecodeCall = [i = injection](std::string_view model) {
            if (model == i->drainModel && ++i->drains == i->failDrain) throw std::runtime_error("injected drain failure");
        };
        scripts.registerAll();
    }
    void SetUp() override {
        env.set("VOCALITH_DISABLE_TRIPLE_STAGE", std::nullopt).set("VOCALITH_ENABLE_SMART_SPECULATIVE", std::nullopt);
        ASSERT_TRUE(NemotronBlankRescueSettings::process().active()) << "this process runs without the rescue";
    }

    struct Outcome {
        std::vector<std::string> tokens;  // "id@frame"
        std::string text;
        int failedCalls = 0;
        std::int64_t spans = 0, rescues = 0, windows = 0;
        bool warned = false;
    };

    // Armed after the load, whose warm-up encodes too.
    Outcome run(const std::filesystem::path& folder, std::int64_t cacheLength, int encoding, int drain) {
        StreamingNemotronMultilingualAsrManager r;
        r.loadModels(folder);
        arm(cacheLength, encoding, drain);
        platform::log::ScopedCapture log;
        Outcome out;
        try {
            r.process(recording.samples);
        } catch (const std::exception&) {
            ++out.failedCalls;
        }
        // A failed call keeps what it did not decode: the caller calls again.
        for (int call = 0; call < 3 && r.pendingSampleCount() >= r.config().chunkSamples(); ++call) {
            try {
                r.process(std::span<const float>());
            } catch (const std::exception&) {
                ++out.failedCalls;
            }
        }
        out.spans = r.detectedBlankSpanCount();
        out.rescues = r.blankRescueCount();
        out.windows = r.specWindowsTotal();
        const auto done = r.finishWithTokenTimings();
        out.text = done.text;
        for (const auto& t : done.timings)
            out.tokens.push_back(std::to_string(t.tokenId) + "@" + std::to_string(std::llround(t.startTime / 0.08)));
        for (const auto& e : log.entries())
            out.warned = out.warned || (e.type != platform::log::Type::info &&
                                        e.message.find("Next-chunk preparation failed") != std::string::npos);
        arm(0, 0, 0);
        return out;
    }

    void arm(std::int64_t cacheLength, int encoding, int drain) {
        std::lock_guard lock(injection->mutex);
        injection->encodings.clear();
        injection->drains = 0;
        injection->failCacheLength = cacheLength;
        injection->failEncoding = encoding;
        injection->failDrain = drain;
    }

    std::shared_ptr<Injection> injection = std::make_shared<Injection>();
    testkit::NemotronMultilingualStandIns scripts;
    const testkit::EouRecording recording =
        testkit::speakTones({{1, 3}, {0, 15}, {1, 3}, {0, 11}, {2, 3}, {0, 11}, {3, 3}, {0, 7}});
    vocalith::test::ScopedEnv env;
    testsupport::TempDir dir{"failure-injection"};
};

// A failure in a next-chunk preparation costs nothing but its head start; a failed drain fails
// its chunk, which is undone whole and decoded again by the next call; a failed second decoding
// is the call's error and loses only what it would have spliced in. Either way no token is lost
// or doubled, and every time stays where the clean run has it.
TEST_F(MultilingualFailures, EachFailurePointLeavesTheCleanTranscriptOrItsDocumentedSurvivor) {
    const std::vector<std::string> clean{"1@0", "1@18", "2@32", "3@46"};
    const std::vector<std::string> unrescued{"1@0", "2@32", "3@46"};
    struct Case {
        const char* point;
        std::int64_t cacheLength;  // of the failing encoder call
        int encoding, drain;
        int failedCalls;
        const std::vector<std::string>& tokens;
    };
    // Drains in order: chunk 0's w1, the second decoding's w1, chunk 2's w2, chunk 3's w3.
    const std::vector<Case> cases{
        {"none", 0, 0, 0, 0, clean},
        {"the first preparation", 2, 1, 0, 0, clean},
        {"the preparation beside the chunk that closes the span", 3, 1, 0, 0, clean},
        {"the first chunk's drain", 0, 0, 1, 1, clean},
        {"a prepared chunk's drain", 0, 0, 3, 1, clean},
        {"the second decoding's drain", 0, 0, 2, 1, unrescued},
        {"the second decoding's encoder", 1, 2, 0, 1, unrescued},
        {"the second decoding's flushing chunk", 2, 2, 0, 1, unrescued},
    };
    struct Set {
        std::vector<std::string> models;
        std::string drainModel;
    };
    for (const auto& set : std::vector<Set>{{{"decoder", "joint", "joint_noencproj_batched"}, "joint"},
                                            {{"decoder_joint", "decoder", "joint_noencproj_batched"}, "decoder_joint"}}) {
        const auto folder = dir / set.drainModel;
        scripts.writeFolder(folder, 1120, set.models);
        injection->drainModel = set.drainModel;
        for (const auto& c : cases) {
            // Drains on the fused model: the drain cases (and the clean run) are enough.
            if (set.drainModel == "decoder_joint" && c.cacheLength != 0) continue;
            SCOPED_TRACE(set.drainModel + " drains, failure in " + c.point);
            const auto got = run(folder, c.cacheLength, c.encoding, c.drain);
            EXPECT_EQ(got.tokens, c.tokens);
            EXPECT_EQ(got.text, &c.tokens == &clean ? "w1 w1 w2 w3" : "w1 w2 w3");
            EXPECT_EQ(got.failedCalls, c.failedCalls);
            EXPECT_EQ(got.warned, c.cacheLength > 1 && c.encoding == 1);
            EXPECT_EQ(got.spans, 1);
            EXPECT_EQ(got.rescues, &c.tokens == &clean ? 1 : 0);
            EXPECT_GT(got.windows, 0);
        }
    }
}

}  // namespace failure_injection_tests
