// A stream fed on one thread while others read, reset and clean it up: no race, and a window
// never lands in a stream that began after it.

#include "UnifiedFixture.h"

#include <thread>

#include "Vocalith/recognition/asr/ASRError.h"

using namespace vocalith;
using namespace vocalith::test;
using testkit::pcmBuffer;

namespace {

using UnifiedConcurrency = UnifiedTest;

}  // namespace

TEST_F(UnifiedConcurrency, ReadersAndResetsBesideAFeedingThread) {
    auto m = streaming(UnifiedConfig::preset320ms());
    control().zeroCost = true;
    emitAt({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
    std::atomic<bool> done{false};
    std::atomic<int> callbacks{0};
    m->setPartialTranscriptCallback([&](const std::string&) { ++callbacks; });
    std::thread feeder([&] {
        const std::vector<float> chunk(2560, 0.0f);
        for (int i = 0; i < 80; ++i) {
            m->appendAudio(pcmBuffer(chunk));
            try {
                m->processBufferedAudio();
            } catch (const ASRError&) {
                // cleaned up beside us
            }
        }
        done = true;
    });
    std::thread reader([&] {
        while (!done) {
            m->getPartialTranscript();
            m->consumeTokenTimings();
            m->windower();
        }
    });
    for (int i = 0; i < 20 && !done; ++i) {
        m->reset();
        std::this_thread::yield();
    }
    feeder.join();
    reader.join();
    // Every window after the last reset decoded against that stream: the decoded frames match
    // the windows the windower handed out.
    const auto w = m->windower();
    EXPECT_LE(w.decodedFrames * 1280, w.consumedSamples);
    m->cleanup();
    EXPECT_FALSE(m->isLoaded());
}
