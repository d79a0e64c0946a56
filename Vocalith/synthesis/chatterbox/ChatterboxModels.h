#pragma once
// The model sets of the two Chatterbox engines: four models (prefill, stateful decode, flow,
// HiFT vocoder), the tokenizer, the embedding tables and the default voice, loaded from the
// engine's repository in the synthesis model cache (see ModelSet.h).

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "Vocalith/synthesis/chatterbox/ChatterboxNanoTokenizer.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTables.h"
#include "Vocalith/synthesis/chatterbox/ChatterboxTokenizer.h"
#include "Vocalith/download/DownloadConfig.h"
#include "Vocalith/registry/ChatterboxNanoOutputCapacity.h"

namespace platform::ml {
class MLModel;
}

namespace vocalith {

// The tokenizer, tables and voice are shared: a synthesis gets a copy of the set, and the tables
// are tens of megabytes.
struct ChatterboxModels {
    std::shared_ptr<platform::ml::MLModel> prefill;
    std::shared_ptr<platform::ml::MLModel> decode;
    std::shared_ptr<platform::ml::MLModel> flow;
    std::shared_ptr<platform::ml::MLModel> vocoder;
    std::shared_ptr<const ChatterboxTokenizer> tokenizer;
    std::shared_ptr<const ChatterboxTables> tables;
    std::shared_ptr<const ChatterboxTables::Voice> voice;
    std::filesystem::path repoDir;

    struct AuxAssets {
        std::shared_ptr<const ChatterboxTokenizer> tokenizer;
        std::shared_ptr<const ChatterboxTables> tables;
        std::shared_ptr<const ChatterboxTables::Voice> voice;
    };

    static ChatterboxModels load(const std::optional<std::filesystem::path>& directory,
                                 const DownloadProgressHandler& progressHandler, std::stop_token stop = {});
    static void fetchAuxAssets(const std::filesystem::path& repoDir, std::stop_token stop = {});
    static AuxAssets loadAuxAssets(const std::filesystem::path& repoDir);
};

struct ChatterboxNanoModels {
    std::shared_ptr<platform::ml::MLModel> prefill;
    std::shared_ptr<platform::ml::MLModel> decode;
    std::shared_ptr<platform::ml::MLModel> flow;
    std::shared_ptr<platform::ml::MLModel> vocoder;
    ChatterboxNanoOutputCapacity capacity = ChatterboxNanoOutputCapacity::standard;
    std::shared_ptr<const ChatterboxNanoTokenizer> tokenizer;
    std::shared_ptr<const ChatterboxTables::Nano> tables;
    std::shared_ptr<const ChatterboxTables::Voice> voice;
    std::filesystem::path repoDir;

    struct AuxAssets {
        std::shared_ptr<const ChatterboxNanoTokenizer> tokenizer;
        std::shared_ptr<const ChatterboxTables::Nano> tables;
        std::shared_ptr<const ChatterboxTables::Voice> voice;
    };

    static ChatterboxNanoModels load(const std::optional<std::filesystem::path>& directory,
                                     ChatterboxNanoOutputCapacity capacity,
                                     const DownloadProgressHandler& progressHandler, std::stop_token stop = {});
    static void fetchAuxAssets(const std::filesystem::path& repoDir, std::stop_token stop = {});
    static AuxAssets loadAuxAssets(const std::filesystem::path& repoDir);
};

}  // namespace vocalith
