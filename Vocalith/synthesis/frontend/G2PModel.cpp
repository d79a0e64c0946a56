/*
 * Turns one word into phonemes by encoding its graphemes once and then decoding greedily, feeding
 * the whole sequence so far back in at every step. The vocabulary and both models load lazily, on
 * the first phonemize or through loadModels, and stay for the life of the object. One mutex covers
 * loading and the full decoding run, because the cached input arrays are overwritten in place and
 * shared between calls. Load and prediction failures are thrown, while a run that yields no known
 * phoneme gives an empty optional.
 */
#include "Vocalith/synthesis/frontend/G2PModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <map>
#include <system_error>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/ml/ReusableFeatureProvider.h"
#include "Vocalith/synthesis/frontend/G2PDecoding.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

using platform::ml::MLMultiArrayDataType;
using Error = G2PModel::G2PModelError;

constexpr const char* kG2PVocabFile = "g2p_vocab.json";
constexpr const char* kG2PEncoderFile = "G2PEncoder.mlmodelc";
constexpr const char* kG2PDecoderFile = "G2PDecoder.mlmodelc";
// A vocabulary of a few hundred entries takes kilobytes; the bounds keep a damaged file from
// costing the process its memory or stack.
constexpr std::uintmax_t kMaximumVocabBytes = 64u << 20;
constexpr OutsideJsonBounds kVocabBounds{.maximumDepth = 8, .maximumValues = std::size_t{1} << 16};

// Expects a JSON integer. Unsigned values get their own branch because reading them as int64 could
// wrap: 2^64 - 1 would turn into -1 and pass the range check.
std::optional<std::int32_t> asId(const nlohmann::json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int32_t>::max()}
                   ? std::optional(static_cast<std::int32_t>(value.get<std::uint64_t>()))
                   : std::nullopt;
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

Error outOfRange(const std::string& what) { return Error::vocabLoadFailed(what + " is outside the 32-bit id range"); }

// The key must also survive the trip through the decoded form byte for byte, so one that the
// conversion alters is rejected. "ab" fails because it holds two clusters.
bool isOneGrapheme(const std::string& key) {
    const auto text = synthesis::fromUtf8(key);
    return synthesis::graphemes(text).size() == 1 && synthesis::toUtf8(text) == key;
}

}  // namespace

