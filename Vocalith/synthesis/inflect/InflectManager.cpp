/*
 * Turns text into phonemes and phonemes into one run of samples, and manages the loading and
 * release of the models behind this. initialize() publishes the synthesizer first and the
 * phonemizer later, so phoneme input works earlier than text input. Text synthesis only adds a
 * phonemizing step before synthesizeIPA(), which cuts, encodes, synthesises and joins. Each call
 * copies the shared pointer it needs under the lock and then works without it, so cleanup() cannot
 * destroy an object in use.
 */
#include "Vocalith/synthesis/inflect/InflectManager.h"

#include <exception>
#include <unordered_set>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/inflect/InflectConstants.h"
#include "Vocalith/synthesis/inflect/InflectError.h"
#include "Vocalith/synthesis/styletts/StyleTTS2ResourceDownloader.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"

namespace vocalith {

namespace fs = std::filesystem;

namespace {

// Brings whatever was thrown to a single description, so the catch-all handlers can report it.
std::string describe(std::exception_ptr e) { return platform::errorFromException(e)->description(); }

// Line breaks are not included, so a chunk ending in a newline gets the default pause whatever
// punctuation precedes it.
bool isHorizontalSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\u00A0' || c == U'\u1680' || (c >= U'\u2000' && c <= U'\u200A') ||
           c == U'\u202F' || c == U'\u205F' || c == U'\u3000';
}

}  // namespace

InflectManager::InflectManager(InflectVariant variant, std::optional<fs::path> directory,
                               platform::ml::MLComputeUnits computeUnits, float noiseScale, float speed)
    : logger_("InflectManager"),
      variant_(variant),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      noiseScale_(noiseScale),
      speed_(speed) {}

std::shared_ptr<InflectManager> InflectManager::downloadAndCreate(InflectVariant variant,
                                                                  std::optional<fs::path> directory,
                                                                  platform::ml::MLComputeUnits computeUnits) {
    auto manager = std::make_shared<InflectManager>(variant, std::move(directory), computeUnits,
                                                    InflectConstants::defaultNoiseScale, InflectConstants::defaultSpeed);
    // A model failure leaves here as an exception and no manager is returned. A front end failure
    // does not, so the returned manager may serve phoneme input only.
    manager->initialize();
    return manager;
}

bool InflectManager::isAvailable() const {
    std::lock_guard lock(mutex_);
    // True as soon as the models are in place, even while the phonemizer is still loading.
    return synthesizer_ != nullptr;
}

void InflectManager::initialize() {
    // Held for the whole load, so a second caller waits and then returns at the check below. It
    // must be separate from mutex_, which isAvailable() locks and which other calls need during
    // the load.
    std::lock_guard initializing(initializeMutex_);
    if (isAvailable()) return;
    auto store = std::make_shared<InflectModelStore>(variant_, directory_, computeUnits_);
    // Runs before anything is published: if it throws, the fields stay as they were and
    // initialize() can be called again.
    store->loadIfNeeded();
    {
        std::lock_guard lock(mutex_);
        store_ = store;
        synthesizer_ = std::make_shared<const InflectSynthesizer>(store, variant_);
    }

    std::shared_ptr<const StyleTTS2Phonemizer> phonemizer;
    try {
        StyleTTS2ResourceDownloader::ensureG2PAssets(directory_);
        const fs::path lexiconFile = StyleTTS2ResourceDownloader::ensureLexiconCache();
        G2PModel::shared().loadModels();
        // Each Inflect symbol becomes its own UTF-8 string, the form in which the cache takes its
        // allowed tokens.
        std::unordered_set<std::string> allowedTokens;
        for (char32_t symbol : inflectSymbols()) {
            std::string token;
            appendUtf8(token, symbol);
            allowedTokens.insert(std::move(token));
        }
        LexiconAssetCache cache;
        cache.ensureLoaded(lexiconFile.parent_path(), allowedTokens);
        auto lexicons = cache.lexicons();
        // Counted before the word table is moved into the phonemizer.
        const std::size_t entries = lexicons.word.size();
        phonemizer = std::make_shared<const StyleTTS2Phonemizer>(std::move(lexicons.word), std::move(lexicons.caseSensitive));
        logger_.info("Inflect " + std::string(InflectVariants::rawValue(variant_)) + " ready \u2014 lexicon " +
                     std::to_string(entries) + " entries, " + "compute " +
                     std::string(platform::ml::computeUnitsName(computeUnits_)));
    } catch (...) {
        const std::string description = describe(std::current_exception());
        logger_.warning("English frontend load failed (" + description + "); text synthesis unavailable, " +
                        "use synthesize(ipa:). Detail: " + description);
        // An object with empty tables rather than null, so synthesize() does not report
        // notInitialized after a completed initialize(). The front end is tried again only after
        // cleanup(), because initialize() returns early while a synthesizer is set.
        phonemizer = std::make_shared<const StyleTTS2Phonemizer>(StyleTTS2Phonemizer::Lexicon{},
                                                                 StyleTTS2Phonemizer::Lexicon{});
    }
    std::lock_guard lock(mutex_);
    phonemizer_ = std::move(phonemizer);
}

