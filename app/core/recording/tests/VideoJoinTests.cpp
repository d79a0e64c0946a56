/*
 * Covers the steps that turn filmed segments into one film: choosing a segment's pixel size and
 * frame interval, laying segments out on a timeline, and joining the files. buildJoinInstructions
 * is checked on plain numbers, without media. Recorder::joinVideo runs on real files and must
 * leave an earlier film alone unless it succeeds. The frame rate is shared state in the standard
 * user defaults, so a test that depends on it sets it first.
 */
#include <gtest/gtest.h>

#include "app/core/recording/FilmingSize.h"
#include "app/core/recording/Recorder.h"
#include "app/core/recording/VideoJoin.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/TempDir.h"
#include "SyntheticCapture.h"

using namespace ostrel;
using namespace platform::media;
namespace fs = std::filesystem;

namespace {

MediaTime s(double seconds) { return MediaTime::seconds(seconds, 600); }

PlacedSegment segment(std::size_t track, double start, double end, double w = 1920, double h = 1080) {
    return {track, TimeRange::fromStartEnd(s(start), s(end)), w, h};
}

// Instructions as (start, end, track or -1).
std::vector<std::tuple<double, double, int>> spans(const JoinLayout& layout) {
    std::vector<std::tuple<double, double, int>> out;
    // An instruction without a track stands for black and is written as -1.
    for (const auto& i : layout.instructions)
        out.emplace_back(i.timeRange.start.toSeconds(), i.timeRange.end().toSeconds(), i.track ? int(*i.track) : -1);
    return out;
}

using Spans = std::vector<std::tuple<double, double, int>>;

}  // namespace

TEST(JoinInstructionsTest, CoverTheFilmWithoutHolesEarlierSegmentWinning) {
    struct Case {
        const char* name;
        std::vector<PlacedSegment> segments;
        double duration;
        Spans expected;
    } cases[] = {
        {"one segment", {segment(0, 0, 10)}, 10, {{0, 10, 0}}},
        {"late start is black first", {segment(0, 5, 10)}, 10, {{0, 5, -1}, {5, 10, 0}}},
        {"gap between", {segment(0, 0, 10), segment(1, 20, 30)}, 30, {{0, 10, 0}, {10, 20, -1}, {20, 30, 1}}},
        {"overlap", {segment(0, 0, 10), segment(1, 5, 15)}, 15, {{0, 10, 0}, {10, 15, 1}}},
        {"inside another", {segment(0, 0, 10), segment(1, 2, 8)}, 10, {{0, 10, 0}}},
        {"audio runs longer", {segment(0, 0, 30)}, 40, {{0, 30, 0}, {30, 40, -1}}},
        {"sorted by start, stable", {segment(0, 20, 30), segment(1, 0, 10)}, 30, {{0, 10, 1}, {10, 20, -1}, {20, 30, 0}}},
        {"zero-sized segment left out", {segment(0, 0, 10, 0, 1080), segment(1, 0, 10)}, 10, {{0, 10, 1}}},
    };
    // In "overlap" the first segment holds the picture until 10, so the second, which begins at 5,
    // gets just 10 to 15. Track numbers stay those of the input even when the segments are sorted
    // by start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spans(buildJoinInstructions(c.segments, s(c.duration))), c.expected);
    }
    auto overlap = buildJoinInstructions({segment(0, 0, 10), segment(1, 5, 15)}, s(15));
    EXPECT_EQ(overlap.instructions[1].timeRange.start, s(10)) << "the later segment's transform is set where it shows";
}

TEST(JoinInstructionsTest, RenderSizeIsTheLargestSegmentAndOthersFitCentred) {
    auto layout = buildJoinInstructions({segment(0, 0, 10, 1920, 1080), segment(1, 10, 20, 1280, 800)}, s(20));
    EXPECT_EQ(layout.renderWidth, 1920);
    EXPECT_EQ(layout.renderHeight, 1080);
    EXPECT_EQ(layout.instructions[0].transform, (LayerTransform{1, 0, 0}));
    const auto& t = layout.instructions[1].transform;
    // The smaller ratio decides, so nothing is cropped: 1920/1280 is 1.5 and 1080/800 is 1.35. The
    // width becomes 1728, and half of the remaining 192 is the left margin of 96.
    EXPECT_DOUBLE_EQ(t.scale, 1.35);
    EXPECT_DOUBLE_EQ(1280 * t.scale, 1728);
    EXPECT_DOUBLE_EQ(t.tx, 96);
    EXPECT_DOUBLE_EQ(t.ty, 0);
    // Both areas are 1,440,000. The size is taken whole from one segment, not as the largest width
    // joined with the largest height, which would give 1600 by 1200.
    auto tie = buildJoinInstructions({segment(0, 0, 10, 1600, 900), segment(1, 10, 20, 1200, 1200)}, s(20));
    EXPECT_EQ(tie.renderWidth, 1600) << "equal areas: the first listed wins";
    EXPECT_EQ(tie.renderHeight, 900);
    // Without segments there is no black filler either, although the duration is 10 s.
    EXPECT_TRUE(buildJoinInstructions({}, s(10)).instructions.empty());
}

