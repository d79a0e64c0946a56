/*
 * Speaks text, IPA or token ids in the voice of a reference recording by chaining a phonemizer, a
 * token encoder, a mel extractor and a synthesizer. initialize() must succeed first: it loads the
 * models and assets, then publishes the three working objects together. Each synthesis takes a
 * snapshot of them through current() and runs on it without the lock, so a slow synthesis holds up
 * neither other callers nor cleanup(). The entry points differ only in where they join the chain.
 */
#include "Vocalith/synthesis/styletts/StyleTTS2Manager.h"

#include <exception>
#include <unordered_set>

#include "Vocalith/audio/AudioConverter.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Constants.h"
#include "Vocalith/synthesis/styletts/StyleTTS2Error.h"
#include "Vocalith/synthesis/styletts/StyleTTS2ResourceDownloader.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "Vocalith/synthesis/frontend/LexiconAssetCache.h"
#include "Vocalith/synthesis/frontend/LexwrightTextNormalizer.h"
#include "platform/media/AudioFormat.h"

namespace vocalith {

namespace fs = std::filesystem;

// Loads nothing: isAvailable() stays false until initialize() has run to its end.
StyleTTS2Manager::StyleTTS2Manager(std::optional<fs::path> directory, platform::ml::MLComputeUnits computeUnits)
    : logger_("StyleTTS2Manager"), directory_(std::move(directory)), computeUnits_(computeUnits) {}

// If initialize() throws, the exception goes to the caller and the half-built manager is
// destroyed, so a returned manager has been initialised.
std::shared_ptr<StyleTTS2Manager> StyleTTS2Manager::downloadAndCreate(std::optional<fs::path> cacheDirectory,
                                                                      platform::ml::MLComputeUnits computeUnits) {
    auto manager = std::make_shared<StyleTTS2Manager>(std::move(cacheDirectory), computeUnits);
    manager->initialize();
    return manager;
}

// The synthesizer stands for all three working objects, since they are set and cleared under the
// same lock. A store_ set by an initialize() that is still running, or that threw, does not count.
bool StyleTTS2Manager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return synthesizer_ != nullptr;
}

// A second caller waits on initializeMutex_, then finds the work done and returns. Apart from the
// lexicon load, a failing step throws out of here before the working objects are published, so the
// next call starts again with a new store.
void StyleTTS2Manager::initialize() {
    std::lock_guard initializing(initializeMutex_);
    if (isAvailable()) return;
    logger_.info(
        "StyleTTS2 phonemizer mirrors Kokoro: Misaki lexicon-cache lookup first, BART G2P CoreML for OOV. Pass IPA "
        "directly via synthesize(ipa:...) when you have a higher-quality phonemizer.");

    // Loading runs under initializeMutex_ but not mutex_, so isAvailable() and current() do not
    // wait for it.
    auto store = std::make_shared<StyleTTS2ModelStore>(directory_, computeUnits_);
    store->loadIfNeeded();
    {
        // Set before the remaining steps so that cleanup() can unload the models even if one of
        // those steps throws.
        std::lock_guard lock(mutex_);
        store_ = store;
    }
    StyleTTS2ResourceDownloader::ensureG2PAssets(directory_);
    const fs::path lexiconFile = StyleTTS2ResourceDownloader::ensureLexiconCache();
    G2PModel::shared().loadModels();

    // The lexicon load is given the symbols the text cleaner has ids for; the ids themselves play
    // no part here.
    std::unordered_set<std::string> allowedTokens;
    for (const auto& [symbol, id] : StyleTTS2TextCleaner::dictionary()) allowedTokens.insert(symbol);
    LexiconAssetCache::Lexicons lexicons;
    // The lexicons are optional: a failure here is logged and initialisation goes on, unlike the
    // asset and model steps above.
    try {
        LexiconAssetCache cache;
        cache.ensureLoaded(lexiconFile.parent_path(), allowedTokens);
        lexicons = cache.lexicons();
        logger_.info("Loaded Misaki lexicon cache: " + std::to_string(lexicons.word.size()) + " lower entries, " +
                     std::to_string(lexicons.caseSensitive.size()) + " case-sensitive entries");
    } catch (...) {
        // The throw may come after the assignment above, so both maps are emptied and the
        // phonemizer never starts from a partly usable load.
        lexicons = {};
        logger_.warning("Lexicon cache load failed (" +
                        platform::errorFromException(std::current_exception())->description() +
                        "); falling back to G2P-only path");
    }

    auto phonemizer = std::make_shared<const StyleTTS2Phonemizer>(std::move(lexicons.word), std::move(lexicons.caseSensitive));
    auto melExtractor = std::make_shared<const StyleTTS2MelExtractor>(
        StyleTTS2Constants::melNFFT, StyleTTS2Constants::melWinLength, StyleTTS2Constants::melHopLength,
        StyleTTS2Constants::melNMels, StyleTTS2Constants::melFilterSampleRate, StyleTTS2Constants::melLogMean,
        StyleTTS2Constants::melLogStd, StyleTTS2Constants::melLogEpsilon);
    auto synthesizer = std::make_shared<const StyleTTS2Synthesizer>(store);
    {
        // One lock for all three assignments: a snapshot holds either every object or none.
        std::lock_guard lock(mutex_);
        phonemizer_ = std::move(phonemizer);
        melExtractor_ = std::move(melExtractor);
        synthesizer_ = std::move(synthesizer);
    }
    logger_.info("StyleTTS2 ready (compute units: " + std::string(platform::ml::computeUnitsName(computeUnits_)) + ")");
}

