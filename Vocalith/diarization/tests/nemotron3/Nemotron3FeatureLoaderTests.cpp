/*
 * Checks how mel features are cut into overlapping chunks, both by the loader, which has the whole
 * recording, and by the streaming frontend, which receives audio in pieces. The loader is tested
 * first on numbered frames, so that each chunk shows where it was cut. Its chunks then serve as
 * the reference for the frontend. The frontend computes a frame once all its samples are there,
 * hands out a chunk once its core and right context exist, and drops what later chunks no longer
 * need. A final call at the end of the audio releases the frames and chunks that were still
 * waiting.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Nemotron3Fixtures.h"
#include "Vocalith/audio/LogMel.h"
#include "Vocalith/diarization/nemotron3/Nemotron3FeatureLoader.h"

namespace vocalith {
namespace {

constexpr int kBands = Nemotron3Config::melFeatures;

// Frame t of a numbered recording has t in band 0 and t + 0.5 in its last band.
std::vector<float> numberedFrames(int frames) {
    // Numbering both the first and the last band would also show a row stride that is off.
    std::vector<float> f(static_cast<std::size_t>(frames) * kBands, 0.0f);
    for (int t = 0; t < frames; ++t) {
        f[static_cast<std::size_t>(t) * kBands] = static_cast<float>(t);
        f[static_cast<std::size_t>(t) * kBands + kBands - 1] = static_cast<float>(t) + 0.5f;
    }
    return f;
}

float band0(const Nemotron3Chunk& c, int frame) { return c.features[static_cast<std::size_t>(frame) * kBands]; }

// Chunks advance by the core, 9 * 8 = 72 frames, and overlap by the right context, 4 * 8 = 32. The
// third starts at 144 and has 200 - 144 = 56 frames left, fewer than a core, so its right offset
// is 0.
TEST(Nemotron3FeatureLoader, WalksTwoHundredFramesInThreeChunks) {
    const Nemotron3Config config(9, 0, 4, 264, 264, 222, "x", false);
    Nemotron3FeatureLoader loader(config, numberedFrames(200), 200, 200);
    EXPECT_EQ(loader.coreMel, 72);
    EXPECT_EQ(loader.rcMel, 32);
    EXPECT_EQ(loader.capacityMel, 104);
    struct Expected {
        int firstFrame, length, rightOffset;
    };
    const Expected expected[] = {{0, 104, 32}, {72, 104, 32}, {144, 56, 0}};
    for (const auto& e : expected) {
        const auto chunk = loader.next();
        ASSERT_TRUE(chunk);
        // Features always have the full capacity of 104 frames; `length` tells how many are valid.
        EXPECT_EQ(chunk->features.size(), 104u * kBands);
        EXPECT_EQ(chunk->leftOffset, 0);
        EXPECT_EQ(chunk->rightOffset, e.rightOffset);
        EXPECT_EQ(chunk->length, e.length);
        for (int m = 0; m < e.length; ++m) ASSERT_EQ(band0(*chunk, m), static_cast<float>(e.firstFrame + m));
        // Padding after the valid frames.
        for (std::size_t i = static_cast<std::size_t>(e.length) * kBands; i < chunk->features.size(); ++i)
            ASSERT_EQ(chunk->features[i], 0.0f);
    }
    EXPECT_EQ(loader.startFeat(), 200);
    EXPECT_FALSE(loader.next());
}

// Left context shifts a chunk's start back, but only as far as frames exist. The walk covers all
// 150 frames, while `length` counts only those before the 140 valid ones end: the second chunk
// spans 48..149, 102 frames, of which 140 - 48 = 92 are valid.
TEST(Nemotron3FeatureLoader, LeftOffsetsAndValidLength) {
    const Nemotron3Config config(9, 3, 4, 264, 264, 222, "x", false);  // lcMel 24
    // 150 frames walked, 140 valid.
    Nemotron3FeatureLoader loader(config, numberedFrames(150), 150, 140);
    const auto first = loader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->leftOffset, 0);  // whatever the left context
    EXPECT_EQ(band0(*first, 0), 0.0f);
    EXPECT_EQ(first->length, 104);
    const auto second = loader.next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->leftOffset, 24);  // min(72, 24)
    EXPECT_EQ(band0(*second, 0), 48.0f);
    EXPECT_EQ(second->rightOffset, 6);  // frames 144..149
    // min(144 + 6 - 48, 140 - 72 + 24)
    EXPECT_EQ(second->length, 92);
    const auto third = loader.next();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->leftOffset, 24);
    EXPECT_EQ(third->rightOffset, 0);
    // The window is 120..149, 30 frames, and the valid ones end at 140, so 20 remain.
    EXPECT_EQ(third->length, 20);  // min(150 - 120, 140 - 144 + 24)
    EXPECT_FALSE(loader.next());

    Nemotron3FeatureLoader none(config, {}, 0, 0);
    EXPECT_FALSE(none.next());
}

// Before the final call, frame t is computed only when t * 160 + 256 samples have arrived: 256 for
// the first, 416 for the second. One sample fewer must leave the count unchanged, otherwise a
// frame would be built from audio still to come.
TEST(Nemotron3StreamingFrontend, FramesNeedTheirWholeSpan) {
    Nemotron3StreamingFrontend frontend(Nemotron3Config::low);
    const auto audio = test::nemotron3Audio(1000);
    frontend.appendAudio(std::span(audio).first(255));
    frontend.computeMelFrames(false);
    EXPECT_EQ(frontend.melFramesComputed(), 0);
    frontend.appendAudio(std::span(audio).subspan(255, 1));
    frontend.computeMelFrames(false);
    EXPECT_EQ(frontend.melFramesComputed(), 1);
    frontend.appendAudio(std::span(audio).subspan(256, 159));
    frontend.computeMelFrames(false);
    EXPECT_EQ(frontend.melFramesComputed(), 1);
    frontend.appendAudio(std::span(audio).subspan(415, 1));
    frontend.computeMelFrames(false);
    EXPECT_EQ(frontend.melFramesComputed(), 2);
    // Final: the centred count, (416 + 512 - 400) / 160 + 1.
    frontend.computeMelFrames(true);
    // 528 / 160 is 3, plus 1. The last two frames reach beyond the audio and exist only because
    // the end is now known.
    EXPECT_EQ(frontend.melFramesComputed(), 4);

    // No audio gives no frames even in the final call, although the centred formula would give 112
    // / 160 + 1 = 1.
    Nemotron3StreamingFrontend empty(Nemotron3Config::low);
    empty.computeMelFrames(true);
    EXPECT_EQ(empty.melFramesComputed(), 0);
    EXPECT_FALSE(empty.nextChunk(true));
}

TEST(Nemotron3StreamingFrontend, AChunkWaitsForItsCoreAndRightContext) {
    Nemotron3StreamingFrontend frontend(Nemotron3Config::low);  // core 72, right 32
    const auto audio = test::nemotron3Audio(16000 * 3);
    // 103 frames need (103 - 1) * 160 + 256 samples; 104 one hop more.
    const std::size_t for103 = 102 * 160 + 256;
    frontend.appendAudio(std::span(audio).first(for103));
    EXPECT_FALSE(frontend.nextChunk(false));
    EXPECT_EQ(frontend.melFramesComputed(), 103);
    frontend.appendAudio(std::span(audio).subspan(for103, 160));
    const auto chunk = frontend.nextChunk(false);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->length, 104);
    EXPECT_EQ(chunk->rightOffset, 32);
    EXPECT_EQ(frontend.nextCoreMel(), 72);
    // The next core starts at 72 and needs 72 + 104 = 176 frames, far more than are there.
    EXPECT_FALSE(frontend.nextChunk(false));
    // The flush hands out the rest with a shrinking right context.
    const auto rest = frontend.nextChunk(true);
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->leftOffset, 0);
    const int total = static_cast<int>(frontend.melFramesComputed());
    // The 16736 samples give (16736 + 112) / 160 + 1 = 106 frames in the final call, so the rest
    // is 34 frames long and has no right context.
    EXPECT_EQ(rest->length, std::min(total - 72, 104));
    EXPECT_EQ(rest->rightOffset, std::max(0, std::min(total - 144, 32)));
}

// The whole-recording features and the loader's chunks.
std::vector<Nemotron3Chunk> wholeChunks(const Nemotron3Config& config, const std::vector<float>& audio,
                                        std::vector<float>* mel) {
    // These options must match what the frontend uses, because the features are compared for exact
    // equality.
    AudioMelSpectrogram::Options o;
    o.preemph = 0.97f;
    o.logFloor = 5.9604645e-08f;
    AudioMelSpectrogram spectrogram(o);
    auto features = spectrogram.computeFlatTransposed(audio, 0.0f, AudioMelSpectrogram::PaddingMode::center);
    if (mel) *mel = features.mel;
    Nemotron3FeatureLoader loader(config, features.mel, features.melLength, features.numFrames);
    std::vector<Nemotron3Chunk> chunks;
    while (auto c = loader.next()) chunks.push_back(*c);
    return chunks;
}

// The configurations cover no left context, a left context, and no context at all. The lengths
// include recordings shorter than one frame span, 1 and 300 samples, whose chunks appear only in
// the final call.
TEST(Nemotron3StreamingFrontend, PiecesOfAnySizeGiveTheWholeRecordingsChunks) {
    const Nemotron3Config configs[] = {Nemotron3Config::low, Nemotron3Config(9, 2, 4, 264, 264, 222, "x", false),
                                       Nemotron3Config(3, 0, 0, 10, 16, 4, "x", false)};
    const std::size_t lengths[] = {1, 300, 16000 * 2 + 77, 16000 * 3};
    std::mt19937 random(5);
    for (const auto& config : configs)
        for (const std::size_t length : lengths) {
            SCOPED_TRACE(testing::Message() << "chunkLen " << config.chunkLen << " lc " << config.chunkLeftContext
                                            << " samples " << length);
            const auto audio = test::nemotron3Audio(length, static_cast<unsigned>(length));
            const auto expected = wholeChunks(config, audio, nullptr);
            Nemotron3StreamingFrontend frontend(config);
            std::vector<Nemotron3Chunk> streamed;
            std::size_t at = 0;
            while (at < audio.size()) {
                // From 1 to 700 samples, so a piece may complete no frame or several.
                const std::size_t piece = std::min<std::size_t>(audio.size() - at, 1 + random() % 700);
                frontend.appendAudio(std::span(audio).subspan(at, piece));
                at += piece;
                while (auto c = frontend.nextChunk(false)) streamed.push_back(*c);
                // Bounded: one frame span of samples, the next chunk's frames.
                EXPECT_LE(frontend.retainedSamples(), 512u + 700u);
                // A piece of at most 700 samples completes at most 5 frames of 160, which is the
                // slack above one chunk.
                EXPECT_LE(frontend.retainedMelFrames(), static_cast<std::size_t>(config.chunkMelFrames() + 5));
            }
            while (auto c = frontend.nextChunk(true)) streamed.push_back(*c);
            ASSERT_EQ(streamed.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(streamed[i].length, expected[i].length) << i;
                EXPECT_EQ(streamed[i].leftOffset, expected[i].leftOffset) << i;
                EXPECT_EQ(streamed[i].rightOffset, expected[i].rightOffset) << i;
                EXPECT_EQ(streamed[i].features, expected[i].features) << i;
            }
        }
}

// Peeking is repeatable and moves nothing; only takeChunk() advances, by one core of 72 frames.
// This split lets a caller keep a chunk queued until it has been processed.
TEST(Nemotron3StreamingFrontend, PeekLeavesTheChunkAndResetEmpties) {
    Nemotron3StreamingFrontend frontend(Nemotron3Config::low);
    const auto audio = test::nemotron3Audio(32000);
    frontend.appendAudio(audio);
    const auto a = frontend.peekChunk(false);
    const auto b = frontend.peekChunk(false);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(frontend.nextCoreMel(), 0);
    frontend.takeChunk();
    EXPECT_EQ(frontend.nextCoreMel(), 72);
    frontend.reset();
    EXPECT_EQ(frontend.samplesReceived(), 0);
    EXPECT_EQ(frontend.melFramesComputed(), 0);
    EXPECT_EQ(frontend.nextCoreMel(), 0);
    EXPECT_EQ(frontend.audioStart(), 0);
    EXPECT_EQ(frontend.melCacheStart(), 0);
    EXPECT_EQ(frontend.retainedSamples(), 0u);
    frontend.appendAudio(audio);
    // The same audio gives the same first chunk, so nothing of the earlier stream survives
    // reset().
    EXPECT_EQ(*frontend.nextChunk(false), *a);
}

}  // namespace
}  // namespace vocalith
