// The transcription entry points: PCM buffers and files at any rate and channel count, the choice
// between converting a file in memory and through a disk-backed source, the one-pass window's
// valid length, and real speech through every input form.

#include <fstream>

#include <gtest/gtest.h>

#include "Vocalith/testkit/recognition/asr/ToneCoded.h"
#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/audio/AudioWAV.h"
#include "platform/concurrency/Cancellation.h"
#include "platform/log/Log.h"
#include "platform/media/AudioFormat.h"
#include "platform/testsupport/Media.h"

using namespace vocalith;
using namespace tonecoded;

namespace {

using TokenFrames = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Ids and emitting frames (timings start one frame before the emitting frame).
TokenFrames tokensOf(const ASRResult& r) {
    TokenFrames out;
    // Rounding absorbs floating-point error in the division: a start of 0.72 s gives 9, so the
    // token was emitted on frame 10. The timings must be present, as they are dereferenced
    // unchecked.
    for (const auto& t : *r.tokenTimings) out.emplace_back(t.tokenId, std::llround(t.startTime / 0.08) + 1);
    return out;
}

TokenFrames tokensOf(const Recording& r) {
    // The synthesized recording already stores emitting frames, so no shift by one is needed here.
    TokenFrames out;
    for (const auto& t : r.expected) out.emplace_back(t.token, t.timestamp);
    return out;
}

// Tones of ids 1..20 (5 kHz at most, well inside any resampler's pass band) with pauses, over
// about `frames` frames, ending in silence.
std::vector<Segment> phrase(std::int64_t frames) {
    std::vector<Segment> s{{0, 6}};
    std::int64_t at = 6;
    // Each pass adds 4 tone frames and 3 to 8 of pause, at most 12. As it starts only with more
    // than 20 frames left, more than 8 remain for the closing silence. Stepping ids by 7 modulo 20
    // gives 1, 8, 15, 2 and so on, so neighbouring tones differ and all twenty ids come up before
    // one repeats.
    for (std::int64_t k = 0; at + 20 < frames; ++k) {
        const std::int64_t pause = 3 + k % 6;
        s.push_back({1 + (k * 7) % 20, 4});
        s.push_back({0, pause});
        at += 4 + pause;
    }
    s.push_back({0, frames - at});
    return s;
}

void writeFile(const std::filesystem::path& path, std::span<const float> samples, double rate) {
    const auto bytes = AudioWAV::data(samples, rate, false);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a caller opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Whether the stream has been ended (with 1.0 last) since it was opened, as only long audio does.
bool progressSessionEnded(platform::Channel<double>& stream) {
    // Stopping the token before the first pop makes an open, empty stream throw instead of
    // blocking the test.
    std::stop_source drained;
    drained.request_stop();
    std::optional<double> last;
    try {
        while (auto v = stream.pop(drained.get_token())) last = v;
    } catch (const platform::CancellationError&) {
        return false;  // still open
    }
    // A stream that ended without any value also gives false, because an empty optional does not
    // equal 1.0.
    return last == 1.0;
}

// The case of the ASRError `f` throws; none when it returns.
template <typename F>
std::optional<ASRError::Case> asrErrorOf(F&& f) {
    // Other exception types are not caught, so an unexpected one fails the test instead of looking
    // like success.
    try {
        f();
    } catch (const ASRError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

class EntryPointTest : public testing::Test {
protected:
    // Builds a new manager and decoder state for each call, so consecutive calls share only the
    // fixture's models and their front-end log.
    ASRResult transcribe(auto&& input, ASRConfig config = {}) {
        AsrManager manager(config, models.models);
        auto state = TdtDecoderState::make(2);
        return manager.transcribe(input, state);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> frontEndCalls() {
        // The list is copied while the lock is held, so the caller can compare it without holding
        // the mutex.
        std::lock_guard lock(models.frontEnd->mutex);
        return models.frontEnd->calls;
    }

    Models models;
    platform::log::ScopedCapture capture;
};

}  // namespace

TEST_F(EntryPointTest, PCMBufferAtAnyRateAndChannelCountGivesTheTokensOfTheSamplesForm) {
    // 60 frames are 76800 samples and fit in one window; 200 frames are 256000 and do not.
    for (std::int64_t frames : {60, 200}) {  // one pass, and the chunk driver
        const auto segments = phrase(frames);
        const auto reference = transcribe(synthesizeAt(segments, 16000));
        // Fatal, because the buffer results below are judged against this reference and it must
        // first match the synthesized tokens.
        ASSERT_EQ(tokensOf(reference), tokensOf(synthesize(segments)));
        for (double rate : {16000.0, 44100.0, 48000.0}) {
            SCOPED_TRACE(testing::Message() << frames << " frames at " << rate << " Hz");
            // Stereo with the speech on the right channel only: the channels must be averaged.
            const auto right = synthesizeAt(segments, rate);
            platform::media::PCMBuffer buffer(platform::media::AudioFormat::standard(rate, 2), std::uint32_t(right.size()));
            // The constructor gets the capacity; this sets how many of those frames hold audio.
            buffer.setFrameLength(std::uint32_t(right.size()));
            std::fill_n(buffer.floatChannelData(0), right.size(), 0.001f);
            std::copy(right.begin(), right.end(), buffer.floatChannelData(1));
            const auto result = transcribe(buffer);
            EXPECT_EQ(tokensOf(result), tokensOf(reference));
            EXPECT_EQ(result.text, reference.text);
            // The tolerance is half a sample at 16 kHz, so even one sample too many or too few
            // fails.
            EXPECT_NEAR(result.duration, double(frames) * 0.08, 0.5 / 16000);
        }
    }
}

TEST_F(EntryPointTest, LongFilesGoDiskBackedOnlyAboveTheStreamingThreshold) {
    struct Case {
        const char* name;
        double rate;
        std::int64_t frames;
        bool streaming;
        bool diskBacked;
    } cases[] = {
        {"16 kHz, 480,000 frames", 16000, 480000, true, false},
        {"16 kHz, 480,001 frames", 16000, 480001, true, true},
        {"48 kHz, 30 s (estimate 480,000)", 48000, 1440000, true, false},
        {"48 kHz, 30.1 s (estimate 481,600)", 48000, 1444800, true, true},
        {"16 kHz, 480,001 frames, streaming off", 16000, 480001, false, false},
    };
    // 376 frames are 481280 samples at 16 kHz, slightly over the 480,000 limit.
    const auto segments = phrase(376);
    const auto expected = tokensOf(synthesize(segments));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto samples = synthesizeAt(segments, c.rate);
        // Cuts the recording or pads it to the exact length under test. The largest cut is 1280
        // samples at 16 kHz, a single frame of the closing silence, so every case keeps the same
        // tokens.
        samples.resize(std::size_t(c.frames), 0.001f);
        const auto file = models.dir.path() / "long.wav";
        writeFile(file, samples, c.rate);
        ASRConfig config;
        config.streamingEnabled = c.streaming;
        // Drops entries from the previous case, which would otherwise count as evidence for this
        // one.
        capture.sink().clear();
        const auto result = transcribe(file, config);
        EXPECT_EQ(tokensOf(result), expected);
        EXPECT_DOUBLE_EQ(result.duration, std::ceil(double(c.frames) * 16000 / c.rate) / 16000);
        bool converterLogged = false;
        // Both routes give the same tokens and duration, so the log category is what tells the
        // disk-backed one apart.
        for (const auto& entry : capture.entries()) converterLogged |= entry.category == "AudioSourceFactory";
        EXPECT_EQ(converterLogged, c.diskBacked);
    }
}

TEST_F(EntryPointTest, OnePassValidLengthIsRoundedUpToWholeFramesInsideTheWindow) {
    // Lengths go up to the next multiple of 1280: 4800 / 1280 = 3.75 gives 4 frames, 5120 samples,
    // and 239000 gives 187 frames, 239360.
    struct Case {
        std::int64_t samples;
        std::int64_t validLength;
    } cases[] = {
        {4800, 5120},
        {16000, 16640},      // 13 frames
        {238080, 238080},    // already whole frames
        {239000, 239360},
        {239999, 239999},    // 240,640 would pass the window: one zero, and the length as it is
        {240000, 240000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        models.frontEnd->calls.clear();
        // The tone ends at sample 3840, so cutting the recording to 4800 removes only silence and
        // the text stays the same.
        auto recording = synthesize({{0, 1}, {5, 2}, {0, 1}});  // 5120 samples
        recording.samples.resize(std::size_t(c.samples), 0.0f);
        const auto result = transcribe(recording.samples);
        EXPECT_EQ(result.text, "w5");
        // The duration follows the samples given, not the rounded length passed to the models.
        EXPECT_DOUBLE_EQ(result.duration, double(c.samples) / 16000);
        // Exactly one front-end call is expected, carrying the valid length beside the full window
        // size.
        EXPECT_EQ(frontEndCalls(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{c.validLength, 240000}}));
    }
    models.frontEnd->calls.clear();
    // One sample below the accepted minimum of 4800, which is 0.3 s. The rejection has to come
    // before the models run, as the empty call list shows.
    EXPECT_EQ(asrErrorOf([&] { transcribe(std::vector<float>(4799, 0.0f)); }), ASRError::Case::invalidAudioData);
    EXPECT_TRUE(frontEndCalls().empty());
}

// Speech made by espeak-ng, at the rates and channel counts recordings come in.
class SpeechEntryTest : public EntryPointTest {
protected:
    // Speech is synthesized once for the suite, and the other rates and channel counts are
    // converted from this 48 kHz stereo file.
    static void SetUpTestSuite() {
        folder = new testsupport::TempDir;
        speech = folder->path() / "speech.wav";
        testsupport::makeSpeech(speech, "Seven ships sailed north at dawn.", 48000, 2);
    }
    static void TearDownTestSuite() { delete folder; }

    // The sentence at `rate` with `channels`.
    static std::filesystem::path file(int rate, int channels) {
        const auto out = folder->path() / ("speech-" + std::to_string(rate) + "-" + std::to_string(channels) + ".wav");
        // Each combination is converted on first use and then reused by later tests in the suite.
        if (!std::filesystem::exists(out))
            testsupport::sox({speech.string(), "-r", std::to_string(rate), "-c", std::to_string(channels), out.string()});
        return out;
    }
    // The same, repeated and cut to exactly `frames` frames.
    static std::filesystem::path file(int rate, int channels, std::int64_t frames) {
        const auto out = folder->path() / ("cut-" + std::to_string(rate) + "-" + std::to_string(frames) + ".wav");
        // Repeating nine times gives ten copies in all, which bounds how long a cut can be. The
        // "s" suffix makes sox read the number as samples rather than seconds.
        testsupport::sox({file(rate, channels).string(), out.string(), "repeat", "9", "trim", "0", std::to_string(frames) + "s"});
        return out;
    }

    // A pointer, so that the directory is created and removed with the suite instead of living
    // until static destruction.
    static inline testsupport::TempDir* folder = nullptr;
    static inline std::filesystem::path speech;
};

TEST_F(SpeechEntryTest, EveryRateAndChannelCountIsTranscribedWithItsDuration) {
    for (int rate : {16000, 44100, 48000}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch");
            const auto path = file(rate, channels);
            const auto wav = testsupport::readWav(path);
            // The samples are interleaved, so they are divided by the channel count before the
            // rate is applied.
            const double seconds = double(wav.samples.size() / std::size_t(channels)) / rate;
            const auto result = transcribe(path);
            EXPECT_NEAR(result.duration, seconds, 1.0 / 16000);
            // The exact tokens for real speech are not known in advance, so the test asks only for
            // some output whose timings begin within the recording.
            EXPECT_FALSE(result.tokenTimings->empty());
            for (const auto& t : *result.tokenTimings) EXPECT_LE(t.startTime, result.duration);
        }
    }
}

TEST_F(SpeechEntryTest, LengthsAroundTheLimitsAfterConversion) {
    struct Case {
        int rate, channels;
        std::int64_t samples;  // after conversion to 16 kHz
        bool accepted, chunked;
    } cases[] = {
        {16000, 1, 4799, false, false},   {16000, 1, 4800, true, false},    {44100, 2, 4799, false, false},
        {44100, 2, 4800, true, false},    {48000, 2, 4799, false, false},   {48000, 2, 4800, true, false},
        {16000, 1, 240000, true, false},  {16000, 1, 240001, true, true},   {44100, 2, 240000, true, false},
        {44100, 2, 240001, true, true},   {48000, 2, 240000, true, false},  {48000, 2, 240001, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples from " << c.rate << " Hz, " << c.channels << " ch");
        // The fewest frames that convert to that many samples.
        const auto frames = std::int64_t(std::ceil((double(c.samples) - 0.5) * c.rate / 16000));
        const auto path = file(c.rate, c.channels, frames);
        AsrManager manager(ASRConfig{}, models.models);
        // Confirms that the file converts to the intended count; otherwise the limits below would
        // be tested at the wrong length.
        ASSERT_EQ(std::int64_t(manager.audioConverter().resampleAudioFile(path).size()), c.samples);
        // Taken before transcribing, so that the values and the end of that session can be read
        // from it afterwards.
        auto stream = manager.transcriptionProgressStream();
        auto state = TdtDecoderState::make(2);
        if (!c.accepted) {
            EXPECT_EQ(asrErrorOf([&] { manager.transcribe(path, state); }), ASRError::Case::invalidAudioData);
            continue;
        }
        const auto result = manager.transcribe(path, state);
        EXPECT_DOUBLE_EQ(result.duration, double(c.samples) / 16000);
        // 240000 samples fit in one window and leave the stream open; one more sample makes the
        // audio long and ends it.
        EXPECT_EQ(progressSessionEnded(*stream), c.chunked);
    }
}

TEST_F(EntryPointTest, DiskBackedFilesGoThroughTheChunkDriverWhateverTheirLength) {
    struct Case {
        std::int64_t samples;
        bool progressEnded;  // only long audio opens and ends the stream
    } cases[] = {{4800, false}, {100 * frame, false}, {240001, true}};
    const auto segments = phrase(200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        auto recording = synthesize(segments);
        recording.samples.resize(std::size_t(c.samples), 0.0f);
        // Expects only tokens whose whole frame survives the cut. At 4800 samples none do, since
        // the phrase opens with six silent frames; at 128000 a token on frame 99 would still
        // count, because its frame ends exactly there.
        std::erase_if(recording.expected, [&](const DecodedToken& t) { return (t.timestamp + 1) * frame > c.samples; });
        const auto file = models.dir.path() / "short.wav";
        writeFile(file, recording.samples, 16000);
        AsrManager manager(ASRConfig{}, models.models);
        auto stream = manager.transcriptionProgressStream();
        auto state = TdtDecoderState::make(2);
        const auto result = manager.transcribeDiskBacked(file, state);
        EXPECT_EQ(tokensOf(result), tokensOf(recording));
        EXPECT_DOUBLE_EQ(result.duration, double(c.samples) / 16000);
        EXPECT_EQ(progressSessionEnded(*stream), c.progressEnded);
        // The caller's decoder state is neither read nor changed.
        EXPECT_FALSE(state.lastToken);
        // A new state starts out as zeros, so a decode that had written into it would be likely to
        // show here.
        EXPECT_EQ(state.hiddenState->value({0, 0, 0}), 0.0);
    }
    // Too short: the error of the samples form, and no temporary file left behind.
    testsupport::TempDir temporary;
    // Copied into a string because setenv may invalidate the pointer from getenv. An empty value
    // is treated like an unset one when it is restored.
    const std::string previous = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    writeFile(models.dir.path() / "short.wav", std::vector<float>(4799, 0.1f), 16000);
    AsrManager manager(ASRConfig{}, models.models);
    auto state = TdtDecoderState::make(2);
    EXPECT_EQ(asrErrorOf([&] { manager.transcribeDiskBacked(models.dir.path() / "short.wav", state); }),
              ASRError::Case::invalidAudioData);
    // TMPDIR points at a directory of this test's own, so anything left in it came from the
    // rejected call.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    // The environment belongs to the whole process, so later tests depend on this restore. The
    // checks before it are non-fatal, so it is reached even when one of them fails.
    previous.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", previous.c_str(), 1);
}
