#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/AudioSampleSource.h"
#include "platform/media/AudioFile.h"
#include "platform/core/Sanitizers.h"
#include "platform/media/MediaError.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/SourceTree.h"
#include "platform/testsupport/TempDir.h"

using platform::media::MediaError;

namespace {

// The fuzz target's seeds: tiny files whose headers claim absurd rates and lengths.
std::filesystem::path seed(const std::string& name) {
    return testsupport::sourcePath("Vocalith/audio/fuzz/audio_file/" + name);
}

}  // namespace

// A header claiming 2^31 - 1 Hz is refused at once with a clear error, not decoded into gigabytes.
TEST(ImplausibleAudioHeaders, AnAbsurdRateIsRefused) {
    try {
        platform::media::openAudioFileForReading(seed("rate-2147483647.wav"));
        FAIL() << "opened";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.code(), MediaError::unsupportedFormat);
        EXPECT_NE(e.description().find("2147483647 Hz"), std::string::npos) << e.description();
    }
}

// A file declaring a rate no recorder writes is refused before anything is decoded, by the
// converter and by the disk-backed source alike: at 1 Hz, 10 KB would stand for a billion bytes
// of 16 kHz samples. The bounds themselves are accepted.
TEST(ImplausibleAudioHeaders, RatesOutsideEightTo384KilohertzAreRefusedAtOnce) {
    testsupport::TempDir dir{"rates"};
    // 8-bit mono PCM, 100 ms of silence at the declared rate (at least one frame).
    const auto wav = [&](std::uint32_t rate) {
        const auto path = dir / (std::to_string(rate) + ".wav");
        testsupport::writeMonoWav(path, rate, 1, 8, std::string(std::max<std::uint32_t>(rate / 10, 1), char(128)));
        return path;
    };
    struct Case {
        std::filesystem::path file;
        const char* declared;  // empty: accepted
    } cases[] = {
        {seed("rate-1Hz-10KB.wav"), "1 Hz"}, {seed("rate-2Hz-1587B.wav"), "2 Hz"}, {wav(7999), "7999 Hz"},
        {wav(384001), "384001 Hz"},          {wav(8000), ""},                     {wav(384000), ""},
    };
    const vocalith::AudioSourceFactory factory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        if (!*c.declared) {
            EXPECT_EQ(vocalith::AudioConverter().resampleAudioFile(c.file).size(), 1600u);
            EXPECT_EQ(factory.makeDiskBackedSource(c.file, 16000).source.sampleCount(), 1600);
            continue;
        }
        try {
            vocalith::AudioConverter().resampleAudioFile(c.file);
            ADD_FAILURE() << "converted";
        } catch (const vocalith::AudioConverterError& e) {
            EXPECT_EQ(e.errorCase(), vocalith::AudioConverterError::Case::unsupportedSampleRate);
            EXPECT_EQ(e.description(), std::string("Unsupported audio file: its header declares ") + c.declared +
                                           "; audio files must be between 8000 and 384000 Hz");
        }
        try {
            factory.makeDiskBackedSource(c.file, 16000);
            ADD_FAILURE() << "made a source";
        } catch (const vocalith::AudioSourceError& e) {
            EXPECT_NE(e.description().find(c.declared), std::string::npos) << e.description();
        }
    }
}

// Lengths a header claims size nothing up front: a tiny file that claims 4 GB of audio or 2^36
// samples is read for what it holds and reported as cut short (or unreadable), within a small
// address space.
TEST(ImplausibleAudioHeaders, ClaimedLengthsAllocateNothing) {
    rlimit old{};
    ::getrlimit(RLIMIT_AS, &old);
    // Sanitizer builds reserve huge shadow regions; the bound only holds in a plain build.
    const bool bounded =
        !platform::addressSanitized && !platform::threadSanitized && old.rlim_cur == RLIM_INFINITY;
    for (const char* name : {"declares-4GB.wav", "claims-2^36-samples.flac"}) {
        if (bounded) {
            rlimit limit{rlim_t(4) << 30, old.rlim_max};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        std::string outcome;
        try {
            vocalith::AudioConverter().resampleAudioFile(seed(name));
            outcome = "converted";
        } catch (const platform::Error&) {
            outcome = "error";
        } catch (const std::bad_alloc&) {
            outcome = "bad_alloc";
        } catch (const std::length_error&) {
            outcome = "length_error";
        }
        if (bounded) ::setrlimit(RLIMIT_AS, &old);
        EXPECT_EQ(outcome, "error") << name;
    }
}
