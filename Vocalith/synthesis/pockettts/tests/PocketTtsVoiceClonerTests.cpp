/*
 * Runs the voice cloner over generated audio files, sample vectors and raw voice files, and
 * compares the frames, log lines and refusal texts with exact expectations. The fixture makes the
 * reference recordings once for the suite, while the temporary folder, the log capture and the
 * encoder twins belong to a single test. A twin returns the audio it was given, cut into frames,
 * so that a cloned prompt can be traced back to single reference samples. The later tests call the
 * stages by themselves: extraction from strided arrays, the speaker projection, and reading and
 * saving voices. Refusals are caught through processingFailure, whose result is compared with the
 * message.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Caught.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsVoiceCloner.h"
#include "Vocalith/testkit/synthesis/pockettts/PocketTtsStandIns.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLMultiArray.h"
#include "platform/testsupport/Media.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
namespace kit = testkit::pockettts;
namespace Cloner = PocketTtsVoiceCloner;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using DataType = platform::ml::MLMultiArrayDataType;

// Speech at 24 kHz mono cut or padded by sox to exact sample counts, made once for the suite.
class PocketTtsVoiceClonerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        media = std::make_unique<testsupport::TempDir>("pockettts-clone");
        const fs::path speech = testsupport::makeSpeech(*media / "speech.wav",
                                                        "The quick brown fox jumps over the lazy dog near the river.",
                                                        24000, 1);
        // The 13 s of padding alone outlast the longest cut, 300000 / 24000 = 12.5 s, so the trim
        // reaches its sample count however long the spoken sentence is.
        for (const int samples : {23999, 24000, 30000, 240000, 300000}) {
            // Padded with four seconds of silence at most, so every length exists, then cut.
            testsupport::sox({speech.string(), reference(samples).string(), "pad", "0", "13", "trim", "0s",
                              std::to_string(samples) + "s"});
        }
        testsupport::sox({speech.string(), "-r", "48000", "-c", "2", (*media / "stereo48k.wav").string()});
        // A WAV file without a single sample.
        testsupport::sox({speech.string(), (*media / "empty.wav").string(), "trim", "0s", "0s"});
    }
    // The folder is held by a static pointer, so it has to be released here; no fixture instance
    // owns it.
    static void TearDownTestSuite() { media.reset(); }
    // Dereferences media, so it can be called only between the suite's set-up and tear-down.
    static fs::path reference(int samples) { return *media / ("speech-" + std::to_string(samples) + ".wav"); }

    // Writes a twin with the given options and loads it. The counter gives each twin of a test its
    // own folder, so a later one never overwrites the files of a model that is still in use.
    std::shared_ptr<MLModel> encoder(const kit::EncoderTwinOptions& options = {}) {
        const fs::path folder = dir / ("encoder" + std::to_string(++encoders) + ".mlmodelc");
        kit::writeMimiEncoderTwin(folder, options);
        return MLModel::load(folder);
    }
    // The messages logged by the cloner since the last clear, in order. Filtering by category
    // keeps lines from other components out of the exact comparisons.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& e : log.entries())
            if (e.category == "PocketTtsVoiceCloner") out.push_back(e.message);
        return out;
    }

    // Shared by all tests of the suite, which is why tests write their own files under dir
    // instead.
    static inline std::unique_ptr<testsupport::TempDir> media;
    testsupport::TempDir dir{"clone"};
    platform::log::ScopedCapture log;
    int encoders = 0;
};

TEST_F(PocketTtsVoiceClonerTest, ReferenceLengths) {
    // A case with frames == 0 expects cloning to be refused, and encoding then holds the error
    // text instead of a log line.
    struct Case {
        int samples;
        std::int64_t frames;
        std::string encoding;  // the "Encoding" line, or the refusal
    };
    // The frames kept are the samples divided by 1920, rounded up: 24000 / 1920 = 12.5 gives 13,
    // 30000 / 1920 = 15.625 gives 16, and 240000 gives exactly 125. The first case is one sample
    // short of the minimum, yet its length still rounds to 1.0s in the message.
    const std::vector<Case> cases{
        {23999, 0, "Audio too short for voice cloning: 1.0s (minimum 1.0s required)"},
        {24000, 13, "Encoding 24000 samples (1.0s) padded/truncated to 240000"},
        {30000, 16, "Encoding 30000 samples (1.2s) padded/truncated to 240000"},
        {240000, 125, "Encoding 240000 samples (10.0s) padded/truncated to 240000"},
        // The file is decoded only as far as the 10 s it keeps.
        {300000, 125, "Encoding 240000 samples (10.0s) padded/truncated to 240000"},
    };
    const auto model = encoder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        // Clearing before the direct load as well means that the exact line lists below also
        // require loading to log nothing under the cloner's category.
        log.sink().clear();
        const auto samples = Cloner::loadReferenceAudio(reference(c.samples));
        // The 23999-sample file loads without complaint; the minimum length is enforced by
        // cloneVoice, not by the loader.
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(std::min(c.samples, 240000)));
        if (c.frames == 0) {
            EXPECT_EQ(processingFailure([&] { Cloner::cloneVoice(reference(c.samples), *model, std::nullopt); }),
                      c.encoding);
            EXPECT_TRUE(lines().empty());
            continue;
        }
        // The encoder sees 240000 samples whatever the reference's length, hence 125 encoded
        // frames in each case, of which only those that cover real audio are kept.
        const auto voice = Cloner::cloneVoice(reference(c.samples), *model, std::nullopt);
        EXPECT_EQ(lines(), (std::vector<std::string>{c.encoding, "Encoded 125 frames, using " +
                                                                     std::to_string(c.frames)}));
        EXPECT_EQ(voice.promptLength, c.frames);
        // A cloned voice carries its frames as a prompt and no ready-made cache.
        EXPECT_FALSE(voice.cacheSnapshot);
        ASSERT_EQ(voice.audioPrompt.size(), static_cast<std::size_t>(c.frames * 1024));
        // Frame f, value d is sample 1920 f + d of the reference, zero past its end.
        for (std::int64_t f = 0; f < c.frames; ++f)
            for (std::int64_t d = 0; d < 1024; d += 97) {
                // The stride of 97 probes 11 values of each frame. In the 24000 case frame 12
                // starts at sample 23040, so d = 873 reads sample 23913, while d = 970 gives
                // 24010, past the end, where the padding's zero is expected. The length check also
                // keeps the index inside the loaded samples.
                const std::int64_t i = 1920 * f + d;
                const float expected = i < c.samples ? samples[static_cast<std::size_t>(i)] : 0.0f;
                ASSERT_EQ(voice.audioPrompt[static_cast<std::size_t>(f * 1024 + d)], expected) << f << " " << d;
            }
    }
}

TEST_F(PocketTtsVoiceClonerTest, ReferenceFiles) {
    // Stereo at 48 kHz comes out mono at 24 kHz.
    const auto stereo = Cloner::loadReferenceAudio(*media / "stereo48k.wav");
    const auto mono = Cloner::loadReferenceAudio(*media / "speech-240000.wav");
    // The divisor is 2 channels times the rate ratio 48000 / 24000. Two samples of slack allow for
    // rounding at the resampler's edges.
    EXPECT_NEAR(static_cast<double>(stereo.size()),
                static_cast<double>(testsupport::readWav(*media / "stereo48k.wav").samples.size()) / 4.0, 2.0);
    EXPECT_FALSE(mono.empty());

    EXPECT_EQ(processingFailure([&] { Cloner::loadReferenceAudio(*media / "empty.wav"); }),
              "Failed to load audio file: Processing failed: Audio file contains no samples");
    testsupport::writeFile(dir / "noise.wav", "not a recording");
    // rfind with position 0 can match only at the start, so this is a prefix test: the cloner's
    // own wording is fixed, and the decoder's text after it may vary.
    EXPECT_EQ(processingFailure([&] { Cloner::loadReferenceAudio(dir / "noise.wav"); })
                  .rfind("Failed to load audio file: ", 0),
              0u);
    EXPECT_EQ(processingFailure([&] { Cloner::loadReferenceAudio(dir / "missing.wav"); })
                  .rfind("Failed to load audio file: ", 0),
              0u);
}

// Hostile references: a file cut short after its first 10 s still clones (the rest is never
// read), and NaN or an infinity in the samples used, or in a voice file, is refused.
TEST_F(PocketTtsVoiceClonerTest, HostileReferences) {
    const auto model = encoder();
    const fs::path longFile = testsupport::makeTone(dir / "long.wav", 220, 15.0, 24000, 1);
    fs::copy_file(longFile, dir / "cut.wav");
    // Keeps a 44-byte header and 12 s of 16-bit mono samples, while the header still announces 15
    // s. Both lengths lie beyond the 10 s that are decoded, so the two files must load alike.
    fs::resize_file(dir / "cut.wav", 44 + 2 * 24000 * 12);
    EXPECT_EQ(Cloner::loadReferenceAudio(dir / "cut.wav"), Cloner::loadReferenceAudio(longFile));
    EXPECT_EQ(Cloner::cloneVoice(dir / "cut.wav", *model, std::nullopt).promptLength, 125);

    // The sample form still logs the whole length it was given.
    log.sink().clear();
    (void)Cloner::cloneVoice(std::vector<float>(300000, 0.1f), *model, std::nullopt);
    EXPECT_EQ(lines().front(), "Encoding 240000 samples (12.5s) padded/truncated to 240000");

    // Each kind of bad value goes through three entrances: the sample form of cloneVoice, the
    // audio loader and the voice reader. Every refusal names the index of the offending value.
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        std::vector<float> samples(300000, 0.1f);
        samples[1000] = bad;
        EXPECT_EQ(processingFailure([&] { Cloner::cloneVoice(samples, *model, std::nullopt); }),
                  "Reference audio holds a sample that is not a finite number (sample 1000)");
        // Past the 10 s that are used, it does no harm.
        std::swap(samples[1000], samples[250000]);
        EXPECT_EQ(Cloner::cloneVoice(samples, *model, std::nullopt).promptLength, 125);

        // A float WAV holding it.
        std::vector<float> file(48000, 0.1f);
        // The file lasts only 2 s, so sample 30000 falls within the part that is decoded.
        file[30000] = bad;
        testsupport::writeFloatWav(dir / "bad.wav", 24000, file);
        EXPECT_EQ(processingFailure([&] { Cloner::loadReferenceAudio(dir / "bad.wav"); }),
                  "Failed to load audio file: Audio holds a sample that is not a finite number (sample 30000)");

        // 2048 values are two whole frames, so the size passes and the refusal can come only from
        // the value itself.
        std::vector<float> prompt(2048, 0.5f);
        prompt[1500] = bad;
        const std::string bytes(reinterpret_cast<const char*>(prompt.data()), prompt.size() * 4);
        EXPECT_EQ(processingFailure([&] { Cloner::readVoice(bytes, "bad.voice"); }),
                  "Voice file holds a value that is not a finite number (value 1500)");
    }
}

TEST_F(PocketTtsVoiceClonerTest, EncoderOutputs) {
    // The pattern repeats after 2048 samples while frames start 1920 apart, so adjacent frames
    // differ: frame 0 starts with 0 and frame 1 with 1920 / 1024 = 1.875. Swapped axes or a wrong
    // hop would therefore show up.
    std::vector<float> ramp(240000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % 2048) / 1024.0f;  // exact in half
    struct Case {
        std::string name;
        kit::EncoderTwinOptions options;
        std::string refusal;  // empty: frames come back frame-major
    };
    // The width-major twins must give the same frame-major prompt as the others, since only their
    // memory layout differs. A refusal quotes both the type and the shape it met, so each bad
    // output has its own message.
    const std::vector<Case> cases{
        {"float32", {}, ""},
        {"float32 width-major", {.widthMajor = true}, ""},
        {"float16", {.type = DataType::float16}, ""},
        {"float16 width-major", {.type = DataType::float16, .widthMajor = true}, ""},
        {"fewer frames", {.frames = 10}, ""},
        {"no output", {.omitConditioning = true}, "Failed to get conditioning output from encoder"},
        {"rank 2", {.rank = 2},
         "Encoder conditioning output is float32 [125, 1024], expected [1, frames, 1024] float16 or float32"},
        {"width 512", {.width = 512},
         "Encoder conditioning output is float32 [1, 125, 512], expected [1, frames, 1024] float16 or float32"},
        {"int32", {.type = DataType::int32},
         "Encoder conditioning output is int32 [1, 125, 1024], expected [1, frames, 1024] float16 or float32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = encoder(c.options);
        if (!c.refusal.empty()) {
            EXPECT_EQ(processingFailure([&] { Cloner::cloneVoice(ramp, *model, std::nullopt); }), c.refusal);
            continue;
        }
        const auto voice = Cloner::cloneVoice(ramp, *model, std::nullopt);
        // The prompt can't hold more frames than the encoder returned: 10 in the "fewer frames"
        // case, although the 240000 samples would fill 125.
        const std::int64_t frames = std::min<std::int64_t>(c.options.frames, 125);
        ASSERT_EQ(voice.promptLength, frames);
        ASSERT_EQ(voice.audioPrompt.size(), static_cast<std::size_t>(frames * 1024));
        for (std::int64_t f = 0; f < frames; ++f)
            for (std::int64_t d = 0; d < 1024; ++d)
                ASSERT_EQ(voice.audioPrompt[static_cast<std::size_t>(f * 1024 + d)],
                          ramp[static_cast<std::size_t>(1920 * f + d)])
                    << f << " " << d;
    }
}

TEST_F(PocketTtsVoiceClonerTest, ExtractionByStrides) {
    // Three frames of four values, element (f, d) = f + d / 8 (exact in half precision).
    const auto value = [](std::int64_t f, std::int64_t d) { return static_cast<float>(f) + static_cast<float>(d) / 8; };
    struct Case {
        DataType type;
        std::vector<std::int64_t> strides;
    };
    // Strides count elements. With {12, 4, 1} a frame's values are adjacent, with {12, 1, 3}
    // element (f, d) sits at f + 3 d, and {40, 10, 2} leaves gaps, so that (2, 3) sits at 2 * 10 +
    // 3 * 2 = 26.
    for (const auto& [type, strides] : std::vector<Case>{{DataType::float32, {12, 4, 1}},
                                                         {DataType::float32, {12, 1, 3}},
                                                         {DataType::float16, {12, 4, 1}},
                                                         {DataType::float16, {12, 1, 3}},
                                                         {DataType::float16, {40, 10, 2}}}) {
        SCOPED_TRACE(testing::Message() << platform::ml::dataTypeName(type) << " " << strides[1] << "," << strides[2]);
        // 64-bit words give an alignment that suits both element types and leave room beyond the
        // largest offset, 26. The zero fill makes a read from a gap return 0 rather than a
        // plausible value.
        std::vector<std::uint64_t> storage(64, 0);
        auto array = MLMultiArray::make(storage.data(), {1, 3, 4}, type, strides);
        // Values are set by logical position, f * 4 + d, which is independent of the strides, so
        // the same loop fills every layout.
        for (std::int64_t f = 0; f < 3; ++f)
            for (std::int64_t d = 0; d < 4; ++d) array->setValue(f * 4 + d, value(f, d));
        // Asks for two of the three frames: the result must stop there and be packed without gaps,
        // 2 * 4 = 8 values.
        const auto out = Cloner::extractConditioning(*array, 2, 4);
        ASSERT_EQ(out.size(), 8u);
        for (std::int64_t f = 0; f < 2; ++f)
            for (std::int64_t d = 0; d < 4; ++d) EXPECT_EQ(out[static_cast<std::size_t>(f * 4 + d)], value(f, d));
    }
    // Half-precision values widen exactly: the largest finite, infinity, the smallest subnormal.
    std::vector<platform::ml::Float16> halves{0x3C00, 0xC000, 0x7BFF, 0x7C00, 0x0001, 0x8000};
    // 0x7BFF has the largest finite exponent and a full mantissa, (2 - 2^-10) * 2^15 = 65504, and
    // 0x0001 is one subnormal step, 2^-24.
    auto row = MLMultiArray::make(halves.data(), {1, 1, 6}, DataType::float16, {6, 6, 1});
    EXPECT_EQ(Cloner::extractConditioning(*row, 1, 6),
              (std::vector<float>{1.0f, -2.0f, 65504.0f, INFINITY, std::ldexp(1.0f, -24), -0.0f}));
    // The vector comparison can't tell -0.0f from 0.0f, as they compare equal, so the sign bit
    // needs its own check.
    EXPECT_TRUE(std::signbit(Cloner::extractConditioning(*row, 1, 6)[5]));

    // Reads beyond the array, or of another rank or type, are refused.
    auto small = MLMultiArray::make({1, 2, 4}, DataType::float32);
    EXPECT_EQ(processingFailure([&] { Cloner::extractConditioning(*small, 3, 4); }),
              "Cannot read 3 frames of 4 values from conditioning float32 [1, 2, 4]");
    EXPECT_EQ(processingFailure([&] { Cloner::extractConditioning(*small, 2, 5); }),
              "Cannot read 2 frames of 5 values from conditioning float32 [1, 2, 4]");
    // Eight values would be enough for one frame of four, so it is the rank that is refused here.
    auto flat = MLMultiArray::make({8}, DataType::float32);
    EXPECT_EQ(processingFailure([&] { Cloner::extractConditioning(*flat, 1, 4); }),
              "Cannot read 1 frames of 4 values from conditioning float32 [8]");
    // Frames and width would both fit, but a batch dimension of 0 means there is no element to
    // read.
    auto noBatch = MLMultiArray::make({0, 2, 4}, DataType::float32);
    EXPECT_EQ(processingFailure([&] { Cloner::extractConditioning(*noBatch, 1, 4); }),
              "Cannot read 1 frames of 4 values from conditioning float32 [0, 2, 4]");
    // Asking for no frames is valid and gives an empty result, not a refusal.
    EXPECT_TRUE(Cloner::extractConditioning(*small, 0, 4).empty());
}

TEST_F(PocketTtsVoiceClonerTest, SpeakerProjection) {
    Cloner::SpeakerProjection projection;
    // Both matrices are 1024 rows of 32 values, 1024 * 32 = 32768, stored row by row.
    projection.encoderRecoverPinv.resize(32768);
    projection.targetProj.resize(32768);
    for (std::size_t i = 0; i < 32768; ++i) {
        // The remainder is cast to int before the subtraction, because an unsigned 0 - 6 would
        // wrap to a huge value. Periods of 13 and 11 don't divide the row length of 32, so rows
        // differ and a transposed index changes the result.
        projection.encoderRecoverPinv[i] = static_cast<float>(static_cast<int>(i * 7 % 13) - 6) / 64.0f;
        projection.targetProj[i] = static_cast<float>(static_cast<int>(i * 5 % 11) - 5) / 32.0f;
    }
    const std::int64_t frames = 3;
    std::vector<float> x(frames * 1024);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(static_cast<int>(i % 17) - 8) / 16.0f;
    const auto y = Cloner::applySpeakerProjection(x, frames, projection);
    ASSERT_EQ(y.size(), x.size());
    for (std::int64_t f = 0; f < frames; ++f) {
        // The expected result is computed in double in two steps: 1024 values down to 32 through
        // encoderRecoverPinv, then back up to 1024 through targetProj.
        double z[32] = {};
        for (int k = 0; k < 32; ++k)
            for (int i = 0; i < 1024; ++i) z[k] += double(x[f * 1024 + i]) * projection.encoderRecoverPinv[i * 32 + k];
        for (int j = 0; j < 1024; ++j) {
            double expected = 0;
            for (int k = 0; k < 32; ++k) expected += z[k] * projection.targetProj[j * 32 + k];
            // The tolerance is absolute near zero and grows with the expected value, since float
            // rounding does too.
            ASSERT_NEAR(y[static_cast<std::size_t>(f * 1024 + j)], expected, 1e-4 * (1 + std::abs(expected))) << f << " " << j;
        }
    }
    EXPECT_TRUE(Cloner::applySpeakerProjection({}, 0, projection).empty());
    // One value short of 2 * 1024, the smallest shortfall that must be noticed.
    EXPECT_EQ(processingFailure([&] { Cloner::applySpeakerProjection(std::span(x).first(2047), 2, projection); }),
              "Speaker projection input has 2047 values, fewer than 2 frames x 1024");
    // A copy is shortened because the intact projection is needed again for the clones below.
    auto shortProjection = projection;
    shortProjection.targetProj.pop_back();
    EXPECT_EQ(processingFailure([&] { Cloner::applySpeakerProjection(x, 1, shortProjection); }),
              "Speaker projection holds 32768 and 32767 values, expected 32768");

    // Cloning applies it to the encoder's frames.
    std::vector<float> ramp(240000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % 33) / 32.0f;
    const auto model = encoder();
    const auto plain = Cloner::cloneVoice(ramp, *model, std::nullopt);
    const auto projected = Cloner::cloneVoice(ramp, *model, projection);
    EXPECT_EQ(projected.promptLength, 125);
    // Exact equality holds because both sides run the same function over the same encoder frames.
    EXPECT_EQ(projected.audioPrompt, Cloner::applySpeakerProjection(plain.audioPrompt, 125, projection));
}

TEST_F(PocketTtsVoiceClonerTest, VoiceFileSizes) {
    struct Case {
        std::uintmax_t bytes;
        std::int64_t frames;  // 0: refused with `message`
        std::string message;
    };
    // Sizes are first reduced to whole 4-byte floats. 4097 / 4 = 1024 drops the odd byte and makes
    // one frame, whereas 4095 / 4 = 1023 and 131068 / 4 = 32767 are not multiples of 1024. 516096
    // / 4096 = 126 is one frame over the limit. Sizes of 0 and 3 bytes hold no float at all and
    // are refused too.
    const std::vector<Case> cases{
        {4097, 1, ""},
        {4095, 0, "Invalid voice file size: 4095 bytes (not divisible by embedding dim 1024)"},
        {512000, 125, ""},
        {516096, 0, "Voice file too large: 126 frames (max 125)"},
        {0, 0, "Invalid voice file size: 0 bytes (not divisible by embedding dim 1024)"},
        {3, 0, "Invalid voice file size: 3 bytes (not divisible by embedding dim 1024)"},
        {131068, 0, "Invalid voice file size: 131068 bytes (not divisible by embedding dim 1024)"},
        // Refused by its size alone: a sparse gigabyte is never read in.
        {std::uintmax_t{1} << 30, 0, "Voice file too large: 262144 frames (max 125)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const fs::path file = dir / "voice.bin";
        {
            // The cap keeps the gigabyte case from being built in memory; the other sizes lie
            // below 600000 and are written in full. Each float holds its own index.
            std::string bytes(std::min<std::uintmax_t>(c.bytes, 600000), '\0');
            for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
                const float v = static_cast<float>(i / 4);
                std::memcpy(&bytes[i], &v, 4);
            }
            testsupport::writeFile(file, bytes);
            // Changes the length only in the gigabyte case, where it extends the file without
            // writing the data.
            fs::resize_file(file, c.bytes);
        }
        if (c.frames == 0) {
            EXPECT_EQ(processingFailure([&] { Cloner::loadVoice(file); }), c.message);
            continue;
        }
        log.sink().clear();
        const auto voice = Cloner::loadVoice(file);
        EXPECT_EQ(voice.promptLength, c.frames);
        ASSERT_EQ(voice.audioPrompt.size(), static_cast<std::size_t>(c.frames * 1024));
        // The last value equals its index, for example 127999 for 125 frames, which shows that the
        // file was read to the end of its last frame.
        EXPECT_EQ(voice.audioPrompt.back(), static_cast<float>(c.frames * 1024 - 1));
        // Kilobytes are rounded down: 4097 bytes are logged as 4 KB.
        EXPECT_EQ(lines(), std::vector<std::string>{"Loaded voice from voice.bin: " + std::to_string(c.frames) +
                                                    " frames (" + std::to_string(c.bytes / 1024) + " KB)"});
    }
    EXPECT_ANY_THROW(Cloner::loadVoice(dir / "absent.bin"));
}

TEST_F(PocketTtsVoiceClonerTest, SaveAndLoad) {
    PocketTtsVoiceData voice;
    voice.promptLength = 16;
    for (int i = 0; i < 16 * 1024; ++i) voice.audioPrompt.push_back(static_cast<float>(i) * 0.25f - 7.0f);
    // The snapshot is set only to show that it isn't stored: the file holds nothing but 16 * 1024
    // floats of 4 bytes, 65536 bytes, and the loaded voice has none.
    voice.cacheSnapshot = PocketTtsVoiceCacheSnapshot{};
    const fs::path file = dir / "clone.voice";
    Cloner::saveVoice(voice, file);
    EXPECT_EQ(fs::file_size(file), 65536u);
    const auto back = Cloner::loadVoice(file);
    EXPECT_EQ(back.audioPrompt, voice.audioPrompt);
    EXPECT_EQ(back.promptLength, 16);
    EXPECT_FALSE(back.cacheSnapshot);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Saved voice to clone.voice (64 KB)",
                                                 "Loaded voice from clone.voice: 16 frames (64 KB)"}));

    // An empty prompt saves as an empty file, which does not load.
    Cloner::saveVoice(PocketTtsVoiceData{}, dir / "empty.voice");
    EXPECT_EQ(fs::file_size(dir / "empty.voice"), 0u);
    EXPECT_EQ(processingFailure([&] { Cloner::loadVoice(dir / "empty.voice"); }),
              "Invalid voice file size: 0 bytes (not divisible by embedding dim 1024)");
    // Saving doesn't create the missing parent folder; it throws.
    EXPECT_ANY_THROW(Cloner::saveVoice(voice, dir / "no-such-folder" / "x.voice"));
}

// A save that fails part-way (here: the file size limit) leaves the earlier voice in place.
TEST_F(PocketTtsVoiceClonerTest, FailedSaveKeepsTheEarlierFile) {
    PocketTtsVoiceData good{std::vector<float>(1024, 0.5f), 1, std::nullopt};
    const fs::path file = dir / "kept.voice";
    Cloner::saveVoice(good, file);
    // Needs 65536 bytes, far above the 10000-byte limit set below, so writing starts and then
    // fails midway.
    PocketTtsVoiceData larger{std::vector<float>(16 * 1024, 2.0f), 16, std::nullopt};
    // The limit applies to a whole process, and a lowered hard limit can't normally be raised
    // again, so the failing save runs in a child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would kill the child at the limit. Once it is ignored, the write
        // reports an error that the save can turn into an exception.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10000, 10000};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            Cloner::saveVoice(larger, file);
        } catch (...) {
            // Exit code 0 means that the save threw. _exit runs no destructors or exit handlers,
            // so the child doesn't clean up the temporary folders that the parent still uses.
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code to examine, so this has to hold first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail";
    EXPECT_EQ(Cloner::loadVoice(file), good);
}

}  // namespace
}  // namespace vocalith
