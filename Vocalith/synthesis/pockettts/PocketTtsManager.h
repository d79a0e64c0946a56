/*
 * Turns text into speech over one model store, gated by initialize: synthesis and session calls
 * throw before it has succeeded and again after cleanup. They accept a voice name, with the
 * default standing in when none is given, and some also accept ready voice data. Cloning produces
 * such data, which can be saved, loaded and passed back in. Language and store are fixed at
 * construction, while the default voice and the initialized flag may change and are guarded by the
 * mutex.
 */
#pragma once
// The engine's one public object: initialises a language pack and speaks text into WAV data, a
// detailed result, a file, a frame stream or a session. Only its short parts (the flag, the
// default voice, the log lines) are serialised; syntheses run on the calling thread, several at a
// time over the one store.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/pockettts/PocketTtsComputeUnits.h"
#include "Vocalith/synthesis/pockettts/PocketTtsConstants.h"
#include "Vocalith/synthesis/pockettts/PocketTtsFrameStream.h"
#include "Vocalith/synthesis/pockettts/PocketTtsLanguage.h"
#include "Vocalith/synthesis/pockettts/PocketTtsModelStore.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSession.h"
#include "Vocalith/synthesis/pockettts/PocketTtsSynthesis.h"

namespace vocalith {

// The mutex member makes the class neither copyable nor movable, so share it by reference or
// pointer.
class PocketTtsManager {
public:
    static constexpr std::int64_t defaultMaxTokens = PocketTtsConstants::maxTokensPerChunk;

    PocketTtsManager(std::string defaultVoice, PocketTtsLanguage language,
                     std::optional<std::filesystem::path> directory, PocketTtsPrecision precision,
                     PocketTtsModelPlacement placement, PocketTtsComputeUnits computeUnits = {});

    // True from a successful initialize until cleanup. It says nothing about voice cloning, which
    // has its own query.
    bool isAvailable() const;
    // Needs no lock, because the member is const.
    PocketTtsLanguage language() const noexcept { return language_; }
    // The store every call of this manager shares.
    PocketTtsModelStore& modelStore() const noexcept { return *modelStore_; }

    // Blocks until the models are loaded and throws if loading does. May be called again after
    // cleanup.
    void initialize(std::stop_token stop = {});

    // An empty voice means the default at the moment the call starts, here and in the other calls
    // that take a name.
    std::vector<std::uint8_t> synthesize(const std::string& text, const std::optional<std::string>& voice,
                                         float temperature, bool deEss, std::int64_t maxTokensPerChunk = defaultMaxTokens,
                                         std::stop_token stop = {});
    // Uses voiceData in place of any named voice, so the default voice has no influence.
    std::vector<std::uint8_t> synthesize(const std::string& text, const PocketTtsVoiceData& voiceData,
                                         float temperature, bool deEss, std::int64_t maxTokensPerChunk = defaultMaxTokens,
                                         std::stop_token stop = {});
    // The named-voice synthesize is this call with only the audio kept.
    PocketTtsSynthesizer::SynthesisResult synthesizeDetailed(const std::string& text,
                                                             const std::optional<std::string>& voice, float temperature,
                                                             bool deEss, std::int64_t maxTokensPerChunk = defaultMaxTokens,
                                                             std::stop_token stop = {});
    PocketTtsFrameStream synthesizeStreaming(const std::string& text, const std::optional<std::string>& voice,
                                             float temperature, std::int64_t maxTokensPerChunk = defaultMaxTokens,
                                             std::stop_token stop = {});
    // Unlike the overload above, it offers no stop token.
    PocketTtsFrameStream synthesizeStreaming(const std::string& text, const PocketTtsVoiceData& voiceData,
                                             float temperature, std::int64_t maxTokensPerChunk = defaultMaxTokens);
    // The stop token covers fetching the voice data, not the life of the session.
    std::shared_ptr<PocketTtsSession> makeSession(const std::optional<std::string>& voice, float temperature,
                                                  std::optional<std::uint64_t> seed, std::stop_token stop = {});
    std::shared_ptr<PocketTtsSession> makeSession(const PocketTtsVoiceData& voiceData, float temperature,
                                                  std::optional<std::uint64_t> seed);
    // Synthesises first, then replaces the file atomically: a failure leaves any existing file as
    // it was.
    void synthesizeToFile(const std::string& text, const std::filesystem::path& outputURL,
                          const std::optional<std::string>& voice, float temperature, bool deEss,
                          std::int64_t maxTokensPerChunk = defaultMaxTokens, std::stop_token stop = {});

    // Calls already started keep the voice they began with.
    void setDefaultVoice(std::string voice);
    // Only closes the gate for new synthesis and session calls; it does not wait for running ones
    // or release the store.
    void cleanup();

    bool isVoiceCloningAvailable() const;
    // Cloning needs no initialisation: it loads the Mimi encoder itself.
    PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile, std::stop_token stop = {});
    PocketTtsVoiceData cloneVoice(std::span<const float> samples, std::stop_token stop = {});
    // Saving and loading work on files alone and use neither the store nor the initialized flag.
    void saveClonedVoice(const PocketTtsVoiceData& voice, const std::filesystem::path& file) const;
    PocketTtsVoiceData cloneVoiceToFile(const std::filesystem::path& audioFile, const std::filesystem::path& file,
                                        std::stop_token stop = {});
    PocketTtsVoiceData loadClonedVoice(const std::filesystem::path& file) const;

private:
    // What one call needs after the lock is released: its own copy of the voice name and a
    // non-owning store pointer, good only while something keeps the store alive, normally this
    // manager.
    struct Preamble {
        std::string voice;
        PocketTtsModelStore* store;
    };
    // Throws modelNotFound when not initialized. It takes mutex_ itself, so it must not be called
    // with the lock held: the mutex is not recursive.
    Preamble preamble(const std::optional<std::string>& voice) const;

    const AppLogger logger_;
    // The pointer is never reseated, so it is read without the lock. Its constness does not extend
    // to the store, which const methods can still hand out as mutable.
    const std::shared_ptr<PocketTtsModelStore> modelStore_;
    // Mutable so that const methods can lock it. Guards defaultVoice_ and isInitialized_ and keeps
    // the log lines apart.
    mutable std::mutex mutex_;
    std::string defaultVoice_;
    bool isInitialized_ = false;
    const PocketTtsLanguage language_;
};

}  // namespace vocalith
