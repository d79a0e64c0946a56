#pragma once
// The NeuTTS model set: the language model's prefill and stateful decode models, the NeuCodec
// decoder, the tokenizer and the repository folder they came from.

#include <filesystem>
#include <memory>

#include "Vocalith/neutts/NeuTtsBpeTokenizer.h"

namespace platform::ml {
class MLModel;
}

namespace vocalith {

struct NeuTtsModels {
    std::shared_ptr<platform::ml::MLModel> prefill;
    std::shared_ptr<platform::ml::MLModel> decode;
    std::shared_ptr<platform::ml::MLModel> codec;
    // Shared: every synthesis gets a copy of the set, and the vocabulary is large.
    std::shared_ptr<const NeuTtsBpeTokenizer> tokenizer;
    std::filesystem::path repoDir;
};

}  // namespace vocalith
