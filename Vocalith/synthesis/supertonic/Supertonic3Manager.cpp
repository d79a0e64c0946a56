#include "Vocalith/synthesis/supertonic/Supertonic3Manager.h"

#include <cmath>
#include <exception>
#include <limits>

#include "Vocalith/foundation/DecimalText.h"
#include "Vocalith/synthesis/supertonic/Supertonic3Error.h"
#include "Vocalith/synthesis/supertonic/Supertonic3TextChunker.h"
#include "Vocalith/synthesis/supertonic/Supertonic3UnicodeProcessor.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t textLength = Supertonic3Constants::textTFixed;

// The tagged form's scalar count, or none when the processor refuses the text: such a chunk goes
// to the synthesizer as it is and fails there, in its turn.
std::optional<std::int64_t> taggedCount(const std::string& text, const std::string& language) {
    try {
        return Supertonic3UnicodeProcessor::taggedScalarCount(text, language);
    } catch (const Supertonic3Error&) {
        return std::nullopt;
    }
}

// One word (or a piece chunkText cannot cut) in pieces of whole grapheme clusters, each the
// longest prefix whose tagged form fits; a cluster that alone does not fit stays a piece of its
// own and the synthesizer refuses it.
void cutAtGraphemes(const std::string& piece, const std::string& language, std::vector<std::string>& out) {
    const icu::UnicodeString text = synthesis::fromUtf8(piece);
    const auto clusters = synthesis::graphemes(text);
    std::size_t first = 0;
    while (first < clusters.size()) {
        const auto prefix = [&](std::size_t count) {
            const std::int32_t start = clusters[first].first, end = clusters[first + count - 1].second;
            return synthesis::toUtf8(text.tempSubStringBetween(start, end));
        };
        std::size_t lo = 1, hi = clusters.size() - first;  // lo always taken
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo + 1) / 2;
            const auto count = taggedCount(prefix(mid), language);
            if (count && *count <= textLength) lo = mid;
            else hi = mid - 1;
        }
        out.push_back(prefix(lo));
        first += lo;
    }
}

void appendFitting(const std::string& chunk, const std::string& language, std::vector<std::string>& out) {
    const auto count = taggedCount(chunk, language);
    if (!count || *count <= textLength) {
        out.push_back(chunk);
        return;
    }
    // A lower limit in proportion to the share of the tagged form that fits, always below the
    // chunk's own length so that each round cuts.
    const auto clusters = static_cast<std::int64_t>(synthesis::graphemes(synthesis::fromUtf8(chunk)).size());
    const std::int64_t limit = std::max<std::int64_t>(1, std::min(clusters - 1, clusters * textLength / *count));
    const auto pieces = Supertonic3TextChunker::chunkText(chunk, limit);
    if (pieces.size() <= 1) {
        cutAtGraphemes(pieces.empty() ? chunk : pieces.front(), language, out);
        return;
    }
    for (const auto& piece : pieces) appendFitting(piece, language, out);
}

}  // namespace

Supertonic3Manager::Supertonic3Manager(std::optional<fs::path> directory, platform::ml::MLComputeUnits computeUnits,
                                       Supertonic3VectorEstimator vectorEstimator)
    : logger_("Supertonic3Manager"),
      directory_(std::move(directory)),
      computeUnits_(computeUnits),
      vectorEstimatorOption_(vectorEstimator) {}

std::shared_ptr<Supertonic3Manager> Supertonic3Manager::downloadAndCreate(std::optional<fs::path> cacheDirectory,
                                                                          platform::ml::MLComputeUnits computeUnits,
                                                                          Supertonic3VectorEstimator vectorEstimator) {
    auto manager = std::make_shared<Supertonic3Manager>(std::move(cacheDirectory), computeUnits, vectorEstimator);
    manager->initialize();
    return manager;
}

bool Supertonic3Manager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return synthesizer_ != nullptr;
}