// The case's position in the enum is passed on as a number, 0 for vocabLoadFailed up to 3 for
// decoderPredictionFailed, so reordering the enum changes those numbers.
G2PModel::G2PModelError::G2PModelError(Case c, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

Error G2PModel::G2PModelError::vocabLoadFailed(std::string text) {
    return {Case::vocabLoadFailed, "Failed to load G2P g2p_vocab.json: " + text};
}
Error G2PModel::G2PModelError::modelLoadFailed(std::string text) {
    return {Case::modelLoadFailed, "Failed to load G2P CoreML model: " + text};
}
Error G2PModel::G2PModelError::encoderPredictionFailed() {
    return {Case::encoderPredictionFailed, "G2P encoder prediction failed."};
}
Error G2PModel::G2PModelError::decoderPredictionFailed() {
    return {Case::decoderPredictionFailed, "G2P decoder prediction failed."};
}

G2PModel& G2PModel::shared() {
    static G2PModel instance;
    return instance;
}

G2PModel::G2PModel() : logger_("com.vocalith.tts", "G2PModel") {}
G2PModel::~G2PModel() = default;

// Works in two passes: the shape of both tables is checked in full, then entries are filtered and
// converted. The result is a separate value, so a throw at any point leaves a loaded model
// untouched.
G2PVocabulary G2PModel::parseVocabulary(std::string_view bytes) {
    nlohmann::json payload;
    try {
        payload = parseOutsideJson(bytes, kVocabBounds);
    } catch (const OutsideJsonBoundExceeded& e) {
        if (e.bound == OutsideJsonBoundExceeded::Bound::depth) throw Error::vocabLoadFailed("invalid JSON structure");
        throw Error::vocabLoadFailed(e.what());
    }
    const auto invalid = [] { return Error::vocabLoadFailed("invalid JSON structure"); };
    if (!payload.is_object()) throw invalid();
    const auto graphemes = payload.find("grapheme_to_id");
    const auto phonemes = payload.find("id_to_phoneme");
    if (graphemes == payload.end() || !graphemes->is_object() || phonemes == payload.end() || !phonemes->is_object())
        throw invalid();
    // Values are checked before keys are filtered, so one value that is not an integer rejects the
    // file even under a key that would have been skipped.
    for (const auto& [key, value] : graphemes->items())
        if (!value.is_number_integer()) throw invalid();
    for (const auto& [key, value] : phonemes->items())
        if (!value.is_string()) throw invalid();

    G2PVocabulary vocabulary;
    for (const auto& [key, value] : graphemes->items()) {
        if (!isOneGrapheme(key)) continue;
        const auto id = asId(value);
        if (!id) throw outOfRange("the id of grapheme \"" + key + "\"");
        vocabulary.graphemeToId.emplace(key, *id);
    }
    for (const auto& [key, value] : phonemes->items()) {
        // A key that does not parse as an integer is skipped, but one that parses to a number
        // beyond 32 bits rejects the file.
        const auto id = synthesis::parseInteger(std::string_view(key));
        if (!id) continue;
        if (*id < std::numeric_limits<std::int32_t>::min() || *id > std::numeric_limits<std::int32_t>::max())
            throw outOfRange("the phoneme id " + key);
        vocabulary.idToPhoneme.insert_or_assign(static_cast<std::int32_t>(*id), value.get<std::string>());
    }
    // A missing or non-integer special id is left empty, which lets the loader keep the id it
    // already has; an integer outside 32 bits throws.
    const auto special = [&](const char* name, std::optional<std::int32_t>& into) {
        const auto it = payload.find(name);
        if (it == payload.end() || !it->is_number_integer()) return;
        into = asId(*it);
        if (!into) throw outOfRange(std::string("\"") + name + "\"");
    };
    special("bos_token_id", vocabulary.bosTokenId);
    special("eos_token_id", vocabulary.eosTokenId);
    special("unk_token_id", vocabulary.unkTokenId);
    return vocabulary;
}

void G2PModel::loadModels() {
    std::lock_guard lock(mutex_);
    loadModelsLocked();
}

// The caller must hold mutex_. phonemize already does, and std::mutex is not recursive, so it
// calls this instead of loadModels.
void G2PModel::loadModelsLocked() {
    // All three must be present to skip loading. If the vocabulary loaded but a model did not, the
    // next call starts again from the vocabulary file.
    if (graphemeToId_ && encoder_ && decoder_) return;
    const auto folder = synthesis::g2pModelsFolder();
    const auto vocabPath = folder / kG2PVocabFile;
    if (!existsAt(vocabPath)) throw Error::vocabLoadFailed(std::string(kG2PVocabFile) + " not found at " + vocabPath.string());

    std::error_code ec;
    const auto size = std::filesystem::file_size(vocabPath, ec);
    if (ec) throw std::filesystem::filesystem_error("Cannot read " + std::string(kG2PVocabFile), vocabPath, ec);
    if (size > kMaximumVocabBytes) throw Error::vocabLoadFailed(std::string(kG2PVocabFile) + " is larger than 64 MiB");
    const auto bytes = platform::paths::readFileUpTo(vocabPath, static_cast<std::size_t>(size));
    if (!bytes)
        throw std::filesystem::filesystem_error("Cannot read " + std::string(kG2PVocabFile), vocabPath,
                                                std::make_error_code(std::errc::io_error));
    // Parsing finishes before any member is assigned, so a bad file cannot leave one table
    // replaced and the other not.
    auto vocabulary = parseVocabulary(*bytes);
    graphemeToId_ = std::move(vocabulary.graphemeToId);
    idToPhoneme_ = std::move(vocabulary.idToPhoneme);
    // An id the file does not give keeps its current value, which on a first load is the default
    // from the class: 1, 2 or 3.
    if (vocabulary.bosTokenId) bosTokenId_ = *vocabulary.bosTokenId;
    if (vocabulary.eosTokenId) eosTokenId_ = *vocabulary.eosTokenId;
    if (vocabulary.unkTokenId) unkTokenId_ = *vocabulary.unkTokenId;
    logger_.info("Loaded G2P vocab (" + std::to_string(graphemeToId_->size()) + " graphemes, " +
                 std::to_string(idToPhoneme_->size()) + " phonemes)");

    const auto encoderPath = folder / kG2PEncoderFile;
    const auto decoderPath = folder / kG2PDecoderFile;
    // Both paths are checked before either model is loaded, so a missing decoder is reported
    // without first loading the encoder.
    if (!existsAt(encoderPath))
        throw Error::modelLoadFailed(std::string(kG2PEncoderFile) + " not found at " + encoderPath.string());
    if (!existsAt(decoderPath))
        throw Error::modelLoadFailed(std::string(kG2PDecoderFile) + " not found at " + decoderPath.string());
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
    encoder_ = loadMLModel(encoderPath, configuration);
    decoder_ = loadMLModel(decoderPath, configuration);
    logger_.info("Loaded G2P CoreML models");
}

// The lock is held to the end, because the arrays handed to the models are reused by the next
// call.
std::optional<std::vector<std::string>> G2PModel::phonemize(std::string_view word) {
    std::lock_guard lock(mutex_);
    try {
        loadModelsLocked();
    } catch (...) {
        // Only load failures are softened under CI; a failed prediction further down throws there
        // too.
        if (!synthesis::continuousIntegration()) throw;
        logger_.warning("G2P unavailable in CI, returning nil for word: " + std::string(word));
        return std::nullopt;
    }
    if (!graphemeToId_ || !idToPhoneme_ || !encoder_ || !decoder_) return std::nullopt;

    // The word is framed by the begin and end ids: with the default ids, "cat" becomes 1, three
    // grapheme ids, 2. A grapheme missing from the vocabulary becomes the unknown id, so it still
    // takes up a position.
    std::vector<std::int32_t> inputIds{bosTokenId_};
    for (const std::string& grapheme : synthesis::graphemeStrings(word)) {
        const auto it = graphemeToId_->find(grapheme);
        inputIds.push_back(it == graphemeToId_->end() ? unkTokenId_ : it->second);
    }
    inputIds.push_back(eosTokenId_);

    // One input for the encoder and one for every step, their arrays swapped in place: no
    // dictionary is built per call.
    ReusableFeatureProvider input;
    input.set("input_ids", synthesis::int32Row(encoderIds_, inputIds));
    const auto hidden = synthesis::predictedArray(*encoder_, input, "encoder_hidden_states");
    if (!hidden) throw Error::encoderPredictionFailed();

    // Drops the encoder's input_ids before the provider is reused. The hidden states are set once
    // and stay for all steps; the other three inputs are replaced on each one.
    input.clear();
    input.set("encoder_hidden_states", hidden);
    std::vector<std::int32_t> decoded{bosTokenId_};
    decoded.reserve(16);
    // The count excludes the begin id, so `decoded` ends with at most 65 ids and the longest
    // decoder input is 64. Reaching the limit is not an error: what was decoded so far is used.
    for (int appended = 0; appended < maximumDecodeSteps;) {
        const auto l = static_cast<std::int64_t>(decoded.size());
        // Adding a single entry is enough. Each word starts at length 1 and grows by one, so the
        // entries for shorter lengths already exist and index l - 1 matches length l.
        if (positionIds_.size() < decoded.size()) {
            auto positions = makeMultiArray({1, l}, MLMultiArrayDataType::int32);
            auto* p = positions->data<std::int32_t>();
            // Positions count from 2, so length 3 gives 2, 3, 4.
            for (std::int64_t i = 0; i < l; ++i) p[i] = static_cast<std::int32_t>(i + 2);
            auto mask = makeMultiArray({1, l, l}, MLMultiArrayDataType::float32);
            auto* m = mask->data<float>();
            // Only cells to the right of the diagonal are written, which hides later positions
            // from earlier ones; the rest rely on makeMultiArray returning zeros. For l = 3 the
            // cells written are (0,1), (0,2) and (1,2).
            for (std::int64_t r = 0; r < l; ++r)
                for (std::int64_t c = r + 1; c < l; ++c) m[r * l + c] = -10000.0f;
            positionIds_.push_back(std::move(positions));
            causalMasks_.push_back(std::move(mask));
        }
        input.set("decoder_input_ids", synthesis::int32Row(decoderIds_, decoded));
        input.set("position_ids", positionIds_[decoded.size() - 1]);
        input.set("causal_mask", causalMasks_[decoded.size() - 1]);
        // Passing l selects the scores of the newest position, the row that predicts the id to
        // append.
        const auto next = synthesis::decoderStep(*decoder_, input, l);
        if (!next) throw Error::decoderPredictionFailed();
        // The end id stops the loop before it is appended.
        if (*next == eosTokenId_) break;
        decoded.push_back(*next);
        ++appended;
    }

    std::vector<std::string> phonemes;
    // Id 0 and the special ids carry no phoneme, and ids absent from the table are skipped without
    // an error. With the default ids, 1, 17, 0, 3, 42 leaves the phonemes of 17 and 42, if the
    // table has both.
    for (const auto id : decoded) {
        if (id == 0 || id == bosTokenId_ || id == eosTokenId_ || id == unkTokenId_) continue;
        const auto it = idToPhoneme_->find(id);
        if (it != idToPhoneme_->end()) phonemes.push_back(it->second);
    }
    // An empty list becomes none, so a caller that receives a list can count on at least one
    // phoneme.
    if (phonemes.empty()) return std::nullopt;
    return phonemes;
}

}  // namespace vocalith
