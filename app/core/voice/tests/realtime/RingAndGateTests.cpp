// The live cleaner's ring and near-voice gate: the delay bound, underflow, wrap-around against a
// plain model, one writer and one reader at once, and the gate's levels and time constants.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <numeric>
#include <random>
#include <thread>

#include "app/core/voice/AudioRing.h"
#include "app/core/voice/NearVoiceGate.h"

namespace ostrel {
namespace {

std::vector<float> counting(std::int64_t from, std::int64_t count) {
    std::vector<float> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), float(from));
    return v;
}

std::vector<float> readAll(AudioRing& ring, std::int64_t count) {
    std::vector<float> out(std::size_t(count), -1.0f);
    ring.read(out.data(), count);
    return out;
}

TEST(AudioRing, KeepsOnlyTheNewest200MillisecondsAfterAWrite) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> writes;
    } cases[] = {
        {"one write of 20,000", {20000}},
        {"two writes of 6,000", {6000, 6000}},
        {"one write beyond the ring's size", {60000}},
    };
    for (const auto& c : cases) {
        AudioRing ring;
        std::int64_t written = 0;
        for (auto n : c.writes) {
            auto samples = counting(written + 1, n);
            ring.write(samples.data(), n);
            written += n;
        }
        EXPECT_EQ(ring.unreadCount(), AudioRing::maxDelay) << c.what;
        EXPECT_EQ(readAll(ring, AudioRing::maxDelay), counting(written - AudioRing::maxDelay + 1, AudioRing::maxDelay))
            << c.what;
        EXPECT_EQ(ring.unreadCount(), 0) << c.what;
    }
}

TEST(AudioRing, AnUnderflowPlaysSilenceAfterWhatWasThere) {
    AudioRing ring;
    auto samples = counting(1, 100);
    ring.write(samples.data(), 100);
    auto out = readAll(ring, 512);
    std::vector<float> expected = counting(1, 100);
    expected.resize(512, 0.0f);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(ring.unreadCount(), 0);
    EXPECT_EQ(readAll(ring, 3), std::vector<float>(3, 0.0f));
}

TEST(AudioRing, LastWriteIsAbsentUntilAWriteEvenOfNothing) {
    AudioRing ring;
    EXPECT_FALSE(ring.lastWrite());
    const auto before = std::chrono::system_clock::now();
    ring.write(nullptr, 0);
    const auto after = std::chrono::system_clock::now();
    // The date is the wall clock now less the write's age on the monotonic clock, so it can be
    // off by the time between those two readings: at most the time the call takes.
    const auto askedAt = std::chrono::system_clock::now();
    const auto lastWrite = ring.lastWrite();
    const auto slack = std::chrono::system_clock::now() - askedAt;
    ASSERT_TRUE(lastWrite);
    EXPECT_GE(*lastWrite, before - slack);
    EXPECT_LE(*lastWrite, after + slack);
    auto s = counting(1, 10);
    ring.write(s.data(), 10);
    ring.reset();
    EXPECT_FALSE(ring.lastWrite());
    EXPECT_EQ(ring.unreadCount(), 0);
}

// Many writes and reads of random sizes, across the end of the storage, against a plain queue.
TEST(AudioRing, MatchesAPlainQueueAcrossTheEndOfItsStorage) {
    AudioRing ring;
    std::deque<float> model;
    std::mt19937 random(7);
    float next = 1;
    for (int step = 0; step < 2000; ++step) {
        if (random() % 2) {
            const std::int64_t n = random() % 12000;
            auto s = counting(std::int64_t(next), n);
            next += float(n);
            ring.write(s.data(), n);
            model.insert(model.end(), s.begin(), s.end());
            while (std::int64_t(model.size()) > AudioRing::maxDelay) model.pop_front();
        } else {
            const std::int64_t n = random() % 6000;
            std::vector<float> expected(std::size_t(n), 0.0f);
            for (std::int64_t i = 0; i < n && !model.empty(); ++i) {
                expected[std::size_t(i)] = model.front();
                model.pop_front();
            }
            ASSERT_EQ(readAll(ring, n), expected) << "step " << step;
        }
        ASSERT_EQ(ring.unreadCount(), std::int64_t(model.size()));
    }
}

// A capture thread and a playback thread at once: whatever is read is in the order written.
TEST(AudioRing, OneWriterAndOneReaderAtOnceKeepTheOrder) {
    AudioRing ring;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        float next = 1;
        for (int i = 0; i < 4000; ++i) {
            auto s = counting(std::int64_t(next), 480);
            next += 480;
            ring.write(s.data(), 480);
        }
        done = true;
    });
    float last = 0;
    std::vector<float> out(512);
    bool ordered = true;
    std::int64_t seen = 0;
    while (!done || ring.unreadCount() > 0) {
        ring.read(out.data(), 512);
        for (float v : out) {
            if (v == 0.0f) continue;
            ordered = ordered && v > last;
            last = v;
            ++seen;
        }
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(last, 4000.0f * 480);
}

