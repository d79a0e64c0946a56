/*
 * Turns English text, phoneme strings or token ids into speech by bringing each input down to
 * token ids plus pause marks and handing both to synthesizeSpans. A LuxTtsModelStore holds the
 * models and a LuxTtsSynthesizer is built on it; initialize installs the two together under mutex_
 * and cleanup drops them together, so a non-null store_ also means a ready synthesizer_. Text and
 * phoneme input need initialize first, because their tokenizer comes from the store. Methods copy
 * shared pointers out under the lock and work on the copies after releasing it.
 */
#include "Vocalith/synthesis/luxtts/LuxTtsManager.h"

#include <utility>

#include "Vocalith/synthesis/luxtts/LuxTtsContinuation.h"
#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace fs = std::filesystem;

namespace vocalith {

// Cuts the text into equal parts and marks the middle of each, as fractions of its length: an
// allowance of 4 gives 0.125, 0.375, 0.625 and 0.875, so no mark falls on 0 or 1. Zero or a
// negative allowance must leave before reserve, where a negative value cast to size_t would become
// a huge request.
std::vector<double> luxtts::spreadPauseMarks(std::int64_t extraPauseAllowance) {
    std::vector<double> marks;
    if (extraPauseAllowance < 1) return marks;
    marks.reserve(static_cast<std::size_t>(extraPauseAllowance));
    for (std::int64_t i = 0; i < extraPauseAllowance; ++i)
        marks.push_back((static_cast<double>(i) + 0.5) / static_cast<double>(extraPauseAllowance));
    return marks;
}

LuxTtsManager::LuxTtsManager(std::optional<fs::path> directory, std::string variant,
                             std::optional<platform::ml::MLComputeUnits> computeUnitsOverride)
    : directory_(std::move(directory)), variant_(std::move(variant)), computeUnitsOverride_(computeUnitsOverride) {}

std::unique_ptr<LuxTtsManager> LuxTtsManager::downloadAndCreate(
    std::optional<fs::path> cacheDirectory, std::string variant,
    std::optional<platform::ml::MLComputeUnits> computeUnitsOverride, std::stop_token stop) {
    auto manager = std::make_unique<LuxTtsManager>(std::move(cacheDirectory), std::move(variant), computeUnitsOverride);
    // The empty handler means no progress is reported on this path; callers who want it construct
    // the manager and call initialize themselves.
    manager->initialize({}, std::move(stop));
    return manager;
}

bool LuxTtsManager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return synthesizer_ != nullptr;
}

void LuxTtsManager::initialize(const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (synthesizer_) return;
    }
    // The store stays local until its load succeeds, so a throw here leaves store_ and
    // synthesizer_ untouched and a later call starts afresh.
    auto store = std::make_shared<LuxTtsModelStore>(directory_, variant_, computeUnitsOverride_);
    store->loadIfNeeded(progressHandler, std::move(stop));
    {
        std::lock_guard lock(mutex_);
        // An initialize that overlapped this one and finished first stays ready as it is.
        if (synthesizer_) return;
        // The synthesizer takes its share of the store first, since the next line moves the local
        // pointer away; swapped, it would be built on null.
        synthesizer_ = std::make_shared<const LuxTtsSynthesizer>(AppLogger("LuxTtsSynthesizer"), store);
        store_ = std::move(store);
    }
    logger_.info("LuxTTS ready (variant: " + variant_ + ")");
}

// The first load runs with the lock held, so overlapping callers load the resources once and the
// later ones wait. The result is a copy, which the caller can use without the lock.
LuxTtsG2p LuxTtsManager::englishG2p() {
    std::lock_guard lock(mutex_);
    if (!g2p_) g2p_ = LuxTtsG2p::loadBundledResources();
    return *g2p_;
}

void LuxTtsManager::cleanup() {
    std::shared_ptr<LuxTtsModelStore> store;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but unloaded after it, so the store's own mutex is never waited
        // for here while this one is held. A later initialize builds a new store.
        store = std::move(store_);
        store_.reset();
        synthesizer_.reset();
    }
    // A synthesis that already holds the store keeps it; it finds the models gone and says so.
    if (store) store->unload();
}

