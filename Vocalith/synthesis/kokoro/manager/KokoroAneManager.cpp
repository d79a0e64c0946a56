/*
 * Turns text into speech audio for one language variant. Text goes through
 * normalizeAndPhonemize(), whose phoneme string is cut into pieces that synthesizePhonemes()
 * encodes, pairs with a voice's style row and runs on the store's models; the pieces are then
 * merged into one result. The phoneme entry points skip the front end and the cutting. Models,
 * voices and the non-English front ends live in the store, which loads them on demand. The default
 * voice, the English overrides and the cached English phonemizer sit under the manager's mutex,
 * which is released before work goes to the store.
 */
#include "Vocalith/synthesis/kokoro/manager/KokoroAneManager.h"

#include <unicode/uchar.h>

#include "Vocalith/audio/AudioWAV.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/french/FrenchG2P.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseG2P.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2P.h"
#include "Vocalith/synthesis/g2p/spanish/SpanishG2P.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneDownloadFiles.h"
#include "Vocalith/synthesis/kokoro/download/KokoroAneResourceDownloader.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneSynthesizer.h"
#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "Vocalith/synthesis/frontend/LexwrightSeam.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"
#include "platform/system/OperatingSystemVersion.h"

namespace vocalith {

namespace {

using Downloader = KokoroAneResourceDownloader;

// The written-to-spoken normaliser; its refusal leaves the text as it is.
std::string writtenToSpoken(std::string_view text, std::string_view language) {
    // The text comes back unchanged when the converter has no result, so callers can use the
    // return value without a check.
    if (auto converted = synthesis::lexwrightWrittenToSpoken(text, language)) return std::move(*converted);
    return std::string(text);
}

// Replaces each flap U+027E, two bytes in UTF-8, with one 'T'. For "a", flap, "b" the flap is
// found at byte 1, so "a" and 'T' are appended, the search resumes at byte 3, and the last round
// appends "b" and returns.
std::string withFlapsAsT(std::string_view phonemes) {
    constexpr std::string_view flap = "\u027e";
    std::string out;
    out.reserve(phonemes.size());
    for (std::size_t from = 0;;) {
        const std::size_t at = phonemes.find(flap, from);
        // On the last round at is npos; the oversized count is clamped by substr, so the rest of
        // the string is copied.
        out += phonemes.substr(from, at - from);
        if (at == std::string_view::npos) return out;
        out += 'T';
        from = at + flap.size();
    }
}

// The mask covers modifier letters too, so the stress mark U+02C8 and the length mark U+02D0 count
// as letters, not punctuation.
bool isLetter(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }
bool isNumber(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0; }

// The callback returns false at the first letter, which ends the walk; the negation turns that
// early end into true. Negative values are not looked up and count as no letter.
bool hasLetter(std::string_view text) {
    return !forEachScalar(text, [](UChar32 c) { return !(c >= 0 && isLetter(c)); });
}

// Encoder failures are rethrown as KokoroAneError, so callers of the WAV methods see the same
// error type as for the other synthesis steps.
std::vector<std::uint8_t> wav(const KokoroAneSynthesisResult& result) {
    try {
        return AudioWAV::data(result.samples, static_cast<double>(result.sampleRate), false);
    } catch (const std::exception& e) {
        throw KokoroAneError::audioConversionFailed(kokorodownload::describe(e));
    }
}

}  // namespace

// The directory, units and version only shape a store created here. A store passed in should be
// for the same variant, because its Mandarin, Japanese and French front ends throw on any other.
// The variant's own default voice is used when none is named.
KokoroAneManager::KokoroAneManager(KokoroAneVariant variant, std::optional<std::string> defaultVoice,
                                   std::optional<std::filesystem::path> directory,
                                   std::optional<KokoroAneComputeUnits> computeUnits,
                                   std::shared_ptr<KokoroAneModelStore> modelStore, KokoroAneVersion version)
    : logger_("KokoroAneManager"),
      store_(modelStore ? std::move(modelStore)
                        : std::make_shared<KokoroAneModelStore>(
                              std::move(directory), computeUnits.value_or(KokoroAneComputeUnits::defaultUnits()),
                              variant, version)),
      variant_(variant),
      defaultVoice_(defaultVoice.value_or(variant.defaultVoice())) {}

void KokoroAneManager::initialize(const std::optional<std::set<std::string>>& preloadVoices, std::stop_token stop) {
    const auto os = platform::system::operatingSystemVersion();
    if (os.majorVersion == 26 && (os.minorVersion == 4 || os.minorVersion == 5)) logger_.warning(bnnsWarning);
    // Must come before the voices: voicePack() throws until a load has set the store's folder.
    store_->loadIfNeeded(stop);
    switch (variant_) {
        case KokoroAneVariant::english: prepareEnglishFrontend(stop); break;
        // Called only to fill the store's cache. A missing lexicon does not fail here, since the
        // store then hands out an empty one.
        case KokoroAneVariant::spanish: store_->spanishLexicon(stop); break;
        case KokoroAneVariant::french:
            store_->frenchG2PFrontEnd(stop);
            Downloader::ensureMultilingualG2PAssets(std::nullopt, {}, stop);
            break;
        // These two front ends are built by the store on the first text that needs them.
        case KokoroAneVariant::mandarin:
        case KokoroAneVariant::japanese: break;
    }
    if (preloadVoices)
        for (const auto& voice : *preloadVoices) store_->voicePack(voice, stop);
}

bool KokoroAneManager::isAvailable() const { return store_->isLoaded(); }

void KokoroAneManager::setDefaultVoice(std::string voice) {
    std::lock_guard lock(mutex_);
    defaultVoice_ = std::move(voice);
}

std::string KokoroAneManager::defaultVoice() const {
    std::lock_guard lock(mutex_);
    return defaultVoice_;
}

void KokoroAneManager::setMandarinCustomLexicon(MandarinCustomLexicon lexicon) {
    store_->setMandarinCustomLexicon(std::move(lexicon));
}

void KokoroAneManager::setEnglishCustomLexicon(std::unordered_map<std::string, std::string> lexicon) {
    std::lock_guard lock(mutex_);
    englishCustomLexicon_ = std::move(lexicon);
    // The cached phonemizer carries the overrides it was built with, so it is dropped here and the
    // next English text builds a new one.
    englishPhonemizer_.reset();
}

// Runs its steps without the lock and sets the flag only after the last one succeeds. A failure
// therefore leaves the flag false and the next call starts over; two first callers may both run
// the steps.
void KokoroAneManager::prepareEnglishFrontend(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (englishFrontendReady_) return;
    }
    Downloader::ensureG2PAssets(std::nullopt, {}, stop);
    G2PModel::shared().loadModels();
    Downloader::ensureEnglishLexicon(std::nullopt, stop);
    std::lock_guard lock(mutex_);
    englishFrontendReady_ = true;
}

