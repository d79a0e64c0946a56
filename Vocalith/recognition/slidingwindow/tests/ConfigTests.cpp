/*
 * Checks the sliding-window configuration, its error type and the update's token list as plain
 * values, with no audio or models. The configuration tests build a geometry and compare its sample
 * counts, or call validate() and compare the error's case and exact message. These texts are part
 * of what is tested, so rewording a message means changing the expected string here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrConfig.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowAsrError.h"
#include "Vocalith/recognition/slidingwindow/SlidingWindowTranscriptionUpdate.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using testsupport::catchError;

namespace {

// Varies only the three lengths that make up a window; the hypothesis length, confirmation context
// and threshold stay fixed.
SlidingWindowAsrConfig geometry(double chunk, double left, double right) {
    return SlidingWindowAsrConfig(chunk, 1.0, left, right, 10.0, 0.85);
}

}  // namespace

TEST(SlidingWindowConfig, PresetsFillEveryField) {
    const auto& d = SlidingWindowAsrConfig::defaultConfig();
    EXPECT_EQ(d, SlidingWindowAsrConfig(11.0, 2.0, 2.0, 2.0, 10.0, 0.85));
    EXPECT_FALSE(d.tdtConfig() || d.language());
    EXPECT_EQ(&d, &SlidingWindowAsrConfig::defaultConfig());  // built once, shared
    EXPECT_EQ(SlidingWindowAsrConfig::streaming(), SlidingWindowAsrConfig(11.0, 1.0, 2.0, 2.0, 10.0, 0.8));
    for (const auto* c : {&d, &SlidingWindowAsrConfig::streaming()}) {
        // Both presets fill the model's input exactly: 2 + 11 + 2 = 15 s, at 16000 samples a
        // second.
        EXPECT_EQ(c->windowSamples(), 240000);
        EXPECT_NO_THROW(c->validate());
    }
    // custom and the two-argument constructor: the same construction, arguments swapped.
    EXPECT_EQ(SlidingWindowAsrConfig::custom(8.0, 0.7), SlidingWindowAsrConfig(8.0, 1.0, 2.0, 2.0, 10.0, 0.7));
    EXPECT_EQ(SlidingWindowAsrConfig(0.7, 8.0), SlidingWindowAsrConfig::custom(8.0, 0.7));
    // The hypothesis length is half the chunk, capped at one second: 1.5 gives 0.75, 2.0 gives
    // exactly 1.0, and 9.0 would give 4.5 but is capped.
    EXPECT_EQ(SlidingWindowAsrConfig::custom(1.5, 0.85).hypothesisChunkSeconds(), 0.75);
    EXPECT_EQ(SlidingWindowAsrConfig::custom(2.0, 0.85).hypothesisChunkSeconds(), 1.0);
    EXPECT_EQ(SlidingWindowAsrConfig::custom(9.0, 0.85).hypothesisChunkSeconds(), 1.0);
    // The minimum keeps the number when the other operand is not one.
    EXPECT_EQ(SlidingWindowAsrConfig::custom(std::nan(""), 0.85).hypothesisChunkSeconds(), 1.0);
}

TEST(SlidingWindowConfig, WindowTooLongForTheModelIsRefusedWithItsSums) {
    const auto c = SlidingWindowAsrConfig::custom(11.5, 0.85);
    // custom() adds 2 s of context on each side, so 11.5 s becomes 15.5 s, or 248000 samples.
    EXPECT_EQ(c.windowSamples(), 248000);
    const auto e = catchError<SlidingWindowAsrError>([&] { c.validate(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), SlidingWindowAsrError::Case::invalidConfiguration);
    EXPECT_EQ(e->errorDescription(),
              "Invalid configuration: leftContextSeconds + chunkSeconds + rightContextSeconds = 15.5s (248000 samples) "
              "exceeds the model's maximum input of 15.0s (240000 samples at 16 kHz)");
    // Exactly the limit passes; one sample more does not.
    EXPECT_NO_THROW(geometry(11.0, 2.0, 2.0).validate());
    // The extra 0.001 s is about 16 samples, enough to pass the limit of 240000.
    EXPECT_THROW(geometry(11.0, 2.0, 2.001).validate(), SlidingWindowAsrError);
}

// The left context is 0.64 samples and becomes 0; the right is 32000.64 and becomes 32000. Adding
// the seconds first would give 208001.28 and so 208001, one more than the sum of the parts that
// the window is made of.
TEST(SlidingWindowConfig, EachTermIsTruncatedOnItsOwn) {
    const auto c = geometry(11.0, 0.00004, 2.00004);
    EXPECT_EQ(c.leftContextSamples(), 0);
    EXPECT_EQ(c.chunkSamples(), 176000);
    EXPECT_EQ(c.rightContextSamples(), 32000);
    EXPECT_EQ(c.windowSamples(), 208000);
}

// Each row spoils one length and expects the message to name that field. A chunk of 0.00006 s is
// 0.96 samples, which truncates to none, and 1e300 is finite but far beyond a sample count.
TEST(SlidingWindowConfig, GeometryTheWindowLoopCannotRunIsRefusedByField) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        SlidingWindowAsrConfig config;
        std::string message;
    };
    const Row rows[] = {
        {geometry(0.0, 2, 2), "chunkSeconds = 0.0s is shorter than one sample at 16 kHz"},
        {geometry(0.00006, 2, 2), "chunkSeconds = 6e-05s is shorter than one sample at 16 kHz"},
        {geometry(-1.0, 2, 2), "chunkSeconds = -1.0s is negative"},
        {geometry(11, -0.5, 2), "leftContextSeconds = -0.5s is negative"},
        {geometry(11, 2, -2), "rightContextSeconds = -2.0s is negative"},
        {geometry(std::nan(""), 2, 2), "chunkSeconds = nans is not a finite duration that fits a sample count"},
        {geometry(11, inf, 2), "leftContextSeconds = infs is not a finite duration that fits a sample count"},
        {geometry(11, 2, 1e300), "rightContextSeconds = 1e+300s is not a finite duration that fits a sample count"},
    };
    for (const auto& row : rows) {
        const auto e = catchError<SlidingWindowAsrError>([&] { row.config.validate(); });
        // Stops before the error is read when validate() let a row pass, and prints the message to
        // show which row it was.
        ASSERT_TRUE(e) << row.message;
        EXPECT_EQ(e->errorCase(), SlidingWindowAsrError::Case::invalidConfiguration);
        EXPECT_EQ(e->message(), row.message);
    }
    // Small positive geometry and any threshold or confirmation context stay valid.
    EXPECT_NO_THROW(geometry(1.0 / 16000, 0, 0).validate());
    // A negative hypothesis length, a negative confirmation context and a threshold above 1 are
    // accepted: they do not enter the window's sample count.
    EXPECT_NO_THROW(SlidingWindowAsrConfig(4.0, -3.0, 1.0, 0.5, -1.0, 7.5).validate());
    EXPECT_NO_THROW(SlidingWindowAsrConfig(4.0, 1.0, 1.0, 0.5, 10.0, std::nan("")).validate());
}

// Each applying() returns a changed copy and leaves base as it was, which the later lines depend
// on when they start from base again.
TEST(SlidingWindowConfig, CopiesChangeOneField) {
    TdtConfig tdt;
    tdt.blankId = 1024;
    const auto base = SlidingWindowAsrConfig(9.0, 1.5, 1.0, 3.0, 8.0, 0.6, std::nullopt, Language(Language::german));
    const auto withTdt = base.applying(tdt);
    EXPECT_EQ(withTdt.tdtConfig(), tdt);
    // Chained calls keep the earlier change: setting the language again must not lose the TDT
    // configuration.
    EXPECT_EQ(withTdt.applying(std::optional<Language>(Language::german)),
              SlidingWindowAsrConfig(9.0, 1.5, 1.0, 3.0, 8.0, 0.6, tdt, Language(Language::german)));
    // An empty optional clears the language; it does not mean "leave it as it is".
    const auto cleared = base.applying(std::optional<Language>());
    EXPECT_FALSE(cleared.language());
    EXPECT_EQ(cleared, SlidingWindowAsrConfig(9.0, 1.5, 1.0, 3.0, 8.0, 0.6));
    EXPECT_EQ(base.applying(std::optional<Language>(Language::french)).language(), Language(Language::french));
}

TEST(SlidingWindowError, EveryCaseHasItsText) {
    const platform::Error inner("Test", 7, "the cable came loose");
    // One exception pointer serves both the buffer and the model rows, so their texts differ only
    // in the prefix put before the inner error's description.
    const auto wrapped = std::make_exception_ptr(inner);
    struct Row {
        SlidingWindowAsrError error;
        SlidingWindowAsrError::Case expected;
        std::string text;
    };
    const Row rows[] = {
        {SlidingWindowAsrError::streamAlreadyExists(AudioSource::system),
         SlidingWindowAsrError::Case::streamAlreadyExists, "A stream already exists for source: system"},
        {SlidingWindowAsrError::streamAlreadyExists(AudioSource::microphone),
         SlidingWindowAsrError::Case::streamAlreadyExists, "A stream already exists for source: microphone"},
        {SlidingWindowAsrError::audioBufferProcessingFailed(wrapped),
         SlidingWindowAsrError::Case::audioBufferProcessingFailed, "Audio buffer processing failed: the cable came loose"},
        {SlidingWindowAsrError::audioConversionFailed(std::make_exception_ptr(std::runtime_error("bad rate"))),
         SlidingWindowAsrError::Case::audioConversionFailed, "Audio conversion failed: bad rate"},
        {SlidingWindowAsrError::modelProcessingFailed(wrapped), SlidingWindowAsrError::Case::modelProcessingFailed,
         "Model processing failed: the cable came loose"},
        {SlidingWindowAsrError::invalidConfiguration("x"), SlidingWindowAsrError::Case::invalidConfiguration,
         "Invalid configuration: x"},
        {SlidingWindowAsrError::modelsNotLoaded(), SlidingWindowAsrError::Case::modelsNotLoaded,
         "ASR models have not been loaded"},
        {SlidingWindowAsrError::bufferOverflow(), SlidingWindowAsrError::Case::bufferOverflow,
         "Audio buffer overflow occurred"},
    };
    // Description and what() must agree, and the numeric code is the case's enum value, so
    // reordering the cases would change the codes callers see.
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.errorCase(), row.expected);
        EXPECT_EQ(row.error.errorDescription(), row.text);
        EXPECT_STREQ(row.error.what(), row.text.c_str());
        EXPECT_EQ(row.error.code(), static_cast<std::int64_t>(row.expected));
    }
    // The wrapped error stays reachable for callers that classify errors.
    const auto model = SlidingWindowAsrError::modelProcessingFailed(wrapped);
    ASSERT_TRUE(model.underlying());
    // The inner error is found by its domain and code, through the wrapper.
    EXPECT_TRUE(model.chainContains("Test", 7));
}

// A new update has no timings and gives an empty list. The leading space of " good" must survive,
// as it marks where a word starts.
TEST(SlidingWindowUpdate, TokensAreTheTimingsTexts) {
    SlidingWindowTranscriptionUpdate u;
    EXPECT_TRUE(u.tokens().empty());
    u.tokenTimings = {{" good", 5, 0.0, 0.08, 0.9f}, {"ness", 6, 0.08, 0.16, 0.8f}};
    EXPECT_EQ(u.tokens(), (std::vector<std::string>{" good", "ness"}));
}
