/*
 * Carries each call to the shared model store, the synthesizer functions or the voice cloner. A
 * synthesis or session call first goes through preamble, which holds the lock just long enough to
 * check the flag and copy the voice name, then binds the store with a scoped guard and works with
 * the lock released. Such calls need a successful initialize beforehand. The cloning calls skip
 * both the check and the guard.
 */
#include "Vocalith/synthesis/pockettts/PocketTtsManager.h"

#include <string_view>
#include <system_error>

#include "Vocalith/synthesis/pockettts/PocketTTSError.h"
#include "Vocalith/synthesis/pockettts/PocketTtsVoiceCloner.h"
#include "platform/paths/AtomicFile.h"

namespace vocalith {

namespace Synth = PocketTtsSynthesizer;

// The same language goes to the store and to language_, which is later handed to the synthesizer,
// so the pack and the text handling agree.
PocketTtsManager::PocketTtsManager(std::string defaultVoice, PocketTtsLanguage language,
                                   std::optional<std::filesystem::path> directory, PocketTtsPrecision precision,
                                   PocketTtsModelPlacement placement, PocketTtsComputeUnits computeUnits)
    : logger_("PocketTtsManager"),
      modelStore_(std::make_shared<PocketTtsModelStore>(language, std::move(directory), precision, placement,
                                                        std::move(computeUnits))),
      defaultVoice_(std::move(defaultVoice)),
      language_(language) {}

bool PocketTtsManager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return isInitialized_;
}

// Loading runs before the lock is taken, so isAvailable and other calls do not wait for it. If
// loading throws, the flag keeps its earlier value.
void PocketTtsManager::initialize(std::stop_token stop) {
    modelStore_->loadIfNeeded(stop);
    std::lock_guard lock(mutex_);
    isInitialized_ = true;
    logger_.notice("PocketTtsManager initialized");
}

// The voice name is copied under the lock, so a later setDefaultVoice cannot change a call already
// under way. The store pointer does not own the store.
PocketTtsManager::Preamble PocketTtsManager::preamble(const std::optional<std::string>& voice) const {
    std::lock_guard lock(mutex_);
    if (!isInitialized_) throw PocketTTSError::modelNotFound("PocketTTS model not initialized");
    return {voice.value_or(defaultVoice_), modelStore_.get()};
}

// Same path as synthesizeDetailed, with everything but the audio bytes discarded.
std::vector<std::uint8_t> PocketTtsManager::synthesize(const std::string& text, const std::optional<std::string>& voice,
                                                       float temperature, bool deEss, std::int64_t maxTokensPerChunk,
                                                       std::stop_token stop) {
    return synthesizeDetailed(text, voice, temperature, deEss, maxTokensPerChunk, stop).audio;
}

std::vector<std::uint8_t> PocketTtsManager::synthesize(const std::string& text, const PocketTtsVoiceData& voiceData,
                                                       float temperature, bool deEss, std::int64_t maxTokensPerChunk,
                                                       std::stop_token stop) {
    // Called for the initialization check and the store; the default voice it returns is not used,
    // since voiceData takes its place.
    const auto p = preamble(std::nullopt);
    // The guard needs a name: an unnamed one would be destroyed at the end of this statement,
    // before the synthesizer runs.
    const Synth::ModelStoreContextGuard bind(p.store);
    return Synth::synthesize(text, voiceData, temperature, std::nullopt, deEss, maxTokensPerChunk, language_, stop).audio;
}

Synth::SynthesisResult PocketTtsManager::synthesizeDetailed(const std::string& text,
                                                            const std::optional<std::string>& voice, float temperature,
                                                            bool deEss, std::int64_t maxTokensPerChunk,
                                                            std::stop_token stop) {
    const auto p = preamble(voice);
    const Synth::ModelStoreContextGuard bind(p.store);
    return Synth::synthesize(text, p.voice, temperature, std::nullopt, deEss, maxTokensPerChunk, language_, stop);
}

PocketTtsFrameStream PocketTtsManager::synthesizeStreaming(const std::string& text,
                                                           const std::optional<std::string>& voice, float temperature,
                                                           std::int64_t maxTokensPerChunk, std::stop_token stop) {
    const auto p = preamble(voice);
    // This guard ends when the function returns, so it covers the creation of the stream and not
    // the caller's later reading of frames.
    const Synth::ModelStoreContextGuard bind(p.store);
    return Synth::synthesizeStreaming(text, p.voice, temperature, std::nullopt, maxTokensPerChunk, language_, stop);
}

