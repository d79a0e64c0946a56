#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

#include "Vocalith/voice/enhancement/LocalVqe.h"
#include "Vocalith/registry/ModelRegistry.h"
#include "Vocalith/testkit/FakeHub.h"
#include "Vocalith/testkit/voice/enhancement/LocalVqeStandIns.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/Wait.h"

using namespace vocalith;
using testsupport::catchError;
namespace fs = std::filesystem;

namespace {

// The values repeat every 997 samples, which divides neither 256 nor 4096, so output shifted by a
// chunk or by the delay would not match. Different starts tell signals apart.
std::vector<float> ramp(std::size_t n, float start = 0.001f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = start + 0.0001f * static_cast<float>(i % 997);
    return v;
}

// What the gain-and-delay stand-in makes of the input once its delay is removed.
std::vector<float> expected(const std::vector<float>& mic, const std::vector<float>& ref, float gain) {
    // Worked out in double and rounded to float once, since the tests compare with exact equality.
    // The reference must be at least as long as the mic signal.
    std::vector<float> out(mic.size());
    for (std::size_t i = 0; i < mic.size(); ++i)
        out[i] = static_cast<float>(gain * (static_cast<double>(mic[i]) - static_cast<double>(ref[i])));
    return out;
}

class Enhancer : public ::testing::Test {
protected:
    LocalVqeManager manager(LocalVqeChunk chunk, const testkit::LocalVqeStandIns& s) {
        s.registerAll();
        s.writeModel(dir.path(), LocalVqeVariant::v13, chunk);
        return LocalVqeManager(LocalVqeConfig{LocalVqeVariant::v13, chunk}, dir.path());
    }
    testsupport::TempDir dir{"localvqe"};
    testkit::LocalVqeStandIns standIns;
};

}  // namespace

TEST_F(Enhancer, WholeSignalsStayAlignedSampleForSample) {
    for (const auto chunk : LocalVqeChunk::allCases()) {
        const auto vqe = manager(chunk, standIns);
        // Nothing, less than one chunk, exactly one small and one large chunk, a length that is a
        // multiple of neither (5000 = 19 * 256 + 136), and two large chunks.
        for (const std::size_t n : {0u, 100u, 256u, 4096u, 5000u, 8192u}) {
            const auto mic = ramp(n), ref = ramp(n, 0.0005f);
            const int before = *standIns.calls;
            const auto out = vqe.process(mic, ref);
            // Comparing whole vectors checks the length too, so both the dropped delay and the
            // flushed tail are covered.
            EXPECT_EQ(out, expected(mic, ref, standIns.gain)) << chunk.rawValue() << " " << n;
            if (n == 0) {
                EXPECT_EQ(*standIns.calls, before);
            }
            EXPECT_EQ(vqe.process(mic, ref), out) << "nothing survives a call";
            // Leaving the reference out must equal passing silence of the same length.
            EXPECT_EQ(vqe.process(mic), vqe.process(mic, std::vector<float>(n, 0.0f)));
        }
    }
}