void Supertonic3Manager::initialize() {
    std::lock_guard initializing(initializeMutex_);
    if (isAvailable()) return;
    auto store = std::make_shared<Supertonic3ModelStore>(directory_, computeUnits_, vectorEstimatorOption_);
    store->loadIfNeeded();
    const auto folder = store->repoDirectory();
    if (!folder) throw Supertonic3Error::notInitialized();
    Supertonic3UnicodeProcessor processor;
    processor.indexer = Supertonic3UnicodeProcessor::loadIndexer(*folder / "unicode_indexer.json");
    auto synthesizer = std::make_shared<const Supertonic3Synthesizer>(
        Supertonic3Synthesizer{AppLogger("Supertonic3Synthesizer"), store, std::move(processor)});
    {
        std::lock_guard lock(mutex_);
        store_ = std::move(store);
        synthesizer_ = std::move(synthesizer);
    }
    logger_.info("Supertonic-3 ready (compute units: " + std::string(platform::ml::computeUnitsName(computeUnits_)) + ")");
}

std::vector<std::string> Supertonic3Manager::chunksFor(const std::string& text, const std::string& language) {
    const std::int64_t limit = Supertonic3Constants::isCJKLanguage(language) ? Supertonic3Constants::maxChunkLengthCJK
                                                                             : Supertonic3Constants::maxChunkLengthLatin;
    std::vector<std::string> chunks;
    for (const auto& chunk : Supertonic3TextChunker::chunkText(text, limit)) appendFitting(chunk, language, chunks);
    return chunks;
}

Supertonic3Manager::Result Supertonic3Manager::synthesize(const std::string& text, const std::string& language,
                                                          const Supertonic3VoiceStyle& style, std::int64_t totalSteps,
                                                          float speed, float silenceDuration) {
    std::shared_ptr<const Supertonic3Synthesizer> synthesizer;
    {
        std::lock_guard lock(mutex_);
        synthesizer = synthesizer_;
    }
    if (!synthesizer) throw Supertonic3Error::notInitialized();
    const auto chunks = chunksFor(text, language);
    if (chunks.empty()) throw Supertonic3Error::emptyText();

    // The silence between chunks, checked before any model runs: a NaN one counts as none, one
    // that is infinite or past 2^31 - 1 samples would convert out of range or ask for unbounded memory.
    const std::int64_t sampleRate = synthesizer->store->config().ae.sampleRate;
    float silence = silenceDuration;
    std::int64_t silenceSamples = 0;
    if (std::isnan(silence)) {
        silence = 0.0f;
    } else {
        const float product = silence * static_cast<float>(sampleRate);
        if (std::isinf(silence) || product >= 2147483648.0f) {
            throw Supertonic3Error::inferenceFailed(
                "silence", "silence duration " + decimalText(silenceDuration) + " s is out of range");
        }
        if (product >= 1.0f) silenceSamples = static_cast<std::int64_t>(product);
    }

    // Every chunk first, then one join into a buffer of the final size, each chunk's samples
    // copied once, straight from the vocoder's output.
    std::vector<Supertonic3Synthesizer::Waveform> audio;
    audio.reserve(chunks.size());
    Result result;
    std::size_t total = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        auto chunk = synthesizer->synthesizeWaveform(chunks[i], language, style, totalSteps, speed);
        result.duration = i == 0 ? chunk.duration : result.duration + (chunk.duration + silence);
        total += static_cast<std::size_t>(chunk.samples) + (i == 0 ? 0 : static_cast<std::size_t>(silenceSamples));
        audio.push_back(std::move(chunk));
    }
    result.samples.reserve(total);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        if (i > 0) result.samples.insert(result.samples.end(), static_cast<std::size_t>(silenceSamples), 0.0f);
        audio[i].appendTo(result.samples);
        audio[i].wav.reset();
    }
    return result;
}

void Supertonic3Manager::cleanup() {
    std::shared_ptr<Supertonic3ModelStore> store;
    {
        std::lock_guard lock(mutex_);
        store = std::move(store_);
        store_.reset();
        synthesizer_.reset();
    }
    if (store) store->unload();
}

}  // namespace vocalith
