/*
 * Turns audio into normalized mel features and hands them to the model one chunk at a time.
 * Samples wait in audioQueue_ until whole chunks are there, become mel frames with a running mean
 * removed, and wait again in melQueue_ for input_ to be filled. Preparing a chunk only peeks;
 * committing removes it and moves the decoder mask, so a failed model step can be repeated. Public
 * methods take mutex_, and the private helpers expect it to be held.
 */
#include "Vocalith/diarization/lseend/LSEENDFeatureProvider.h"

#include <algorithm>

namespace vocalith {

namespace {

using Lock = std::lock_guard<std::mutex>;

AudioMelSpectrogram::Options melOptions(const LSEENDMetadata& m) {
    AudioMelSpectrogram::Options o;
    o.sampleRate = m.sampleRate;
    o.nMels = m.nMels;
    o.nFFT = m.nFFT();
    o.hopLength = m.hopLength;
    o.winLength = m.winLength;
    o.preemph = 0.0f;
    o.padTo = 1;
    o.logFloor = 1e-10f;
    o.logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped;
    o.windowPeriodic = true;
    return o;
}

// convDelay zeros, then chunkSize ones: delay 9 and chunk 5 give 14 entries, over which
// prepareLocked slides a window.
std::vector<float> maskOf(const LSEENDMetadata& m) {
    std::vector<float> mask(static_cast<std::size_t>(m.convDelay), 0.0f);
    mask.resize(static_cast<std::size_t>(m.convDelay + m.chunkSize), 1.0f);
    return mask;
}

StreamingChunkQueue melQueueOf(const LSEENDMetadata& m) {
    return {std::int64_t{m.subsampling} * m.chunkSize, m.contextSize, m.contextSize + 1 - m.subsampling, m.nMels};
}

// One audio chunk covers as many hops as a mel chunk has frames: with subsampling 10 and chunkSize
// 5 both span 50, so the two queues advance in step.
StreamingChunkQueue audioQueueOf(const LSEENDMetadata& m) {
    const int n = m.nFFT();
    return {std::int64_t{m.hopLength} * m.subsampling * m.chunkSize, n / 2, n / 2 - m.hopLength, 1};
}

}  // namespace

// A snapshot must come from a stream with the same metadata, as its queues and mean are taken over
// unchecked. flushSampleCount_ is the silence that pushes the last audio through: context 7, delay
// 9, subsampling 10, hop 80 and nFFT 256 give (7 + 90) * 80 + 128 = 7888 samples.
LSEENDFeatureProvider::LSEENDFeatureProvider(const LSEENDMetadata& metadata, const std::optional<Snapshot>& restoringFrom)
    : metadata_(metadata),
      melSpectrogram_(melOptions(metadata)),
      converter_(static_cast<double>(metadata.sampleRate)),
      input_(std::make_shared<LSEENDInput>(metadata, restoringFrom ? std::optional(restoringFrom->state)
                                                                   : std::nullopt)),
      melQueue_(restoringFrom ? restoringFrom->melQueue : melQueueOf(metadata)),
      audioQueue_(restoringFrom ? restoringFrom->audioQueue : audioQueueOf(metadata)),
      cmnMean_(restoringFrom ? restoringFrom->cmnMean : std::vector<float>(static_cast<std::size_t>(metadata.nMels))),
      cmnCount_(restoringFrom ? restoringFrom->cmnCount : 0),
      decoderMaskEnd_(restoringFrom ? restoringFrom->decoderMaskEnd : 0),
      decoderMask_(maskOf(metadata)),
      flushSampleCount_((std::int64_t{metadata.contextSize} + std::int64_t{metadata.convDelay} * metadata.subsampling) *
                            metadata.hopLength +
                        metadata.nFFT() / 2) {}

// Does nothing until a whole audio chunk is queued; a remainder stays for later.
void LSEENDFeatureProvider::preprocessPendingAudio() {
    const auto span = audioQueue_.popAllChunks();
    if (!span) return;
    auto features = melSpectrogram_.computeFlatTransposed(*span, 0.0f, AudioMelSpectrogram::PaddingMode::prePadded);
    const auto m = static_cast<std::size_t>(metadata_.nMels);
    const auto frames = static_cast<std::size_t>(features.melLength);
    float* values = features.mel.data();
    for (std::size_t t = 0; t < frames; ++t) {
        float* frame = values + t * m;
        cmnCount_ += 1;
        const float w = 1.0f / static_cast<float>(cmnCount_);
        for (std::size_t b = 0; b < m; ++b) {
            const float x = frame[b] * log10Scale;
            // The mean includes the current frame, so the first frame becomes 0. Band values 2, 4,
            // 6 give means 2, 3, 4 and outputs 0, 1, 2. Frames must pass once and in order.
            cmnMean_[b] = cmnMean_[b] + w * (x - cmnMean_[b]);
            frame[b] = x - cmnMean_[b];
        }
    }
    melQueue_.append(std::span<const float>(values, frames * m));
}

void LSEENDFeatureProvider::enqueueAudio(std::span<const float> samples, std::optional<double> sampleRate,
                                         bool eagerPreprocessing) {
    Lock lock(mutex_);
    // No rate means the samples are already at the model's rate.
    if (!sampleRate) {
        audioQueue_.append(samples);
    } else if (!samples.empty()) {
        if (*sampleRate != static_cast<double>(metadata_.sampleRate)) {
            const auto converted = converter_.resample(samples, *sampleRate);
            audioQueue_.append(converted);
        } else {
            audioQueue_.append(samples);
        }
    }
    if (eagerPreprocessing) preprocessPendingAudio();
}

// Returns the number of samples after resampling, not the file's own count.
std::int64_t LSEENDFeatureProvider::enqueueAudioFile(const std::filesystem::path& file) {
    const auto samples = converter_.resampleAudioFile(file);
    Lock lock(mutex_);
    audioQueue_.append(samples);
    preprocessPendingAudio();
    return static_cast<std::int64_t>(samples.size());
}

void LSEENDFeatureProvider::drainRightContextWithSilence(bool flush) {
    Lock lock(mutex_);
    audioQueue_.appendZeros(flushSampleCount_);
    // Samples beyond the last full chunk, leaving out the context: 9128 unread, context 128 and
    // chunk 4000 leave 1000, so 3000 zeros follow. The max keeps the remainder from going negative
    // on a short queue.
    const std::int64_t r =
        std::max<std::int64_t>(0, audioQueue_.unreadFloats() - audioQueue_.contextFloats) % audioQueue_.chunkFloats;
    // The outer modulo adds nothing, rather than a whole chunk, when r is 0.
    audioQueue_.appendZeros((audioQueue_.chunkFloats - r) % audioQueue_.chunkFloats);
    if (flush) preprocessPendingAudio();
}

std::shared_ptr<LSEENDInput> LSEENDFeatureProvider::prepareLocked() {
    // Cleared first, so that a commit after an empty or refused preparation does nothing.
    preparedMaskEnd_.reset();
    preprocessPendingAudio();
    const auto chunk = melQueue_.peekNextChunk();
    if (!chunk) return nullptr;
    const std::int64_t c = metadata_.chunkSize;
    const std::int64_t maskLength = static_cast<std::int64_t>(decoderMask_.size());
    // The window stops at the mask's end. With delay 9 and chunk 5 it covers [0,5), [5,10), then
    // [9,14) from there on, with 5, 4 and 0 warm-up frames.
    const std::int64_t end = std::min(maskLength, decoderMaskEnd_ + c);
    const std::int64_t start = end - c;
    const std::int64_t warm = std::min(c, maskLength - end);
    // Both sizes are checked before the chunk is taken or the mask moves: a refused step leaves
    // the stream as it was.
    input_->loadInputs(*chunk,
                       std::span<const float>(decoderMask_).subspan(static_cast<std::size_t>(start),
                                                                    static_cast<std::size_t>(c)),
                       static_cast<int>(warm));
    preparedMaskEnd_ = end;
    // The same object is refilled for each chunk, so a caller must be done with it before
    // preparing the next.
    return input_;
}

void LSEENDFeatureProvider::commitLocked() {
    // A repeated commit cannot drop a chunk that was not prepared.
    if (!preparedMaskEnd_) return;
    melQueue_.popNextChunk();
    decoderMaskEnd_ = *preparedMaskEnd_;
    preparedMaskEnd_.reset();
}

std::shared_ptr<LSEENDInput> LSEENDFeatureProvider::emitNextChunk() {
    Lock lock(mutex_);
    auto input = prepareLocked();
    commitLocked();
    return input;
}

std::shared_ptr<LSEENDInput> LSEENDFeatureProvider::prepareNextChunk() {
    Lock lock(mutex_);
    return prepareLocked();
}

void LSEENDFeatureProvider::commitPreparedChunk() {
    Lock lock(mutex_);
    commitLocked();
}

// Audio queued without eager preprocessing is not counted yet.
std::int64_t LSEENDFeatureProvider::readyChunks() const {
    Lock lock(mutex_);
    return melQueue_.readyChunks();
}

LSEENDFeatureProvider::Snapshot LSEENDFeatureProvider::takeSnapshot() const {
    Lock lock(mutex_);
    // The state is copied explicitly, so that later steps do not alter the snapshot.
    return {input_->state().copy(), melQueue_, audioQueue_, cmnMean_, cmnCount_, decoderMaskEnd_};
}

void LSEENDFeatureProvider::rollback(const Snapshot& snapshot, bool keepingState) {
    Lock lock(mutex_);
    // A chunk prepared before the rollback can no longer be committed against the restored queues.
    preparedMaskEnd_.reset();
    if (!keepingState) input_->setState(snapshot.state);
    melQueue_ = snapshot.melQueue;
    audioQueue_ = snapshot.audioQueue;
    cmnMean_ = snapshot.cmnMean;
    cmnCount_ = snapshot.cmnCount;
    decoderMaskEnd_ = snapshot.decoderMaskEnd;
}

void LSEENDFeatureProvider::reset() {
    Lock lock(mutex_);
    preparedMaskEnd_.reset();
    std::fill(cmnMean_.begin(), cmnMean_.end(), 0.0f);
    cmnCount_ = 0;
    decoderMaskEnd_ = 0;
    melQueue_.reset();
    audioQueue_.reset();
    input_->resetState();
}

}  // namespace vocalith
