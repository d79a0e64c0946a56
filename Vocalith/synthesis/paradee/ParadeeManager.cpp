/*
 * Turns English text or ready phonemes into one run of samples. Text is split into sentences, each
 * is phonemized by the front end and cut into pieces, while phoneme input joins at the cut. Both
 * routes end in synthesizePhonemeChunks, which encodes each piece with the store's vocabulary and
 * runs the two models on it. initialize() has to succeed before text is accepted, because frontEnd
 * refuses until its flag is set. The phonemizer is built on first use from the vocabulary and the
 * lexicon, then kept until cleanup().
 */
#include "Vocalith/synthesis/paradee/ParadeeManager.h"

#include <unicode/uchar.h>

#include <exception>
#include <unordered_set>
#include <utility>

#include "Vocalith/synthesis/kokoro/download/KokoroAneResourceDownloader.h"
#include "Vocalith/synthesis/paradee/ParadeeError.h"
#include "Vocalith/synthesis/paradee/ParadeeInference.h"
#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith {

namespace fs = std::filesystem;
using Downloader = KokoroAneResourceDownloader;

namespace {

// Gives U_SENTINEL, which is negative and so equals no real scalar, for an empty string. Of a
// character made of several scalars only the first counts.
UChar32 firstScalar(const std::string& character) {
    const icu::UnicodeString text = synthesis::fromUtf8(character);
    return text.isEmpty() ? U_SENTINEL : text.char32At(0);
}

// These are all Unicode white space too, so splitIntoSentences skips a second one in a row before
// asking here.
bool isLineBreak(UChar32 c) {
    switch (c) {
        case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029: return true;
        default: return false;
    }
}

// The whole character is compared, and only the last one before the white space counts: in `Go."
// Then` the quote follows the stop, so no sentence ends there.
bool isSentenceEnd(const std::string& character) {
    return character == "." || character == "!" || character == "?" || character == "\u2026";
}

// The flap and the glottal stop are spoken as the vocabulary's "T" and "t".
std::string replaceFlapsAndStops(std::string phonemes) {
    static const std::pair<std::string_view, std::string_view> replacements[] = {{"\u027E", "T"}, {"\u0294", "t"}};
    for (const auto& [from, to] : replacements) {
        // Each pass builds a new string, since a two-byte symbol becomes a one-byte letter. The
        // result can't outgrow the input, so the reserve suffices.
        std::string out;
        out.reserve(phonemes.size());
        std::size_t start = 0;
        for (std::size_t at; (at = phonemes.find(from, start)) != std::string::npos; start = at + from.size())
            out.append(phonemes, start, at - start).append(to);
        // Copies what follows the last match, or the whole string when nothing matched.
        out.append(phonemes, start);
        phonemes = std::move(out);
    }
    return phonemes;
}

// Both synthesis routes cut here, so the same length limit holds for front-end output and for a
// caller's phonemes.
std::vector<std::string> cutIntoPieces(std::string_view phonemes) {
    return chunkTextForSynthesis(phonemes, ParadeeConstants::maxPhonemeLength, sentenceTerminatorSet(), true);
}

}  // namespace

// Nothing is read or fetched yet; the store only keeps its settings until initialize().
ParadeeManager::ParadeeManager(ParadeeVariant variant, std::optional<fs::path> directory,
                               platform::ml::MLComputeUnits computeUnits)
    : logger_("ParadeeManager"),
      store_(std::make_shared<ParadeeModelStore>(variant, std::move(directory), computeUnits)) {}

std::shared_ptr<ParadeeManager> ParadeeManager::downloadAndCreate(ParadeeVariant variant,
                                                                  std::optional<fs::path> directory,
                                                                  platform::ml::MLComputeUnits computeUnits) {
    auto manager = std::make_shared<ParadeeManager>(variant, std::move(directory), computeUnits);
    manager->initialize();
    return manager;
}

