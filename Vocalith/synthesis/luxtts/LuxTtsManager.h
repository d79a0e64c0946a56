#pragma once
// The public entry to LuxTTS: made with a model folder, a variant and an optional compute-unit
// override, made ready by initialize() (download and load), released by cleanup(). The English
// front end is loaded on first need and kept for the manager's life.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/luxtts/LuxTtsG2p.h"
#include "Vocalith/synthesis/luxtts/LuxTtsModelStore.h"
#include "Vocalith/synthesis/luxtts/LuxTtsSynthesizer.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

namespace luxtts {
// The pauses a caller expects beyond those punctuation explains, spread evenly over the text: for
// n ≥ 1 the positions (i + 0.5) / n, i = 0 … n − 1; none for n < 1.
std::vector<double> spreadPauseMarks(std::int64_t extraPauseAllowance);
}  // namespace luxtts

// Calls into one manager are serialised on its own state; the download, the model loads and the
// synthesis run outside its lock, so a cleanup() may come while a synthesis runs: the synthesis
// keeps the store it holds and finds the models gone (LuxTtsError::notInitialized).
class LuxTtsManager {
public:
    LuxTtsManager(std::optional<std::filesystem::path> directory, std::string variant,
                  std::optional<platform::ml::MLComputeUnits> computeUnitsOverride = std::nullopt);
    LuxTtsManager(const LuxTtsManager&) = delete;
    LuxTtsManager& operator=(const LuxTtsManager&) = delete;

    // A manager made ready; an error of initialize() passes on and the manager is dropped.
    static std::unique_ptr<LuxTtsManager> downloadAndCreate(
        std::optional<std::filesystem::path> cacheDirectory, std::string variant,
        std::optional<platform::ml::MLComputeUnits> computeUnitsOverride = std::nullopt, std::stop_token stop = {});

    bool isAvailable() const;
    // Returns at once when ready (the handler is not called). Otherwise a new store fetches and
    // loads the models; an error passes on and the manager stays as it was.
    void initialize(const DownloadProgressHandler& progressHandler = {}, std::stop_token stop = {});
    // The English front end, loaded from the bundled resources on the first call; a load error
    // passes on and the next call tries again.
    LuxTtsG2p englishG2p();
    // Unloads the models; the front end stays loaded.
    void cleanup();

    // Speech of English `text` in the voice of the recording `promptAudio`, whose transcript is
    // `promptText`: both run through the English front end and the tokenizer; the pauses the text
    // implies beyond its punctuation come from the text as written. Long texts are spoken span by
    // span; a span with pauses beyond those allowed is drawn again, at most maxRedraws times.
    // `stop` is honoured before each pass (platform::CancellationError). Text that gives no
    // phonemes is LuxTtsError::tokenizerFailed, "produced no phonemes for input '…'" (or
    // "(empty input)"), as the Kokoro English front end reports it.
    LuxTtsSynthesisResult synthesize(const std::string& text, const std::filesystem::path& promptAudio,
                                     const std::string& promptText, float speed, std::uint64_t seed,
                                     std::int64_t maxRedraws, std::stop_token stop = {});
    // The same from phoneme strings (no front end); extraPauseAllowance pauses are expected beyond
    // those punctuation explains, spread evenly over the text.
    LuxTtsSynthesisResult synthesizePhonemes(const std::string& phonemes, const std::filesystem::path& promptAudio,
                                             const std::string& promptPhonemes, float speed, std::uint64_t seed,
                                             std::int64_t maxRedraws, std::int64_t extraPauseAllowance,
                                             std::stop_token stop = {});
    // The same from token ids, passed on unchanged.
    LuxTtsSynthesisResult synthesizeTokenIds(const std::vector<std::int64_t>& tokenIds,
                                             const std::filesystem::path& promptAudio,
                                             const std::vector<std::int64_t>& promptTokenIds, float speed,
                                             std::uint64_t seed, std::int64_t maxRedraws,
                                             std::int64_t extraPauseAllowance, std::stop_token stop = {});

    // The store of the ready manager, or null.
    std::shared_ptr<LuxTtsModelStore> store() const;
    const std::string& variant() const noexcept { return variant_; }

private:
    LuxTtsSynthesisResult synthesizeSpans(const std::vector<std::int64_t>& textTokens,
                                          const std::filesystem::path& promptAudio,
                                          std::vector<std::int64_t> promptTokens, std::uint64_t seed,
                                          std::int64_t maxRedraws, const std::vector<double>& pauseMarks, float speed,
                                          const std::stop_token& stop);
    // The tokenizer of the ready manager's store; LuxTtsError::notInitialized otherwise.
    std::shared_ptr<const LuxTtsTokenizer> readyTokenizer() const;

    AppLogger logger_{"LuxTtsManager"};
    const std::optional<std::filesystem::path> directory_;
    const std::string variant_;
    const std::optional<platform::ml::MLComputeUnits> computeUnitsOverride_;

    mutable std::mutex mutex_;
    std::shared_ptr<LuxTtsModelStore> store_;
    std::shared_ptr<const LuxTtsSynthesizer> synthesizer_;
    std::optional<LuxTtsG2p> g2p_;
};

}  // namespace vocalith
