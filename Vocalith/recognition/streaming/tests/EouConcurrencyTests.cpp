/*
 * Checks that the recognizer can be read while it works: from inside its own callbacks, and from a
 * second thread during feeding. Both tests feed the same two utterances and compare what was read
 * on the way with the final transcript.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "EouFixture.h"

using namespace vocalith;

namespace {

class EouConcurrency : public test::EouTest {};

}  // namespace

TEST_F(EouConcurrency, CallbacksReadTheRecognizerTheyAreCalledFrom) {
    auto manager = loaded(StreamingChunkSize::ms160, 0);
    std::vector<std::string> seen;
    std::vector<std::size_t> times;
    manager->setPartialCallback([&](const std::string& text) {
        // The chunk is committed and the lock released: reading back gives the same text.
        seen.push_back(manager->getPartialTranscript());
        EXPECT_EQ(seen.back(), text);
        times.push_back(manager->getTokenTimestampsMs().size());
    });
    std::vector<std::string> ends;
    manager->setEouCallback([&](const std::string& text) {
        EXPECT_TRUE(manager->eouDetected());
        ends.push_back(text);
    });
    const auto recording = test::twoUtterances();
    testkit::feed(*manager, recording.samples);
    EXPECT_EQ(seen, (std::vector<std::string>{"w1", "w1 w2", "w1 w2 w3", "w1 w2 w3 w7", "w1 w2 w3 w7 w12"}));
    // Each partial finds one more timestamp, so text and times are already in step when the
    // callback runs.
    EXPECT_EQ(times, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    // The text is the one at the first pause. The second pause adds no entry, as a confirmed end
    // of utterance stays so until a reset.
    EXPECT_EQ(ends, (std::vector<std::string>{"w1 w2 w3"}));
}

TEST_F(EouConcurrency, OneThreadFeedsWhileAnotherReadsTheTranscript) {
    auto manager = loaded(StreamingChunkSize::ms160, 0);
    const auto recording = test::twoUtterances();
    std::atomic<bool> done{false};
    std::vector<std::string> reads;
    std::thread reader([&] {
        while (!done) {
            auto text = manager->getPartialTranscript();
            // Equal reads in a row are stored once, which keeps the list short however fast the
            // loop spins.
            if (reads.empty() || reads.back() != text) reads.push_back(std::move(text));
            (void)manager->getRawTokenStrings();
            (void)manager->getEouTimestampsMs();
        }
    });
    testkit::feed(*manager, recording.samples, {160, 320});
    // Must precede join, or the reader would loop for ever.
    done = true;
    reader.join();
    EXPECT_EQ(manager->getPartialTranscript(), recording.text);
    // rfind from position 0 is a prefix test; the empty text read before the first word passes as
    // well.
    for (const auto& text : reads) EXPECT_EQ(recording.text.rfind(text, 0), 0u) << text;  // only whole chunks
}
