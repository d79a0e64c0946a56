// Filming real windows of a private X server into a recording: from the start, switched off and
// on again during the recording, and the start that cannot film.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "app/core/recording/Recorder.h"
#include "app/core/recording/tests/SyntheticCapture.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/screen/Screen.h"
#include "platform/screen/testing/PrivateDisplay.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/MediaProbe.h"
#include "platform/testsupport/TempDir.h"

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
    const int want[3] = {int(rgb >> 16), int((rgb >> 8) & 0xff), int(rgb & 0xff)};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 16) << "channel " << c << " at " << x << "," << y;
}

void saveScreenshot(const testsupport::RGBFrame& frame, const std::string& name) {
    const char* folder = std::getenv("OSTREL_SCREENSHOTS");
    if (!folder) return;
    fs::create_directories(folder);
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "frame.rgb", std::string_view(reinterpret_cast<const char*>(frame.rgb.data()), frame.rgb.size()));
    testsupport::ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                         std::to_string(frame.width) + "x" + std::to_string(frame.height), "-i", (dir / "frame.rgb").string(),
                         "-frames:v", "1", (fs::path(folder) / (name + ".png")).string()});
}

class FilmingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateDisplay::shared().ok()) GTEST_SKIP() << PrivateDisplay::shared().error();
        platform::defaults::UserDefaults::standard()->set("videoFPS", 10);
        x11 = screen::openX11Screen();
    }
    void TearDown() override {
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
        stream->paced = true;
        const MediaTime begin = HostClock::now();
        talking = std::thread([stream, begin, seconds] { stream->audio(StreamOutputType::audio, begin, seconds); });
        return stream;
    }
    double sinceStart() const { return (HostClock::now() - recorder.startTime()).toSeconds(); }
    void waitFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
    RecordingResult stop() {
        talking.join();
        return recorder.stop();
    }

    testsupport::TempDir dir{"filming"};
    fs::path folder = dir / "MEETING";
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
    const RecordingResult result = stop();

    EXPECT_EQ(result.videoFile, "meeting.mp4");
    EXPECT_FALSE(fs::exists(folder / "video-0.mp4"));
    const auto video = testsupport::probeStream(folder / "meeting.mp4", "v:0", "width,height");
    EXPECT_EQ(video.at("width"), "320");
    EXPECT_EQ(video.at("height"), "180");
    const auto frame = testsupport::decodeFrame(folder / "meeting.mp4", 0.8);
    saveScreenshot(frame, "filmed-window");
    for (auto [x, y] : {std::pair{2, 2}, {160, 90}, {317, 177}}) expectColour(frame, x, y, red);
}

TEST_F(FilmingTest, FilmingSwitchedOffAndOnAgainIsJoinedIntoOneFilm) {
    ColourWindow window("Call window", 20, 20, 200, 120, red);
    recorder.start(folder, audioStream(3.0));
    const auto filter = windowFilter("Call window");
    recorder.startFilming(*x11, filter);
    ASSERT_TRUE(recorder.isFilming());
    const double firstFrom = sinceStart();
    waitFor(0.9);
    recorder.stopFilming();
    EXPECT_FALSE(recorder.isFilming());
    EXPECT_TRUE(fs::exists(folder / "video-0.mp4")) << "the first segment is finished when filming stops";

    window.setColour(blue);
    waitFor(0.4);
    recorder.startFilming(*x11, filter);
    ASSERT_TRUE(recorder.isFilming());
    const double secondFrom = sinceStart();
    waitFor(0.9);
    ASSERT_EQ(recorder.videoWriters().size(), 2u);
    EXPECT_EQ(recorder.videoWriters()[1]->url().filename(), "video-1.mp4");
    const RecordingResult result = stop();

    EXPECT_EQ(result.videoFile, "meeting.mp4");
    for (const char* segment : {"video-0.mp4", "video-1.mp4"}) EXPECT_FALSE(fs::exists(folder / segment)) << segment;
    const auto film = folder / "meeting.mp4";
    EXPECT_EQ(testsupport::probeStream(film, "a:0", "codec_name").at("codec_name"), "aac");
    expectColour(testsupport::decodeFrame(film, firstFrom + 0.4), 100, 60, red);
    const auto later = testsupport::decodeFrame(film, secondFrom + 0.5);
    saveScreenshot(later, "filmed-window-second-segment");
    expectColour(later, 100, 60, blue);
}

TEST_F(FilmingTest, AFilmingStartThatFailsLeavesTheRecordingRunningWithoutVideo) {
    screen::ContentFilter gone;
    {
        ColourWindow window("Closed soon", 10, 10, 100, 80, red);
        gone = windowFilter("Closed soon");
    }
    recorder.start(folder, audioStream(0.5), x11.get(), gone);
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_FALSE(recorder.isFilming());
    EXPECT_THROW(recorder.startFilming(*x11, gone), platform::Error) << "switched on later, the error reaches the caller";

    ColourWindow window("Still here", 10, 10, 100, 80, red);
    recorder.startFilming(*x11, windowFilter("Still here"));
    EXPECT_TRUE(recorder.isFilming());
    ASSERT_EQ(recorder.videoWriters().size(), 3u);
    EXPECT_EQ(recorder.videoWriters()[2]->url().filename(), "video-2.mp4") << "failed starts use up their numbers";
    stop();

    Recorder noScreen;
    noScreen.start(dir / "OTHER", std::make_shared<SyntheticStream>(noScreen), nullptr, gone);
    EXPECT_TRUE(noScreen.isRecording());
    EXPECT_FALSE(noScreen.isFilming());
    noScreen.stop();
}

TEST_F(FilmingTest, AQueueThatFallsBehindHoldsAtMostSixFrames) {
    platform::defaults::UserDefaults::standard()->set("videoFPS", 30);
    ColourWindow window("Busy call", 0, 0, 64, 48, red);
    recorder.start(folder, audioStream(2.0));
    recorder.startFilming(*x11, windowFilter("Busy call"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    recorder.queue().post([released] { released.wait(); });
    waitFor(1.5);  // some 45 frames
    release.set_value();
    recorder.stopFilming();
    const auto frames = std::stoi(testsupport::probeStream(folder / "video-0.mp4", "v:0", "nb_frames").at("nb_frames"));
    EXPECT_GE(frames, 6);
    EXPECT_LE(frames, 12) << "six waiting, and the few routed before and after the stall";
    stop();
}