// ---- The gate ----

constexpr std::int64_t block = 480;

// A square wave of the given level in dB: its mean square is exactly that level.
std::vector<float> level(double dB, std::int64_t blocks) {
    const float a = float(std::pow(10.0, dB / 20));
    std::vector<float> v(static_cast<std::size_t>(blocks * block));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 2 ? -a : a;
    return v;
}

TEST(NearVoiceGate, ASteadyVoiceLouderThanMinus44DecibelsPassesUnchanged) {
    NearVoiceGate gate(48000);
    auto samples = level(-40, 300);
    const auto original = samples;
    gate.process(samples.data(), std::int64_t(samples.size()));
    EXPECT_EQ(samples, original);
    EXPECT_EQ(gate.gain(), 1.0f);
}

TEST(NearVoiceGate, AQuietSteadyToneIsLoweredUntilTheNearLevelHasDecayedToIt) {
    NearVoiceGate gate(48000);
    auto samples = level(-50, 1950);
    gate.process(samples.data(), std::int64_t(samples.size()));
    EXPECT_NEAR(gate.gain(), NearVoiceGate::floorGain, 1e-4);
    EXPECT_EQ(gate.holdLeft(), 0);
    EXPECT_NEAR(gate.nearLevel(), -30.0f - 0.003f * 1950, 0.05);
    // From about 2,000 blocks on (near level −36 dB) the tone counts as near.
    samples = level(-50, 100);
    gate.process(samples.data(), std::int64_t(samples.size()));
    EXPECT_EQ(gate.holdLeft(), 25);
    EXPECT_NEAR(gate.gain(), 1.0f, 1e-3);
}

TEST(NearVoiceGate, HoldsFor24QuietBlocksThenClosesSlowlyAndOpensFast) {
    NearVoiceGate gate(48000);
    auto loud = level(-20, 10);
    gate.process(loud.data(), std::int64_t(loud.size()));
    auto quiet = level(-40, 24);
    gate.process(quiet.data(), std::int64_t(quiet.size()));
    EXPECT_EQ(gate.gain(), 1.0f);
    EXPECT_EQ(gate.holdLeft(), 1);

    const double release = std::exp(-1.0 / (48000 * 0.15)), attack = std::exp(-1.0 / (48000 * 0.005));
    quiet = level(-40, 1);
    gate.process(quiet.data(), block);
    const double closing = 0.03 + 0.97 * std::pow(release, block);
    EXPECT_NEAR(gate.gain(), closing, 1e-4);
    loud = level(-20, 1);
    gate.process(loud.data(), block);
    EXPECT_NEAR(gate.gain(), 1.0 - (1.0 - closing) * std::pow(attack, block), 1e-4);
}

TEST(NearVoiceGate, SilenceIsAlwaysFarAndSettlesAtTheFloor) {
    NearVoiceGate gate(48000);
    std::vector<float> silence(std::size_t(block * 400), 0.0f);
    gate.process(silence.data(), std::int64_t(silence.size()));
    EXPECT_NEAR(gate.gain(), NearVoiceGate::floorGain, 1e-5);
    EXPECT_EQ(gate.holdLeft(), 0);
}

// Blocks start afresh at every call: a short last block of one call is a block of its own.
TEST(NearVoiceGate, BlocksStartAfreshAtEveryCall) {
    NearVoiceGate whole(48000), pieces(48000);
    auto a = level(-20, 20);
    // 30 quiet blocks in one call, or as calls of 4,096: different block boundaries, both gated.
    auto quiet = level(-40, 30);
    auto b = quiet;
    whole.process(a.data(), std::int64_t(a.size()));
    pieces.process(a.data(), std::int64_t(a.size()));
    whole.process(quiet.data(), std::int64_t(quiet.size()));
    for (std::int64_t s = 0; s < std::int64_t(b.size()); s += 4096)
        pieces.process(b.data() + s, std::min<std::int64_t>(4096, std::int64_t(b.size()) - s));
    // 14,400 samples in chunks of 4,096 are 3 × 9 blocks + 4 = 31 blocks, one more than 30.
    EXPECT_EQ(whole.holdLeft(), 0);
    EXPECT_EQ(pieces.holdLeft(), 0);
    EXPECT_NE(whole.gain(), pieces.gain());
}

}  // namespace
}  // namespace ostrel
