#pragma once
// Paradee's two compiled models and its phoneme vocabulary for one variant: refuses GPU compute
// units, fetches the variant's folder from the hub when a file is missing, loads and hands out.
// Operations run one at a time; the models handed out are used outside the store.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"
#include "Vocalith/synthesis/paradee/ParadeeConstants.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLModelConfiguration.h"

namespace vocalith {

class ParadeeModelStore {
public:
    using Model = std::shared_ptr<platform::ml::MLModel>;
    struct Models {
        Model text;
        Model acoustic;
    };

    ParadeeModelStore(ParadeeVariant variant, std::optional<std::filesystem::path> directory,
                      platform::ml::MLComputeUnits computeUnits);
    virtual ~ParadeeModelStore() = default;

    // Both models and the vocabulary, loading whatever is missing (all of it again when the store
    // is partly loaded). Throws ParadeeError, or the models folder's file error.
    virtual void loadIfNeeded();
    // Both models, or notInitialized.
    virtual Models models() const;
    // The vocabulary, or notInitialized.
    virtual KokoroAneVocab vocabulary() const;
    virtual void unload();

    ParadeeVariant variant() const noexcept { return variant_; }
    platform::ml::MLComputeUnits computeUnits() const noexcept { return computeUnits_; }

protected:
    // The variant's folder with its three files, fetched when one is missing.
    virtual std::filesystem::path ensureModelFiles();
    virtual Model loadModel(const std::filesystem::path& folder, const std::string& name) const;

private:
    AppLogger logger_;
    const ParadeeVariant variant_;
    const std::optional<std::filesystem::path> directory_;
    const platform::ml::MLComputeUnits computeUnits_;
    mutable std::mutex mutex_;
    Model textModel_;
    Model acousticModel_;
    std::optional<KokoroAneVocab> vocab_;
};

}  // namespace vocalith
