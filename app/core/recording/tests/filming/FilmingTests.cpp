// Filming real windows of a private X server into a recording: from the start, switched off and
// on again during the recording, and the start that cannot film.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "app/core/recording/Recorder.h"
#include "app/core/recording/ScreenFilming.h"
#include "app/core/recording/testing/FilmWait.h"
#include "app/core/recording/tests/SyntheticCapture.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/screen/Screen.h"
#include "platform/screen/testing/PrivateDisplay.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/TempDir.h"
#include "platform/testsupport/Wait.h"

using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;
namespace screen = platform::screen;
using screen::testing::ColourWindow;
using screen::testing::PrivateDisplay;

namespace {

constexpr std::uint32_t red = 0xd01010, blue = 0x1030e0;

// H.264 keeps colours within a few steps.
void expectColour(const testsupport::RGBFrame& frame, int x, int y, std::uint32_t rgb) {
    const auto got = frame.at(x, y);
    // The colour is split into its three bytes: 0xd01010 becomes 208, 16, 16.
    const int want[3] = {int(rgb >> 16), int((rgb >> 8) & 0xff), int(rgb & 0xff)};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 16) << "channel " << c << " at " << x << "," << y;
}

// What the film shows at (x, y), one letter per frame: 'r' red, 'b' blue, '.' black, '?' between.
// Frames are told apart by content, not time: a busy machine films later than asked.
std::string shown(const std::vector<testsupport::RGBFrame>& frames, int x, int y) {
    std::string out;
    for (const auto& f : frames) {
        const auto c = f.at(x, y);
        // Each channel may be off by 16. Red, blue and black differ by far more in at least one
        // channel (208 against 16 for red and blue), so a frame cannot match two of them.
        auto near = [&](std::uint32_t rgb) {
            return std::abs(c[0] - int(rgb >> 16)) <= 16 && std::abs(c[1] - int((rgb >> 8) & 0xff)) <= 16 &&
                   std::abs(c[2] - int(rgb & 0xff)) <= 16;
        };
        out += near(red) ? 'r' : near(blue) ? 'b' : near(0) ? '.' : '?';
    }
    return out;
}

void saveScreenshot(const testsupport::RGBFrame& frame, const std::string& name) {
    const char* folder = std::getenv("OSTREL_SCREENSHOTS");
    // Pictures are saved only when this variable names a folder; otherwise the call does nothing.
    if (!folder) return;
    fs::create_directories(folder);
    testsupport::TempDir dir;
    // Raw pixels carry no header, so ffmpeg has to be told their format and size. The temporary
    // folder lives until the function returns, after ffmpeg has read the frame.
    testsupport::writeFile(dir / "frame.rgb", std::string_view(reinterpret_cast<const char*>(frame.rgb.data()), frame.rgb.size()));
    testsupport::ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                         std::to_string(frame.width) + "x" + std::to_string(frame.height), "-i", (dir / "frame.rgb").string(),
                         "-frames:v", "1", (fs::path(folder) / (name + ".png")).string()});
}

// Sets up the private display, a recorder and a thread that plays live audio into it. A test
// starts the recording with audioStream(), waits on film() for real frames and ends with stop().
// The audio thread holds a reference to the recorder, so it must be joined before the recorder
// goes away.
class FilmingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateDisplay::shared().ok()) GTEST_SKIP() << PrivateDisplay::shared().error();
        platform::defaults::UserDefaults::standard()->set("videoFPS", 10);
        x11 = screen::openX11Screen();
    }
    void TearDown() override {
        // A failed ASSERT leaves a test before stop() has joined the thread, and destroying a
        // thread that is still joinable ends the whole process.
        if (talking.joinable()) talking.join();
    }

    screen::ContentFilter windowFilter(const std::string& title) {
        for (const auto& w : x11->shareableContent().windows)
            if (w.title == title) return screen::ContentFilter::window(w);
        throw std::runtime_error("no window " + title);
    }
    // Live audio from the recording's start for `seconds`, as the sound server would deliver it.
    std::shared_ptr<SyntheticStream> audioStream(double seconds) {
        auto stream = std::make_shared<SyntheticStream>(recorder);
        // Pacing is switched on before the thread starts, as audio() reads the flag for each
        // buffer.
        stream->paced = true;
        const MediaTime begin = HostClock::now();
        // The lambda holds its own share of the stream, so the stream lasts as long as the thread
        // uses it. Assigning to a thread that is still joinable terminates the process, so call
        // this once before each stop().
        talking = std::thread([stream, begin, seconds] { stream->audio(StreamOutputType::audio, begin, seconds); });
        return stream;
    }
    // Waits until segment `segment` holds `seconds` of frames.
    void film(std::size_t segment, double seconds) {
        EXPECT_TRUE(waitForFilm(recorder, segment, seconds)) << "segment " << segment << " never filmed " << seconds << " s";
    }
    RecordingResult stop() {
        // Joining first lets the audio play to its end, so a recording made with audioStream(1.5)
        // is stopped no earlier than 1.5 s after its begin.
        talking.join();
        return recorder.stop();
    }

    testsupport::TempDir dir{"filming"};
    fs::path folder = dir / "MEETING";
    // Members are destroyed in reverse order, so the recorder goes before the screen it may still
    // be filming.
    std::unique_ptr<screen::Screen> x11;
    Recorder recorder;
    std::thread talking;
};

}  // namespace

