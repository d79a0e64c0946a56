/*
 * Builds the model side of the classifier tests: writeClassifier() puts a model description on
 * disk, and registerClassifier() supplies the code that answers its predictions. The two meet
 * through the script name, so a test must pass the same one to both. A FixedOutputs object shared
 * with the script lets a test change the answers after the model is loaded and count the calls.
 */
#pragma once
// A scripted stand-in of the option-scoring model: an option scores 2 when its bytes occur in the
// context and 0 otherwise, with softmax probabilities over the live slots and zeros elsewhere;
// or, when `fixed` holds values, exactly those outputs.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"

namespace classifier_test {

using platform::ml::MLMultiArrayDataType;
using vocalith::testkit::StandInFeature;

// Empty `logits` means the script computes its answers. Once they are set, both vectors are read
// at 32 places, so they must be filled together and under the mutex.
struct FixedOutputs {
    std::mutex mutex;
    std::vector<float> logits, probabilities;  // 32 each when set
    int calls = 0;
};

inline void registerClassifier(const std::string& script, const std::shared_ptr<FixedOutputs>& fixed) {
    platform::ml::registerScriptedModel(script, [fixed](platform::ml::ScriptedCall& call) {
        const auto& context = call.input("context_ids");
        const auto& options = call.input("option_ids");
        const auto& mask = call.input("option_mask");
        auto logits = call.output("logits");
        auto probabilities = call.output("probabilities");
        call.output("hidden");
        {
            std::lock_guard lock(fixed->mutex);
            // Counted before the branch, so fixed and computed answers both register as a call.
            ++fixed->calls;
            if (!fixed->logits.empty()) {
                for (std::int64_t i = 0; i < 32; ++i) {
                    logits->setValue(i, fixed->logits[std::size_t(i)]);
                    probabilities->setValue(i, fixed->probabilities[std::size_t(i)]);
                }
                return;
            }
        }
        std::vector<std::int32_t> text;
        // Tokens are byte + 1, so 0 can only be padding and ends the text. Both sides keep the
        // offset, which lets them be compared without decoding.
        for (std::int64_t i = 0; i < 224 && context[i] != 0; ++i) text.push_back(std::int32_t(context[i]));
        double sum = 0;
        std::vector<double> e(32, 0.0);
        for (std::int64_t i = 0; i < 32; ++i) {
            if (mask[i] == 0) {
                // An unused slot gets a finite logit, since a nonfinite one is refused even there.
                // Its `e` stays 0, so it also gets no probability.
                logits->setValue(i, -1.0);
                continue;
            }
            std::vector<std::int32_t> option;
            for (std::int64_t b = 0; b < 96 && options[i * 96 + b] != 0; ++b) option.push_back(std::int32_t(options[i * 96 + b]));
            const bool found = std::search(text.begin(), text.end(), option.begin(), option.end()) != text.end();
            logits->setValue(i, found ? 2.0 : 0.0);
            // With one match among three options the sum is e^2 + 1 + 1, about 9.39, and the match
            // gets about 0.79.
            sum += e[std::size_t(i)] = std::exp(found ? 2.0 : 0.0);
        }
        for (std::int64_t i = 0; i < 32; ++i) probabilities->setValue(i, e[std::size_t(i)] / sum);
    });
}

// How a model folder departs from the contract.
enum class Breach { none, extraInput, renamedInput, contextShape, optionType, maskShape, logitsType, missingProbabilities, probabilitiesShape };

// Each breach changes one feature and leaves the others valid, so a refusal can be traced to that
// feature. A renamed input keeps the count at three, and a missing "probabilities" is replaced by
// "scores", so counting features alone would not reveal either.
inline void writeClassifier(const std::filesystem::path& folder, const std::string& script, Breach breach = Breach::none) {
    const auto i32 = MLMultiArrayDataType::int32, f32 = MLMultiArrayDataType::float32, f16 = MLMultiArrayDataType::float16;
    std::vector<StandInFeature> inputs{{"context_ids", i32, {1, breach == Breach::contextShape ? 256 : 224}},
                                       {"option_ids", breach == Breach::optionType ? f32 : i32, {1, 32, 96}},
                                       {breach == Breach::renamedInput ? "options_mask" : "option_mask", i32,
                                        {1, breach == Breach::maskShape ? 16 : 32}}};
    if (breach == Breach::extraInput) inputs.push_back({"temperature", f32, {1}});
    std::vector<StandInFeature> outputs{{"logits", breach == Breach::logitsType ? f16 : f32, {1, 32}}};
    if (breach != Breach::missingProbabilities)
        outputs.push_back({"probabilities", f32, {1, breach == Breach::probabilitiesShape ? 33 : 32}});
    else
        outputs.push_back({"scores", f32, {1, 32}});
    outputs.push_back({"hidden", f32, {1, 4}});  // further outputs are allowed
    vocalith::testkit::writeScriptedModelFolder(folder, script, inputs, outputs);
}

}  // namespace classifier_test
