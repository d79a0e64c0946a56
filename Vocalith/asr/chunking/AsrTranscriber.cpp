/*
 * Sends a recording down one of two routes by its length: up to one model window it is padded and
 * decoded in a single pass, beyond that it goes to the chunk processor. File and buffer input is
 * first converted to samples and joins the sample overload, except that with streaming on a long
 * file is read from a temporary disk copy. Both long routes meet in runChunked and report to the
 * shared progress emitter. The caller's decoder state serves the single pass alone.
 */
#include "Vocalith/asr/chunking/AsrTranscriber.h"

#include <cmath>

#include "Vocalith/asr/ASRError.h"
#include "Vocalith/asr/AsrManager.h"
#include "Vocalith/asr/chunking/ChunkProcessor.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/AudioSampleSource.h"
#include "platform/media/AudioFile.h"

namespace vocalith {

namespace {
constexpr std::int64_t window = ChunkProcessor::modelInputSamples;
constexpr std::int64_t frame = ChunkProcessor::frameSamples;
}  // namespace

AsrTranscriber::AsrTranscriber(std::shared_ptr<AsrManager> manager, std::optional<AsrModels> models)
    : manager_(std::move(manager)), models_(std::move(models)) {}

// The session opens before the work and ends exactly once, as finished or as failed; on failure
// the exception goes to the progress side and still reaches the caller.
template <typename F>
ASRResult AsrTranscriber::withProgressSession(bool longAudio, F&& body) {
    if (!longAudio) return body();
    progress_.ensureSession();
    try {
        auto result = body();
        progress_.finishSession();
        return result;
    } catch (...) {
        progress_.failSession(std::current_exception());
        throw;
    }
}

ASRResult AsrTranscriber::transcribe(const std::filesystem::path& file, TdtDecoderState& decoderState,
                                     std::optional<Language> language, std::stop_token stop) {
    const auto& config = manager_->config();
    if (config.streamingEnabled) {
        auto audio = platform::media::openAudioFileForReading(file);
        // The length after resampling, worked out without decoding: 4,800,000 frames at 48,000 Hz
        // with a configured rate of 16,000 come to 1,600,000 samples.
        const double estimate =
            double(config.sampleRate) / audio->processingFormat().sampleRate * double(audio->length());
        if (std::ceil(estimate) > double(config.streamingThreshold))
            return transcribeDiskBacked(file, decoderState, language, stop);
    }
    return transcribe(AudioConverter().resampleAudioFile(file), decoderState, language, stop);
}

ASRResult AsrTranscriber::transcribe(const platform::media::PCMBuffer& buffer, TdtDecoderState& decoderState,
                                     std::optional<Language> language, std::stop_token stop) {
    return transcribe(AudioConverter().resampleBuffer(buffer), decoderState, language, stop);
}

ASRResult AsrTranscriber::transcribe(std::vector<float> samples, TdtDecoderState& decoderState,
                                     std::optional<Language> language, std::stop_token stop) {
    // The size is read here because the callback moves the vector away.
    const bool longAudio = std::int64_t(samples.size()) > window;
    return withProgressSession(longAudio, [&] {
        return transcribeWithState(std::move(samples), decoderState, language, stop);
    });
}

ASRResult AsrTranscriber::runChunked(std::shared_ptr<const AudioSampleSource> source, std::int64_t sampleCount,
                                     std::chrono::steady_clock::time_point startTime,
                                     std::optional<Language> language, std::stop_token stop) {
    const auto processor = ChunkProcessor::make(std::move(source), sampleCount);
    return processor.process(manager_, models_, startTime, [this](double f) { emitProgress(f); }, language, stop);
}

// The decoder state is neither read nor changed, since this route is chunked even when the audio
// fits one window; the length decides only whether progress is reported.
ASRResult AsrTranscriber::transcribeDiskBacked(const std::filesystem::path& file, TdtDecoderState&,
                                               std::optional<Language> language, std::stop_token stop) {
    if (!manager_->isAvailable()) throw ASRError::notInitialized();
    // Taken before the temporary file is written, so time measured from here includes the
    // conversion.
    const auto startTime = std::chrono::steady_clock::now();
    auto converted = AudioSourceFactory().makeDiskBackedSource(file, int(manager_->config().sampleRate));
    auto source = std::make_shared<DiskBackedAudioSampleSource>(std::move(converted.source));
    const auto count = source->sampleCount();
    const auto minimum = static_cast<std::int64_t>(0.3 * double(manager_->config().sampleRate));
    // Set up before the length check so that the name is removed on the too-short throw as well.
    // It is destroyed before `source`, which keeps its reference valid.
    struct Cleanup {
        const DiskBackedAudioSampleSource& source;
        ~Cleanup() { source.cleanup(); }
    } cleanup{*source};
    if (count < minimum) throw ASRError::invalidAudioData();
    return withProgressSession(count > window, [&] { return runChunked(source, count, startTime, language, stop); });
}

ASRResult AsrTranscriber::transcribeWithState(std::vector<float> samples, TdtDecoderState& decoderState,
                                              std::optional<Language> language, std::stop_token stop) {
    if (!manager_->isAvailable()) throw ASRError::notInitialized();
    // Kept apart from the vector, which is moved or padded below: the duration must count the real
    // samples, not the padding.
    const auto n = std::int64_t(samples.size());
    const auto& config = manager_->config();
    // At 16,000 Hz the minimum is 4,800 samples: 4,800 pass, 4,799 fail.
    if (n < static_cast<std::int64_t>(0.3 * double(config.sampleRate))) throw ASRError::invalidAudioData();
    const auto startTime = std::chrono::steady_clock::now();
    if (n > window) {
        return runChunked(std::make_shared<ArrayAudioSampleSource>(std::move(samples)), n, startTime, language, stop);
    }
    // One pass over one zero-padded model window.
    const auto rounded = (n + frame - 1) / frame * frame;
    // The length is rounded up to whole frames unless that overshoots the window. With a frame of
    // 100 and a window of 5,020, 4,850 samples would give 4,900, but 5,010 would round to 5,100
    // and so stay 5,010.
    const auto valid = rounded <= window ? rounded : n;
    samples.resize(std::size_t(window), 0.0f);
    WindowInferenceArguments a;
    a.samples = samples;
    a.audioLength = valid;
    a.isLastChunk = true;
    a.language = language;
    const auto decoded = manager_->decodeWithEmptyRecovery(a, decoderState, stop);
    const auto& h = decoded.hypothesis;

    ASRResult result;
    result.processingTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
    result.text = manager_->convertTokensToText(h.ySequence);
    result.duration = double(n) / double(config.sampleRate);
    result.tokenTimings = manager_->createTokenTimings(h.ySequence, h.timestamps, h.tokenConfidences, h.tokenDurations);
    // Empty text counts as blank too, because the search then finds nothing.
    const bool blank = result.text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
    result.confidence = manager_->averageTokenConfidence(std::int64_t(h.ySequence.size()), blank, h.tokenConfidences);
    return result;
}

}  // namespace vocalith
