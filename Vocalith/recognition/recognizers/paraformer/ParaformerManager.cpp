/*
 * Runs the four models in sequence and turns the decoder's scores into text or timed segments.
 * `recognize` carries the audio through features, encoder rows, weights and token embeddings to
 * the logits, and `decodeText` or `buildTimestamps` then maps the best ids to vocabulary pieces.
 * The span overloads of the public calls hold the mutex for the whole run, while `recognize`
 * itself takes no lock. No logits means no token fired, and both public results are then empty.
 */
#include "Vocalith/recognition/recognizers/paraformer/ParaformerManager.h"

#include <algorithm>
#include <cstring>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "platform/ml/MLFeatureValue.h"

namespace vocalith {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
namespace PF = ParaformerConfig;

namespace {

const AppLogger& paraformerManagerLog() {
    static const AppLogger log("ParaformerManager");
    return log;
}

// Runs one model and returns a single named output, throwing when it is absent, so callers can
// dereference the result without a null check.
std::shared_ptr<MLMultiArray> predictOne(const platform::ml::MLModel& model,
                                         const std::map<std::string, MLFeatureValue>& inputs,
                                         const std::string& output, const std::string& modelName) {
    const auto result = compatPrediction(model, MLDictionaryFeatureProvider(inputs));
    auto array = multiArrayOutput(*result, output);
    if (!array) throw ASRError::processingFailed("Paraformer " + modelName + " produced no `" + output + "`");
    return array;
}

// Never returns, so code after a failed size check may rely on the size.
[[noreturn]] void tooSmall(const std::string& modelName, const std::string& output, const MLMultiArray& array,
                           const std::string& needed) {
    throw ASRError::processingFailed("Paraformer " + modelName + "'s `" + output + "` " + array.description() +
                                     " is too small for " + needed);
}

std::vector<float> readAudio(const std::filesystem::path& url) {
    return AudioConverter().resampleAudioFile(url);
}

}  // namespace

// The manager owns a mutex and so can't be moved or copied, which is why it is handed out by
// pointer.
std::unique_ptr<ParaformerManager> ParaformerManager::load(ParaformerPrecision precision,
                                                           const DownloadProgressHandler& progressHandler) {
    return std::make_unique<ParaformerManager>(ParaformerModels::downloadAndLoad(precision, progressHandler));
}

// Takes no lock: the callers below already hold `mutex_`, and locking it again on the same thread
// would be undefined for a `std::mutex`.
ParaformerManager::Decoded ParaformerManager::recognize(std::span<const float> audio) {
    // Preprocessor: the waveform on a 16-bit scale.
    const auto n = static_cast<std::int64_t>(audio.size());
    auto waveform = MLMultiArray::make({1, n}, MLMultiArrayDataType::float32);
    float* w = waveform->data<float>();
    // Samples are scaled by 32768, so 0.5 becomes 16384.
    for (std::int64_t i = 0; i < n; ++i) w[i] = audio[static_cast<std::size_t>(i)] * PF::waveformScale;
    const auto features = predictOne(*models_.preprocessor, {{"waveform", waveform}}, "features", "preprocessor");
    if (features->shape().size() < 2) tooSmall("preprocessor", "features", *features, "frames");
    // The second dimension is the frame count. The preprocessor has seen the whole waveform by
    // now; the cap shortens only what the later models get.
    std::int64_t frames = features->shape()[1];
    if (frames > PF::decoderEncFrames) {
        paraformerManagerLog().warning("audio too long (" + std::to_string(frames) + " frames); truncating to " +
                         std::to_string(PF::decoderEncFrames));
        frames = PF::decoderEncFrames;
    }
    // Frames lie one after another, so cutting to T frames means taking the first T x 560 values:
    // 600 frames are capped to 512, which gives 286720.
    const auto values = frames * PF::featureDim;
    if (features->count() < values) tooSmall("preprocessor", "features", *features, std::to_string(frames) + " frames of 560");

    // Encoder on the frames padded to the bucket.
    const auto bucket = PF::pickEncoderBucket(frames);
    auto speech = MLMultiArray::make({1, bucket, PF::featureDim}, MLMultiArrayDataType::float32);
    float* s = speech->data<float>();
    // The raw copy is right only for float32 without stride gaps; otherwise each value is read by
    // its logical index and converted.
    if (features->dataType() == MLMultiArrayDataType::float32 && features->isContiguous()) {
        std::memcpy(s, features->data<float>(), static_cast<std::size_t>(values) * sizeof(float));
    } else {
        for (std::int64_t i = 0; i < values; ++i) s[i] = static_cast<float>(features->value(i));
    }
    // The input has the bucket's length, so the true frame count goes along to tell real frames
    // from padding.
    const auto encoded = predictOne(*models_.encoder, {{"speech", speech}, {"speech_lengths", scalarInt32(frames)}},
                                    "enc_out", "encoder");

    // Weights: the first T values.
    const auto alphasArray = predictOne(*models_.cifAlphas, {{"enc_out", encoded}}, "alphas", "CifAlphas");
    std::vector<float> alphas(static_cast<std::size_t>(frames));
    if (alphasArray->dataType() == MLMultiArrayDataType::float32) {
        // The byte length is checked as well as the count because the copy below reads raw memory.
        if (static_cast<std::size_t>(frames) * sizeof(float) > alphasArray->byteLength() || alphasArray->count() < frames)
            tooSmall("CifAlphas", "alphas", *alphasArray, std::to_string(frames) + " weights");
        std::memcpy(alphas.data(), alphasArray->data<float>(), alphas.size() * sizeof(float));
    } else {
        // Here values are read by index {0, t}, so the second dimension has to cover every frame.
        if (alphasArray->shape().size() < 2 || alphasArray->shape()[1] < frames)
            tooSmall("CifAlphas", "alphas", *alphasArray, std::to_string(frames) + " weights");
        for (std::int64_t t = 0; t < frames; ++t)
            alphas[static_cast<std::size_t>(t)] = static_cast<float>(alphasArray->value({0, t}));
    }

    const auto rows = encoderRows(*encoded, frames, PF::encoderDim);
    auto embeddings = continuousIntegrateAndFire(rows, alphas);
    // The decoder's input has 128 token slots, so embeddings past that are dropped: 130 become
    // 128.
    const auto tokens = std::min<std::int64_t>(static_cast<std::int64_t>(embeddings.size()), PF::decoderMaxTokens);
    Decoded decoded;
    // Moved only after integrate-and-fire has read them, and before the early return, so the
    // weights are handed back even when no token fired.
    decoded.alphas = std::move(alphas);
    if (tokens == 0) return decoded;

    // Decoder over fixed-size inputs.
    auto enc = MLMultiArray::make({1, PF::decoderEncFrames, PF::encoderDim}, MLMultiArrayDataType::float32);
    float* e = enc->data<float>();
    // The cap at 512 frames above is what keeps these rows inside `enc`; raising it alone would
    // write past the buffer.
    for (std::size_t t = 0; t < rows.size(); ++t)
        std::copy(rows[t].begin(), rows[t].end(), e + t * static_cast<std::size_t>(PF::encoderDim));
    auto ac = MLMultiArray::make({1, PF::decoderMaxTokens, PF::encoderDim}, MLMultiArrayDataType::float32);
    float* a = ac->data<float>();
    for (std::int64_t k = 0; k < tokens; ++k) {
        const auto& row = embeddings[static_cast<std::size_t>(k)];
        std::copy(row.begin(), row.end(), a + k * PF::encoderDim);
    }
    // `elen` and `tn` give the used part of the two fixed-size inputs.
    decoded.logits = predictOne(
        *models_.decoder, {{"enc", enc}, {"elen", scalarInt32(frames)}, {"ac", ac}, {"tn", scalarInt32(tokens)}}, "logits",
        "decoder");
    decoded.tokenCount = tokens;
    return decoded;
}

std::string ParaformerManager::decodeText(const MLMultiArray& logits, std::int64_t tokenCount) const {
    std::vector<std::string> pieces;
    for (const auto id : frameArgmax(logits, tokenCount, "Paraformer decoder's `logits`")) {
        // Ids 0, 1 and 2 are the blank, start and end tokens and carry no text.
        if (id < 3) continue;
        // An id the vocabulary lacks is skipped rather than treated as an error.
        if (const auto it = models_.vocabulary.find(id); it != models_.vocabulary.end()) pieces.push_back(it->second);
    }
    return joinPieces(pieces);
}

std::vector<TimestampedSegment> ParaformerManager::buildTimestamps(const MLMultiArray& logits, std::int64_t tokenCount,
                                                                   std::span<const float> alphas,
                                                                   std::span<const float> audio) const {
    std::vector<std::string> pieces;
    for (const auto id : frameArgmax(logits, tokenCount, "Paraformer decoder's `logits`")) {
        if (id < 3) continue;
        // Unlike `decodeText`, this drops empty pieces too, because the number of pieces decides
        // how many fire positions the timing looks for.
        if (const auto it = models_.vocabulary.find(id); it != models_.vocabulary.end() && !it->second.empty())
            pieces.push_back(it->second);
    }
    return paraformerTimestamps(pieces, alphas, audio);
}

std::string ParaformerManager::transcribe(std::span<const float> audio) {
    std::lock_guard lock(mutex_);
    const auto decoded = recognize(audio);
    return decoded.logits ? decodeText(*decoded.logits, decoded.tokenCount) : std::string();
}

std::string ParaformerManager::transcribe(const std::filesystem::path& audioURL) {
    // The file is read before the lock is taken, so slow reading doesn't hold up other calls. The
    // span overload does the locking; taking it here as well would lock twice.
    const auto samples = readAudio(audioURL);
    return transcribe(samples);
}

std::vector<TimestampedSegment> ParaformerManager::transcribeWithTimestamps(std::span<const float> audio) {
    std::lock_guard lock(mutex_);
    // `audio` is passed on at full length even when the frames were capped, so the weights may
    // cover only its beginning.
    const auto decoded = recognize(audio);
    if (!decoded.logits) return {};
    return buildTimestamps(*decoded.logits, decoded.tokenCount, decoded.alphas, audio);
}

std::vector<TimestampedSegment> ParaformerManager::transcribeWithTimestamps(const std::filesystem::path& audioURL) {
    const auto samples = readAudio(audioURL);
    return transcribeWithTimestamps(samples);
}

}  // namespace vocalith