TEST_F(FilmingTest, AWindowFilmedFromTheStartBecomesTheFilm) {
    ColourWindow window("Call window", 60, 40, 320, 180, red);
    recorder.start(folder, audioStream(1.5), x11.get(), windowFilter("Call window"));
    EXPECT_TRUE(recorder.isFilming());
    ASSERT_EQ(recorder.videoWriters().size(), 1u);
    EXPECT_EQ(recorder.videoWriters()[0]->kind(), TrackWriter::Kind::video(320, 180));
    film(0, 0.3);
    const RecordingResult result = stop();

    EXPECT_EQ(result.videoFile, "meeting.mp4");
    EXPECT_FALSE(fs::exists(folder / "video-0.mp4"));
    const auto video = testsupport::probeStream(folder / "meeting.mp4", "v:0", "width,height");
    EXPECT_EQ(video.at("width"), "320");
    EXPECT_EQ(video.at("height"), "180");
    const auto frames = testsupport::decodeFrames(folder / "meeting.mp4");
    const std::string seen = shown(frames, 160, 90);
    // The film may hold frames of other colours, so the last red one is looked up by its letter;
    // the index in the string is the index in frames.
    ASSERT_NE(seen.find('r'), std::string::npos) << seen;
    const auto& frame = frames[seen.rfind('r')];
    saveScreenshot(frame, "filmed-window");
    // Besides the centre, two points just inside opposite corners of the 320 by 180 picture are
    // checked, so a border or a shift of a few pixels would show.
    for (auto [x, y] : {std::pair{2, 2}, {160, 90}, {317, 177}}) expectColour(frame, x, y, red);
}

TEST_F(FilmingTest, FilmingSwitchedOffAndOnAgainIsJoinedIntoOneFilm) {
    ColourWindow window("Call window", 20, 20, 200, 120, red);
    recorder.start(folder, audioStream(3.0));
    const auto filter = windowFilter("Call window");
    recorder.startFilming(*x11, filter);
    ASSERT_TRUE(recorder.isFilming());
    film(0, 0.5);
    recorder.stopFilming();
    EXPECT_FALSE(recorder.isFilming());
    EXPECT_TRUE(fs::exists(folder / "video-0.mp4")) << "the first segment is finished when filming stops";

    // The colour changes while nothing is being filmed, so red belongs to the first segment and
    // blue to the second.
    window.setColour(blue);
    recorder.startFilming(*x11, filter);
    ASSERT_TRUE(recorder.isFilming());
    film(1, 0.5);
    ASSERT_EQ(recorder.videoWriters().size(), 2u);
    EXPECT_EQ(recorder.videoWriters()[1]->url().filename(), "video-1.mp4");
    const RecordingResult result = stop();

    EXPECT_EQ(result.videoFile, "meeting.mp4");
    for (const char* segment : {"video-0.mp4", "video-1.mp4"}) EXPECT_FALSE(fs::exists(folder / segment)) << segment;
    const auto joined = folder / "meeting.mp4";
    // The recorded sound is part of the joined film, not just the pictures.
    EXPECT_EQ(testsupport::probeStream(joined, "a:0", "codec_name").at("codec_name"), "aac");
    const auto frames = testsupport::decodeFrames(joined);
    const std::string seen = shown(frames, 100, 60);
    ASSERT_NE(seen.find('r'), std::string::npos) << seen;
    ASSERT_NE(seen.find('b'), std::string::npos) << seen;
    // In a string such as "rr..bb" the last red is at 1 and the first blue at 4. A red frame after
    // any blue one would break the order.
    EXPECT_LT(seen.rfind('r'), seen.find('b')) << "the first segment, then the second: " << seen;
    saveScreenshot(frames[seen.rfind('b')], "filmed-window-second-segment");
}