// Prepares the front end itself, so it needs no earlier initialize().
std::string KokoroAneManager::englishPhonemes(std::string_view text, std::stop_token stop) {
    prepareEnglishFrontend(stop);
    return englishPath(EnglishTextNormalizer::normalize(text), stop);
}

std::string KokoroAneManager::englishPath(std::string_view normalized, const std::stop_token& stop) {
    return withFlapsAsT(resolveEnglishPhonemizer(stop).phonemize(normalized, stop));
}

// Returns a copy, so a phonemizer in use is unaffected when a setter or cleanup() drops the cached
// one. The overrides are copied under the lock, then the slow loading runs without it.
KokoroAneEnglishPhonemizer KokoroAneManager::resolveEnglishPhonemizer(const std::stop_token& stop) {
    std::unordered_map<std::string, std::string> custom;
    {
        std::lock_guard lock(mutex_);
        if (englishPhonemizer_) return *englishPhonemizer_;
        custom = englishCustomLexicon_;
    }
    KokoroAneEnglishPhonemizer::CharacterSet punctuation;
    try {
        store_->loadIfNeeded(stop);
        const auto vocab = store_->vocabulary();
        std::unordered_set<std::string> tokens;
        for (const auto& [symbol, id] : vocab->map()) {
            tokens.insert(symbol);
            // A symbol counts as punctuation when each of its scalars is neither letter, number
            // nor white space: "," qualifies, while a stress mark does not. An empty symbol would
            // pass for want of a scalar to fail, hence the check below.
            const bool other = allScalars(symbol, [](UChar32 c) {
                return !isLetter(c) && !isNumber(c) && !u_isUWhiteSpace(c);
            });
            if (other && !symbol.empty()) punctuation.insert(symbol);
        }
        const auto location = Downloader::ensureEnglishLexicon(std::nullopt, stop);
        // This result is not cached, so a later call looks for the lexicon again.
        if (!location) return KokoroAneEnglishPhonemizer({}, {}, custom, punctuation);
        englishLexiconCache_.ensureLoaded(location->parent_path(), tokens);
        const auto lexicons = englishLexiconCache_.lexicons();
        KokoroAneEnglishPhonemizer phonemizer(lexicons.word, lexicons.caseSensitive, custom, punctuation);
        std::lock_guard lock(mutex_);
        // A setter that ran meanwhile wins: this one was built with the overrides before it.
        if (custom == englishCustomLexicon_) englishPhonemizer_ = phonemizer;
        return phonemizer;
    } catch (const platform::CancellationError&) {
        throw;
    } catch (const std::exception& e) {
        logger_.warning("English lexicon unavailable (" + kokorodownload::describe(e) + "); using BART G2P only");
        return KokoroAneEnglishPhonemizer({}, {}, custom, punctuation);
    }
}

