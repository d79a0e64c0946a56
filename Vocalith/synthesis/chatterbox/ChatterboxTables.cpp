/*
 * Loads embedding tables and a voice from safetensors files and checks their shapes against the
 * engines' constants. Loading and checking are separate steps: the load functions do no dimension
 * checks themselves, so validate or validateNano has to run before code indexes rows by token id
 * or position. Both checks share the same voice rules and differ in the tables they cover.
 */
#include "Vocalith/synthesis/chatterbox/ChatterboxTables.h"

#include "Vocalith/synthesis/chatterbox/ChatterboxConstants.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxError.h"
#include "Vocalith/synthesis/chatterbox/SafetensorsFile.h"

namespace vocalith {
namespace {

// Columns must match exactly because rows are read at that width; extra rows are harmless, as ids
// and positions stay below minRows.
bool tableFits(const ChatterboxTables::Table& table, std::int64_t cols, std::int64_t minRows) {
    return table.cols == cols && table.rows >= minRows;
}

void validateVoice(const ChatterboxTables::Voice& voice, std::int64_t hiddenSize) {
    const auto& feat = voice.promptFeat;
    // Two feature frames per prompt token: 250 tokens need 500 rows, and the cap of 1000 rows
    // allows at most 500 tokens.
    const bool fits = voice.condEmb.cols == hiddenSize && feat.cols == 80 && feat.rows <= 1000 &&
                      feat.rows == 2 * static_cast<std::int64_t>(voice.promptTokens.size()) &&
                      voice.embedding.size() == 192;
    if (!fits) throw ChatterboxError::malformedAsset("voice dimensions mismatch");
}

}  // namespace

ChatterboxTables ChatterboxTables::load(const std::filesystem::path& url) {
    const SafetensorsFile file(url);
    ChatterboxTables tables;
    tables.textEmb = file.table("text_emb");
    tables.speechEmb = file.table("speech_emb");
    tables.textPos = file.table("text_pos_emb");
    tables.speechPos = file.table("speech_pos_emb");
    return tables;
}

ChatterboxTables::Voice ChatterboxTables::Voice::load(const std::filesystem::path& url) {
    const SafetensorsFile file(url);
    Voice voice;
    voice.condEmb = file.table("t3_cond_emb");
    voice.promptFeat = file.table("prompt_feat");
    voice.promptTokens = file.int32s("prompt_token");
    // Keeps the values and drops the table's shape; validateVoice later checks the length.
    voice.embedding = file.table("embedding").values;
    return voice;
}

void ChatterboxTables::validate(const Voice& voice) const {
    constexpr std::int64_t hidden = ChatterboxConstants::hiddenSize;
    // Token tables need a row per id, position tables a row per prompt or context position.
    if (!tableFits(textEmb, hidden, ChatterboxConstants::textVocabSize) ||
        !tableFits(speechEmb, hidden, ChatterboxConstants::outputVocabSize) ||
        !tableFits(textPos, hidden, ChatterboxConstants::prefillLength) ||
        !tableFits(speechPos, hidden, ChatterboxConstants::maxContext))
        throw ChatterboxError::malformedAsset("tables dimensions mismatch");
    validateVoice(voice, hidden);
}

void ChatterboxTables::validateNano(const Table& textEmb, const Table& speechEmb, const Voice& voice) {
    constexpr std::int64_t hidden = ChatterboxNanoConstants::hiddenSize;
    if (!tableFits(textEmb, hidden, ChatterboxNanoConstants::textVocabSize) ||
        !tableFits(speechEmb, hidden, ChatterboxNanoConstants::outputVocabSize))
        throw ChatterboxError::malformedAsset("tables dimensions mismatch");
    validateVoice(voice, hidden);
}

}  // namespace vocalith
