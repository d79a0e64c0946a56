/*
 * Follows progress values from an emitter into the stream of its current session. A session opens
 * with 0.0 and, when finished, closes with 1.0; a failed one ends by throwing the stored error
 * from pop. Outside a session, reports and endings have no effect.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "Vocalith/foundation/ProgressEmitter.h"

using vocalith::ProgressEmitter;

namespace {

// Reads until pop returns an empty optional, so it returns only once the session has ended; an
// error thrown by pop passes through to the caller.
std::vector<double> drain(ProgressEmitter::Stream& stream) {
    std::vector<double> values;
    while (auto v = stream.pop()) values.push_back(*v);
    return values;
}

}  // namespace

TEST(ProgressEmitterTest, SessionPublishesStartClampedValuesAndEnd) {
    ProgressEmitter emitter;
    emitter.report(0.3);  // idle: dropped
    auto stream = emitter.ensureSession();
    EXPECT_TRUE(emitter.isActive());
    // Asking again during a session yields the same stream rather than a second one.
    EXPECT_EQ(emitter.ensureSession(), stream);
    emitter.report(0.25);
    emitter.report(1.7);
    emitter.report(-0.2);
    emitter.finishSession();
    EXPECT_FALSE(emitter.isActive());
    // 1.7 is clamped to 1.0 and -0.2 to 0.0. Values may go down again: they are not forced to
    // rise.
    EXPECT_EQ(drain(*stream), (std::vector<double>{0.0, 0.25, 1.0, 0.0, 1.0}));

    // A report after the end goes nowhere; the next session is a new stream.
    emitter.report(0.5);
    auto next = emitter.ensureSession();
    EXPECT_NE(next, stream);
    emitter.finishSession();
    EXPECT_EQ(drain(*next), (std::vector<double>{0.0, 1.0}));
}

TEST(ProgressEmitterTest, FailedSessionEndsWithTheError) {
    ProgressEmitter emitter;
    auto stream = emitter.ensureSession();
    emitter.report(0.4);
    emitter.failSession(std::make_exception_ptr(std::runtime_error("decoder failed")));
    EXPECT_FALSE(emitter.isActive());
    EXPECT_EQ(stream->pop(), 0.0);
    EXPECT_EQ(stream->pop(), 0.4);
    // Values queued before the failure are delivered first, then the error.
    EXPECT_THROW(stream->pop(), std::runtime_error);
}

TEST(ProgressEmitterTest, EndingAnIdleEmitterChangesNothing) {
    ProgressEmitter emitter;
    emitter.finishSession();
    emitter.failSession(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_FALSE(emitter.isActive());
    auto stream = emitter.ensureSession();
    emitter.finishSession();
    // The error given while idle must not leak into this later session.
    EXPECT_EQ(drain(*stream), (std::vector<double>{0.0, 1.0}));
}

TEST(ProgressEmitterTest, ConsumerOnAnotherThreadSeesEveryValueInOrder) {
    ProgressEmitter emitter;
    auto stream = emitter.ensureSession();
    std::vector<double> seen;
    std::thread consumer([&] { seen = drain(*stream); });
    for (int i = 1; i < 100; ++i) emitter.report(i / 100.0);
    emitter.finishSession();
    // The join must come before seen is read, since the other thread assigns it.
    consumer.join();
    // The opening 0.0, 99 reports and the closing 1.0 make 101 values.
    ASSERT_EQ(seen.size(), 101u);
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_DOUBLE_EQ(seen[i], static_cast<double>(i) / 100.0);
    EXPECT_EQ(seen.back(), 1.0);
}