// Copies the shared pointers, so the objects in a snapshot outlive a cleanup() that clears the
// fields meanwhile.
StyleTTS2Manager::Ready StyleTTS2Manager::current() const {
    std::lock_guard lock(mutex_);
    return {phonemizer_, melExtractor_, synthesizer_};
}

// Returns mono samples at StyleTTS2Constants::sampleRate, at most maxReferenceSeconds of them.
// Whatever goes wrong in converting or reading is rethrown as unsupportedReferenceAudio with the
// original description, so callers meet one kind of error for a bad file.
std::vector<float> StyleTTS2Manager::loadReferenceAudio(const fs::path& url) {
    constexpr auto kept = static_cast<std::size_t>(StyleTTS2Constants::maxReferenceSeconds * StyleTTS2Constants::sampleRate);
    std::vector<float> samples;
    try {
        // The time limit passed below is 1.5 samples over the bound: one sample to reveal a longer
        // recording and half a sample of room for rounding. Without it, a cut recording could not
        // be told from one of exactly the permitted length.
        const AudioConverter converter(platform::media::AudioFormat::standard(
            static_cast<double>(StyleTTS2Constants::sampleRate), 1));
        // A sample past the bound is read only to tell that the recording was cut.
        samples = converter.resampleReferenceAudio(
            url, static_cast<double>(StyleTTS2Constants::maxReferenceSeconds) + 1.5 / StyleTTS2Constants::sampleRate);
    } catch (...) {
        throw StyleTTS2Error::unsupportedReferenceAudio(
            platform::errorFromException(std::current_exception())->description());
    }
    if (samples.size() > kept) {
        samples.resize(kept);
        // This function is static and cannot reach logger_, so it keeps its own, made when the
        // first overlong recording arrives.
        static const AppLogger logger("StyleTTS2Manager");
        logger.info("StyleTTS2 reference audio " + url.filename().string() + " is longer than " +
                    std::to_string(StyleTTS2Constants::maxReferenceSeconds) + " s; only its first " +
                    std::to_string(StyleTTS2Constants::maxReferenceSeconds) + " s are used");
    }
    return samples;
}

// Refuses an empty mel here, before it can reach the synthesizer; referenceMel() deliberately goes
// round this check.
StyleTTS2MelExtractor::Mel StyleTTS2Manager::loadReference(const StyleTTS2MelExtractor& extractor, const fs::path& url) {
    StyleTTS2MelExtractor::Mel mel = extractor.compute(loadReferenceAudio(url));
    if (mel.frames <= 0) {
        throw StyleTTS2Error::unsupportedReferenceAudio("reference audio at " + url.filename().string() +
                                                        " yielded 0 mel frames");
    }
    return mel;
}