TEST_F(FilmingTest, AFilmingStartThatFailsLeavesTheRecordingRunningWithoutVideo) {
    screen::ContentFilter gone;
    {
        // The filter is taken while the window exists, and the inner scope then closes the window,
        // leaving a filter that points at nothing.
        ColourWindow window("Closed soon", 10, 10, 100, 80, red);
        gone = windowFilter("Closed soon");
    }
    // When filming is asked for together with the recording, its failure is swallowed and the
    // sound goes on; the same filter passed to startFilming() throws.
    recorder.start(folder, audioStream(0.5), x11.get(), gone);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(recorder.isFilming());
    EXPECT_THROW(recorder.startFilming(*x11, gone), platform::Error) << "switched on later, the error reaches the caller";

    ColourWindow window("Still here", 10, 10, 100, 80, red);
    recorder.startFilming(*x11, windowFilter("Still here"));
    EXPECT_TRUE(recorder.isFilming());
    // Writer 0 comes from start() and writer 1 from the call that threw, so the first success is
    // the third writer.
    ASSERT_EQ(recorder.videoWriters().size(), 3u);
    EXPECT_EQ(recorder.videoWriters()[2]->url().filename(), "video-2.mp4") << "failed starts use up their numbers";
    stop();

    Recorder noScreen;
    noScreen.start(dir / "OTHER", std::make_shared<SyntheticStream>(noScreen), nullptr, gone);
    EXPECT_TRUE(noScreen.isRecording());
    EXPECT_FALSE(noScreen.isFilming());
    // The recorder is stopped directly because the stop() helper would join the audio thread a
    // second time, which throws.
    noScreen.stop();
}

TEST_F(FilmingTest, AQueueThatFallsBehindHoldsAtMostSixFrames) {
    platform::defaults::UserDefaults::standard()->set("videoFPS", 30);
    ColourWindow window("Busy call", 0, 0, 64, 48, red);
    recorder.start(folder, audioStream(2.0));
    const screen::ContentFilter filter = windowFilter("Busy call");
    std::shared_ptr<ScreenFilmingStream> stream;
    // This overload takes the size and a function that makes the stream, which lets the test keep
    // the stream and read its frame counts.
    recorder.startFilming(filter.contentRect.width, filter.contentRect.height, filter.pointPixelScale,
                          [&](const FilmingConfiguration& configuration) {
                              stream = std::make_shared<ScreenFilmingStream>(recorder, *x11, filter, configuration);
                              return stream;
                          });
    ASSERT_TRUE(stream);

    // The queue stands still; the screen goes on offering frames.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::int64_t> stallBegins;
    recorder.queue().post([&stallBegins, &stream, released] {
        // The count is read on the queue itself, in the task that then blocks it, so it is the
        // number handed over when the standstill begins.
        stallBegins.set_value(stream->frameCounts().handed);
        released.wait();
    });
    // Waiting for this value makes sure the queue already stands still before dropped frames are
    // awaited.
    const std::int64_t handedBefore = stallBegins.get_future().get();
    const bool fellBehind = testsupport::waitUntil([&] { return stream->frameCounts().dropped >= 10; });
    // The counts are copied before the release, since waiting frames are worked off once the queue
    // runs again.
    const auto stalled = stream->frameCounts();
    release.set_value();
    ASSERT_TRUE(fellBehind) << "the screen offered no frames while the queue stood still";
    EXPECT_EQ(stalled.waiting, 6) << "the queue fills to six frames and no further";
    // Some of the six may have been waiting when the standstill began, so fewer than six can be
    // new.
    EXPECT_LE(stalled.handed - handedBefore, 6) << "frames handed while the queue stood still";

    recorder.stopFilming();
    const auto frames = std::stoi(testsupport::probeStream(folder / "video-0.mp4", "v:0", "nb_frames").at("nb_frames"));
    // The six frames that waited are still written after the release, and stopFilming() finishes
    // the file before it is probed.
    EXPECT_GE(frames, 6);
    EXPECT_LE(frames, stream->frameCounts().handed) << "only frames handed to the queue are filmed";
    stop();
}
