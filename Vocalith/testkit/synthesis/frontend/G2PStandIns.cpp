/*
 * Builds encoder and decoder model folders whose predictions are C++ lambdas, found by script
 * name. writeG2PTwin makes sure the lambdas are registered, chooses a script for each half from
 * the requested twin, and writes both folders with the inputs and outputs of the English or
 * multilingual model. A twin changes at most one half and leaves the other on its ordinary script.
 * writeEnglishFrontEnd builds on that with the failing decoder and puts a vocabulary and a lexicon
 * beside the models.
 */
#include "Vocalith/testkit/synthesis/frontend/G2PStandIns.h"

#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ml/MLModelManifest.h"
#include "platform/ml/MLScriptedModel.h"

namespace vocalith::test {

namespace {

namespace ml = platform::ml;
using Type = ml::MLMultiArrayDataType;

void registerScripts() {
    // Writers may be called many times and from several threads; the flag lets the registration
    // run once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        // The output name is captured in the script, so each of the two encoder output names needs
        // scripts of its own.
        for (const std::string hidden : {"encoder_hidden_states", "last_hidden_state"}) {
            ml::registerScriptedModel("g2p-encoder-" + hidden, [hidden](ml::ScriptedCall& call) {
                const auto& ids = call.input("input_ids");
                auto out = call.output(hidden, {1, ids.shape()[1], 1});
                // With a batch of one and a width of one, the flat index of an id is also the flat
                // index of its hidden state: ids 7, 9 give states 7, 9.
                for (std::int64_t i = 0; i < ids.count(); ++i) out->setValue(i, ids[i]);
            });
            ml::registerScriptedModel("g2p-encoder-lacks-" + hidden,
                                      [hidden](ml::ScriptedCall& call) { call.leaveOut(hidden); });
        }
        ml::registerScriptedModel("g2p-fails", [](ml::ScriptedCall&) { throw std::runtime_error("twin fails"); });
        ml::registerScriptedModel("g2p-decoder-lacks-logits", [](ml::ScriptedCall& call) { call.leaveOut("logits"); });
        ml::registerScriptedModel("g2p-logits-rows-short", [](ml::ScriptedCall& call) {
            const auto rows = call.input("decoder_input_ids").shape()[1];
            // Three decoder ids give logits [1, 2, 8]; a single id gives no rows at all.
            call.output("logits", {1, rows - 1, 8});
        });
        ml::registerScriptedModel("g2p-logits-rank-two", [](ml::ScriptedCall& call) { call.output("logits", {1, 8}); });
        for (const auto& [name, answer] : {std::pair{std::string("english"), endlessEnglishId},
                                           std::pair{std::string("multilingual"), endlessMultilingualId}}) {
            ml::registerScriptedModel("g2p-endless-" + name, [id = answer](ml::ScriptedCall& call) {
                const auto rows = call.input("decoder_input_ids").shape()[1];
                // The width has to exceed both answer ids, 50 and 'a' + 3 = 100.
                auto logits = call.output("logits", {1, rows, 384});
                // The 1 goes into the row of the newest decoder id, the one that predicts the
                // next: with three ids that is row 2.
                logits->setValue({0, rows - 1, id}, 1.0);
            });
        }
    });
}

}  // namespace

void writeG2PTwin(const std::filesystem::path& folder, bool multilingual, G2PTwin twin) {
    registerScripts();
    std::filesystem::create_directories(folder);
    const std::string hidden = multilingual ? "last_hidden_state" : "encoder_hidden_states";
    const std::string prefix = multilingual ? "MultilingualG2P" : "G2P";

    std::string encoder = "g2p-encoder-" + hidden;
    if (twin == G2PTwin::encoderFails) encoder = "g2p-fails";
    if (twin == G2PTwin::encoderLacksOutput) encoder = "g2p-encoder-lacks-" + hidden;
    std::vector<ml::MLFeatureSpec> encoderInputs{{"input_ids", Type::int32, {1, -1}}};
    if (multilingual) encoderInputs.emplace_back("attention_mask", Type::int32, std::vector<std::int64_t>{1, -1});
    ml::writeScriptedModel(folder / (prefix + "Encoder.mlmodelc"), encoder, encoderInputs, {{hidden, Type::float32, {1, -1, 1}}});

    std::string decoder = multilingual ? "g2p-endless-multilingual" : "g2p-endless-english";
    // Open lengths admit both full logits and logits one row short; the rank-two twin declares a
    // shape of its own so that declaration and output agree in rank.
    std::vector<std::int64_t> logitsShape{1, -1, -1};
    switch (twin) {
        case G2PTwin::decoderFails: decoder = "g2p-fails"; break;
        case G2PTwin::decoderLacksLogits: decoder = "g2p-decoder-lacks-logits"; break;
        case G2PTwin::logitsRowsShort: decoder = "g2p-logits-rows-short"; break;
        case G2PTwin::logitsRankTwo:
            decoder = "g2p-logits-rank-two";
            logitsShape = {1, -1};
            break;
        // The encoder faults and the endless twin land here and keep the endless decoder chosen
        // above.
        default: break;
    }
    std::vector<ml::MLFeatureSpec> decoderInputs{{"decoder_input_ids", Type::int32, {1, -1}},
                                                 {"encoder_hidden_states", Type::float32, {1, -1, 1}}};
    if (multilingual) {
        decoderInputs.emplace_back("encoder_attention_mask", Type::int32, std::vector<std::int64_t>{1, -1});
    } else {
        decoderInputs.emplace_back("position_ids", Type::int32, std::vector<std::int64_t>{1, -1});
        decoderInputs.emplace_back("causal_mask", Type::float32, std::vector<std::int64_t>{1, -1, -1});
    }
    ml::writeScriptedModel(folder / (prefix + "Decoder.mlmodelc"), decoder, decoderInputs, {{"logits", Type::float32, logitsShape}});
}

void writeEnglishFrontEnd(const std::filesystem::path& folder, const std::filesystem::path& lexiconFolder) {
    writeG2PTwin(folder, false, G2PTwin::decoderFails);
    std::ofstream(folder / "g2p_vocab.json")
        << R"({"grapheme_to_id": {"a": 4}, "id_to_phoneme": {"5": "x"}, "bos_token_id": 1, "eos_token_id": 2, "unk_token_id": 3})";
    // Overwriting lets the same folder be filled twice; without the option a second copy would
    // throw.
    std::filesystem::copy_file(lexiconFolder / "us_lexicon_cache.json", folder / "us_lexicon_cache.json",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace vocalith::test
