/*
 * Fills a fixed table of default models in one pass and a pair of maps of larger bucket models on
 * demand, both through the same bundle loader. A default load has to come first, because it
 * records the repository folder that bucket requests read; until then they fail with
 * notInitialized. Both paths check under the mutex, release it for the download, then take it
 * again to load and publish. Callers receive shared pointers, so a model handed out outlives its
 * removal from the store.
 */
#include "Vocalith/synthesis/styletts/StyleTTS2ModelStore.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string_view>

#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/registry/ModelNames.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Constants.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"
#include "Vocalith/synthesis/styletts/StyleTTS2ResourceDownloader.h"

namespace vocalith {

using platform::ml::MLComputeUnits;
namespace Names = ModelNames::StyleTTS2;

namespace {

// The row number is the Slot value, so a row and its enumerator have to move together; otherwise
// an accessor would hand out another model.
struct DefaultBundle {
    std::string_view name;
    MLComputeUnits accelerated;  // the units when the caller does not ask for the CPU alone
};

// In loading order, by slot.
constexpr DefaultBundle defaultBundles[] = {
    {Names::textEncoderFile, MLComputeUnits::cpuOnly},
    {Names::bertFile, MLComputeUnits::all},
    {Names::refEncoderFile, MLComputeUnits::cpuAndGPU},
    {Names::fusedDiffusionSamplerFile, MLComputeUnits::all},
    {Names::durationPredictorFile, MLComputeUnits::cpuOnly},
    {Names::fusedF0nHarSourceFile, MLComputeUnits::cpuOnly},
    {Names::decoderPreFile, MLComputeUnits::cpuAndNeuralEngine},
    {Names::decoderUpsampleFile, MLComputeUnits::cpuOnly},
};

// Only the suffix varies with the size: a bucket of 128 would give the base name followed by
// "_t128.mlmodelc".
std::string bucketFile(bool isBert, std::int64_t bucket) {
    return std::string(isBert ? Names::bert : Names::fusedDiffusionSampler) + "_t" + std::to_string(bucket) +
           ".mlmodelc";
}

}  // namespace

StyleTTS2ModelStore::StyleTTS2ModelStore(std::optional<std::filesystem::path> directory, MLComputeUnits computeUnits)
    : logger_("StyleTTS2ModelStore"), directory_(std::move(directory)), computeUnits_(computeUnits) {}

// Called with the lock held and repoDirectory_ set: the folder is dereferenced without a check.
StyleTTS2ModelStore::Model StyleTTS2ModelStore::loadBundle(const std::string& name, MLComputeUnits units) const {
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = units;
    const std::filesystem::path url = *repoDirectory_ / name;
    // Tested ahead of the load so that an absent bundle is told apart from one that is present but
    // will not load.
    if (!existsAt(url)) throw StyleTTS2Error::modelFileNotFound(name);
    try {
        return loadMLModel(url, configuration);
    } catch (...) {
        // Whatever the loader throws becomes one error type; the original description survives in
        // its text.
        throw StyleTTS2Error::corruptedModel(name, platform::errorFromException(std::current_exception())->description());
    }
}

// Bucket models do not count here, so a store without them is still complete.
bool StyleTTS2ModelStore::complete() const {
    for (const Model& model : models_)
        if (!model) return false;
    return true;
}

void StyleTTS2ModelStore::loadIfNeeded() {
    {
        // The scope ends before the download starts. The mutex is not recursive, so holding it
        // further would also deadlock at the second lock below.
        std::lock_guard lock(mutex_);
        if (complete()) return;
    }
    // Other operations may run while the default models download; the loads hold the store.
    const std::filesystem::path folder = StyleTTS2ResourceDownloader::ensureDefaultModels(directory_);
    std::lock_guard lock(mutex_);
    // Two callers can both pass the first check and both reach this point; the second one finds
    // the table full and leaves.
    if (complete()) return;  // another call loaded them meanwhile
    // Set before the loop because loadBundle builds its paths from it. It stays set when a load
    // throws, so the folder is known from then on.
    repoDirectory_ = folder;
    logger_.info("Loading StyleTTS2 CoreML models from " + folder.string() + "\u2026");
    const auto start = std::chrono::steady_clock::now();
    for (int slot = 0; slot < slotCount; ++slot) {
        // If slot 3 throws, slots 0 to 2 stay filled, and the next call starts its work at slot 3.
        if (models_[slot]) continue;  // kept from an earlier, interrupted load
        const DefaultBundle& bundle = defaultBundles[slot];
        // The caller's choice matters only when it is cpuOnly; with any other value the table row
        // decides, so a cpuOnly row stays on the CPU even if the caller asked for all units.
        const MLComputeUnits units =
            computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly : bundle.accelerated;
        const std::string name(bundle.name);
        models_[slot] = loadBundle(name, units);
        logger_.info("Loaded " + name);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    logger_.info(std::string("StyleTTS2 default models loaded in ") + text + "s");
}

// Returns a copy of the shared pointer made under the lock, so an unload right afterwards cannot
// free the model the caller is using.
StyleTTS2ModelStore::Model StyleTTS2ModelStore::fixed(Slot slot) const {
    std::lock_guard lock(mutex_);
    if (!models_[slot]) throw StyleTTS2Error::notInitialized();
    return models_[slot];
}

StyleTTS2ModelStore::Model StyleTTS2ModelStore::textEncoder() const { return fixed(textEncoderSlot); }
StyleTTS2ModelStore::Model StyleTTS2ModelStore::bert() const { return fixed(bertSlot); }
StyleTTS2ModelStore::Model StyleTTS2ModelStore::refEncoder() const { return fixed(refEncoderSlot); }
StyleTTS2ModelStore::Model StyleTTS2ModelStore::fusedDiffusionSampler() const { return fixed(samplerSlot); }
StyleTTS2ModelStore::Model StyleTTS2ModelStore::durationPredictor() const { return fixed(durationSlot); }
StyleTTS2ModelStore::Model StyleTTS2ModelStore::fusedF0nHarSource() const { return fixed(f0nSlot); }
StyleTTS2ModelStore::Model StyleTTS2ModelStore::decoderPre() const { return fixed(decoderPreSlot); }
StyleTTS2ModelStore::Model StyleTTS2ModelStore::decoderUpsample() const { return fixed(decoderUpsampleSlot); }

// Takes the first size that fits, which is the smallest only while bucketTokenSizes is in
// ascending order. A count equal to a size fits that bucket.
std::int64_t StyleTTS2ModelStore::resolveBucket(std::int64_t tokenCount) {
    for (std::int64_t size : StyleTTS2Constants::bucketTokenSizes) {
        if (size >= tokenCount) return size;
    }
    throw StyleTTS2Error::noBucketAvailable(tokenCount);
}

StyleTTS2ModelStore::Model StyleTTS2ModelStore::bert(std::int64_t tokenCount) { return bucketModel(tokenCount, true); }
StyleTTS2ModelStore::Model StyleTTS2ModelStore::sampler(std::int64_t tokenCount) {
    return bucketModel(tokenCount, false);
}

StyleTTS2ModelStore::Model StyleTTS2ModelStore::bucketModel(std::int64_t tokenCount, bool isBert) {
    // Small counts never touch the bucket maps or the network, but they do need the default models
    // loaded.
    if (tokenCount <= StyleTTS2Constants::defaultBertTokens) return fixed(isBert ? bertSlot : samplerSlot);
    const std::int64_t bucket = resolveBucket(tokenCount);
    std::filesystem::path folder;
    {
        std::lock_guard lock(mutex_);
        auto& map = isBert ? bucketBertModels_ : bucketSamplerModels_;
        if (const auto it = map.find(bucket); it != map.end()) return it->second;
        // The folder is copied while locked because the download below runs without the lock and
        // must not read the guarded member.
        if (!repoDirectory_) throw StyleTTS2Error::notInitialized();
        folder = *repoDirectory_;
    }
    // Other operations may run while the bucket downloads.
    StyleTTS2ResourceDownloader::ensureBucket(bucket, folder);
    // Taken again because loadBundle reads repoDirectory_ and the map is written. An unload during
    // the download does not stop this load: the folder is still set, and the map gains the model
    // afterwards.
    std::lock_guard lock(mutex_);
    const std::string name = bucketFile(isBert, bucket);
    const MLComputeUnits units = computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly : MLComputeUnits::all;
    Model model = loadBundle(name, units);
    logger_.info("Loaded " + name);
    (isBert ? bucketBertModels_ : bucketSamplerModels_)[bucket] = model;
    return model;
}

std::filesystem::path StyleTTS2ModelStore::repoDir() const {
    std::lock_guard lock(mutex_);
    if (!repoDirectory_) throw StyleTTS2Error::notInitialized();
    return *repoDirectory_;
}

// After this the default accessors throw until loadIfNeeded runs again, while a bucket request can
// still load its model, since it needs only the folder. Models that callers still hold live on
// until released.
void StyleTTS2ModelStore::unload() {
    std::lock_guard lock(mutex_);
    for (Model& model : models_) model.reset();
    bucketBertModels_.clear();
    bucketSamplerModels_.clear();
}

}  // namespace vocalith
