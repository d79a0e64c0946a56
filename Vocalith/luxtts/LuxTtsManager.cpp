/*
 * Guards one shared model store and one lazily loaded English front end with a mutex. The store is
 * published only after its models have loaded, so a non-null store_ is what makes the manager
 * ready. Callers receive shared ownership of it, which lets cleanup() run while a synthesis still
 * holds one.
 */
#include "Vocalith/luxtts/LuxTtsManager.h"

#include <utility>

namespace fs = std::filesystem;

namespace vocalith {

std::vector<double> luxtts::spreadPauseMarks(std::int64_t extraPauseAllowance) {
    std::vector<double> marks;
    if (extraPauseAllowance < 1) return marks;
    marks.reserve(static_cast<std::size_t>(extraPauseAllowance));
    // The half step centres each mark in its equal share of the text: 2 gives 0.25 and 0.75.
    for (std::int64_t i = 0; i < extraPauseAllowance; ++i)
        marks.push_back((static_cast<double>(i) + 0.5) / static_cast<double>(extraPauseAllowance));
    return marks;
}

LuxTtsManager::LuxTtsManager(std::optional<fs::path> directory, std::string variant,
                             std::optional<platform::ml::MLComputeUnits> computeUnitsOverride)
    : directory_(std::move(directory)), variant_(std::move(variant)), computeUnitsOverride_(computeUnitsOverride) {}

std::unique_ptr<LuxTtsManager> LuxTtsManager::downloadAndCreate(
    std::optional<fs::path> cacheDirectory, std::string variant,
    std::optional<platform::ml::MLComputeUnits> computeUnitsOverride, std::stop_token stop) {
    auto manager = std::make_unique<LuxTtsManager>(std::move(cacheDirectory), std::move(variant), computeUnitsOverride);
    manager->initialize({}, std::move(stop));
    return manager;
}

bool LuxTtsManager::isAvailable() const {
    std::lock_guard lock(mutex_);
    return store_ != nullptr;
}

void LuxTtsManager::initialize(const DownloadProgressHandler& progressHandler, std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (store_) return;
    }
    // Built in a local, so a failed load leaves store_ null and a later call can start afresh.
    auto store = std::make_shared<LuxTtsModelStore>(directory_, variant_, computeUnitsOverride_);
    store->loadIfNeeded(progressHandler, std::move(stop));
    {
        std::lock_guard lock(mutex_);
        // An initialize that overlapped this one and finished first stays ready as it is.
        if (store_) return;
        store_ = std::move(store);
    }
    logger_.info("LuxTTS ready (variant: " + variant_ + ")");
}

// The lock is held through the first load, so concurrent callers wait and the resources are read
// once.
LuxTtsG2p LuxTtsManager::englishG2p() {
    std::lock_guard lock(mutex_);
    if (!g2p_) g2p_ = LuxTtsG2p::loadBundledResources();
    return *g2p_;
}

void LuxTtsManager::cleanup() {
    std::shared_ptr<LuxTtsModelStore> store;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but unloaded after it is released, so isAvailable() turns false
        // first and other calls need not wait.
        store = std::move(store_);
        store_.reset();
    }
    // A synthesis that already holds the store keeps it; it finds the models gone and says so.
    if (store) store->unload();
}

std::shared_ptr<LuxTtsModelStore> LuxTtsManager::store() const {
    std::lock_guard lock(mutex_);
    return store_;
}

}  // namespace vocalith
