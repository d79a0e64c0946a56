/*
 * Writes a polyphone model folder whose scripted prediction marks one label, computed from the
 * token at the target position. The twin selects either the script, for the faults, or the element
 * type of the declared output, for the answers.
 */
#include "Vocalith/testkit/synthesis/g2p/G2pwStandIns.h"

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

// The scripts of the answering twins, one per output type; the label count is the output's
// declared width.
void registerScripts() {
    static std::once_flag once;
    std::call_once(once, [] {
        ml::registerScriptedModel("g2pw-answers", [](ml::ScriptedCall& call) {
            const auto& ids = call.input("input_ids");
            const auto position = static_cast<std::int64_t>(call.input("target_position")[0]);
            auto logits = call.output("logits");
            // The declared shape [1, labelCount] is fixed, so the script takes the label count
            // from the output and one registration serves every count.
            const std::int64_t labels = logits->count();
            const auto id = static_cast<std::int64_t>(ids.value({0, position}));
            // With ids 5, 7, 9, target position 1 and four labels, the token is 7 and label 7 % 4
            // = 3 gets the 1.
            logits->setValue(g2pwAnswer(id, labels), 1.0);
        });
        ml::registerScriptedModel("g2pw-fails", [](ml::ScriptedCall&) { throw std::runtime_error("g2pW twin fails"); });
        ml::registerScriptedModel("g2pw-lacks-logits", [](ml::ScriptedCall& call) { call.leaveOut("logits"); });
    });
}

}  // namespace

void writeG2pwTwin(const std::filesystem::path& folder, G2pwTwin twin, std::int64_t labelCount) {
    registerScripts();
    std::string script = "g2pw-answers";
    Type type = Type::float32;
    // The three answering twins share one script and differ only in the declared type; the faulty
    // twins keep float32.
    switch (twin) {
        case G2pwTwin::answersFloat64: type = Type::float64; break;
        case G2pwTwin::answersFloat16: type = Type::float16; break;
        case G2pwTwin::fails: script = "g2pw-fails"; break;
        case G2pwTwin::lacksLogits: script = "g2pw-lacks-logits"; break;
        default: break;
    }
    ml::writeScriptedModel(folder, script,
                           {{"input_ids", Type::int32, {1, -1}},
                            {"attention_mask", Type::int32, {1, -1}},
                            {"token_type_ids", Type::int32, {1, -1}},
                            {"target_position", Type::int32, {1}}},
                           {{"logits", type, {1, labelCount}}});
}

}  // namespace vocalith::test