void KokoroAneManager::cleanup() {
    // The store is cleaned before the manager's lock is taken, so the two mutexes are not held
    // together. The default voice and the English overrides survive.
    store_->cleanup();
    std::lock_guard lock(mutex_);
    englishPhonemizer_.reset();
}

// True only when every scalar falls in the listed ranges. The gap between 0x2F and 0x3A leaves out
// the digits, and kana and kanji lie outside all ranges, so one of them makes the text ordinary
// Japanese. Plain Latin text such as "hello" passes and is taken as phonemes.
bool KokoroAneManager::isPhonemeLike(std::string_view text) {
    if (text.empty()) return false;
    return allScalars(text, [](UChar32 c) {
        return (c >= 0x20 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
               (c >= 0x7B && c <= 0x7E) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               (c >= 0xC0 && c <= 0x2FF) || (c >= 0x300 && c <= 0x3FF) || (c >= 0x1D00 && c <= 0x1DBF) ||
               (c >= 0x2010 && c <= 0x2027) || c == 0x2039 || c == 0x203A || c == 0xAB || c == 0xBB;
    });
}

// The second value is the phoneme string; the first is the normalised text, or nullopt when the
// input was taken as phonemes already.
std::pair<std::optional<std::string>, std::string> KokoroAneManager::normalizeAndPhonemize(
    std::string_view text, const std::stop_token& stop) {
    switch (variant_) {
        case KokoroAneVariant::english: {
            std::string normalized = EnglishTextNormalizer::normalize(text);
            std::string phonemes = englishPath(normalized, stop);
            return {std::move(normalized), std::move(phonemes)};
        }
        case KokoroAneVariant::mandarin: {
            // The store's Mandarin pipeline needs the model folder, which only a load sets.
            store_->loadIfNeeded(stop);
            std::string normalized = writtenToSpoken(text, "zh");
            // Tested after conversion, so numbers spoken out as Hanzi count. Text without any
            // Hanzi is passed on as phonemes.
            if (!MandarinG2P::containsHanziScalar(normalized)) return {std::nullopt, std::move(normalized)};
            std::string phonemes = store_->mandarinG2PPipeline(stop).phonemize(normalized);
            return {std::move(normalized), std::move(phonemes)};
        }
        case KokoroAneVariant::japanese: {
            // Tested on the raw text, before normalisation could change what the caller wrote as
            // phonemes.
            if (isPhonemeLike(text)) return {std::nullopt, std::string(text)};
            std::string normalized = writtenToSpoken(normalizeJapaneseText(text), "ja");
            std::string phonemes = store_->japaneseG2PFrontEnd(stop)->phonemize(normalized);
            return {std::move(normalized), std::move(phonemes)};
        }
        case KokoroAneVariant::spanish:
        case KokoroAneVariant::french: {
            const bool spanish = variant_ == KokoroAneVariant::spanish;
            std::string normalized = writtenToSpoken(text, spanish ? "es" : "fr");
            std::string phonemes = spanish ? SpanishG2P::phonemize(normalized, *store_->spanishLexicon(stop))
                                           : store_->frenchG2PFrontEnd(stop)->phonemize(normalized);
            // Output of punctuation alone would give the models nothing to speak, so it is
            // reported as an error that quotes the original text.
            if (!hasLetter(phonemes))
                throw KokoroAneError::inputProcessingFailed("G2P produced no phonemes for '" + std::string(text) + "'.");
            return {std::move(normalized), std::move(phonemes)};
        }
    }
    throw KokoroAneError::inputProcessingFailed("unknown variant");
}

std::string KokoroAneManager::phonemes(std::string_view text, std::stop_token stop) {
    return normalizeAndPhonemize(text, stop).second;
}

// The front end runs once over the whole text and only its phonemes are cut. The 510 limit leaves
// room for the two ids that encoding may add, 512 in all. Each piece gets the style row for its
// own length.
KokoroAneSynthesisResult KokoroAneManager::synthesizeDetailed(std::string_view text,
                                                              const std::optional<std::string>& voice, float speed,
                                                              std::stop_token stop) {
    auto [normalized, phonemes] = normalizeAndPhonemize(text, stop);
    const auto pieces = chunkTextForSynthesis(phonemes, 510, sentenceTerminatorSet(), true);
    // With no piece or one piece the uncut string is synthesised directly and nothing is merged.
    if (pieces.size() < 2) return synthesizePhonemes(phonemes, std::move(normalized), voice, speed, stop);
    std::vector<KokoroAneSynthesisResult> results;
    results.reserve(pieces.size());
    for (const auto& piece : pieces) {
        kokorodownload::throwIfStopped(stop);
        results.push_back(synthesizePhonemes(piece, std::nullopt, voice, speed, stop));
    }
    auto merged = mergeSynthesisResults(std::move(results));
    // Each piece's result holds only its own phonemes, so the merged result gets the full text and
    // the full phoneme string here.
    merged.normalizedText = std::move(normalized);
    merged.phonemes = std::move(phonemes);
    return merged;
}

std::vector<std::uint8_t> KokoroAneManager::synthesize(std::string_view text, const std::optional<std::string>& voice,
                                                       float speed, std::stop_token stop) {
    return wav(synthesizeDetailed(text, voice, speed, stop));
}

KokoroAneSynthesisResult KokoroAneManager::synthesizeFromPhonemesDetailed(const std::string& phonemes,
                                                                          const std::optional<std::string>& voice,
                                                                          float speed, std::stop_token stop) {
    return synthesizePhonemes(phonemes, std::nullopt, voice, speed, stop);
}

std::vector<std::uint8_t> KokoroAneManager::synthesizeFromPhonemes(const std::string& phonemes,
                                                                   const std::optional<std::string>& voice,
                                                                   float speed, std::stop_token stop) {
    return wav(synthesizePhonemes(phonemes, std::nullopt, voice, speed, stop));
}

// The shared last step of every synthesis call. Loading comes first because vocabulary() and
// voicePack() throw on an unloaded store; encoding precedes the models, so an over-long string
// fails before any of them runs.
KokoroAneSynthesisResult KokoroAneManager::synthesizePhonemes(const std::string& phonemes,
                                                              std::optional<std::string> normalizedText,
                                                              const std::optional<std::string>& voice, float speed,
                                                              const std::stop_token& stop) {
    store_->loadIfNeeded(stop);
    const auto vocab = store_->vocabulary();
    const auto pack = store_->voicePack(voice.value_or(defaultVoice()), stop);
    const auto ids = vocab->encode(phonemes);
    // The row is chosen by phoneme count, not id count: 10 phonemes may become 12 ids but still
    // select slice(10).
    const auto style = pack->slice(KokoroAneVocab::phonemeLength(phonemes));
    // The v3 pipeline runs inside the store, under the store's lock. The legacy synthesiser is
    // handed the store and runs the separate stage models.
    auto result = store_->version() == KokoroAneVersion::v3
                      ? store_->synthesizeV3(ids, style.styleS, style.styleTimbre, speed, stop)
                      : KokoroAneSynthesizer::synthesize(ids, style.styleS, style.styleTimbre, speed, *store_, stop);
    result.normalizedText = std::move(normalizedText);
    result.phonemes = phonemes;
    return result;
}

}  // namespace vocalith
