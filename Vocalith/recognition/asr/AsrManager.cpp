/*
 * Owns the installed recognition models and offers the steps around inference: preparing audio
 * input, turning tokens into text, timings and confidence, and reporting progress. mutex_ guards
 * the installed set; loadModels replaces it as a whole and cleanup empties the model part. Token
 * conversion works on a copied snapshot, so it does not hold the lock while it runs. Input arrays
 * come from a cache shared beyond this object, which cleanup and reset both clear.
 */
#include "Vocalith/recognition/asr/AsrManager.h"

#include <cstring>

#include "Vocalith/recognition/asr/AsrText.h"
#include "Vocalith/recognition/asr/TokenTimings.h"
#include "Vocalith/ml/ASRConstants.h"
#include "Vocalith/ml/MLArrayCache.h"

namespace vocalith {

using platform::ml::MLDictionaryFeatureProvider;
using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

namespace {

// Built once and then shared by all managers that have no models yet.
std::shared_ptr<const std::set<int>> defaultPunctuation() {
    static const auto ids = std::make_shared<const std::set<int>>(ASRConstants::punctuationTokens.begin(),
                                                                  ASRConstants::punctuationTokens.end());
    return ids;
}

// Quick enough to run in place; a detached task would outlive the manager for no gain.
void clearSharedCache() { MLArrayCache::shared().clear(); }

}  // namespace

AsrManager::AsrManager(ASRConfig config, std::optional<AsrModels> models)
    : logger_("ASR"), config_(std::move(config)) {
    // The vocabulary and punctuation pointers are filled before any load because other methods
    // dereference them without a null check.
    installed_.vocabulary = std::make_shared<const AsrVocabulary>();
    installed_.punctuationTokenIds = defaultPunctuation();
    if (models) loadModels(std::move(*models));
    MLArrayCache::shared().prewarm({{{1, ASRConstants::maxModelSamples}, MLMultiArrayDataType::float32},
                                    {{1}, MLMultiArrayDataType::int32},
                                    {{2, 1, 640}, MLMultiArrayDataType::float32}});
    progressEmitter_.ensureSession();
}

std::shared_ptr<ProgressEmitter::Stream> AsrManager::transcriptionProgressStream() {
    return progressEmitter_.ensureSession();
}

void AsrManager::emitProgress(double fraction) { progressEmitter_.report(fraction); }

void AsrManager::loadModels(AsrModels models) {
    logger_.info("Loading AsrManager with provided models");
    // Both tables are built before the lock is taken, so readers do not wait for the copying.
    auto vocabulary = std::make_shared<const AsrVocabulary>(models.vocabulary);
    auto punctuation = std::make_shared<const std::set<int>>(ASRConstants::punctuationTokenIds(*vocabulary));
    {
        // One lock covers all the fields, so no reader can see a new encoder beside an old
        // decoder.
        std::lock_guard lock(mutex_);
        installed_.preprocessor = models.preprocessor;
        installed_.encoder = models.encoder;
        installed_.decoder = models.decoder;
        installed_.joint = models.joint;
        installed_.vocabulary = std::move(vocabulary);
        installed_.punctuationTokenIds = std::move(punctuation);
        // Moved last, since the lines above still read its members.
        installed_.models = std::move(models);
    }
    logger_.info("AsrManager loaded successfully with provided models");
}

void AsrManager::cleanup() {
    {
        std::lock_guard lock(mutex_);
        // The vocabulary and punctuation ids stay, so tokens already decoded can still be turned
        // into text after cleanup.
        installed_.models.reset();
        installed_.preprocessor = installed_.encoder = installed_.decoder = installed_.joint = nullptr;
    }
    clearSharedCache();
    logger_.info("AsrManager resources cleaned up");
}

// The models stay installed; just the cached arrays go.
void AsrManager::reset() { clearSharedCache(); }

// The copy shares ownership of the vocabulary, which therefore outlives a concurrent loadModels.
AsrManager::Installed AsrManager::installed() const {
    std::lock_guard lock(mutex_);
    return installed_;
}

bool AsrManager::isAvailable() const {
    std::lock_guard lock(mutex_);
    const auto& m = installed_;
    if (!m.decoder || !m.joint || !m.preprocessor) return false;
    // This version counts as available without a separate encoder; any other loaded version needs
    // one.
    const bool encoderOptional = m.models && m.models->version == AsrModelVersion::tdtCtc110m;
    return encoderOptional || !m.models || m.encoder != nullptr;
}

std::int64_t AsrManager::decoderLayerCount() const {
    std::lock_guard lock(mutex_);
    // Callers get 2 layers while no models are installed.
    return installed_.models ? installed_.models->version.decoderLayers() : 2;
}

bool AsrManager::usesMelContext() const {
    // An explicit override wins over the model. Without one, context is off for the V3 family and
    // on for other versions, and also on when nothing is loaded.
    if (config_.melChunkContextOverride) return *config_.melChunkContextOverride;
    std::lock_guard lock(mutex_);
    return !(installed_.models && installed_.models->version.isV3Family());
}

std::set<int> AsrManager::punctuationTokenIds() const {
    std::lock_guard lock(mutex_);
    return *installed_.punctuationTokenIds;
}

// validLength lets a padded buffer state its real length: 240000 samples with a validLength of
// 100000 give an array of 240000 and an audio_length of 100000. Without it the whole span counts.
PreparedAudioInput AsrManager::prepareAudioInput(std::span<const float> samples,
                                                 std::optional<std::int64_t> validLength) const {
    const auto n = static_cast<std::int64_t>(samples.size());
    auto audio = MLArrayCache::shared().getArray({1, n}, MLMultiArrayDataType::float32);
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(audio->dataPointer(), samples.data(), samples.size() * sizeof(float));
    auto length = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    length->data<std::int32_t>()[0] = static_cast<std::int32_t>(validLength.value_or(n));
    auto provider = std::make_shared<MLDictionaryFeatureProvider>(
        std::map<std::string, MLFeatureValue>{{"audio_signal", MLFeatureValue(audio)}, {"audio_length", MLFeatureValue(length)}});
    // The array is returned beside the provider so that the caller keeps direct access to the
    // buffer.
    return {std::move(provider), std::move(audio)};
}

std::string AsrManager::convertTokensToText(std::span<const std::int64_t> tokenIds) const {
    if (tokenIds.empty()) return "";
    const auto vocabulary = installed().vocabulary;
    std::string joined;
    for (auto id : tokenIds) {
        // Without this check the cast could wrap onto a real token: 4294967301 would become 5. Ids
        // the vocabulary lacks are skipped as well.
        if (id < INT32_MIN || id > INT32_MAX) continue;
        auto it = vocabulary->find(static_cast<int>(id));
        if (it != vocabulary->end()) joined += it->second;
    }
    // Markers are replaced after joining, and the trim removes the space left by the first one:
    // "▁hello" and "▁world" give "hello world".
    return AsrText::trimmingSpacesAndTabs(AsrText::replacingWordBoundaries(joined));
}

std::vector<TokenTiming> AsrManager::createTokenTimings(std::span<const std::int64_t> tokenIds,
                                                        std::span<const std::int64_t> timestamps,
                                                        std::span<const float> confidences,
                                                        std::span<const std::int64_t> durations) const {
    // The temporary snapshot lives until the full expression ends, which keeps the vocabulary
    // alive during the call. The namespace qualifier is needed because the member function hides
    // the free one of the same name.
    return vocalith::createTokenTimings(tokenIds, timestamps, confidences, durations, *installed().vocabulary, logger_);
}

float AsrManager::averageTokenConfidence(std::int64_t tokenCount, bool textIsEmpty,
                                         std::span<const float> confidences) const {
    return vocalith::averageTokenConfidence(tokenCount, textIsEmpty, confidences, logger_);
}

}  // namespace vocalith
