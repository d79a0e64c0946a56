#include <gtest/gtest.h>

#include <sys/resource.h>

#include "Vocalith/audio/AudioConverter.h"
#include "platform/media/AudioFile.h"
#include "platform/core/Sanitizers.h"
#include "platform/media/MediaError.h"
#include "platform/testsupport/SourceTree.h"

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
