#pragma once
// The CAM++ speaker embedder: a preprocessor model turns 16 kHz mono speech into features and the
// CAM++ network turns those into an embedding of unit length; two embeddings compare by cosine.

#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Vocalith/download/DownloadConfig.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

struct CampPlusModels {
    std::shared_ptr<platform::ml::MLModel> preprocessor;
    std::shared_ptr<platform::ml::MLModel> model;

    // The "campplus" folder of the models cache. A set already there is kept unless `force`; a
    // forced download fetches into a fresh folder and replaces the old set only when it succeeds.
    static std::filesystem::path download(bool force = false, const DownloadProgressHandler& progressHandler = {});
    static CampPlusModels load(const std::filesystem::path& from);
    static CampPlusModels downloadAndLoad(const DownloadProgressHandler& progressHandler = {});
    static bool modelsExist(const std::filesystem::path& folder);
};

// Embeddings on one embedder run one at a time.
class CampPlusEmbedder {
public:
    explicit CampPlusEmbedder(CampPlusModels models) : models_(std::move(models)) {}
    static CampPlusEmbedder load(const DownloadProgressHandler& progressHandler = {});

    std::vector<float> embed(std::span<const float> audio);
    std::vector<float> embed(const std::filesystem::path& audioFile);

    // The dot product over the shorter length; for embeddings of unit length, their cosine.
    static float cosine(std::span<const float> a, std::span<const float> b);

private:
    CampPlusModels models_;
    std::mutex mutex_;
};

}  // namespace vocalith
