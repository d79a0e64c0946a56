/*
 * Cuts log-mel frames into fixed-size chunks, a core plus left and right context, from two kinds
 * of source. The loader walks a finished frame array with one cursor, startFeat_. The streaming
 * front end takes samples in appendAudio, turns them into frames in computeMelFrames, shows the
 * next chunk in peekChunk and moves on in takeChunk. Its counters are absolute positions since the
 * start of the stream, while the buffers drop what is used up; audioStart_ and melCacheStart_ give
 * the absolute position of each buffer's first element and are subtracted at every access.
 */
#include "Vocalith/diarization/nemotron3/Nemotron3FeatureLoader.h"

#include <algorithm>
#include <cstring>

#include "Vocalith/audio/LogMel.h"

namespace vocalith {

namespace {

constexpr int kFrontendHop = 160;
constexpr int kFrontendFFT = 512;
// Half an FFT on either side centres frame k on sample 160 * k.
constexpr int kFrontendPad = kFrontendFFT / 2;
constexpr int kFrontendWindow = 400;

AudioMelSpectrogram::Options frontendMelOptions(float preemph) {
    AudioMelSpectrogram::Options o;
    o.sampleRate = Nemotron3Config::sampleRate;
    o.nFFT = kFrontendFFT;
    o.hopLength = kFrontendHop;
    o.winLength = kFrontendWindow;
    o.nMels = Nemotron3Config::melFeatures;
    // The streaming front end passes 0 because computeMelFrames has already filtered the samples;
    // a nonzero value here would apply pre-emphasis twice.
    o.preemph = preemph;
    o.padTo = 1;
    o.logFloor = 5.9604645e-08f;  // 2^-24
    o.logFloorMode = AudioMelSpectrogram::LogFloorMode::additive;
    o.windowPeriodic = false;
    return o;
}

// Frames [first, first + count) of a frame-major array into a new chunk of `capacity` frames.
std::vector<float> paddedMelFrames(const float* first, std::size_t count, int capacity) {
    const auto width = static_cast<std::size_t>(Nemotron3Config::melFeatures);
    std::vector<float> out(static_cast<std::size_t>(capacity) * width, 0.0f);
    // The copy relies on count <= capacity, which both callers ensure with a min.
    if (count > 0) std::memcpy(out.data(), first, count * width * sizeof(float));
    return out;
}

}  // namespace

// The clamp reads featSeq_, not the moved-from parameter, which works because featSeq_ is declared
// before featLength_ and so is initialised first. featSeqLength_ stays unclamped; next() limits it
// per chunk.
Nemotron3FeatureLoader::Nemotron3FeatureLoader(const Nemotron3Config& config, std::vector<float> featSeq,
                                               int featLength, int featSeqLength)
    : lcMel(config.chunkLeftContext * Nemotron3Config::subsamplingFactor),
      rcMel(config.chunkRightContext * Nemotron3Config::subsamplingFactor),
      coreMel(config.chunkLen * Nemotron3Config::subsamplingFactor),
      melFeatures(Nemotron3Config::melFeatures),
      capacityMel(config.chunkMelFrames()),
      featSeq_(std::move(featSeq)),
      // Never walk past the frames that are there.
      featLength_(std::clamp(featLength, 0, static_cast<int>(featSeq_.size() / Nemotron3Config::melFeatures))),
      featSeqLength_(featSeqLength) {}

// With 100 frames, a core of 48 and contexts of 8, the chunks cover frames 0 to 56, 40 to 100 and
// 88 to 100, with left offsets 0, 8, 8 and right offsets 8, 4, 0.
std::optional<Nemotron3Chunk> Nemotron3FeatureLoader::next() {
    // A core below one frame would never advance.
    if (startFeat_ >= featLength_ || coreMel < 1) return std::nullopt;
    Nemotron3Chunk chunk;
    chunk.leftOffset = std::min(startFeat_, lcMel);
    const int end = std::min(featLength_, startFeat_ + coreMel);
    chunk.rightOffset = std::min(featLength_ - end, rcMel);
    const int start = startFeat_ - chunk.leftOffset;
    const int frames = std::min(end + chunk.rightOffset - start, capacityMel);
    chunk.features = paddedMelFrames(featSeq_.data() + static_cast<std::size_t>(start) * melFeatures,
                                  static_cast<std::size_t>(std::max(frames, 0)), capacityMel);
    // Frames past featSeqLength_ are still copied but not counted: if a chunk starts at 88 and
    // holds 12 frames while 90 are valid, length is 2.
    chunk.length = std::max(0, std::min(end + chunk.rightOffset - start, featSeqLength_ - startFeat_ + chunk.leftOffset));
    // The cursor moves by the core alone, so the right context is read again as the next core.
    startFeat_ = end;
    return chunk;
}

Nemotron3StreamingFrontend::Nemotron3StreamingFrontend(const Nemotron3Config& config)
    : config_(config), mel_(std::make_unique<AudioMelSpectrogram>(frontendMelOptions(0.0f))) {}

// Defined here, where AudioMelSpectrogram is complete; the header has just a forward declaration,
// which unique_ptr cannot delete through.
Nemotron3StreamingFrontend::~Nemotron3StreamingFrontend() = default;
Nemotron3StreamingFrontend::Nemotron3StreamingFrontend(Nemotron3StreamingFrontend&&) noexcept = default;
Nemotron3StreamingFrontend& Nemotron3StreamingFrontend::operator=(Nemotron3StreamingFrontend&&) noexcept = default;

std::size_t Nemotron3StreamingFrontend::retainedMelFrames() const noexcept {
    return melCache_.size() / Nemotron3Config::melFeatures;
}

void Nemotron3StreamingFrontend::appendAudio(std::span<const float> samples) {
    audio_.insert(audio_.end(), samples.begin(), samples.end());
    samplesReceived_ += static_cast<std::int64_t>(samples.size());
}

void Nemotron3StreamingFrontend::computeMelFrames(bool isFinal) {
    std::int64_t target;
    if (isFinal) {
        if (samplesReceived_ < 1) return;
        // The final count also admits frames that reach past the last sample. For 16000 samples it
        // gives 16112 / 160 + 1 = 101, against 15744 / 160 + 1 = 99 when more audio may follow.
        target = (samplesReceived_ + 2 * kFrontendPad - kFrontendWindow) / kFrontendHop + 1;
    } else {
        // A frame is computed only once its whole span has arrived.
        target = samplesReceived_ >= kFrontendPad ? (samplesReceived_ - kFrontendPad) / kFrontendHop + 1 : 0;
    }
    if (melFramesComputed_ >= target) return;
    const std::int64_t first = melFramesComputed_;
    const std::int64_t n = target - first;
    // Frame k spans samples 160k - 256 to 160k + 256, so [a, b) joins the spans of all the new
    // frames. Whatever falls before sample 0 or after the last one stays zero in buffer_.
    const std::int64_t a = first * kFrontendHop - kFrontendPad;
    const std::int64_t b = (target - 1) * kFrontendHop + kFrontendPad;
    buffer_.assign(static_cast<std::size_t>(b - a), 0.0f);
    const std::int64_t lo = std::max<std::int64_t>(a, 0);
    const std::int64_t hi = std::min(b, samplesReceived_);
    if (lo < hi) {
        const float* x = audio_.data() + (lo - audioStart_);
        float* out = buffer_.data() + (lo - a);
        std::int64_t i = 0;
        const float p = preemph;
        // The stretch starts at the first retained sample only at sample 0, which has no
        // predecessor; otherwise the sample before it was kept for this.
        if (lo == audioStart_) {
            out[0] = x[0];
            i = 1;
        }
        for (; i < hi - lo; ++i) out[i] = x[i] - p * x[i - 1];
    }
    const auto frames = mel_->computeFlatTransposed(buffer_, 0.0f, AudioMelSpectrogram::PaddingMode::prePadded,
                                                    static_cast<int>(n));
    melCache_.insert(melCache_.end(), frames.mel.begin(),
                     frames.mel.begin() + static_cast<std::ptrdiff_t>(n * Nemotron3Config::melFeatures));
    melFramesComputed_ = target;
    // Keep one sample before the next frame's span: its pre-emphasis needs it.
    const std::int64_t keep = std::max<std::int64_t>(0, std::min(target * kFrontendHop - kFrontendPad - 1, samplesReceived_));
    if (keep > audioStart_) {
        audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(keep - audioStart_));
        audioStart_ = keep;
    }
}