TEST_F(Enhancer, StreamCountsDelayAndFlush) {
    // The manager is a temporary and is gone after this line; the stream keeps the model alive
    // through its own shared pointer.
    const auto big = manager(LocalVqeChunk::batch256ms, standIns).makeStream();
    EXPECT_EQ(big->stateCount(), 2u);
    const int before = *standIns.calls;
    EXPECT_TRUE(big->flush().empty());
    EXPECT_EQ(*standIns.calls, before) << "a fresh flush calls no model";
    const auto mic = ramp(4096), silence = std::vector<float>(4096, 0.0f);
    // 100 samples do not fill a chunk of 4096, so they only become pending.
    EXPECT_TRUE(big->enhance(std::span(mic).first(100), std::span(silence).first(100)).empty());
    // 100 + 3996 samples complete one call. Its first 256 outputs are the delay, which leaves
    // 3840, and the flush pays the missing 256.
    const auto first = big->enhance(std::span(mic).subspan(100), std::span(silence).subspan(100));
    EXPECT_EQ(first.size(), 3840u);
    EXPECT_EQ(big->flush().size(), 256u);
    // Fresh again: the same signal gives the same output.
    const auto again = big->enhance(mic, silence);
    EXPECT_EQ(again, first);

    const auto small = manager(LocalVqeChunk::realtime16ms, standIns).makeStream();
    const auto block = ramp(256);
    const std::vector<float> zeros(256, 0.0f);
    // The whole first block falls to the delay, 256 - 256 = 0; from the second block on, output is
    // as long as input.
    EXPECT_TRUE(small->enhance(block, zeros).empty());
    EXPECT_EQ(small->enhance(block, zeros).size(), 256u);
    small->reset();
    // Empty again, because the reset has restored the full delay to be dropped.
    EXPECT_TRUE(small->enhance(block, zeros).empty());
}

