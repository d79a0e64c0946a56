/*
 * Reads windows of samples from an in-memory array and from a disk-backed source, and checks that
 * a window reaching past the audio leaves the rest of the destination alone. The disk-backed tests
 * convert a file through the factory and compare the result with the in-memory conversion or with
 * an earlier read. Their fixture points TMPDIR at a folder of its own before each test and
 * restores it afterwards. That variable belongs to the whole process, so these tests must not run
 * at the same time as others in one process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/AudioSampleSource.h"
#include "Vocalith/audio/AudioWAV.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace fs = std::filesystem;
namespace ts = testsupport;

namespace {

TEST(ArrayAudioSampleSourceTest, CopiesTheWindowThatExists) {
    ArrayAudioSampleSource source({1, 2, 3, 4, 5});
    // The -1 filling shows which places were written. A negative offset is moved to the start
    // without shortening the count, so {-3, 2} yields the samples 1 and 2. {3, 4} finds just two
    // samples, and a window starting at or past the end writes nothing.
    struct Case {
        std::int64_t offset, count;
        std::vector<float> expected;  // the destination of 4, filled with -1 first
    } cases[] = {
        {1, 2, {2, 3, -1, -1}},  {-3, 2, {1, 2, -1, -1}}, {3, 4, {4, 5, -1, -1}},
        {5, 4, {-1, -1, -1, -1}}, {9, 1, {-1, -1, -1, -1}}, {0, 0, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        std::vector<float> dst(4, -1);
        source.copySamples(dst.data(), c.offset, c.count);
        EXPECT_EQ(dst, c.expected) << c.offset << "," << c.count;
    }
    std::vector<float> dst(2, -1);
    // A default-constructed source has no samples, so the destination stays as it was.
    ArrayAudioSampleSource().copySamples(dst.data(), 0, 2);
    EXPECT_EQ(dst, (std::vector<float>{-1, -1}));
}

// The temporary folder is private to each test, so what the factory leaves there is visible.
class DiskBackedSourceTest : public ::testing::Test {
protected:
    // The old value is copied into a string, because the pointer from getenv may not outlive the
    // setenv that follows.
    void SetUp() override {
        if (const char* t = std::getenv("TMPDIR")) previous_ = t;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
    }
    // A variable that was unset before is removed again, not left as an empty string.
    void TearDown() override {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Lists files by the prefix of the factory's temporary names; anything else in the folder is
    // ignored.
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(tmp.path()))
            if (e.path().filename().string().rfind("vocalith-streaming-", 0) == 0) found.push_back(e.path());
        return found;
    }

    // Inputs live here, apart from the folder that is searched for leftovers.
    ts::TempDir dir{"sources"};
    ts::TempDir tmp{"tmp"};
    AudioSourceFactory factory;

private:
    std::optional<std::string> previous_;
};

TEST_F(DiskBackedSourceTest, HoldsTheSameSamplesAsTheInMemoryConversionAndLeavesNoFile) {
    auto wav = ts::makeSpeech(dir / "s.wav", "One source for long meetings, another for short ones.", 48000, 2);
    auto expected = AudioConverter().resampleAudioFile(wav);
    platform::log::ScopedCapture capture;
    auto [source, loadDuration] = factory.makeDiskBackedSource(wav, 16000);
    EXPECT_EQ(capture.sink().matching("Streaming conversion ").at(0).message, "Streaming conversion 48000.0Hz×2ch → 16000.0Hz×1ch");
    EXPECT_GE(loadDuration, 0.0);
    ASSERT_EQ(source.sampleCount(), std::int64_t(expected.size()));
    // Dividing by two turns interleaved stereo samples into frames, and by three takes 48 kHz to
    // 16 kHz.
    EXPECT_NEAR(double(source.sampleCount()), ts::readWav(wav).samples.size() / 2 / 3.0, 1.0);
    std::vector<float> all(expected.size());
    source.copySamples(all.data(), 0, source.sampleCount());
    EXPECT_EQ(all, expected);
    // Reading again, in overlapping pieces, gives the same samples.
    std::vector<float> again(expected.size(), -1);
    // Each piece is up to 5000 samples long but starts 3000 after the last, so neighbours overlap
    // by up to 2000. The count is trimmed near the end to stay inside the destination as well as
    // the source.
    for (std::int64_t at = 0; at < source.sampleCount(); at += 3000)
        source.copySamples(again.data() + at, at, std::min<std::int64_t>(5000, source.sampleCount() - at));
    EXPECT_EQ(again, expected);

    std::vector<float> window(100, -1);
    // Asks for 100 samples with 40 left: those 40 are copied and the next place keeps its -1.
    source.copySamples(window.data(), source.sampleCount() - 40, 100);
    EXPECT_TRUE(std::equal(window.begin(), window.begin() + 40, expected.end() - 40));
    EXPECT_EQ(window[40], -1.0f);

    // The URL still tells where the file was made, although the name is already gone from the
    // folder.
    EXPECT_EQ(source.fileURL().parent_path(), tmp.path());
    EXPECT_EQ(source.fileURL().filename().string().rfind("vocalith-streaming-", 0), 0u);
    EXPECT_EQ(source.fileURL().extension(), ".raw");
    EXPECT_TRUE(leftovers().empty()) << "the raw audio must not stay on disk by name";
    // A copy must go on reading after the original is cleaned up, and a second cleanup must do no
    // harm.
    auto copy = source;
    source.cleanup();
    source.cleanup();
    EXPECT_FALSE(fs::exists(source.fileURL()));
    copy.copySamples(window.data(), 0, 100);
    EXPECT_TRUE(std::equal(window.begin(), window.end(), expected.begin()));
}

// Reads the kernel's count of resident file-backed memory, in kB, from Linux's /proc. The 8 skips
// "RssFile:", and stol passes over the blanks and stops before the unit.
long residentFileKB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("RssFile:", 0) == 0) return std::stol(line.substr(8));
    return -1;
}

// Twelve minutes read window by window, twice: what was read does not stay resident in the
// process (the file is 46 MB), and samples read again are the same.
TEST_F(DiskBackedSourceTest, PagesBehindTheReaderAreHandedBack) {
    const auto wav = dir / "long.wav";
    ts::sox({"-n", "-b", "16", "-r", "16000", "-c", "1", wav.string(), "synth", "720", "sine", "300", "vol", "0.5"});
    auto [source, took] = factory.makeDiskBackedSource(wav, 16000);
    ASSERT_EQ(source.sampleCount(), 720 * 16000);
    // 16384 floats are 64 KiB. The 11520000 samples are not a multiple of this, so the last window
    // of a pass holds only 2048 and leaves the rest of the piece untouched.
    constexpr std::int64_t window = 16384;
    std::vector<float> first(window), piece(window);
    source.copySamples(first.data(), 0, window);
    // Taken after a first read, so that what the first access brings in does not count as growth.
    const long before = residentFileKB();
    long peak = before;
    for (int pass = 0; pass < 2; ++pass)
        for (std::int64_t at = 0; at < source.sampleCount(); at += window) {
            source.copySamples(piece.data(), at, window);
            // On the second pass this window was read long ago, so its samples must come back
            // intact after their pages were given up.
            if (at == 0) {
                EXPECT_EQ(piece, first) << "pass " << pass;
            }
            // Sampled after every read, since a rise in the middle of a pass could be gone by its
            // end.
            peak = std::max(peak, residentFileKB());
        }
    // The whole file is 45000 kB, so keeping all of it resident would go well over this limit of
    // 24576 kB.
    EXPECT_LT(peak - before, 24 * 1024) << "kB resident beyond the start";
    source.copySamples(piece.data(), 0, window);
    EXPECT_EQ(piece, first);
}

TEST_F(DiskBackedSourceTest, AnEmptyFileGivesAnEmptySource) {
    auto bytes = AudioWAV::data({}, 16000, false);
    ts::writeFile(dir / "empty.wav", std::string(bytes.begin(), bytes.end()));
    auto result = factory.makeDiskBackedSource(dir / "empty.wav", 16000);
    // No audio is a valid result and not an error: the count is zero and reading changes nothing.
    EXPECT_EQ(result.source.sampleCount(), 0);
    std::vector<float> dst(3, -1);
    result.source.copySamples(dst.data(), 0, 3);
    EXPECT_EQ(dst, (std::vector<float>(3, -1)));
}

TEST_F(DiskBackedSourceTest, FailuresAreProcessingErrorsAndLeaveNothingBehind) {
    auto wav = ts::makeTone(dir / "tone.wav", 440, 2.0, 44100, 2);
    fs::copy_file(wav, dir / "cut.wav");
    fs::resize_file(dir / "cut.wav", fs::file_size(wav) / 2);
    ts::writeFile(dir / "text.wav", "not audio");
    // The cut file fails during reading and the next two cannot be read as audio at all. The last
    // is a good file, so only its rate of 0 can be at fault. An empty messageStart matches any
    // message, which leaves only the error type and its prefix to check.
    struct Case {
        fs::path file;
        int rate;
        std::string messageStart;
    } cases[] = {
        {dir / "cut.wav", 16000, "Failed while reading audio: "},
        {dir / "missing.wav", 16000, "Cannot open"},
        {dir / "text.wav", 16000, ""},
        {wav, 0, "Invalid target sample rate"},
    };
    platform::log::ScopedCapture capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        try {
            factory.makeDiskBackedSource(c.file, c.rate);
            ADD_FAILURE() << "no error";
        } catch (const AudioSourceError& e) {
            // Finding the text at position 0, with the search limited to that position, means that
            // the message starts with it.
            EXPECT_EQ(e.message().rfind(c.messageStart, 0), 0u) << e.message();
            EXPECT_EQ(std::string(e.what()), "Processing failed: " + e.message());
        }
        // Checked after each case, so a leftover is reported under the file that caused it.
        EXPECT_TRUE(leftovers().empty());
    }
    EXPECT_FALSE(capture.sink().matching("Streaming conversion failed before file mapping: ").empty());
}

TEST_F(DiskBackedSourceTest, ATemporaryFolderThatCannotTakeTheFileIsReported) {
    // The input is made first, while TMPDIR still names a real folder. The variable changes after
    // the factory was built, yet the error must name the new folder, so the factory cannot rely on
    // a path fixed at construction.
    auto wav = ts::makeTone(dir / "tone.wav", 440, 0.5, 16000, 1);
    ::setenv("TMPDIR", (tmp.path() / "missing").c_str(), 1);
    try {
        factory.makeDiskBackedSource(wav, 16000);
        FAIL() << "no error";
    } catch (const AudioSourceError& e) {
        // Only the start of the file name is compared; what follows the prefix is left open.
        EXPECT_EQ(e.message().rfind("Failed to create temporary audio buffer at " + (tmp.path() / "missing").string() +
                                        "/vocalith-streaming-",
                                    0),
                  0u)
            << e.message();
    }
}

}  // namespace