std::shared_ptr<const LuxTtsTokenizer> LuxTtsManager::readyTokenizer() const {
    const auto store = this->store();
    if (!store) throw LuxTtsError::notInitialized();
    auto tokenizer = store->loadedTokenizer();
    // A cleanup between the two lookups can empty the store this call already holds; the null
    // tokenizer then gives the same error as having no store.
    if (!tokenizer) throw LuxTtsError::notInitialized();
    return tokenizer;
}

LuxTtsSynthesisResult LuxTtsManager::synthesize(const std::string& text, const fs::path& promptAudio,
                                                const std::string& promptText, float speed, std::uint64_t seed,
                                                std::int64_t maxRedraws, std::stop_token stop) {
    // Not ready: refused before the pronunciation resources load.
    if (!store()) throw LuxTtsError::notInitialized();
    const LuxTtsG2p g2p = englishG2p();
    // Asked for only after the front end, whose first load can take a while: a cleanup during that
    // time is caught here.
    const auto tokenizer = readyTokenizer();
    const auto phonemes = g2p.phonemize(text);
    // Text with nothing to say (emoji, invisible characters) fails as it does for the other engines,
    // before any audio is made.
    if (phonemes.empty()) {
        // Trimming serves only the message: blanks alone report "(empty input)", while an emoji
        // between spaces is quoted without them.
        const auto trimmed = synthesis::toUtf8(synthesis::trimWhiteSpace(synthesis::fromUtf8(text)));
        throw LuxTtsError::tokenizerFailed(trimmed.empty() ? "(empty input)"
                                                           : "produced no phonemes for input '" + trimmed + "'");
    }
    const auto textTokens = tokenizer->tokenIds(phonemes);
    auto promptTokens = tokenizer->tokenIds(g2p.phonemize(promptText));
    // The marks of the text as written: normalising would turn "..." into words.
    const auto marks = LuxTtsContinuation::pauseMarkPositions(text);
    return synthesizeSpans(textTokens, promptAudio, std::move(promptTokens), seed, maxRedraws, marks, speed, stop);
}

LuxTtsSynthesisResult LuxTtsManager::synthesizePhonemes(const std::string& phonemes, const fs::path& promptAudio,
                                                        const std::string& promptPhonemes, float speed,
                                                        std::uint64_t seed, std::int64_t maxRedraws,
                                                        std::int64_t extraPauseAllowance, std::stop_token stop) {
    const auto tokenizer = readyTokenizer();
    const auto textTokens = tokenizer->tokenIds(std::string_view(phonemes));
    auto promptTokens = tokenizer->tokenIds(std::string_view(promptPhonemes));
    return synthesizeSpans(textTokens, promptAudio, std::move(promptTokens), seed, maxRedraws,
                           luxtts::spreadPauseMarks(extraPauseAllowance), speed, stop);
}

// Needs neither the front end nor the tokenizer; only the pause marks are worked out here.
LuxTtsSynthesisResult LuxTtsManager::synthesizeTokenIds(const std::vector<std::int64_t>& tokenIds,
                                                        const fs::path& promptAudio,
                                                        const std::vector<std::int64_t>& promptTokenIds, float speed,
                                                        std::uint64_t seed, std::int64_t maxRedraws,
                                                        std::int64_t extraPauseAllowance, std::stop_token stop) {
    return synthesizeSpans(tokenIds, promptAudio, promptTokenIds, seed, maxRedraws,
                           luxtts::spreadPauseMarks(extraPauseAllowance), speed, stop);
}

// The returned pointer shares ownership, so the store object outlives a cleanup for as long as the
// caller holds it, though its models may be unloaded.
std::shared_ptr<LuxTtsModelStore> LuxTtsManager::store() const {
    std::lock_guard lock(mutex_);
    return store_;
}

}  // namespace vocalith