std::optional<Nemotron3Chunk> Nemotron3StreamingFrontend::peekChunk(bool isFinal) {
    computeMelFrames(isFinal);
    const std::int64_t coreMel = std::int64_t{config_.chunkLen} * Nemotron3Config::subsamplingFactor;
    const std::int64_t rcMel = std::int64_t{config_.chunkRightContext} * Nemotron3Config::subsamplingFactor;
    const std::int64_t lcMel = std::int64_t{config_.chunkLeftContext} * Nemotron3Config::subsamplingFactor;
    if (coreMel < 1) return std::nullopt;
    // A final call accepts a short core as long as one frame is left; otherwise the whole core and
    // right context must exist, so that chunks do not depend on how the audio was split.
    if (isFinal ? nextCoreMel_ >= melFramesComputed_ : melFramesComputed_ < nextCoreMel_ + coreMel + rcMel)
        return std::nullopt;
    const std::int64_t coreEnd = std::min(melFramesComputed_, nextCoreMel_ + coreMel);
    Nemotron3Chunk chunk;
    chunk.leftOffset = static_cast<int>(std::min(nextCoreMel_, lcMel));
    chunk.rightOffset = static_cast<int>(std::min(melFramesComputed_ - coreEnd, rcMel));
    const std::int64_t start = nextCoreMel_ - chunk.leftOffset;
    chunk.length = static_cast<int>(coreEnd + chunk.rightOffset - start);
    const int capacity = config_.chunkMelFrames();
    chunk.features = paddedMelFrames(melCache_.data() + (start - melCacheStart_) * Nemotron3Config::melFeatures,
                                  static_cast<std::size_t>(std::min(chunk.length, capacity)), capacity);
    return chunk;
}

