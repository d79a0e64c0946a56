/*
 * Turns a language pack on disk into loaded models, tensor keys, constants and voices, and hands
 * them out under one mutex. loadIfNeeded gets the pack folder from PocketTtsResourceDownloader,
 * has loadModels or loadStateModels fill a Loaded according to the placement, and passes it to
 * install. Until then the accessors throw or return empty values. Voices and the Mimi encoder are
 * fetched later, on demand: sharedVoiceData and speakerProjection work from the pack folder that
 * loadIfNeeded records, and cloneVoice needs loadMimiEncoderIfNeeded to have succeeded first.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsModelStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <utility>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstantsLoader.h"
#include "Vocalith/synthesis/pockettts/PocketTtsResourceDownloader.h"
#include "Vocalith/registry/ModelNames.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"
#include "platform/system/OperatingSystemVersion.h"

namespace vocalith {
namespace {

namespace fs = std::filesystem;
namespace Names = ModelNames::PocketTTS;
using platform::ml::MLComputeUnits;
using platform::ml::MLModelConfiguration;
using Clock = std::chrono::steady_clock;

const AppLogger& logger() {
    static const AppLogger log("com.vocalith.tts", "PocketTtsModelStore");
    return log;
}

// Elapsed time since `start` with two decimals, so 1500 ms reads "1.50s". The steady clock keeps
// the figure unaffected by changes to the system time.
std::string seconds(Clock::time_point start) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fs", std::chrono::duration<double>(Clock::now() - start).count());
    return text;
}

// `function` picks one function of a multifunction model, as loadStateModels does; the other loads
// leave it empty.
MLModelConfiguration configuration(MLComputeUnits units, std::optional<std::string> function = std::nullopt) {
    MLModelConfiguration c;
    c.computeUnits = units;
    c.functionName = std::move(function);
    return c;
}

// The result refers into `value` instead of copying it, so accessors must hold mutex_ until their
// own return value has been made. The overload below does the same for models, where a null
// pointer rather than an empty optional means not loaded.
template <class T>
const T& required(const std::optional<T>& value, const char* message) {
    if (!value) throw PocketTTSError::modelNotFound(message);
    return *value;
}

const PocketTtsModelStore::Model& required(const PocketTtsModelStore::Model& model, const char* message) {
    if (!model) throw PocketTTSError::modelNotFound(message);
    return model;
}

}  // namespace

// One load's results, installed at once.
struct PocketTtsModelStore::Loaded {
    // loadModels fills the four models and all three key sets; loadStateModels fills stateModels,
    // mimiDecoder and mimiKeys and leaves the rest empty. Empty fields are installed as they are,
    // so after a state load condStep() throws although the load succeeded. The constants are added
    // by loadIfNeeded, not by either loader.
    Model conditioner, flowlmStep, flowDecoder, mimiDecoder;
    std::optional<PocketTtsStateModels> stateModels;
    std::optional<PocketTtsLayerKeys> condKeys, flowlmKeys;
    std::optional<PocketTtsMimiKeys> mimiKeys;
    std::shared_ptr<const PocketTtsConstantsBundle> constants;
};

// Records the settings and does no I/O; the first load call does the work.
PocketTtsModelStore::PocketTtsModelStore(PocketTtsLanguage language, std::optional<fs::path> directory,
                                         PocketTtsPrecision precision, PocketTtsModelPlacement placement,
                                         PocketTtsComputeUnits computeUnits)
    : directory_(std::move(directory)),
      language_(language),
      precision_(precision),
      placement_(placement),
      computeUnits_(computeUnits) {}

// The first caller does the load and publishes a future in loading_; callers that arrive meanwhile
// wait on it and get the same success or the same exception. A failed load clears loading_, so the
// next call starts afresh.
void PocketTtsModelStore::loadIfNeeded(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Either pointer marks a finished load, since a placement fills just one of them: the state
    // pipeline has no conditioner. loadStatePipeline sets stateModelsStore_ too, so after it this
    // call returns at once.
    if (condStepModel_ || stateModelsStore_) return;
    if (loading_) {
        // Another call is loading: share its outcome.
        const auto pending = *loading_;
        // The loading thread needs mutex_ to install its results, so waiting with the lock held
        // would deadlock. `pending` is a copy and outlives the reset of loading_.
        lock.unlock();
        pending.get();
        return;
    }
    std::promise<void> done;
    // Published before the lock is dropped, so no second caller can find both the models and
    // loading_ empty and begin a load of its own.
    loading_ = done.get_future().share();
    lock.unlock();
    try {
        const fs::path root = PocketTtsResourceDownloader::ensureModels(language_, directory_, precision_,
                                                                        placement_, {}, stop);
        {
            // The folder is recorded as soon as the pack is on disk, ahead of the models. Voice
            // lookups need nothing more than this path, and it stays set if a later step fails.
            std::lock_guard guard(mutex_);
            languageRootDirectory_ = root;
        }
        logger().info("Loading PocketTTS CoreML models (language=" + std::string(language_.rawValue()) +
                      ", precision=" + std::string(precision_ == PocketTtsPrecision::int8 ? "int8" : "fp16") +
                      ")...");
        Loaded loaded;
        if (placement_ == PocketTtsModelPlacement::aneState) {
            if (!platform::system::isOperatingSystemAtLeast(15))
                throw PocketTTSError::processingFailed(
                    "PocketTTS `.aneState` placement requires macOS 15+/iOS 18+ (MLState and multifunction CoreML "
                    "models).");
            loaded = loadStateModels(root);
        } else {
            loaded = loadModels(root);
        }
        // Constants are read before anything is installed, so an unreadable constants file fails
        // the load with no model visible.
        loaded.constants = std::make_shared<const PocketTtsConstantsBundle>(PocketTtsConstantsLoader::load(root));
        logger().info("PocketTTS constants loaded");
        // install takes mutex_ itself and the mutex is not recursive, so it has to run before the
        // guard below is created.
        install(std::move(loaded));
        std::lock_guard guard(mutex_);
        // Cleared after install: in the other order a caller could see no models and no pending
        // load, and load everything again.
        loading_.reset();
        done.set_value();
    } catch (...) {
        {
            // Cleared before the waiters are woken, so a waiter that retries on the exception
            // starts a new load rather than joining the failed one.
            std::lock_guard guard(mutex_);
            loading_.reset();
        }
        done.set_exception(std::current_exception());
        throw;
    }
}

// Loads the four separate models of the non-state placements. The `ane` placement swaps in its own
// conditioner and step files, in which case precision_ plays no part in the file choice; the flow
// decoder and Mimi decoder files are the same either way.
PocketTtsModelStore::Loaded PocketTtsModelStore::loadModels(const fs::path& root) const {
    const bool ane = placement_ == PocketTtsModelPlacement::ane;
    const auto units = computeUnits_.resolvedUnits(placement_);
    const auto start = Clock::now();
    // Captures `root` by reference and takes the compute units per model, because resolvedUnits
    // can give each of the four a different setting.
    const auto load = [&](std::string_view file, MLComputeUnits u) {
        auto model = loadMLModel(root / std::string(file), configuration(u));
        logger().info("Loaded " + std::string(file) + " (computeUnits=" + computeUnitsLabel(u) + ")");
        return model;
    };
    Loaded loaded;
    loaded.conditioner = load(ane ? Names::condPrefillAneFile : Names::condPrefillFile, units.conditioner);
    loaded.flowlmStep = load(ane ? Names::flowlmStepAneFile : Names::flowlmStepFileFor(precision_), units.flowLM);
    loaded.flowDecoder = load(Names::flowDecoderFusedFile, units.flowDecoder);
    loaded.mimiDecoder = load(Names::mimiDecoderFile, units.mimiDecoder);
    const std::int64_t layers = language_.transformerLayers();
    // The ANE models use key names computed from the layer count alone, while the others have
    // their names discovered from the loaded model. Discovery dereferences the model, so it has to
    // follow the loads above. The last argument is false for the conditioner and true for the step
    // model.
    if (ane) {
        loaded.condKeys = PocketTtsLayerKeys::fixedNames(layers, false);
        loaded.flowlmKeys = PocketTtsLayerKeys::fixedNames(layers, true);
    } else {
        loaded.condKeys = PocketTtsLayerKeys::discover(*loaded.conditioner, std::string(Names::condPrefill), layers, false);
        loaded.flowlmKeys = PocketTtsLayerKeys::discover(*loaded.flowlmStep, std::string(Names::flowlmStep), layers, true);
    }
    loaded.mimiKeys = PocketTtsMimiKeys::discover(*loaded.mimiDecoder);
    logger().info("All PocketTTS models loaded in " + seconds(start));
    return loaded;
}

// Loads the state pipeline: one model file opened twice, once per function, plus the Mimi decoder.
// It does not consult placement_, which lets loadStatePipeline use it on a store built for another
// placement.
PocketTtsModelStore::Loaded PocketTtsModelStore::loadStateModels(const fs::path& root) const {
    const auto start = Clock::now();
    // The flowLM setting covers both functions, as prefill and generate come from the same file;
    // without one they run on CPU and Neural Engine. The Mimi decoder further down falls back to
    // CPU only.
    const MLComputeUnits units = computeUnits_.flowLM.value_or(MLComputeUnits::cpuAndNeuralEngine);
    const fs::path state = root / std::string(Names::pocketStateFile);
    Loaded loaded;
    auto prefill = loadMLModel(state, configuration(units, std::string(Names::StateFunction::prefill)));
    auto generate = loadMLModel(state, configuration(units, std::string(Names::StateFunction::generate)));
    loaded.stateModels = PocketTtsStateModels{std::move(prefill), std::move(generate)};
    logger().info("Loaded " + std::string(Names::pocketStateFile) +
                  " (functions: prefill, generate; computeUnits=" + computeUnitsLabel(units) + ")");
    const MLComputeUnits mimiUnits = computeUnits_.mimiDecoder.value_or(MLComputeUnits::cpuOnly);
    loaded.mimiDecoder = loadMLModel(root / std::string(Names::mimiDecoderFile), configuration(mimiUnits));
    loaded.mimiKeys = PocketTtsMimiKeys::discover(*loaded.mimiDecoder);
    logger().info("Loaded " + std::string(Names::mimiDecoderFile) + " (computeUnits=" + computeUnitsLabel(mimiUnits) +
                  ")");
    logger().info("PocketTTS state-pipeline models loaded in " + seconds(start));
    return loaded;
}

// Loads from a folder the caller names, without a download. It leaves the constants and
// languageRootDirectory_ untouched, so constants() and repoDir() still throw if nothing else has
// set them. The slow load runs before the lock is taken.
void PocketTtsModelStore::loadStatePipeline(const fs::path& repoDir) {
    auto loaded = loadStateModels(repoDir);
    std::lock_guard guard(mutex_);
    stateModelsStore_ = std::move(loaded.stateModels);
    mimiDecoderModel_ = std::move(loaded.mimiDecoder);
    mimiDecoderKeysCache_ = std::move(loaded.mimiKeys);
}

// Moves one load's results into the members under a single lock, so no reader sees models from a
// load without their keys.
void PocketTtsModelStore::install(Loaded loaded) {
    std::lock_guard guard(mutex_);
    // The same model serves as cond_step and cond_prefill. The copy has to come before the move on
    // the next line, which empties the source; the layer keys below follow the same order.
    condStepModel_ = loaded.conditioner;
    condPrefillModel_ = std::move(loaded.conditioner);
    flowlmStepModel_ = std::move(loaded.flowlmStep);
    flowDecoderModel_ = std::move(loaded.flowDecoder);
    mimiDecoderModel_ = std::move(loaded.mimiDecoder);
    stateModelsStore_ = std::move(loaded.stateModels);
    condLayerKeys_ = loaded.condKeys;
    condPrefillLayerKeys_ = std::move(loaded.condKeys);
    flowlmLayerKeys_ = std::move(loaded.flowlmKeys);
    mimiDecoderKeysCache_ = std::move(loaded.mimiKeys);
    constantsBundle_ = std::move(loaded.constants);
}

// Expands to two statements, so it can only form the end of a function body. The return value is
// built before the guard is destroyed, which means the copy of the member is made while the lock
// is still held.
#define POCKETTTS_LOCKED(expr) \
    std::lock_guard guard(mutex_); \
    return expr

// This and the similar accessors below throw modelNotFound when their member is empty, either
// because nothing is loaded or because the placement does not use that model. The shared pointer
// returned keeps the model alive independently of the store.
PocketTtsModelStore::Model PocketTtsModelStore::condStep() const {
    POCKETTTS_LOCKED(required(condStepModel_, "PocketTTS cond_step model not loaded"));
}
PocketTtsModelStore::Model PocketTtsModelStore::condPrefill() const {
    POCKETTTS_LOCKED(required(condPrefillModel_, "PocketTTS cond_prefill model not loaded"));
}
bool PocketTtsModelStore::hasCondPrefill() const { POCKETTTS_LOCKED(condPrefillModel_ != nullptr); }
PocketTtsModelStore::Model PocketTtsModelStore::flowlmStep() const {
    POCKETTTS_LOCKED(required(flowlmStepModel_, "PocketTTS flowlm_step model not loaded"));
}
PocketTtsModelStore::Model PocketTtsModelStore::flowDecoder() const {
    POCKETTTS_LOCKED(required(flowDecoderModel_, "PocketTTS flow_decoder model not loaded"));
}
PocketTtsModelStore::Model PocketTtsModelStore::mimiDecoder() const {
    POCKETTTS_LOCKED(required(mimiDecoderModel_, "PocketTTS mimi_decoder model not loaded"));
}
const PocketTtsConstantsBundle& PocketTtsModelStore::constants() const {
    std::lock_guard guard(mutex_);
    // Installed once and never replaced, so the reference stays valid for the store's life.
    if (!constantsBundle_) throw PocketTTSError::modelNotFound("PocketTTS constants not loaded");
    return *constantsBundle_;
}
std::shared_ptr<const PocketTtsConstantsBundle> PocketTtsModelStore::constantsBundle() const {
    std::lock_guard guard(mutex_);
    if (!constantsBundle_) throw PocketTTSError::modelNotFound("PocketTTS constants not loaded");
    return constantsBundle_;
}
// Gives the language pack's own folder, as ensureModels returned it, not the repository folder
// above it that holds the shared encoder.
fs::path PocketTtsModelStore::repoDir() const {
    POCKETTTS_LOCKED(required(languageRootDirectory_, "PocketTTS repository not loaded"));
}
PocketTtsStateModels PocketTtsModelStore::stateModels() const {
    POCKETTTS_LOCKED(required(stateModelsStore_, "PocketTTS state models not loaded"));
}
PocketTtsLayerKeys PocketTtsModelStore::condStepLayerKeys() const {
    POCKETTTS_LOCKED(required(condLayerKeys_, "PocketTTS cond_step layer keys not discovered"));
}
PocketTtsLayerKeys PocketTtsModelStore::flowlmStepLayerKeys() const {
    POCKETTTS_LOCKED(required(flowlmLayerKeys_, "PocketTTS flowlm_step layer keys not discovered"));
}
PocketTtsMimiKeys PocketTtsModelStore::mimiDecoderKeys() const {
    POCKETTTS_LOCKED(required(mimiDecoderKeysCache_, "PocketTTS mimi_decoder keys not discovered"));
}
// From here to languageRootDirectory the accessors hand back the member as it is, so an absent
// value comes out as nullopt or null instead of an exception.
std::optional<PocketTtsLayerKeys> PocketTtsModelStore::condPrefillLayerKeys() const { POCKETTTS_LOCKED(condPrefillLayerKeys_); }
PocketTtsModelStore::Model PocketTtsModelStore::condPrefillModel() const { POCKETTTS_LOCKED(condPrefillModel_); }
std::optional<PocketTtsStateModels> PocketTtsModelStore::stateModelsStore() const { POCKETTTS_LOCKED(stateModelsStore_); }
PocketTtsModelStore::Model PocketTtsModelStore::mimiDecoderModel() const { POCKETTTS_LOCKED(mimiDecoderModel_); }
std::optional<PocketTtsMimiKeys> PocketTtsModelStore::mimiDecoderKeysCache() const { POCKETTTS_LOCKED(mimiDecoderKeysCache_); }
std::optional<fs::path> PocketTtsModelStore::languageRootDirectory() const { POCKETTTS_LOCKED(languageRootDirectory_); }
PocketTtsModelStore::Model PocketTtsModelStore::mimiEncoder() const {
    POCKETTTS_LOCKED(required(mimiEncoderModel_, "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first."));
}
bool PocketTtsModelStore::mimiEncoderIsPackLocal() const { POCKETTTS_LOCKED(mimiEncoderIsPackLocal_); }

#undef POCKETTTS_LOCKED

// Copies the whole voice out of the shared one; readers that need no copy of their own use
// sharedVoiceData.
PocketTtsVoiceData PocketTtsModelStore::voiceData(const std::string& voice, std::stop_token stop) {
    return *sharedVoiceData(voice, stop);
}

// Looks in memory first, then lets ensureVoice read or download the file with the lock released.
// Two threads missing the same name can both get here; each returns its own data and the later
// insert is the one the store keeps.
std::shared_ptr<const PocketTtsVoiceData> PocketTtsModelStore::sharedVoiceData(const std::string& voice,
                                                                               std::stop_token stop) {
    fs::path root;
    {
        std::lock_guard guard(mutex_);
        if (const auto it = voiceCache_.find(voice); it != voiceCache_.end()) return it->second;
        // Copied under the lock for use after it is released. Without a recorded pack folder there
        // is nowhere to look for the voice, so this throws.
        root = required(languageRootDirectory_, "PocketTTS repository not loaded");
    }
    auto data = std::make_shared<const PocketTtsVoiceData>(
        PocketTtsResourceDownloader::ensureVoice(voice, language_, root, stop));
    std::lock_guard guard(mutex_);
    voiceCache_.insert_or_assign(voice, data);
    return data;
}

// Matches by pointer, not by name or content: the caller must pass the pointer sharedVoiceData
// gave it to share a cache. A null voice, a clone or a pointer since replaced in voiceCache_ gets
// a new cache that the store does not keep.
std::shared_ptr<PocketTtsSynthesizer::SharedVoiceKVCache> PocketTtsModelStore::voiceKVCache(
    const std::shared_ptr<const PocketTtsVoiceData>& voice, std::int64_t layers, bool separateValueCaches) {
    std::lock_guard guard(mutex_);
    const auto held = std::find_if(voiceCache_.begin(), voiceCache_.end(),
                                   [&](const auto& entry) { return voice && entry.second == voice; });
    if (held == voiceCache_.end()) return std::make_shared<PocketTtsSynthesizer::SharedVoiceKVCache>();
    // Layout is part of the key, so one voice asked for as (6, false) and (6, true) has two
    // entries. A new key starts with a null voice, which differs from the non-null one found
    // above, so the next check fills it in.
    auto& entry = voiceKVCaches_[{held->first, layers, separateValueCaches}];
    // A voice fetched again under its name starts a cache of its own.
    if (entry.voice != voice) entry = {voice, std::make_shared<PocketTtsSynthesizer::SharedVoiceKVCache>()};
    return entry.cache;
}

// Prefers the pack's own encoder for languages other than English and falls back to the shared one
// when ensurePackMimiEncoder returns nothing. Once an encoder is installed, later calls return at
// once.
void PocketTtsModelStore::loadMimiEncoderIfNeeded(std::stop_token stop) {
    {
        std::lock_guard guard(mutex_);
        if (mimiEncoderModel_) return;
    }
    const auto config = configuration(computeUnits_.mimiEncoder.value_or(MLComputeUnits::cpuAndGPU));
    const auto installEncoder = [&](const fs::path& url, bool packLocal) {
        const auto start = Clock::now();
        auto model = loadMLModel(url, config);
        {
            // Model and flag change under one lock, because the flag decides whether cloneVoice
            // applies a projection to this model's output.
            std::lock_guard guard(mutex_);
            mimiEncoderModel_ = std::move(model);
            mimiEncoderIsPackLocal_ = packLocal;
        }
        logger().info("Mimi encoder loaded in " + seconds(start));
    };
    if (language_ != PocketTtsLanguage::english) {
        if (const auto url = PocketTtsResourceDownloader::ensurePackMimiEncoder(language_, directory_, stop)) {
            logger().info("Loading pack-local Mimi encoder (" + std::string(language_.rawValue()) + ")...");
            installEncoder(*url, true);
            return;
        }
    }
    const fs::path url = PocketTtsResourceDownloader::ensureMimiEncoder(directory_, stop);
    logger().info("Loading Mimi encoder for voice cloning...");
    installEncoder(url, false);
}

// Asks whether an encoder is on disk, not whether it is loaded. Before a load has recorded the
// pack folder the answer is false, whatever the disk holds.
bool PocketTtsModelStore::isMimiEncoderAvailable() const {
    const auto root = languageRootDirectory();
    if (!root) return false;
    // The shared encoder sits in the repository folder, reached by climbing two levels: from
    // root/a/b to root. This relies on the language's subdirectory having two components.
    return existsAt(*root / std::string(Names::mimiEncoderV3File)) ||
           existsAt(root->parent_path().parent_path() / std::string(Names::mimiEncoderFile));
}

PocketTtsVoiceData PocketTtsModelStore::cloneVoice(const fs::path& audioFile) {
    const auto samples = PocketTtsVoiceCloner::loadReferenceAudio(audioFile);
    return cloneVoice(samples);
}

// Throws through mimiEncoder() when no encoder is loaded. An empty projection is passed on as
// such, both for a pack-local encoder and when the projection files are missing.
PocketTtsVoiceData PocketTtsModelStore::cloneVoice(std::span<const float> samples) {
    const Model encoder = mimiEncoder();
    // A pack-local encoder speaks the pack's speaker space already.
    const auto projection = mimiEncoderIsPackLocal() ? std::nullopt : speakerProjection();
    return PocketTtsVoiceCloner::cloneVoice(samples, *encoder, projection);
}

// Needs both matrices, one from the repository folder and one from the pack's constants folder.
// Only a complete pair is cached, so a call that finds a file missing is repeated in full next
// time and picks the file up once it has arrived.
std::optional<PocketTtsVoiceCloner::SpeakerProjection> PocketTtsModelStore::speakerProjection() {
    std::optional<fs::path> root;
    {
        std::lock_guard guard(mutex_);
        if (speakerProjectionCache_) return speakerProjectionCache_;
        root = languageRootDirectory_;
    }
    if (!root) return std::nullopt;
    constexpr auto count = PocketTtsVoiceCloner::projectionValueCount;
    if (auto pinv = loadProjectionFile(root->parent_path().parent_path() / std::string(Names::encoderRecoverPinvFile),
                                       count)) {
        if (auto target = loadProjectionFile(
                *root / std::string(Names::constantsBinDir) / std::string(Names::speakerProjWeightFile), count)) {
            std::lock_guard guard(mutex_);
            speakerProjectionCache_ = PocketTtsVoiceCloner::SpeakerProjection{std::move(*pinv), std::move(*target)};
            return speakerProjectionCache_;
        }
    }
    const std::string raw(language_.rawValue());
    // Checked after the files, so an English pack that has both still gets a projection; without
    // them it goes on silently, while other languages log a warning.
    if (language_ == PocketTtsLanguage::english) return std::nullopt;
    // ensureModels fetches the recovery matrix for 24-layer packs alone, so a 6-layer pack is
    // pointed to the pack-local encoder instead of the missing files.
    if (language_.transformerLayers() == 6)
        logger().warning("PocketTTS live voice cloning for the " + raw + " (6-layer) pack requires the pack-local " +
                         std::string(Names::mimiEncoderV3File) +
                         ", which is unavailable \u2014 the shared-encoder fallback produces garbled/truncated output "
                         "for this pack. Retry once the encoder can be downloaded, or use the 24-layer variant (" +
                         raw + "_24l).");
    else
        logger().warning("PocketTTS speaker projection assets missing for " + raw +
                         " (need encoder_recover_pinv.bin at repo root and speaker_proj_weight.bin in constants_bin). "
                         "Live voice cloning will not place the voice correctly until they are available.");
    return std::nullopt;
}

// Reads a headerless file of 32-bit floats in the host's byte order. A missing file gives nullopt
// without a log line, as callers treat it as an ordinary case; a wrong size is logged.
std::optional<std::vector<float>> PocketTtsModelStore::loadProjectionFile(const fs::path& file,
                                                                         std::int64_t expectedCount) const {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    // Four bytes per float: an expected count of 1000 accepts a file of exactly 4000 bytes.
    const auto expectedBytes = static_cast<std::uintmax_t>(expectedCount) * 4;
    // The size is judged before the read, so an oversized file is never read in.
    if (size != expectedBytes) {
        logger().warning("PocketTTS projection file " + file.filename().string() + " has " + std::to_string(size) +
                         " bytes, expected " + std::to_string(expectedBytes) + "; ignoring.");
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<float> values(static_cast<std::size_t>(expectedCount));
    // A short read, for instance if the file shrinks after the size check, yields nullopt rather
    // than a vector padded with zeros.
    if (!in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(expectedBytes)))
        return std::nullopt;
    return values;
}

}  // namespace vocalith
