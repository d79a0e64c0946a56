/*
 * Brings files, PCM buffers, captured buffers and plain floats to mono samples at the target rate.
 * Input that needs work goes through a MonoConverter, fed with convert and closed with finish,
 * while a buffer or float array already in target form is just copied. Both file entry points
 * share readFile, which works piece by piece and differs for them in the sample cap and the
 * finiteness check. Failures of the converter come out as AudioConverterError; media errors from
 * opening or reading a file keep their own type.
 */
#include "Vocalith/audio/AudioConverter.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/core/HugePages.h"
#include "platform/media/AudioFile.h"
#include "platform/media/MediaError.h"
#include "platform/media/MonoConverter.h"
#include "platform/media/SampleBuffer.h"

namespace vocalith {

using platform::media::AudioFormat;
using platform::media::MediaError;
using platform::media::MonoConverter;
using platform::media::PCMBuffer;

AudioConverterError::AudioConverterError(Case c, std::string description, std::shared_ptr<const platform::Error> underlying)
    : ErrorKind(std::string(domain), static_cast<std::int64_t>(c), std::move(description), std::move(underlying)), case_(c) {}

AudioConverterError AudioConverterError::conversionFailed(std::shared_ptr<const platform::Error> underlying) {
    // Built first because the next line moves `underlying` into the error.
    std::string text = "Audio conversion failed: " + (underlying ? underlying->description() : std::string("Unknown error"));
    return {Case::conversionFailed, std::move(text), std::move(underlying)};
}
AudioConverterError AudioConverterError::sampleBufferCopyFailed(std::int32_t status) {
    return {Case::sampleBufferCopyFailed, "Failed to copy samples from CMSampleBuffer (status: " + std::to_string(status) + ")"};
}
AudioConverterError AudioConverterError::failedToCreateConverter() {
    return {Case::failedToCreateConverter, "Failed to create audio converter"};
}
AudioConverterError AudioConverterError::failedToCreateBuffer() {
    return {Case::failedToCreateBuffer, "Failed to create conversion buffer"};
}
AudioConverterError AudioConverterError::sampleBufferFormatMissing() {
    return {Case::sampleBufferFormatMissing, "Sample buffer is missing a valid audio format description."};
}
AudioConverterError AudioConverterError::failedToCreateSourceFormat() {
    return {Case::failedToCreateSourceFormat, "Failed to create a source audio format description for CMSampleBuffer."};
}

AudioConverterError AudioConverterError::unsupportedSampleRate(double rate) {
    char text[32];
    // Whole rates print without decimals, others with three: 4000 gives "4000", 7999.5 gives
    // "7999.500".
    const auto end = std::to_chars(text, text + sizeof text, rate, std::chars_format::fixed, rate == std::floor(rate) ? 0 : 3).ptr;
    return {Case::unsupportedSampleRate, "Unsupported audio file: its header declares " + std::string(text, end) +
                                             " Hz; audio files must be between 8000 and 384000 Hz"};
}
AudioConverterError AudioConverterError::nonFiniteSample(std::size_t index) {
    return {Case::nonFiniteSample,
            "Audio holds a sample that is not a finite number (sample " + std::to_string(index) + ")"};
}

void checkFileSampleRate(double rate) {
    // The range test is negated as a whole so that NaN, which fails both comparisons, is refused
    // too. Both limits themselves pass.
    if (!(rate >= minFileSampleRate && rate <= maxFileSampleRate)) throw AudioConverterError::unsupportedSampleRate(rate);
}

std::optional<std::size_t> firstNonFiniteSample(std::span<const float> samples) noexcept {
    // A block is checked whole, without a branch per sample, so that the test vectorises; only a
    // block holding a bad sample is searched one sample at a time.
    constexpr std::size_t block = 256;
    // With 600 samples and a NaN at 300, the block 0 to 255 passes, the block 256 to 511 is
    // flagged, and its second scan returns 300. The last block may be shorter, and empty input
    // returns no position.
    for (std::size_t start = 0; start < samples.size(); start += block) {
        const std::size_t end = std::min(samples.size(), start + block);
        unsigned bad = 0;
        for (std::size_t i = start; i < end; ++i) bad |= std::fabs(samples[i]) <= FLT_MAX ? 0u : 1u;  // NaN too
        if (bad == 0) continue;
        for (std::size_t i = start; i < end; ++i)
            if (!std::isfinite(samples[i])) return i;
    }
    return std::nullopt;
}

namespace {

std::string shortest(double v) {
    // The fewest digits that read back as the same double: 0.5 rather than the 0.500000 of
    // std::to_string.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// Reserves room for a whole recording's samples (an hour is 230 MB) on huge pages.
void reserveSamples(std::vector<float>& out, std::size_t count) {
    // Reserving comes first because the advice needs the address of the allocated memory. Growth
    // past this capacity moves the samples to memory the advice did not cover.
    out.reserve(count);
    platform::adviseHugePages(out.data(), out.capacity() * sizeof(float), false);
}

// Creates the converter, or fails the way the conversion core does.
std::unique_ptr<MonoConverter> makeConverter(const AudioFormat& input, double rate) {
    try {
        return std::make_unique<MonoConverter>(input, rate);
    } catch (const MediaError&) {
        throw AudioConverterError::failedToCreateConverter();
    }
}

}  // namespace

AudioConverter::AudioConverter(std::optional<AudioFormat> targetFormat, bool debug)
    : logger_("AudioConverter"), targetFormat_(targetFormat.value_or(AudioFormat::standard(16000, 1))), debug_(debug) {}

AudioConverter::AudioConverter(double sampleRate, bool debug)
    : AudioConverter(AudioFormat::standard(sampleRate, 1), debug) {}

void AudioConverter::logConversion(std::size_t in, std::size_t out) const {
    if (!debug_) return;
    // 48,000 samples in and 24,000 out log a ratio of 0.5; no input logs 0 instead of dividing by
    // zero.
    logger_.debug("Audio conversion: " + std::to_string(in) + " samples → " + std::to_string(out) +
                  " samples, ratio: " + shortest(in ? double(out) / double(in) : 0.0));
}

std::vector<float> AudioConverter::convertBuffer(const PCMBuffer& buffer, double destinationRate) const {
    // Created outside the try block below, so this failure keeps its own error case and is not
    // reported as a failed conversion.
    auto converter = makeConverter(buffer.format(), destinationRate);
    std::vector<float> out;
    // Only a reservation: an estimate that is too low costs a reallocation, not samples.
    reserveSamples(out, converter->outputFrames(buffer.frameLength()) + 1);
    try {
        converter->convert(buffer, out);
        // Has to follow the last convert, since it appends what the resampler still holds; without
        // it the end of the audio could be missing.
        converter->finish(out);
    } catch (const MediaError& e) {
        throw AudioConverterError::conversionFailed(e.share());
    }
    logConversion(buffer.frameLength(), out.size());
    return out;
}

std::vector<float> AudioConverter::resampleBuffer(const PCMBuffer& buffer) const {
    const AudioFormat& f = buffer.format();
    // Sample type and layout must match as well as the rate, because the copy below reads channel
    // 0 as consecutive floats. A null channel pointer or zero frames gives an empty result, not an
    // error.
    if (f.sampleRate == targetFormat_.sampleRate && f.channelCount == targetFormat_.channelCount &&
        f.commonFormat == targetFormat_.commonFormat && f.interleaved == targetFormat_.interleaved) {
        const float* first = buffer.floatChannelData(0);
        if (!first || buffer.frameLength() == 0) return {};
        return std::vector<float>(first, first + buffer.frameLength());
    }
    return convertBuffer(buffer, targetFormat_.sampleRate);
}

std::vector<float> AudioConverter::resample(std::span<const float> samples, double sampleRate) const {
    if (samples.empty()) return {};
    // Equal rates mean a plain copy, with no resampling and no log entry.
    if (sampleRate == targetFormat_.sampleRate) return {samples.begin(), samples.end()};
    AudioFormat source = AudioFormat::standard(sampleRate, 1);
    // An invalid target rate is reported with the same error case as an invalid source rate.
    if (!source.isValid() || !AudioFormat::standard(targetFormat_.sampleRate, 1).isValid())
        throw AudioConverterError::failedToCreateSourceFormat();
    auto converter = makeConverter(source, targetFormat_.sampleRate);
    std::vector<float> out;
    reserveSamples(out, converter->outputFrames(std::int64_t(samples.size())) + 1);
    try {
        converter->convert(samples.data(), samples.size(), out);
        converter->finish(out);
    } catch (const MediaError& e) {
        throw AudioConverterError::conversionFailed(e.share());
    }
    logConversion(samples.size(), out.size());
    return out;
}

PCMBuffer AudioConverter::extractAVAudioPCMBuffer(const platform::media::SampleBuffer& buffer) const {
    const auto& format = buffer.audioFormat();
    if (!format) throw AudioConverterError::sampleBufferFormatMissing();
    if (!format->isValid()) throw AudioConverterError::failedToCreateSourceFormat();
    const std::uint32_t n = buffer.numSamples();
    std::optional<PCMBuffer> pcm;
    try {
        pcm.emplace(*format, n);
    } catch (const std::exception&) {
        throw AudioConverterError::failedToCreateBuffer();
    }
    pcm->setFrameLength(n);
    // A buffer of zero samples skips the copy and comes back empty.
    if (n > 0) {
        const std::int32_t status = buffer.copyPCMData(0, n, *pcm);
        if (status != 0) throw AudioConverterError::sampleBufferCopyFailed(status);
    }
    // The buffer sits inside an optional, so without std::move the return would ask for a copy.
    return std::move(*pcm);
}

std::vector<float> AudioConverter::resampleSampleBuffer(const platform::media::SampleBuffer& buffer) const {
    return convertBuffer(extractAVAudioPCMBuffer(buffer), targetFormat_.sampleRate);
}

std::vector<float> AudioConverter::resampleAudioFile(const std::filesystem::path& path) const {
    // NaN or infinite samples do not fail this call, unlike resampleReferenceAudio.
    return readFile(path, std::nullopt, false);
}

std::vector<float> AudioConverter::resampleReferenceAudio(const std::filesystem::path& path,
                                                          std::optional<double> maxSeconds) const {
    std::optional<std::size_t> maxSamples;
    // Rounded down, with negative limits raised to zero: 0.00017 s at 16,000 Hz is 2.72 and keeps
    // 2 samples. A cap of 0 skips the read loop, yet the file is still opened and its rate
    // checked.
    if (maxSeconds) maxSamples = std::size_t(std::max(0.0, std::floor(*maxSeconds * targetFormat_.sampleRate)));
    return readFile(path, maxSamples, true);
}

std::vector<float> AudioConverter::readFile(const std::filesystem::path& path, std::optional<std::size_t> maxSamples,
                                            bool finiteOnly) const {
    auto file = platform::media::openAudioFileForReading(path);
    const AudioFormat& format = file->processingFormat();
    // Must precede the piece size: with the rate held between 8,000 and 384,000, a second of
    // frames fits the 32-bit count.
    checkFileSampleRate(format.sampleRate);
    // About a second per piece keeps the decoder's buffers small.
    const auto piece = std::uint32_t(std::max(std::int64_t(format.sampleRate), std::int64_t(4096)));
    auto converter = makeConverter(format, targetFormat_.sampleRate);
    std::vector<float> out;
    // The length is what the header claims: reserved only as far as the file's bytes could hold
    // (no codec packs more than a few dozen frames into a byte); beyond, the vector grows as read.
    std::error_code sizeError;
    const auto bytes = std::filesystem::file_size(path, sizeError);
    // A 1,000-byte file may reserve for at most 64,000 frames, whatever its header says. An
    // unreadable size allows 0 frames, and the limit of 2^40 bytes keeps the product at 2^46, well
    // within 64 bits.
    const std::int64_t plausible = sizeError ? 0 : std::int64_t(std::min<std::uintmax_t>(bytes, std::uintmax_t(1) << 40)) * 64;
    std::size_t expected = converter->outputFrames(std::clamp<std::int64_t>(file->length(), 0, plausible)) + 1;
    // One piece can overshoot the cap before it is trimmed, so there is room for both: a cap of
    // 160,000 on a long 48,000 Hz file brought to 16,000 Hz reserves about 176,000.
    if (maxSamples) expected = std::min(expected, *maxSamples + converter->outputFrames(piece) + 1);
    reserveSamples(out, expected);
    PCMBuffer buffer(format, piece);
    // Where the untested samples begin, so none is scanned twice. The position found is relative
    // to it: 16,000 already tested and a hit at 5 report sample 16,005.
    std::size_t checked = 0;
    const auto check = [&] {
        if (!finiteOnly) return;
        if (const auto at = firstNonFiniteSample(std::span<const float>(out).subspan(checked)))
            throw AudioConverterError::nonFiniteSample(checked + *at);
        checked = out.size();
    };
    try {
        // Once the resampler has handed out `maxSamples`, those are final: the rest of the file
        // could change none of them.
        while (!maxSamples || out.size() < *maxSamples) {
            file->read(buffer, piece);
            // A read of zero frames marks the end of the file.
            if (buffer.frameLength() == 0) {
                converter->finish(out);
                break;
            }
            converter->convert(buffer, out);
            // Trimmed before the check, so a bad sample beyond the cap does not fail the call.
            if (maxSamples && out.size() > *maxSamples) out.resize(*maxSamples);
            check();
        }
    } catch (const MediaError& e) {
        // Reading throws MediaError as well, and those errors pass unchanged; only the conversion
        // code is wrapped.
        if (e.code() != MediaError::conversionFailed) throw;
        throw AudioConverterError::conversionFailed(e.share());
    }
    // When the file ends first, finish may have added samples past the cap, and the loop is left
    // before they are checked; both steps are therefore repeated here. After a stop at the cap
    // they change nothing.
    if (maxSamples && out.size() > *maxSamples) out.resize(*maxSamples);
    check();
    // Uses the file position rather than the header's length, so an early stop does not count
    // frames that were never read.
    if (converter->resamples()) logConversion(std::size_t(file->framePosition()), out.size());
    return out;
}

}  // namespace vocalith