void Nemotron3StreamingFrontend::takeChunk() {
    const std::int64_t coreMel = std::int64_t{config_.chunkLen} * Nemotron3Config::subsamplingFactor;
    const std::int64_t lcMel = std::int64_t{config_.chunkLeftContext} * Nemotron3Config::subsamplingFactor;
    // Repeats peekChunk's core end from the same counters. After a short final chunk, computing
    // further frames before this call would skip frames that the chunk did not hold.
    const std::int64_t coreEnd = std::min(melFramesComputed_, nextCoreMel_ + std::max<std::int64_t>(coreMel, 0));
    nextCoreMel_ = coreEnd;
    // Keep exactly the next chunk's left context.
    const std::int64_t keep = coreEnd - lcMel;
    if (keep > melCacheStart_) {
        melCache_.erase(melCache_.begin(),
                        melCache_.begin() + static_cast<std::ptrdiff_t>((keep - melCacheStart_) * Nemotron3Config::melFeatures));
        melCacheStart_ = keep;
    }
}

std::optional<Nemotron3Chunk> Nemotron3StreamingFrontend::nextChunk(bool isFinal) {
    auto chunk = peekChunk(isFinal);
    if (chunk) takeChunk();
    return chunk;
}

void Nemotron3StreamingFrontend::reset() {
    audio_.clear();
    melCache_.clear();
    buffer_.clear();
    // The counters must be cleared together with the buffers, since they are what maps absolute
    // positions to buffer indices.
    audioStart_ = samplesReceived_ = melCacheStart_ = melFramesComputed_ = nextCoreMel_ = 0;
}

}  // namespace vocalith