TEST(FilmingSizeTest, PixelsCappedAtFullHDWidthEvenAndAtLeastTwo) {
    struct Case { double w, h, scale; SegmentSize expected; } cases[] = {
        {1440, 900, 2, {1920, 1200}},   {1512, 982, 2, {1920, 1246}}, {333.5, 201.3, 1, {332, 200}},
        {1, 1, 1, {2, 2}},              {1920, 1081, 1, {1920, 1080}}, {1921, 1081, 1, {1920, 1080}},
        {NAN, 100, 1, {2, 100}},         {1e300, 1e300, 2, {2, 2}},    {-50, 20, 1, {2, 20}},
    };
    // Points are multiplied by the scale, shrunk to a width of 1920 and rounded down to even
    // numbers. 1512 by 982 at 2 is 3024 by 1964, which shrinks to 1920 by 1246.98 and ends as
    // 1246. A side that is negative or not a number becomes 2 without affecting the other, and
    // sizes as huge as 1e300 also fall to 2 instead of the cap.
    for (const auto& c : cases)
        EXPECT_EQ(segmentSize(c.w, c.h, c.scale), c.expected) << c.w << "x" << c.h << "@" << c.scale;
}

TEST(FilmingSizeTest, FrameIntervalFollowsTheSetting) {
    auto defaults = platform::defaults::UserDefaults::standard();
    struct Case { std::int64_t stored; MediaTime interval; } cases[] = {
        {30, MediaTime::make(1, 30)}, {5, MediaTime::make(1, 5)}, {15, MediaTime::make(1, 15)},
        {0, MediaTime::make(1, 1)},   {-3, MediaTime::make(1, 1)}, {std::int64_t(1) << 40, MediaTime::make(1, INT32_MAX)}};
    for (const auto& c : cases) {
        // Stored rates below 1 count as 1, and 2 to the power of 40 is held to INT32_MAX, so the
        // interval never gets a zero or negative divisor.
        defaults->set("videoFPS", c.stored);
        EXPECT_EQ(minimumFrameInterval(filmingFrameRate()), c.interval) << c.stored;
    }
}

TEST(VideoJoinTest, EmptyOrUnreadableSegmentsAnswerFalseAndLeaveTheFilm) {
    testsupport::TempDir dir("join");
    auto film = dir / "meeting.mp4";
    testsupport::writeFile(film, "an earlier film");
    testsupport::writeFile(dir / "video-0.mp4", "");
    testsupport::writeFile(dir / "audio.m4a", "text, not audio");
    EXPECT_FALSE(Recorder::joinVideo({}, {}, film));
    EXPECT_FALSE(Recorder::joinVideo({{dir / "video-0.mp4", 0}}, {}, film));
    EXPECT_FALSE(Recorder::joinVideo({{dir / "missing.mp4", 0}}, {}, film));
    // The film is read after all three refusals, so none of them may have touched it.
    EXPECT_EQ(testsupport::readFile(film), "an earlier film");
    EXPECT_FALSE(fs::exists(dir / "meeting.joining.mp4"));
}

TEST(VideoJoinTest, ReplacesAnEarlierFilmOnlyOnSuccess) {
    // The joined film takes its frame rate from this setting, which is why 5/1 is expected below.
    platform::defaults::UserDefaults::standard()->set("videoFPS", 5);
    testsupport::TempDir dir("join");
    TrackWriter segment(dir / "video-0.mp4", TrackWriter::Kind::video(96, 64));
    for (int k = 0; k < 5; ++k) segment.append(ostrel::testing::frame(MediaTime::make(k, 5), 96, 64, 20, 220, 20));
    segment.finish();
    auto film = dir / "meeting.mp4";
    testsupport::writeFile(film, "an earlier film");
    // The number places the segment about 1 s into the film. Its five frames cover 1 s, so 0.5
    // falls in the black lead and 1.5 in the middle of the green.
    ASSERT_TRUE(Recorder::joinVideo({{segment.url(), 1.0001}}, {}, film));
    EXPECT_EQ(testsupport::probeStream(film, "v:0", "codec_name,width,height,r_frame_rate"),
              (std::map<std::string, std::string>{{"codec_name", "h264"}, {"width", "96"}, {"height", "64"}, {"r_frame_rate", "5/1"}}));
    EXPECT_LT(testsupport::decodeFrame(film, 0.5).at(48, 32)[1], 40) << "black before the segment";
    EXPECT_GT(testsupport::decodeFrame(film, 1.5).at(48, 32)[1], 150);
}
