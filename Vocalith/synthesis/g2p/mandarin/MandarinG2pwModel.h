#pragma once
// The neural polyphone model of the Mandarin front end ("g2pw.mlmodelc"): a BERT-style classifier
// over the whole sentence that scores every reading of the polyphone catalogue at one target
// character, with its tokenizer and its catalogue (whose label order is its class order).

#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "Vocalith/synthesis/g2p/mandarin/MandarinBertTokenizer.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinPolyphoneCatalog.h"
#include "platform/core/Error.h"

namespace platform::ml {
class MLModel;
}

namespace vocalith {

class MandarinG2pwModel {
public:
    class InferenceError : public platform::ErrorKind<InferenceError> {
    public:
        enum class Case { missingOutput, shapeMismatch };
        static constexpr const char* domainName = "Vocalith.MandarinG2pwModel.InferenceError";

        static InferenceError missingOutput(const std::string& name);
        static InferenceError shapeMismatch(const std::string& detail);

        Case errorCase() const noexcept { return case_; }

    private:
        InferenceError(Case c, std::string description);
        Case case_;
    };

    // `maxLength`: the token sequence length of the model's inputs (the model store passes 512).
    MandarinG2pwModel(std::shared_ptr<const platform::ml::MLModel> model, MandarinBertTokenizer tokenizer,
                      MandarinPolyphoneCatalog catalog, int maxLength);

    // The reading (a catalogue label, as written there) the model chooses for each target position
    // of `chars`, by position. Positions outside the sentence or past the length limit, and
    // characters without candidates, are left out. One model run per target, one after the other;
    // a failed run ends the call with its error and no result. Calls are serialised.
    std::unordered_map<std::int64_t, std::string> disambiguate(const std::vector<std::string>& chars,
                                                               const std::vector<std::int64_t>& targets,
                                                               std::stop_token stop = {});

    const MandarinBertTokenizer& tokenizer() const noexcept { return tokenizer_; }
    const MandarinPolyphoneCatalog& catalog() const noexcept { return catalog_; }
    int maxLength() const noexcept { return maxLength_; }

private:
    std::vector<float> predictLogits(const std::vector<std::int32_t>& inputIds,
                                     const std::vector<std::int32_t>& attentionMask,
                                     const std::vector<std::int32_t>& tokenTypeIds, std::int64_t targetPosition) const;

    std::shared_ptr<const platform::ml::MLModel> model_;
    MandarinBertTokenizer tokenizer_;
    MandarinPolyphoneCatalog catalog_;
    int maxLength_;
    std::mutex mutex_;
};

}  // namespace vocalith
