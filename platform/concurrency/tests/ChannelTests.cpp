/*
 * Exercises the hand-over between a producer and a consumer: order, the end after closing, the
 * bound on queued values and the effect of stop tokens. The draining loops run until pop gives an
 * empty result, so each producer thread closes the channel when it is done; without that the loop
 * would go on waiting. Those producers are joined only after the draining, because one held by a
 * full channel could not finish before it.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "platform/concurrency/Channel.h"

using platform::Channel;

TEST(Channel, DeliversInOrderThenEndsAfterClose) {
    Channel<int> ch;
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) ch.push(i);
        ch.close();
    });
    int expected = 0;
    while (auto v = ch.pop()) EXPECT_EQ(*v, expected++);
    EXPECT_EQ(expected, 1000);
    producer.join();
    EXPECT_FALSE(ch.push(5)) << "a closed channel takes no more values";
}

TEST(Channel, ClosingErrorArrivesAfterTheRemainingValues) {
    Channel<int> ch;
    ch.push(1);
    ch.close(std::make_exception_ptr(std::runtime_error("stream failed")));
    EXPECT_EQ(ch.pop(), 1);
    EXPECT_THROW(ch.pop(), std::runtime_error);
}

TEST(Channel, BoundedChannelHoldsItsProducer) {
    Channel<int> ch(2);
    std::atomic<int> pushed{0};
    std::thread producer([&] {
        for (int i = 0; i < 5; ++i) {
            ch.push(i);
            ++pushed;
        }
        ch.close();
    });
    while (ch.size() < 2) std::this_thread::yield();
    // Two queued values do not yet show that the producer is held. The pause gives it time to
    // count the second push and to try the third, which would bring the count to 3 if the bound
    // did not hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pushed.load(), 2);
    int sum = 0;
    while (auto v = ch.pop()) sum += *v;
    // 0 + 1 + 2 + 3 + 4 = 10, so the values held back by the bound arrive too once popping makes
    // room.
    EXPECT_EQ(sum, 10);
    producer.join();
}

TEST(Channel, StopTokenCancelsAWaitingConsumerAndProducer) {
    Channel<int> ch(1);
    std::stop_source stop;
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    // Nothing has been pushed or closed, so only the stop can end this wait.
    EXPECT_THROW(ch.pop(stop.get_token()), platform::CancellationError);
    waker.join();

    ch.push(1);
    std::stop_source stop2;
    stop2.request_stop();
    // The 1 fills the only slot and the token is stopped before the call, so push must give up and
    // return false.
    EXPECT_FALSE(ch.push(2, stop2.get_token()));
}

TEST(Channel, WaitsThatCanBeStoppedStillTakeAndMakeRoom) {
    // A consumer and a bounded producer, both with live tokens, hand values over in order.
    Channel<int> ch(1);
    // No stop is ever requested here. Its tokens still could be stopped, unlike a default one, so
    // both sides wait in the stoppable way.
    std::stop_source never;
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) EXPECT_TRUE(ch.push(i, never.get_token()));
        ch.close();
    });
    int expected = 0;
    while (auto v = ch.pop(never.get_token())) EXPECT_EQ(*v, expected++);
    EXPECT_EQ(expected, 1000);
    producer.join();

    // A producer held by a full channel is let go by a stop, and a consumer whose token is already
    // stopped is not kept waiting.
    Channel<int> full(1);
    full.push(1);
    std::stop_source stop;
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    EXPECT_FALSE(full.push(2, stop.get_token()));
    waker.join();
    EXPECT_EQ(full.pop(stop.get_token()), 1) << "a value ready is handed out even after a stop";
    EXPECT_THROW(full.pop(stop.get_token()), platform::CancellationError);
}