PocketTtsFrameStream PocketTtsManager::synthesizeStreaming(const std::string& text, const PocketTtsVoiceData& voiceData,
                                                           float temperature, std::int64_t maxTokensPerChunk) {
    const auto p = preamble(std::nullopt);
    const Synth::ModelStoreContextGuard bind(p.store);
    return Synth::synthesizeStreaming(text, voiceData, temperature, std::nullopt, maxTokensPerChunk, language_);
}

std::shared_ptr<PocketTtsSession> PocketTtsManager::makeSession(const std::optional<std::string>& voice,
                                                                float temperature, std::optional<std::uint64_t> seed,
                                                                std::stop_token stop) {
    const auto p = preamble(voice);
    // The voice is fetched through the store pointer directly, so it can precede the guard. The
    // stop token reaches this step only; building the session does not receive it.
    auto voiceData = p.store->sharedVoiceData(p.voice, stop);
    const Synth::ModelStoreContextGuard bind(p.store);
    return Synth::buildSharedVoiceSession(std::move(voiceData), temperature, seed, language_);
}

// Takes voice data the caller already has, so there is no lookup by name and no stop token.
std::shared_ptr<PocketTtsSession> PocketTtsManager::makeSession(const PocketTtsVoiceData& voiceData, float temperature,
                                                                std::optional<std::uint64_t> seed) {
    const auto p = preamble(std::nullopt);
    const Synth::ModelStoreContextGuard bind(p.store);
    return Synth::buildSession(voiceData, temperature, seed, language_);
}

void PocketTtsManager::synthesizeToFile(const std::string& text, const std::filesystem::path& outputURL,
                                        const std::optional<std::string>& voice, float temperature, bool deEss,
                                        std::int64_t maxTokensPerChunk, std::stop_token stop) {
    // The whole audio is held in memory before the file is touched. It must outlive bytes, which
    // is only a view of it.
    const auto audio = synthesize(text, voice, temperature, deEss, maxTokensPerChunk, stop);
    // The explicit length matters: audio data can contain zero bytes, which would cut short a view
    // built from the pointer alone.
    const std::string_view bytes(reinterpret_cast<const char*>(audio.data()), audio.size());
    // The writer reports failure through an error code; it becomes an exception that carries the
    // target path.
    if (const auto error = platform::paths::writeAtomically(outputURL, bytes))
        throw std::filesystem::filesystem_error("cannot write synthesized audio", outputURL, error);
    // Taken for the log line alone, after the slow work. Only the file name is logged, not its
    // directory.
    std::lock_guard lock(mutex_);
    logger_.notice("Saved synthesized audio to: " + outputURL.filename().string());
}

// Applies to calls that reach preamble afterwards. The name is not checked here.
void PocketTtsManager::setDefaultVoice(std::string voice) {
    std::lock_guard lock(mutex_);
    defaultVoice_ = std::move(voice);
}

// Clears the flag and leaves the store untouched. Calls already past preamble carry on; later ones
// throw until initialize succeeds again.
void PocketTtsManager::cleanup() {
    std::lock_guard lock(mutex_);
    isInitialized_ = false;
}

bool PocketTtsManager::isVoiceCloningAvailable() const { return modelStore_->isMimiEncoderAvailable(); }

PocketTtsVoiceData PocketTtsManager::cloneVoice(const std::filesystem::path& audioFile, std::stop_token stop) {
    // The encoder has to be loaded before the store can clone. The stop token can interrupt this
    // load but is not passed to the cloning itself.
    modelStore_->loadMimiEncoderIfNeeded(stop);
    return modelStore_->cloneVoice(audioFile);
}

PocketTtsVoiceData PocketTtsManager::cloneVoice(std::span<const float> samples, std::stop_token stop) {
    modelStore_->loadMimiEncoderIfNeeded(stop);
    return modelStore_->cloneVoice(samples);
}

void PocketTtsManager::saveClonedVoice(const PocketTtsVoiceData& voice, const std::filesystem::path& file) const {
    PocketTtsVoiceCloner::saveVoice(voice, file);
}

// Cloning comes first, so a failed clone leaves the file alone. If saving throws, the caller does
// not receive the voice either.
PocketTtsVoiceData PocketTtsManager::cloneVoiceToFile(const std::filesystem::path& audioFile,
                                                      const std::filesystem::path& file, std::stop_token stop) {
    auto voice = cloneVoice(audioFile, stop);
    PocketTtsVoiceCloner::saveVoice(voice, file);
    return voice;
}

PocketTtsVoiceData PocketTtsManager::loadClonedVoice(const std::filesystem::path& file) const {
    return PocketTtsVoiceCloner::loadVoice(file);
}

}  // namespace vocalith
