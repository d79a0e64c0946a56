/*
 * Turns the metadata text into a config in two stages: first each key is read or given its
 * default, then the results are checked against the bounds, so a bad number is refused before a
 * config is returned. Absent or mistyped values do not fail, whereas readable values out of range
 * throw. fromFile only adds the file read in front of fromJson. promptId later searches the loaded
 * prompt table with ever looser spellings of a language code.
 */
#include "Vocalith/recognition/nemotron/multilingual/NemotronMultilingualStreamingConfig.h"

#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "Vocalith/recognition/asr/ASRError.h"
#include "Vocalith/recognition/nemotron/MetadataNumbers.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace multilingual_metadata {

using nlohmann::json;
using Config = NemotronMultilingualStreamingConfig;

// Returns a pointer into the parsed document, valid only while that document lives and is
// unchanged.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> integerAt(const json& object, const char* key) {
    const json* value = member(object, key);
    return value ? metadataInteger(*value) : std::nullopt;
}

// An array of exact integers, or none when the value is anything else.
std::optional<std::vector<std::int64_t>> integersAt(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::int64_t> out;
    out.reserve(value->size());
    for (const auto& element : *value) {
        const auto v = metadataInteger(element);
        // One bad element rejects the whole list, so the caller keeps its default shape and never
        // gets a partly read one.
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

constexpr std::string_view metadataFile = "multilingual metadata.json";

[[noreturn]] void invalidValue(const char* key) { refuseMetadataValue(metadataFile, key); }

void checkSize(std::int64_t value, const char* key, std::int64_t minimum = 1) {
    checkMetadataCount(value, metadataFile, key, Config::maxCount, minimum);
}

void checkId(std::int64_t value, const char* key) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        invalidValue(key);
}

// The root locale keeps the result independent of the machine's language settings; under Turkish
// rules "I" would not become "i" and table lookups would miss.
std::string lowercased(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string uppercased(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

}  // namespace multilingual_metadata

using namespace multilingual_metadata;

Config Config::fromJson(std::string_view text) {
    // Malformed text makes parse throw its own error, which passes through to the caller.
    const json root = json::parse(text);
    if (!root.is_object()) throw ASRError::processingFailed("Invalid multilingual metadata.json format");

    Config c;
    c.sampleRate = integerAt(root, "sample_rate").value_or(16000);
    c.melFeatures = integerAt(root, "mel_features").value_or(128);
    c.chunkMelFrames = integerAt(root, "chunk_mel_frames").value_or(112);
    // An unbounded count could overflow the multiplication below. A file that gives only 56 frames
    // gets 560 ms and 65 total frames.
    checkSize(c.chunkMelFrames, "chunk_mel_frames");  // before the defaults derived from it
    c.chunkMs = integerAt(root, "chunk_ms").value_or(10 * c.chunkMelFrames);
    c.preEncodeCache = integerAt(root, "pre_encode_cache").value_or(9);
    // The 9 stays fixed: it does not follow "pre_encode_cache".
    c.totalMelFrames = integerAt(root, "total_mel_frames").value_or(c.chunkMelFrames + 9);
    // Kept as an optional so that blank_idx can follow it: a file with vocab_size 5000 and no
    // blank_idx gets 5000 for both.
    const auto vocab = integerAt(root, "vocab_size");
    c.vocabSize = vocab.value_or(13087);
    c.blankIdx = integerAt(root, "blank_idx").value_or(vocab.value_or(13087));
    c.encoderDim = integerAt(root, "encoder_dim").value_or(1024);
    c.decoderHidden = integerAt(root, "decoder_hidden").value_or(640);
    c.decoderLayers = integerAt(root, "decoder_layers").value_or(2);
    if (auto shape = integersAt(root, "cache_channel_shape")) c.cacheChannelShape = std::move(*shape);
    if (auto shape = integersAt(root, "cache_time_shape")) c.cacheTimeShape = std::move(*shape);
    c.numPrompts = integerAt(root, "num_prompts").value_or(128);
    c.defaultPromptId = integerAt(root, "default_prompt_id").value_or(101);
    if (const json* prompts = member(root, "prompt_dictionary"); prompts && prompts->is_object()) {
        // Filled on the side and moved in only when every id is readable. A single bad entry
        // therefore leaves the default table, with its one "auto" entry, in place.
        std::map<std::string, std::int64_t> dictionary;
        bool whole = true;
        for (const auto& [code, value] : prompts->items()) {
            const auto id = metadataInteger(value);
            if (!id) {
                whole = false;
                break;
            }
            dictionary[code] = *id;
        }
        if (whole) c.promptDictionary = std::move(dictionary);
    }
    // An absent or unreadable list leaves the set empty, and then no token counts as a language
    // tag. Duplicates collapse in the set.
    if (const auto ids = integersAt(root, "lang_tag_token_ids")) c.langTagTokenIds = {ids->begin(), ids->end()};

    // Checked before anything is sized from them: the recognizer allocates mel, cache and state
    // tensors from these values and keeps ids in 32-bit tensors.
    checkNemotronSizes(c, metadataFile);
    checkSize(c.numPrompts, "num_prompts", 0);
    checkId(c.defaultPromptId, "default_prompt_id");
    for (const auto& [code, id] : c.promptDictionary) checkId(id, "prompt_dictionary");
    // Tag ids must be non-negative as well as fit 32 bits; for prompt ids only the 32-bit range is
    // checked.
    for (const auto id : c.langTagTokenIds)
        if (id < 0) invalidValue("lang_tag_token_ids");
        else checkId(id, "lang_tag_token_ids");
    return c;
}

Config Config::fromFile(const std::filesystem::path& file) {
    return fromJson(platform::paths::readModelFolderFile(file, "read metadata"));
}

// Tries the most exact spelling first and returns at the first hit, so the order of the lookups
// decides which entry wins when several would match.
std::int64_t Config::promptId(std::optional<std::string_view> language) const {
    if (!language || language->empty()) return defaultPromptId;
    const auto find = [&](const std::string& key) -> std::optional<std::int64_t> {
        const auto it = promptDictionary.find(key);
        return it == promptDictionary.end() ? std::nullopt : std::optional(it->second);
    };
    // The untouched code goes first so that a table key containing an underscore, such as "zh_CN",
    // can still be found; after the replacement below it no longer could.
    if (const auto id = find(std::string(*language))) return *id;
    std::string normalised(*language);
    for (char& ch : normalised)
        if (ch == '_') ch = '-';
    if (const auto id = find(normalised)) return *id;

    // At most two non-empty parts: leading dashes skipped, the first part up to the next dash,
    // the second everything after it.
    const auto start = normalised.find_first_not_of('-');
    // Reached with a code made up only of dashes or underscores, such as "_".
    if (start == std::string::npos) return defaultPromptId;
    // "pt_br" is "pt-br" by now and splits into "pt" and "br", giving the key "pt-BR".
    // "zh-hans-cn" splits into "zh" and "hans-cn", so "zh-HANS-CN" is tried and then "zh". "-de"
    // has no dash after its start, which leaves the second part empty.
    const auto dash = normalised.find('-', start);
    const std::string first = normalised.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
    const std::string second = dash == std::string::npos ? std::string() : normalised.substr(dash + 1);
    const std::string lowerFirst = lowercased(first);
    // Without a second part, as in "de-", the combined key would end in a dash, so the search goes
    // straight to the first part.
    if (!second.empty())
        if (const auto id = find(lowerFirst + "-" + uppercased(second))) return *id;
    if (const auto id = find(lowerFirst)) return *id;
    return defaultPromptId;
}

}  // namespace vocalith