TEST_F(Enhancer, LengthMismatchChangesNothing) {
    const auto vqe = manager(LocalVqeChunk::batch256ms, standIns);
    const auto error = catchError<LocalVqeError>([&] { vqe.process(ramp(16000), ramp(15999)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "LocalVQE mic (16000) and reference (15999) sample counts differ");

    const auto stream = vqe.makeStream();
    // 4000 samples stay pending, 96 short of a chunk.
    stream->enhance(ramp(4000), ramp(4000));
    EXPECT_THROW(stream->enhance(ramp(100), ramp(99)), LocalVqeError);
    // 4000 + 96 fill the chunk, so 4096 - 256 = 3840 samples come out. Had the failed call cleared
    // the stream, 96 samples would return nothing.
    EXPECT_EQ(stream->enhance(ramp(96), ramp(96)).size(), 3840u) << "the 4000 pending samples are kept";
}

// The interface is checked when a stream is made, not when the manager opens the model. The
// manager therefore reports itself available, while process and makeStream both throw.
TEST_F(Enhancer, ModelsWithoutTheInterfaceFailEveryStream) {
    using F = testkit::LocalVqeStandIns::Fault;
    // In the refShape case the mic count is right and the comparison of the two shapes fails,
    // which is why its message shows 4096 twice.
    struct Case {
        F fault;
        const char* description;
    } cases[] = {
        {F::refShape, "Failed to load LocalVQE model: model consumes 4096 samples per call, expected 4096"},
        {F::unpairedState, "Failed to load LocalVQE model: state 'calls' has no matching output"},
        {F::noMic, "Failed to load LocalVQE model: model lacks 'mic'/'ref' inputs"},
        {F::noState, "Failed to load LocalVQE model: model exposes no in_*/out_* state tensors"},
    };
    for (const auto& c : cases) {
        testkit::LocalVqeStandIns s;
        s.fault = c.fault;
        const auto vqe = manager(LocalVqeChunk::batch256ms, s);
        EXPECT_TRUE(vqe.isAvailable());
        const auto error = catchError<LocalVqeError>([&] { vqe.process(ramp(10)); });
        ASSERT_TRUE(error) << c.description;
        EXPECT_EQ(error->description(), c.description);
        EXPECT_THROW(vqe.makeStream(), LocalVqeError);
    }
    // Only v13 models were written to the folder, so asking for v12 fails in the constructor
    // already.
    const auto missing = catchError<LocalVqeError>([&] {
        LocalVqeManager(LocalVqeConfig{LocalVqeVariant::v12, LocalVqeChunk::realtime16ms}, dir.path());
    });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->errorCase(), LocalVqeError::Case::modelLoadingFailed);
    // A manager built on a null model can exist; it says it is unavailable, and process reports an
    // error.
    const LocalVqeManager none(LocalVqeConfig{}, std::shared_ptr<platform::ml::MLModel>());
    EXPECT_FALSE(none.isAvailable());
    EXPECT_EQ(catchError<LocalVqeError>([&] { none.process(ramp(10)); })->description(), "LocalVQE not initialized");
}

TEST_F(Enhancer, FilesAreConvertedAndTheReferenceFitted) {
    const auto vqe = manager(LocalVqeChunk::batch256ms, standIns);
    // The mic lasts 0.5 seconds, so the reference of 1.0 seconds has to be cut and the one of 0.25
    // seconds filled up with silence.
    const auto mic = testsupport::makeTone(dir / "mic.wav", 440, 0.5);
    const auto longRef = testsupport::makeTone(dir / "long.wav", 220, 1.0);
    const auto shortRef = testsupport::makeTone(dir / "short.wav", 220, 0.25);
    const AudioConverter converter;
    const auto micSamples = converter.resampleAudioFile(mic);
    EXPECT_EQ(vqe.process(mic, std::nullopt), vqe.process(micSamples));
    for (const auto& ref : {longRef, shortRef}) {
        auto refSamples = converter.resampleAudioFile(ref);
        // One resize does both: it drops the surplus of the long reference and appends zeros to
        // the short one.
        refSamples.resize(micSamples.size(), 0.0f);
        EXPECT_EQ(vqe.process(mic, ref), vqe.process(micSamples, refSamples)) << ref;
    }
}

TEST(EnhancerDownload, FetchesTheOneBundleOfTheVariant) {
    testsupport::TempDir dir{"localvqe-hub"};
    testkit::FakeHub hub{dir / "hub"};
    hub.setKeepAlive(false);
    ModelRegistry::setBaseURL(hub.baseUrl());
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    testkit::LocalVqeStandIns s;
    s.prefix = "localvqe-hub";
    s.registerAll();
    // The hub offers every chunk size, so the absence of the 256 ms bundle from the cache shows
    // that only the requested one was fetched.
    for (const auto chunk : LocalVqeChunk::allCases()) s.writeModel(hub.root() / "Quenmar/localvqe-coreml", LocalVqeVariant::v13, chunk);

    const LocalVqeManager vqe(LocalVqeConfig{LocalVqeVariant::v13, LocalVqeChunk::realtime16ms});
    const fs::path cache = dir / "data/Vocalith/Models/localvqe";
    EXPECT_TRUE(fs::exists(cache / "localvqe-v1.3-4.8M-16ms.mlmodelc"));
    EXPECT_FALSE(fs::exists(cache / "localvqe-v1.3-4.8M-256ms.mlmodelc"));
    const auto mic = ramp(1000);
    EXPECT_EQ(vqe.process(mic), expected(mic, std::vector<float>(1000, 0.0f), s.gain));

    // The environment and the base URL belong to the whole process and would leak into later
    // tests. The checks above are EXPECTs, since a failing ASSERT would return before this point.
    if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    ModelRegistry::setBaseURL(std::nullopt);
}

// Operations on one stream run one at a time in arrival order; a waiter whose stop fires leaves
// the queue and the others keep their places.
TEST_F(Enhancer, StreamOperationsQueueInOrderAndWaitersCanBeCancelled) {
    // The first call holds the stream until the queue below is made and the second caller gone.
    std::promise<void> holding;
    std::shared_future<void> released = holding.get_future().share();
    testkit::LocalVqeStandIns slow;
    slow.prefix = "localvqe-slow";
    std::promise<void> entering;
    std::future<void> entered = entering.get_future();
    // The argument is the number of calls made before this one, so only the first call blocks. A
    // promise can be set just once; a second set_value would throw.
    slow.onCall = [released, &entering](int before) {
        if (before != 0) return;
        entering.set_value();
        released.wait();
    };
    const auto vqe = manager(LocalVqeChunk::batch256ms, slow);
    const auto stream = vqe.makeStream();

    std::mutex mutex;
    std::vector<int> finished;
    std::vector<std::vector<float>> outputs(4);
    std::stop_source cancelSecond;
    std::atomic<bool> secondCancelled{false};
    std::vector<std::vector<float>> inputs;
    // Each caller's signal starts at its own level, from 0.01 to 0.04, so a swapped order would
    // show in the samples.
    for (int i = 0; i < 4; ++i) inputs.push_back(ramp(4096, 0.01f * static_cast<float>(i + 1)));
    const std::vector<float> silence(4096, 0.0f);

    std::vector<std::jthread> callers;
    for (int i = 0; i < 4; ++i) {
        callers.emplace_back([&, i] {
            try {
                auto out = stream->enhance(inputs[static_cast<std::size_t>(i)], silence,
                                           i == 1 ? cancelSecond.get_token() : std::stop_token{});
                std::lock_guard lock(mutex);
                finished.push_back(i);
                outputs[static_cast<std::size_t>(i)] = std::move(out);
            } catch (const platform::CancellationError&) {
                // Becomes false if a caller other than the second is cancelled last, so the check
                // below also notices the wrong one leaving.
                secondCancelled = i == 1;
            }
        });
        // Each caller is in its place before the next one comes: the first inside the model, the
        // others in the queue.
        if (i == 0) entered.wait();
        else EXPECT_TRUE(testsupport::waitUntil([&] { return stream->waitingOperations() == static_cast<std::size_t>(i); }));
    }
    // The first caller is still blocked inside the model, so this stop reaches the second one
    // while it waits in the queue.
    cancelSecond.request_stop();
    // The cancelled caller leaves by itself; then the others may go.
    callers[1].join();
    holding.set_value();
    // Destroying the jthreads joins them, so finished and outputs can be read without the lock
    // from here on.
    callers.clear();

    EXPECT_TRUE(secondCancelled);
    // Which caller notes its return first is up to the scheduler; the order the operations ran
    // in is what the signal below shows.
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, (std::vector<int>{0, 2, 3}));
    // One signal in arrival order: 0, 2, 3, each delayed output continuing the one before.
    std::vector<float> fed, got;
    // The first output has 3840 samples, the other two 4096 each and the flush 256, together 12288
    // = 3 * 4096. The cancelled signal must leave no trace in them.
    for (const int i : {0, 2, 3}) {
        fed.insert(fed.end(), inputs[static_cast<std::size_t>(i)].begin(), inputs[static_cast<std::size_t>(i)].end());
        got.insert(got.end(), outputs[static_cast<std::size_t>(i)].begin(), outputs[static_cast<std::size_t>(i)].end());
    }
    const auto tail = stream->flush();
    got.insert(got.end(), tail.begin(), tail.end());
    const auto want = expected(fed, std::vector<float>(fed.size(), 0.0f), slow.gain);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "sample " << i;
}

// A stop during a long enhance ends it between model calls; the stream starts afresh after.
TEST_F(Enhancer, AStopReachesARunningOperationAndTheStreamStartsAfresh) {
    std::stop_source stop;
    testkit::LocalVqeStandIns slow;
    slow.prefix = "localvqe-stoppable";
    // The captured copy shares its stop state with `stop`, so the token passed to enhance below
    // sees the request.
    slow.onCall = [stop](int before) mutable {
        if (before == 1) stop.request_stop();  // during the second of ten calls
    };
    const auto vqe = manager(LocalVqeChunk::batch256ms, slow);
    const auto stream = vqe.makeStream();
    const auto signal = ramp(4096 * 10);
    EXPECT_THROW(stream->enhance(signal, std::vector<float>(signal.size(), 0.0f), stop.get_token()),
                 platform::CancellationError);
    EXPECT_LT(*slow.calls, 10);
    const auto mic = ramp(4096);
    // 3840 and not 4096: the delay is dropped anew, which shows that the cancelled operation
    // cleared the stream.
    EXPECT_EQ(stream->enhance(mic, std::vector<float>(4096, 0.0f)).size(), 3840u);
}