// The phoneme string, not the text, is split, so the length limit applies to what is encoded. The
// reference is read after phonemizing, and only once however many pieces there are.
std::vector<float> StyleTTS2Manager::synthesize(const std::string& text, const fs::path& referenceAudioURL,
                                                float alpha, float beta, std::uint64_t noiseSeed) {
    const Ready ready = current();
    if (!ready.phonemizer) throw StyleTTS2Error::notInitialized();
    const std::string phonemes = ready.phonemizer->phonemize(text);
    const auto pieces =
        chunkTextForSynthesis(phonemes, StyleTTS2Constants::maxPhonemeChunkChars, sentenceTerminatorSet(), false);
    // With no piece or a single one, the whole phoneme string is encoded as it stands, not the
    // piece.
    if (pieces.size() < 2) {
        const auto ids = StyleTTS2TextCleaner::encode(phonemes, true);
        if (!ready.melExtractor || !ready.synthesizer) throw StyleTTS2Error::notInitialized();
        const auto mel = loadReference(*ready.melExtractor, referenceAudioURL);
        return ready.synthesizer->synthesize(ids, mel.mel, mel.frames, alpha, beta, noiseSeed);
    }
    if (!ready.melExtractor) throw StyleTTS2Error::notInitialized();
    const auto mel = loadReference(*ready.melExtractor, referenceAudioURL);
    std::vector<float> samples;
    // Each piece is a synthesis of its own with the same mel, mixing weights and seed. The results
    // are joined end to end with no pause or fade, and if one piece throws, the audio of the
    // earlier ones is lost.
    for (const std::string& piece : pieces) {
        const auto ids = StyleTTS2TextCleaner::encode(piece, true);
        if (!ready.synthesizer) throw StyleTTS2Error::notInitialized();
        const auto audio = ready.synthesizer->synthesize(ids, mel.mel, mel.frames, alpha, beta, noiseSeed);
        samples.insert(samples.end(), audio.begin(), audio.end());
    }
    return samples;
}

// Skips the phonemizer and the splitting: the whole string becomes one synthesis, so its length is
// the caller's concern. Encoding comes before the readiness check, so an encoding error would
// surface ahead of notInitialized.
std::vector<float> StyleTTS2Manager::synthesizeIPA(const std::string& ipa, const fs::path& referenceAudioURL,
                                                   float alpha, float beta, std::uint64_t noiseSeed) {
    const auto ids = StyleTTS2TextCleaner::encode(ipa, true);
    const Ready ready = current();
    if (!ready.melExtractor || !ready.synthesizer) throw StyleTTS2Error::notInitialized();
    const auto mel = loadReference(*ready.melExtractor, referenceAudioURL);
    return ready.synthesizer->synthesize(ids, mel.mel, mel.frames, alpha, beta, noiseSeed);
}

// The ids go to the synthesizer unchanged; nothing is encoded or split here.
std::vector<float> StyleTTS2Manager::synthesize(const std::vector<std::int32_t>& tokenIds,
                                                const fs::path& referenceAudioURL, float alpha, float beta,
                                                std::uint64_t noiseSeed) {
    const Ready ready = current();
    if (!ready.melExtractor || !ready.synthesizer) throw StyleTTS2Error::notInitialized();
    const auto mel = loadReference(*ready.melExtractor, referenceAudioURL);
    return ready.synthesizer->synthesize(tokenIds, mel.mel, mel.frames, alpha, beta, noiseSeed);
}

// Needs no extractor and reads no file. A caller speaking often in one voice can take the mel and
// frame count from referenceMel() once and pass them here each time.
std::vector<float> StyleTTS2Manager::synthesize(const std::vector<std::int32_t>& tokenIds,
                                                const std::vector<float>& referenceMel,
                                                std::int64_t referenceMelFrames, float alpha, float beta,
                                                std::uint64_t noiseSeed) {
    const Ready ready = current();
    if (!ready.synthesizer) throw StyleTTS2Error::notInitialized();
    // The synthesizer checks the mel against its frame count before any model runs.
    return ready.synthesizer->synthesize(tokenIds, referenceMel, referenceMelFrames, alpha, beta, noiseSeed);
}

// Calls compute() directly because loadReference() would throw on a mel without frames, which this
// method has to return.
StyleTTS2MelExtractor::Mel StyleTTS2Manager::referenceMel(const fs::path& url) {
    const Ready ready = current();
    if (!ready.melExtractor) throw StyleTTS2Error::notInitialized();
    return ready.melExtractor->compute(loadReferenceAudio(url));
}

// The store is unloaded explicitly because a running synthesis may still share the objects, and
// dropping the pointers alone would not release the models then. Afterwards isAvailable() is false
// and initialize() can build everything anew.
void StyleTTS2Manager::cleanup() {
    std::lock_guard lock(mutex_);
    if (store_) store_->unload();
    store_.reset();
    phonemizer_.reset();
    melExtractor_.reset();
    synthesizer_.reset();
}

}  // namespace vocalith