void ParadeeManager::initialize() {
    // Held through the downloads, so a second caller waits and then finds the work done. mutex_ is
    // taken only briefly, so other calls aren't blocked meanwhile.
    std::lock_guard once(initializeMutex_);
    // Runs ahead of the flag check so that initialize() after cleanup() reloads the models, though
    // the front end is still prepared.
    store_->loadIfNeeded();
    {
        std::lock_guard lock(mutex_);
        if (englishFrontendReady_) return;
    }
    Downloader::ensureG2PAssets(std::nullopt, {});
    G2PModel::shared().loadModels();
    Downloader::ensureEnglishLexicon(std::nullopt);
    std::lock_guard lock(mutex_);
    // Set last: if an earlier step throws, the flag stays false and the next initialize() tries
    // the front end again.
    englishFrontendReady_ = true;
}

// Asks the store for its models only; the state of the English front end plays no part in the
// answer.
bool ParadeeManager::isAvailable() const {
    try {
        store_->models();
        return true;
    } catch (const ParadeeError&) {
        return false;
    }
}

// Returns a copy, so the caller works without the lock. The lock is also free during the build:
// two threads may both build one, and the later store wins. Only a phonemizer with lexicons is
// cached; the fallbacks are returned uncached, so the next call tries the lexicon again.
KokoroAneEnglishPhonemizer ParadeeManager::resolveEnglishPhonemizer() {
    {
        std::lock_guard lock(mutex_);
        if (englishPhonemizer_) return *englishPhonemizer_;
    }
    std::optional<KokoroAneVocab> vocab;
    try {
        vocab.emplace(store_->vocabulary());
    } catch (const ParadeeError& e) {
        logger_.warning("English lexicon unavailable (" + e.description() + "); using BART G2P only");
        // Without the vocabulary there is nothing to derive punctuation from, so that set stays
        // empty as well.
        return KokoroAneEnglishPhonemizer({}, {}, {}, {});
    }
    KokoroAneEnglishPhonemizer::CharacterSet punctuation;
    std::unordered_set<std::string> tokens;
    // Every symbol becomes an allowed token; those starting with neither a letter, a number nor
    // white space are punctuation too. "," lands in both sets, "a" in tokens only.
    for (const auto& [symbol, id] : vocab->map()) {
        tokens.insert(symbol);
        const UChar32 c = firstScalar(symbol);
        if (c != U_SENTINEL && !synthesis::isLetter(c) && !synthesis::isNumeric(c) && !u_isUWhiteSpace(c))
            punctuation.insert(symbol);
    }
    const auto location = Downloader::ensureEnglishLexicon(std::nullopt);
    if (!location) return KokoroAneEnglishPhonemizer({}, {}, {}, punctuation);
    try {
        englishLexiconCache_.ensureLoaded(location->parent_path(), tokens);
    } catch (...) {
        // A lexicon that fails to load costs the word entries, not the call: the phonemizer still
        // gets the punctuation set.
        logger_.warning("English lexicon unavailable (" +
                        platform::errorFromException(std::current_exception())->description() +
                        "); using BART G2P only");
        return KokoroAneEnglishPhonemizer({}, {}, {}, punctuation);
    }
    const auto lexicons = englishLexiconCache_.lexicons();
    KokoroAneEnglishPhonemizer phonemizer(lexicons.word, lexicons.caseSensitive, {}, std::move(punctuation));
    std::lock_guard lock(mutex_);
    englishPhonemizer_ = phonemizer;
    return phonemizer;
}

std::string ParadeeManager::frontEnd(std::string_view text) {
    {
        // The scope must close before resolveEnglishPhonemizer, which locks the same non-recursive
        // mutex.
        std::lock_guard lock(mutex_);
        if (!englishFrontendReady_) throw ParadeeError::notInitialized();
    }
    return englishPhonemes(resolveEnglishPhonemizer(), text);
}

std::string ParadeeManager::englishPhonemes(const KokoroAneEnglishPhonemizer& phonemizer, std::string_view text) {
    return replaceFlapsAndStops(phonemizer.phonemize(EnglishTextNormalizer::normalize(text)));
}

std::string ParadeeManager::phonemes(std::string_view text) { return frontEnd(text); }

std::vector<float> ParadeeManager::synthesize(std::string_view text, float speed, std::uint64_t noiseSeed,
                                              std::stop_token stop) {
    // All sentences are phonemized before the first is synthesized, so a front-end error comes
    // before any model runs. No piece spans two sentences.
    std::vector<std::string> pieces;
    for (const std::string& sentence : splitIntoSentences(text))
        for (std::string& piece : cutIntoPieces(frontEnd(sentence))) pieces.push_back(std::move(piece));
    return synthesizePhonemeChunks(pieces, speed, noiseSeed, stop);
}

