// Window plan, trailing-speech end and the window start planner over synthetic recordings.

#include <gtest/gtest.h>

#include <random>

#include "Vocalith/testkit/recognition/asr/ToneCoded.h"
#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"

using namespace vocalith;
using tonecoded::frame;

namespace {

// Checks the geometry of long-audio chunking on synthetic signals: how large windows and strides
// are, where trailing speech ends and where each chunk starts. Samples are wrapped in an in-memory
// source and handed to a ChunkProcessor, whose length is read before the vector is moved away.
// Constant and alternating signals have known energy in every frame, so expected starts can be
// worked out by hand in frames of 1280 samples. The planner tests compare uniform grid starts with
// starts moved to quiet places, then check when a start asks for a warm-up prefix.
ChunkProcessor over(std::vector<float> samples) {
    const auto n = std::int64_t(samples.size());
    return ChunkProcessor::make(std::make_shared<ArrayAudioSampleSource>(std::move(samples)), n);
}

std::vector<float> level(std::int64_t n, float value) { return std::vector<float>(std::size_t(n), value); }

// A steady "speech" signal: alternating +-level, so every frame has the same energy.
std::vector<float> speech(std::int64_t n, float value = 0.1f) {
    std::vector<float> s(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = (i % 2 ? value : -value);
    return s;
}

}  // namespace

TEST(ChunkGeometry, OverlapAndWindowPlan) {
    const auto p = over({});
    // 32000 samples are 25 whole frames. The small window gets 15 frames, 19200 samples, which is
    // just under half of its 40000.
    EXPECT_EQ(p.overlapSamples(239360), 32000);
    EXPECT_EQ(p.overlapSamples(40000), 19200);
    // Passing true takes one frame out of the window: 239360 - 1280 = 238080. The stride is the
    // window less the overlap of 32000, giving 206080 here and 207360 in the plan without that
    // frame.
    EXPECT_EQ(p.windowPlan(true, AsrModelVersion::v2), (WindowPlan{238080, 206080, 1280, 0}));
    EXPECT_EQ(p.windowPlan(false, AsrModelVersion::v3), (WindowPlan{239360, 207360, 0, 0}));
    EXPECT_EQ(p.windowPlan(true, std::nullopt), (WindowPlan{238080, 206080, 1280, 0}));
    auto warm = p;
    // Seven frames are 7 * 1280 = 8960 samples. The prefix appears in the v3 plan only; v2 keeps
    // zero with the same setting.
    warm.noMelWarmupPrefixFrames = 7;
    EXPECT_EQ(warm.windowPlan(false, AsrModelVersion::v3).warmupPrefixSamples, 8960);
    EXPECT_EQ(warm.windowPlan(false, AsrModelVersion::v2).warmupPrefixSamples, 0);
}

TEST(ChunkGeometry, TrailingSpeechEndCountsFramesBackFromTheEnd) {
    // 100,000 samples of speech then 10 s of digital silence: frames are aligned to the end.
    auto samples = speech(100000);
    samples.resize(100000 + 160000, 0.0f);
    const auto t = std::int64_t(samples.size());
    const auto end = over(samples).trailingSpeechEnd();
    // Together the three checks allow only 100000. The silence is 160000 / 1280 = 125 whole frames
    // counted from the end, whereas 100000 is no multiple of 1280, so frames counted from the
    // start would give a different answer.
    EXPECT_EQ((t - end) % frame, 0);
    EXPECT_GE(end, 100000);
    EXPECT_LT(end - frame, 100000);
    // With no speech at all the end is the full length rather than zero, so an all-silent
    // recording is not cut down to nothing.
    EXPECT_EQ(over(level(50000, 0)).trailingSpeechEnd(), 50000);
    EXPECT_EQ(over({}).trailingSpeechEnd(), 0);
}

TEST(ChunkGeometry, MakeTimedTokensStopsAtTheShortestArray) {
    // There are three ids, timestamps and confidences but two durations, so the third token is
    // dropped rather than given an invented duration.
    const std::vector<std::int64_t> ids{1, 2, 3}, ts{4, 5, 6}, durations{1, 2};
    const std::vector<float> conf{0.5f, 0.6f, 0.7f};
    EXPECT_EQ(makeTimedTokens(ids, ts, conf, durations), (std::vector<DecodedToken>{{1, 4, 0.5f, 1}, {2, 5, 0.6f, 2}}));
}

// The planner's batched energies must be the per-frame energies to the bit, clipped windows at
// both ends included, whatever the recording's length modulo a frame.
TEST(ChunkStartPlanner, BatchedFrameEnergiesEqualTheOneByOneEnergies) {
    // The fixed seed gives the same noise on every run, so a mismatch can be reproduced.
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    for (std::int64_t n : {std::int64_t(0), frame - 1, 3 * frame, 20 * frame + 517, 37 * frame}) {
        std::vector<float> samples(static_cast<std::size_t>(n));
        for (auto& x : samples) x = noise(random);
        const auto p = over(samples);
        // One frame past the last whole one, so the range runs over the end of the recording. The
        // pair {5, 4} is an empty range and must give no energies.
        const std::int64_t last = n / frame + 1;
        for (const auto& [first, to] : {std::pair<std::int64_t, std::int64_t>{0, last}, {1, last}, {3, 11}, {5, 4}}) {
            const auto energies = p.frameEnergies(first, to);
            // Fatal on purpose: the loop below indexes by this size.
            ASSERT_EQ(energies.size(), std::size_t(std::max<std::int64_t>(to - first + 1, 0))) << n;
            for (std::int64_t f = first; f <= to; ++f)
                EXPECT_EQ(energies[std::size_t(f - first)], p.meanSquareEnergy(f * frame, frame)) << n << " frame " << f;
        }
    }
}

TEST(ChunkStartPlanner, UniformStartsAndShortRecordings) {
    // A recording exactly one stride long has no second start, because 207360 is already its end.
    // At 500000 samples the grid gives 0, 207360 and 414720, and the next position, 622080, lies
    // outside.
    EXPECT_EQ(over(level(207360, 0.1f)).uniformChunkStarts(207360), (std::vector<ChunkStartDecision>{{0, false}}));
    EXPECT_EQ(over(level(207360, 0.1f)).quietChunkStarts(239360, 207360, true),
              (std::vector<ChunkStartDecision>{{0, false}}));
    EXPECT_EQ(over(level(500000, 0.1f)).uniformChunkStarts(207360),
              (std::vector<ChunkStartDecision>{{0, false}, {207360, false}, {414720, false}}));
}

TEST(ChunkStartPlanner, QuietStartsMoveIntoAPause) {
    // A 0.5 s pause 2 s before the third grid position (414,720).
    auto samples = speech(700000);
    // The pause covers 382720 to 390720, and its start is 25 frames before the grid position.
    const std::int64_t pause = 414720 - 32000;
    std::fill(samples.begin() + pause, samples.begin() + pause + 8000, 0.0f);
    const auto starts = over(samples).quietChunkStarts(239360, 207360, false);
    ASSERT_EQ(starts.size(), 4u);
    // Staying one frame away from both edges allows 384000 to 389440, so with frame alignment the
    // start is one of frames 300 to 304.
    EXPECT_GE(starts[2].start, pause + frame);
    EXPECT_LE(starts[2].start, pause + 8000 - frame);
    EXPECT_EQ(starts[2].start % frame, 0);
}

TEST(ChunkStartPlanner, SteadySpeechFallsBackToTheGridAndSilenceToTheEarliestCandidate) {
    // Every frame is equally loud, so no candidate is quieter than the others and the starts stay
    // on the grid.
    const auto steady = over(speech(500000)).quietChunkStarts(239360, 207360, false);
    EXPECT_EQ(steady, over(speech(500000)).uniformChunkStarts(207360));
    // Digital silence: the first candidate of each wide search, 50 frames before the grid.
    const auto silent = over(level(500000, 0)).quietChunkStarts(239360, 207360, false);
    // The grid positions are frames 162 and 324. The second search is still centred on 324 and not
    // on a stride after the moved start: frame 274, where 112 + 162 - 50 would be 224.
    EXPECT_EQ(silent, (std::vector<ChunkStartDecision>{{0, false}, {(162 - 50) * frame, false}, {(324 - 50) * frame, false}}));
}

TEST(ChunkStartPlanner, SpeechRightAfterTheQuietPointAsksForAWarmUpPrefix) {
    // A short pause after the second grid position; speech resumes 100 ms after the quiet point.
    auto samples = speech(600000);
    // Frame 172, ten frames after the grid position. The silence runs from 217600 to 221760, and
    // the expected start is frame 171, at 218880.
    const std::int64_t quiet = 207360 + 10 * frame;
    std::fill(samples.begin() + quiet - 2 * frame, samples.begin() + quiet + 1600, 0.0f);
    const auto p = over(samples);
    const auto warm = p.quietChunkStarts(239360, 207360, true);
    ASSERT_EQ(warm.size(), 3u);
    EXPECT_EQ(warm[1], (ChunkStartDecision{quiet - frame, true}));
    // Turning the prefix off clears only the flag; the chosen start is the same.
    EXPECT_EQ(p.quietChunkStarts(239360, 207360, false)[1], (ChunkStartDecision{quiet - frame, false}));
}
