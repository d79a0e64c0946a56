// Whole recordings into one result: from a file (in memory, or through a disk-backed temporary
// file when long), from a PCM buffer, or from samples. Up to one model window is decoded in one
// pass; longer audio goes through the chunk driver.

#include <cmath>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/asr/AsrManager.h"
#include "Vocalith/recognition/asr/chunking/ChunkFrame.h"
#include "Vocalith/recognition/asr/chunking/ChunkProcessor.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/audio/AudioSampleSource.h"
#include "platform/media/AudioFile.h"

namespace vocalith {

namespace {

// Longest input, in samples, that is decoded in one pass. Audio of exactly this length still takes
// the one-pass path, because both length tests in this file are a strict "greater than".
constexpr std::int64_t window = ChunkProcessor::modelInputSamples;
using chunking::frame;

// At a configured rate of 16,000 Hz this gives 4,800 samples, 0.3 s of audio; anything shorter is
// rejected as invalid audio data.
std::int64_t minimumSamples(const ASRConfig& config) {
    return static_cast<std::int64_t>(0.3 * double(config.sampleRate));
}

}  // namespace

std::optional<AsrModels> AsrManager::models() const { return installed().models; }

// Short audio runs the body directly and opens no session, so its caller sees no progress values.
// For long audio, both ways out close the session: a normal return finishes it, and an exception
// is handed to the stream before being rethrown unchanged, so a stream reader and the caller both
// learn of the failure.
template <typename F>
ASRResult AsrManager::withProgressSession(bool longAudio, F&& body) {
    if (!longAudio) return body();
    progressEmitter_.ensureSession();
    try {
        auto result = body();
        progressEmitter_.finishSession();
        return result;
    } catch (...) {
        progressEmitter_.failSession(std::current_exception());
        throw;
    }
}

ASRResult AsrManager::transcribe(const std::filesystem::path& file, TdtDecoderState& decoderState,
                                 std::optional<Language> language, std::stop_token stop) {
    if (config_.streamingEnabled) {
        auto audio = platform::media::openAudioFileForReading(file);
        // Estimates the length after resampling from the file's own rate and frame count, so the
        // choice is made before anything is converted. With a 16,000 Hz target, 26,460,000 frames
        // at 44,100 Hz come to about 9,600,000 samples. An estimate equal to the threshold still
        // goes through memory.
        const double estimate =
            double(config_.sampleRate) / audio->processingFormat().sampleRate * double(audio->length());
        if (std::ceil(estimate) > double(config_.streamingThreshold))
            return transcribeDiskBacked(file, decoderState, language, stop);
    }
    return transcribe(audioConverter_.resampleAudioFile(file), decoderState, language, stop);
}

ASRResult AsrManager::transcribe(const platform::media::PCMBuffer& buffer, TdtDecoderState& decoderState,
                                 std::optional<Language> language, std::stop_token stop) {
    return transcribe(audioConverter_.resampleBuffer(buffer), decoderState, language, stop);
}

ASRResult AsrManager::transcribe(std::vector<float> samples, TdtDecoderState& decoderState,
                                 std::optional<Language> language, std::stop_token stop) {
    // Must be read before the lambda below runs, since that moves the samples away.
    const bool longAudio = std::int64_t(samples.size()) > window;
    return withProgressSession(longAudio, [&] {
        return transcribeWithState(std::move(samples), decoderState, language, stop);
    });
}

ASRResult AsrManager::transcribeChunked(std::shared_ptr<const AudioSampleSource> source, std::int64_t sampleCount,
                                        std::chrono::steady_clock::time_point startTime,
                                        std::optional<Language> language, std::stop_token stop) {
    const auto processor = ChunkProcessor::make(std::move(source), sampleCount);
    return processor.process(*this, startTime, [this](double f) { emitProgress(f); }, language, stop);
}

// The decoder state is left unnamed because the chunk driver never receives it. The length check
// has to follow the conversion, as the sample count is only known then; the start time is taken
// earlier, so it covers the conversion too.
ASRResult AsrManager::transcribeDiskBacked(const std::filesystem::path& file, TdtDecoderState&,
                                           std::optional<Language> language, std::stop_token stop) {
    if (!isAvailable()) throw ASRError::notInitialized();
    const auto startTime = std::chrono::steady_clock::now();
    auto converted = AudioSourceFactory().makeDiskBackedSource(file, int(config_.sampleRate));
    auto source = std::make_shared<DiskBackedAudioSampleSource>(std::move(converted.source));
    const auto count = source->sampleCount();
    // Removes the temporary source on each way out, including the too-short throw just below and a
    // failed or cancelled transcription. It is declared after `source` and therefore destroyed
    // before it, so the reference it holds is still valid in the destructor.
    struct Cleanup {
        const DiskBackedAudioSampleSource& source;
        ~Cleanup() { source.cleanup(); }
    } cleanup{*source};
    if (count < minimumSamples(config_)) throw ASRError::invalidAudioData();
    // Audio that fits one window still goes to the chunk driver here, but without a progress
    // session.
    return withProgressSession(count > window,
                               [&] { return transcribeChunked(source, count, startTime, language, stop); });
}

ASRResult AsrManager::transcribeWithState(std::vector<float> samples, TdtDecoderState& decoderState,
                                          std::optional<Language> language, std::stop_token stop) {
    if (!isAvailable()) throw ASRError::notInitialized();
    const auto n = std::int64_t(samples.size());
    if (n < minimumSamples(config_)) throw ASRError::invalidAudioData();
    const auto startTime = std::chrono::steady_clock::now();
    if (n > window) {
        return transcribeChunked(std::make_shared<ArrayAudioSampleSource>(std::move(samples)), n, startTime, language,
                                 stop);
    }
    // One pass over one zero-padded model window.
    const auto rounded = (n + frame - 1) / frame * frame;
    // The valid length is rounded up to whole encoder frames, unless that would pass the end of
    // the window. With 1,280-sample frames, 16,000 samples become 16,640, while 239,700 would
    // become 240,640 and so stays as it is.
    const auto valid = rounded <= window ? rounded : n;
    // Resizing must come before the span is taken, because it may move the storage the span points
    // to. `n` keeps the real length for the duration below.
    samples.resize(std::size_t(window), 0.0f);
    WindowInferenceArguments a;
    a.samples = samples;
    a.audioLength = valid;
    a.isLastChunk = true;
    a.language = language;
    const auto decoded = decodeWithEmptyRecovery(a, decoderState, stop);
    const auto& h = decoded.hypothesis;

    ASRResult result;
    result.processingTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
    result.text = convertTokensToText(h.ySequence);
    result.duration = double(n) / double(config_.sampleRate);
    result.tokenTimings = createTokenTimings(h.ySequence, h.timestamps, h.tokenConfidences, h.tokenDurations);
    // Tokens can exist and still spell only whitespace, so blankness is judged from the text and
    // passed on separately from the token count.
    const bool blank = result.text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
    result.confidence = averageTokenConfidence(std::int64_t(h.ySequence.size()), blank, h.tokenConfidences);
    return result;
}

}  // namespace vocalith