std::vector<float> ParadeeManager::synthesizePhonemes(std::string_view phonemes, float speed,
                                                      std::uint64_t noiseSeed, std::stop_token stop) {
    return synthesizePhonemeChunks(cutIntoPieces(phonemes), speed, noiseSeed, stop);
}

std::vector<float> ParadeeManager::synthesizePhonemeChunks(const std::vector<std::string>& pieces, float speed,
                                                           std::uint64_t noiseSeed, const std::stop_token& stop) {
    // Taken once for the whole call. The shared pointers keep the models alive if cleanup() runs
    // meanwhile, so the remaining pieces still finish.
    const ParadeeModelStore::Models models = store_->models();
    const KokoroAneVocab vocab = store_->vocabulary();
    std::vector<float> samples;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (stop.stop_requested()) throw platform::CancellationError();
        const std::vector<std::int32_t> ids = vocab.encode(pieces[i]);
        // A skipped piece still uses up its index, so later seeds don't shift: with noiseSeed 7,
        // piece 2 gets seed 9 whether or not piece 1 was spoken.
        if (ids.size() < 3) continue;
        // The index wraps with the seed: the piece after seed 2^64 − 1 gets seed 0.
        auto piece = paradeeSynthesizePiece(ids, noiseSeed + i, *models.text, *models.acoustic, speed);
        if (samples.empty()) samples = std::move(piece);
        else samples.insert(samples.end(), piece.begin(), piece.end());
    }
    // Also the outcome for empty or blank text, which yields no pieces at all.
    if (samples.empty()) throw ParadeeError::inputProcessingFailed("no speakable phonemes in input");
    return samples;
}

// The phonemizer goes along with the vocabulary its tokens and punctuation came from.
// englishFrontendReady_ stays set, so a later initialize() has only the models to load.
void ParadeeManager::cleanup() {
    store_->unload();
    std::lock_guard lock(mutex_);
    englishPhonemizer_.reset();
}

// Walks the text once, gathering characters in `current` until a break. "Hi. Yes?\nNo" gives "Hi."
// at the space, "Yes?" at the line break and "No" from the last finish(). "3.14" stays whole
// because no white space follows the point.
std::vector<std::string> ParadeeManager::splitIntoSentences(std::string_view text) {
    std::vector<std::string> sentences;
    std::string current;
    bool lastWasEnd = false;  // the last character appended ends a sentence
    bool skipping = false;    // white space after a sentence's end
    const auto finish = [&] {
        // Trim spaces and tabs (white space that is no line break) from both ends.
        const auto characters = synthesis::graphemeStrings(current);
        std::size_t first = 0, last = characters.size();
        const auto blank = [](const std::string& ch) { return u_isUWhiteSpace(firstScalar(ch)); };
        while (first < last && blank(characters[first])) ++first;
        while (last > first && blank(characters[last - 1])) --last;
        std::string trimmed;
        for (std::size_t k = first; k < last; ++k) trimmed += characters[k];
        // A line break at the very start, for example, arrives here with nothing gathered.
        if (!trimmed.empty()) sentences.push_back(std::move(trimmed));
        current.clear();
        lastWasEnd = false;
        skipping = true;
    };
    for (const std::string& character : synthesis::graphemeStrings(text)) {
        const UChar32 c = firstScalar(character);
        const bool white = u_isUWhiteSpace(c);
        // Swallows the rest of a white-space run, line breaks included, so a stop followed by a
        // space and two line breaks cuts once.
        if (skipping && white) continue;
        skipping = false;
        // White space with no sentence end before it falls through and is kept as part of the
        // sentence.
        if (isLineBreak(c) || (white && lastWasEnd)) {
            finish();
            continue;
        }
        current += character;
        lastWasEnd = isSentenceEnd(character);
    }
    // Flushes a last sentence that no break closed; if nothing is gathered, it adds nothing.
    finish();
    return sentences;
}

}  // namespace vocalith