// At 24 kHz the pauses run from 6720 samples (280 ms) after a question mark to 1920 (80 ms) by
// default. Trailing spaces are skipped, so "hi. " counts as ending in a full stop and gives 5280
// (220 ms).
std::int64_t InflectManager::pauseSamples(std::string_view previousChunk) {
    const std::u32string scalars = decodeScalars(previousChunk);
    std::size_t end = scalars.size();
    while (end > 0 && isHorizontalSpace(scalars[end - 1])) --end;
    // An empty or blank chunk has no last character to look at.
    if (end == 0) return 1920;
    switch (scalars[end - 1]) {
        case U'?': return 6720;
        case U'!': return 5760;
        case U'.': return 5280;
        case U';': return 3840;
        case U':': return 3120;
        case U',': return 2160;
        default: return 1920;
    }
}

std::vector<float> InflectManager::synthesize(std::string_view text, std::uint64_t noiseSeed) {
    std::shared_ptr<const StyleTTS2Phonemizer> phonemizer;
    {
        std::lock_guard lock(mutex_);
        phonemizer = phonemizer_;
    }
    if (!phonemizer) throw InflectError::notInitialized();
    std::string ipa;
    try {
        ipa = phonemizer->phonemize(text);
    } catch (...) {
        // Whatever the phonemizer throws reaches the caller as an InflectError that keeps the
        // original description.
        throw InflectError::phonemizationFailed(describe(std::current_exception()));
    }
    return synthesizeIPA(ipa, noiseSeed);
}

std::vector<float> InflectManager::synthesizeIPA(std::string_view ipa, std::uint64_t noiseSeed) {
    std::shared_ptr<const InflectSynthesizer> synthesizer;
    {
        std::lock_guard lock(mutex_);
        synthesizer = synthesizer_;
    }
    if (!synthesizer) throw InflectError::notInitialized();
    // Cut by Unicode scalars: a chunk of 240 scalars always encodes to 2 × 240 + 1 ≤ 512 ids, also
    // when marks such as U+0329 join their letters into one character.
    const auto chunks = chunkTextForSynthesis(ipa, InflectConstants::maxPhonemeChunkChars, sentenceTerminatorSet(), true);
    if (chunks.empty()) throw InflectError::inputProcessingFailed("no speakable phonemes in input");
    std::vector<float> audio;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // Blanks around n symbols make 2n + 1 ids, so a chunk with no encodable symbol has fewer
        // than 2 and is skipped, along with the pause before it.
        const auto ids = intersperseBlanks(encodeInflectSymbols(chunks[i]));
        if (ids.size() < 2) continue;
        if (i > 0) audio.insert(audio.end(), static_cast<std::size_t>(pauseSamples(chunks[i - 1])), 0.0f);
        // The seed follows the chunk's position, not the number of chunks spoken: with seed 7 and
        // chunk 1 skipped, chunks 0 and 2 use 7 and 9.
        auto samples = synthesizer->synthesize(ids, noiseScale_, speed_, noiseSeed + i);
        // The first samples are moved in rather than copied.
        if (audio.empty()) audio = std::move(samples);
        else audio.insert(audio.end(), samples.begin(), samples.end());
    }
    // Reached when every chunk was skipped or gave no samples.
    if (audio.empty()) throw InflectError::inputProcessingFailed("synthesis produced no audio");
    return audio;
}

void InflectManager::cleanup() {
    // The store is taken out under the lock but unloaded after it is released, so other calls need
    // not wait for the unloading.
    std::shared_ptr<InflectModelStore> store;
    {
        std::lock_guard lock(mutex_);
        store = std::move(store_);
        store_.reset();
        synthesizer_.reset();
        phonemizer_.reset();
    }
    // Null when nothing was loaded or an earlier cleanup() already took the store, so repeated
    // calls do nothing.
    if (store) store->unload();
}

}  // namespace vocalith
