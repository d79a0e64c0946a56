/*
 * Runs audio samples through two models in turn: the preprocessor turns the scaled waveform into
 * features, and the encoder, given those features in a bucket-sized array, gives CTC logits.
 * transcribeDetailed drives the whole path and passes the logits to ctcGreedyDecode, whose raw
 * text parseTags splits into tags, language and plain text. Both transcribe overloads go through
 * transcribeDetailed and keep only its text, so its lock covers them too.
 */
#include "Vocalith/recognition/recognizers/sensevoice/SenseVoiceManager.h"

#include <algorithm>
#include <array>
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
namespace SV = SenseVoiceConfig;

namespace {

const AppLogger& senseVoiceManagerLog() {
    static const AppLogger log("SenseVoiceManager");
    return log;
}

// "nospeech" counts as a language here, so a recording tagged with it reports it as its language.
constexpr std::array<std::string_view, 6> knownLanguages{"zh", "en", "yue", "ja", "ko", "nospeech"};

}  // namespace

std::unique_ptr<SenseVoiceManager> SenseVoiceManager::load(SenseVoiceEncoderPrecision precision,
                                                           const DownloadProgressHandler& progressHandler) {
    return std::make_unique<SenseVoiceManager>(SenseVoiceModels::downloadAndLoad(precision, progressHandler),
                                               SV::defaultLanguage, SV::defaultTextNorm);
}

SenseVoiceTranscription SenseVoiceManager::parseTags(const std::string& raw) {
    SenseVoiceTranscription result;
    result.tags = specialTags(raw);
    result.text = withoutSpecialTags(raw);
    // The first known language in tag order wins, wherever it stands: tags "HAPPY", "en", "zh"
    // give "en".
    for (const auto& tag : result.tags)
        if (std::find(knownLanguages.begin(), knownLanguages.end(), tag) != knownLanguages.end()) {
            result.language = tag;
            break;
        }
    // With no known language the first tag stands in, even if it names an emotion or event.
    // Without tags the language stays unset.
    if (!result.language && !result.tags.empty()) result.language = result.tags.front();
    return result;
}

std::string SenseVoiceManager::ctcGreedyDecode(const MLMultiArray& logits, std::int64_t frames) const {
    // The frames are the second dimension; logits with fewer than two dimensions count as 0
    // frames.
    const auto available = logits.shape().size() >= 2 ? logits.shape()[1] : 0;
    const auto ids = frameArgmax(logits, std::min(frames, available), "SenseVoice encoder's `ctc_logits`");
    std::vector<std::string> pieces;
    // Collapsing merges repeats before it drops blanks, so ids 7 7 0 7 leave 7 7. An id that the
    // vocabulary lacks adds no text and raises no error.
    for (const auto id : ctcCollapse(ids, SV::blankId))
        if (const auto it = models_.vocabulary.find(id); it != models_.vocabulary.end()) pieces.push_back(it->second);
    return joinPieces(pieces);
}

SenseVoiceTranscription SenseVoiceManager::transcribeDetailed(std::span<const float> audio) {
    // Held until the tags are parsed. The mutex is not recursive, so the transcribe overloads must
    // not lock it themselves.
    std::lock_guard lock(mutex_);
    const auto n = static_cast<std::int64_t>(audio.size());
    auto waveform = MLMultiArray::make({1, n}, MLMultiArrayDataType::float32);
    float* w = waveform->data<float>();
    // Brings samples in -1 to 1 to the range of 16-bit audio: 0.5 becomes 16384.
    for (std::int64_t i = 0; i < n; ++i) w[i] = audio[static_cast<std::size_t>(i)] * SV::waveformScale;
    const auto prepared = compatPrediction(*models_.preprocessor,
                                           MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue>{{"waveform", waveform}}));
    const auto features = multiArrayOutput(*prepared, "features");
    if (!features) throw ASRError::processingFailed("SenseVoice preprocessor produced no `features`");

    std::int64_t frames = features->shape().size() >= 2 ? features->shape()[1] : 0;
    if (frames > SV::maxFrames) {
        senseVoiceManagerLog().warning("Audio exceeds max length; truncating " + std::to_string(frames) + " \u2192 " +
                         std::to_string(SV::maxFrames) + " frames");
        frames = SV::maxFrames;
    }
    // Counted after the cut to maxFrames, so the check asks only for what is copied: 200 frames
    // need 112,000 values. The byte length matters for float32 alone, because that branch copies
    // raw memory.
    const auto values = frames * SV::featureDim;
    if (features->shape().size() < 2 || features->count() < values ||
        (features->dataType() == MLMultiArrayDataType::float32 &&
         static_cast<std::size_t>(values) * sizeof(float) > features->byteLength()))
        throw ASRError::processingFailed("SenseVoice preprocessor's `features` " + features->description() +
                                         " is too small for " + std::to_string(frames) + " frames of 560");
    // The frames are at most 1800 by now, so the bucket always holds them: 200 frames take the
    // bucket of 256. speech_lengths still carries 200, which tells the encoder where the speech
    // ends.
    const auto bucket = SV::pickBucket(frames);
    auto speech = MLMultiArray::make({1, bucket, SV::featureDim}, MLMultiArrayDataType::float32);
    float* s = speech->data<float>();
    if (features->dataType() == MLMultiArrayDataType::float32) {
        std::memcpy(s, features->data<float>(), static_cast<std::size_t>(values) * sizeof(float));
    } else {
        for (std::int64_t i = 0; i < values; ++i) s[i] = static_cast<float>(features->value(i));
    }
    const auto encoded = compatPrediction(
        *models_.encoder, MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue>{
                              {"speech", speech},
                              {"speech_lengths", scalarInt32(frames)},
                              {"language", scalarInt32(language_)},
                              {"textnorm", scalarInt32(textNorm_)}}));
    const auto logits = multiArrayOutput(*encoded, "ctc_logits");
    if (!logits) throw ASRError::processingFailed("SenseVoice encoder produced no `ctc_logits`");
    // The encoder puts out numQueryTokens frames beyond the speech, so 200 feature frames decode
    // 204 logit frames. Passing 200 would lose the last four, and passing the bucket size would
    // decode padding.
    return parseTags(ctcGreedyDecode(*logits, frames + SV::numQueryTokens));
}

std::string SenseVoiceManager::transcribe(std::span<const float> audio) { return transcribeDetailed(audio).text; }

std::string SenseVoiceManager::transcribe(const std::filesystem::path& audioURL) {
    const auto samples = AudioConverter().resampleAudioFile(audioURL);
    return transcribeDetailed(samples).text;
}

}  // namespace vocalith
