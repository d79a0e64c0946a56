/*
 * Turns one word into phoneme characters with an encoder and a decoder model that work on bytes.
 * phonemize loads the models if needed, encodes the tagged word once, then runs the decoder step
 * by step, feeding back the ids found so far until the end id or the step limit. The ids become
 * bytes again, are checked as UTF-8 and are split into characters. One mutex guards the models and
 * the reused decoder arrays, and is held for the whole call.
 */
#include "Vocalith/synthesis/frontend/MultilingualG2PModel.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <span>

#include "Vocalith/ml/DictionaryFeatureProvider.h"
#include "Vocalith/ml/MLModelCompat.h"
#include "Vocalith/ml/ReusableFeatureProvider.h"
#include "Vocalith/synthesis/frontend/G2PDecoding.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

namespace {

constexpr const char* kMultilingualEncoderFile = "MultilingualG2PEncoder.mlmodelc";
constexpr const char* kMultilingualDecoderFile = "MultilingualG2PDecoder.mlmodelc";

// U8_NEXT moves i past each sequence and gives a negative code point for a malformed one. Empty
// input passes, so the caller tests for that itself.
bool validUtf8(const std::string& bytes) {
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(bytes.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(bytes.data()), i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Horizontal white space: the space separators and the tab; line breaks are kept.
bool isHorizontalSpace(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

}  // namespace

// French, for example, gives "<fra>: ", with the blank after the colon included.
std::string MultilingualG2PLanguage::prefix() const { return "<" + std::string(charsiuCode()) + ">: "; }

std::optional<MultilingualG2PLanguage> MultilingualG2PLanguage::fromKokoroVoice(std::string_view voice) {
    static constexpr std::array<std::pair<std::string_view, cases::MultilingualG2PLanguage>, 18> table{{
        {"af", americanEnglish}, {"am", americanEnglish},     {"bf", britishEnglish},      {"bm", britishEnglish},
        {"ef", spanish},         {"em", spanish},             {"ff", french},              {"fm", french},
        {"hf", hindi},           {"hm", hindi},               {"if", italian},             {"im", italian},
        {"jf", japanese},        {"jm", japanese},            {"pf", brazilianPortuguese}, {"pm", brazilianPortuguese},
        {"zf", mandarinChinese}, {"zm", mandarinChinese},
    }};
    // The first two characters are graphemes, not bytes, so a letter with a combining mark does
    // not match its plain form. The comparison is case-sensitive: "FF" finds nothing.
    const auto text = synthesis::fromUtf8(voice);
    const auto characters = synthesis::graphemes(text);
    if (characters.size() < 2) return std::nullopt;
    const auto firstTwo = synthesis::toUtf8(text.tempSubStringBetween(characters[0].first, characters[1].second));
    for (const auto& [code, language] : table)
        if (code == firstTwo) return MultilingualG2PLanguage(language);
    return std::nullopt;
}

// The enumerator's number serves as the error code within the domain, so reordering the cases
// changes the codes.
MultilingualG2PError::MultilingualG2PError(Case c, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

MultilingualG2PError MultilingualG2PError::modelLoadFailed(std::string text) {
    return {Case::modelLoadFailed, "Failed to load multilingual G2P CoreML model: " + text};
}
MultilingualG2PError MultilingualG2PError::encoderPredictionFailed() {
    return {Case::encoderPredictionFailed, "Multilingual G2P encoder prediction failed."};
}
MultilingualG2PError MultilingualG2PError::decoderPredictionFailed() {
    return {Case::decoderPredictionFailed, "Multilingual G2P decoder prediction failed."};
}

MultilingualG2PModel& MultilingualG2PModel::shared() {
    static MultilingualG2PModel instance;
    return instance;
}

MultilingualG2PModel::MultilingualG2PModel() : logger_("com.vocalith.tts", "MultilingualG2PModel") {}
MultilingualG2PModel::~MultilingualG2PModel() = default;

// Takes the lock itself, so it must not be called from code that already holds mutex_; phonemize
// calls loadLocked directly for that reason.
void MultilingualG2PModel::ensureModelsAvailable() {
    std::lock_guard lock(mutex_);
    loadLocked();
}

// The caller must hold mutex_. A failure is not remembered, so the next call tries again.
void MultilingualG2PModel::loadLocked() {
    // Both must be present: if the decoder's load throws after the encoder's succeeded, the next
    // call loads the two again.
    if (encoder_ && decoder_) return;
    const auto folder = synthesis::g2pModelsFolder();
    const auto encoderPath = folder / kMultilingualEncoderFile;
    const auto decoderPath = folder / kMultilingualDecoderFile;
    // Both paths are checked before either model is loaded, so a missing decoder is reported
    // without first loading the encoder.
    if (!existsAt(encoderPath))
        throw MultilingualG2PError::modelLoadFailed(std::string(kMultilingualEncoderFile) + " not found at " + encoderPath.string());
    if (!existsAt(decoderPath))
        throw MultilingualG2PError::modelLoadFailed(std::string(kMultilingualDecoderFile) + " not found at " + decoderPath.string());
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = platform::ml::MLComputeUnits::cpuOnly;
    encoder_ = loadMLModel(encoderPath, configuration);
    decoder_ = loadMLModel(decoderPath, configuration);
    logger_.info("Loaded multilingual G2P CoreML models from " + folder.string());
}

std::optional<std::vector<std::string>> MultilingualG2PModel::phonemize(std::string_view word,
                                                                        MultilingualG2PLanguage language) {
    std::lock_guard lock(mutex_);
    try {
        loadLocked();
    } catch (...) {
        // A load failure reaches the caller except under continuous integration, where the word
        // just gets no pronunciation.
        if (!synthesis::continuousIntegration()) throw;
        logger_.warning("Multilingual G2P unavailable in CI, returning nil for word: " + std::string(word));
        return std::nullopt;
    }
    if (!encoder_ || !decoder_) return std::nullopt;

    const std::string input = language.prefix() + std::string(word);
    std::vector<std::int32_t> ids(input.size());
    // Each byte is shifted by 3, which keeps ids 0 to 2 apart from the text: "a" (97) becomes 100.
    // The cast to unsigned matters where char is signed: byte 0xC3 must give 198, not -58.
    for (std::size_t i = 0; i < input.size(); ++i) ids[i] = static_cast<std::uint8_t>(input[i]) + byteOffset;
    const auto inputIds = synthesis::int32Row(ids);
    // The row holds a single unpadded word, so each position is marked as real input.
    const auto attentionMask = synthesis::int32Row(std::vector<std::int32_t>(input.size(), 1));
    const auto encoderInput =
        makeDictionaryFeatureProvider({{"input_ids", inputIds}, {"attention_mask", attentionMask}});
    const auto hidden = synthesis::predictedArray(*encoder_, *encoderInput, "last_hidden_state");
    if (!hidden) throw MultilingualG2PError::encoderPredictionFailed();

    // The decoder's ids: the pad id, then the ids generated so far.
    std::vector<std::int32_t> decoded{padTokenId};
    // The encoder's output and mask are set once and serve each step; only the decoder's ids
    // change.
    ReusableFeatureProvider decoderInput;
    decoderInput.set("encoder_hidden_states", hidden);
    decoderInput.set("encoder_attention_mask", attentionMask);
    // Reaching the limit is not an error: the ids gathered so far are used as they are.
    for (int step = 0; step < maxDecodeSteps; ++step) {
        // The whole sequence is passed again at each step, one id longer than before. decoderIds_
        // is shared between calls, which is one reason the lock stays held.
        decoderInput.set("decoder_input_ids", synthesis::int32Row(decoderIds_, decoded));
        const auto next = synthesis::decoderStep(*decoder_, decoderInput, static_cast<std::int64_t>(decoded.size()));
        if (!next) throw MultilingualG2PError::decoderPredictionFailed();
        // The end id is not stored, so it never reaches the byte conversion.
        if (*next == eosTokenId) break;
        decoded.push_back(*next);
    }

    std::string bytes;
    // Leaves out the leading pad id and drops ids that stand for no byte: 100 gives "a", 258 gives
    // byte 255, and 259 is ignored.
    for (const auto id : std::span(decoded).subspan(1))
        if (id >= byteOffset && id - byteOffset <= 255) bytes.push_back(static_cast<char>(id - byteOffset));
    // Output cut by the step limit in the middle of a multi-byte character fails the UTF-8 check
    // and counts as no pronunciation.
    if (bytes.empty() || !validUtf8(bytes)) return std::nullopt;

    const auto text = synthesis::fromUtf8(bytes);
    std::vector<std::string> characters;
    // A character is dropped only if all its code points are horizontal space; a blank carrying a
    // combining mark stays. Output made only of blanks therefore gives an empty list, not an
    // absent one.
    for (const auto& [start, end] : synthesis::graphemes(text)) {
        bool blank = true;
        for (std::int32_t i = start; i < end;) {
            const UChar32 c = text.char32At(i);
            if (!isHorizontalSpace(c)) {
                blank = false;
                break;
            }
            // Moves by one or two UTF-16 units, so a surrogate pair is read as one code point.
            i += U16_LENGTH(c);
        }
        if (!blank) characters.push_back(synthesis::toUtf8(text.tempSubStringBetween(start, end)));
    }
    return characters;
}

}  // namespace vocalith
