#pragma once
// The NeuTTS model set: the language model's prefill and stateful decode models, the NeuCodec
// decoder, the tokenizer and the repository folder they came from.

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/synthesis/neutts/NeuTtsBpeTokenizer.h"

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

    // The repository "neutts-2e" in `directory` (else the synthesis models folder), downloaded when
    // one of its eight files is missing, then its models and tokenizer. Errors pass unchanged; a
    // damaged file fails every load until it is replaced (nothing is deleted).
    static NeuTtsModels load(const std::optional<std::filesystem::path>& directory,
                             const DownloadProgressHandler& progressHandler, std::stop_token stop = {});
    // Each missing speaker reference "samples/<speaker>.json" of the repository folder.
    static void fetchSpeakerSamples(const std::filesystem::path& repoDir, std::stop_token stop = {});
};

}  // namespace vocalith
