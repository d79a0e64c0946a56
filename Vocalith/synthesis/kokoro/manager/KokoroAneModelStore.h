#pragma once
// Everything the Kokoro engine loads for one variant and one model generation: the seven stage
// models (or the second-generation pipeline), the vocabulary, the voice packs asked for so far, and
// the language front ends built from the assets next to the models. One load is shared by
// concurrent callers; cleanup() empties the store, which can then be loaded again.
//
// State lives under one mutex that is never held across a download, a model load or a front-end
// build, except in synthesizeV3, which runs the pipeline under it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/g2p/KokoroAneVariant.h"
#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinCustomLexicon.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2P.h"
#include "Vocalith/synthesis/kokoro/KokoroAneStage.h"
#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneStageModels.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVersion.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVoicePack.h"
#include "Vocalith/synthesis/kokoro/v3assets/KokoroAneV3Assets.h"

namespace vocalith {

class FrenchG2P;
class JapaneseG2P;
class KokoroAneV3Pipeline;
class MandarinG2pwModel;

class KokoroAneModelStore : public KokoroAneStageModels {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds spanishRetryWindow{300};

    KokoroAneModelStore(std::optional<std::filesystem::path> directory, KokoroAneComputeUnits computeUnits,
                        KokoroAneVariant variant, KokoroAneVersion version);
    ~KokoroAneModelStore() override;

    KokoroAneVersion version() const noexcept { return version_; }
    KokoroAneVariant variant() const noexcept { return variant_; }
    const KokoroAneComputeUnits& computeUnits() const noexcept { return computeUnits_; }

    // Loads once; concurrent first callers share one load and its outcome. A stop of `stop` before
    // the load starts throws CancellationError; the load itself is stopped only by cleanup().
    void loadIfNeeded(std::stop_token stop = {});
    bool isLoaded() const;

    // Throws modelNotLoaded with the stage's bundle name when the stage is not loaded.
    std::shared_ptr<const platform::ml::MLModel> model(KokoroAneStage stage) const;
    std::shared_ptr<const platform::ml::MLModel> stageModel(KokoroAneStage stage) override { return model(stage); }
    // Throws modelNotLoaded("vocab.json") before a load.
    std::shared_ptr<const KokoroAneVocab> vocabulary() const;
    // Loaded on first use and kept until cleanup().
    std::shared_ptr<const KokoroAneVoicePack> voicePack(const std::string& name, std::stop_token stop = {});
    // v3 stores only: the pipeline run under the store's lock.
    KokoroAneSynthesisResult synthesizeV3(const std::vector<std::int32_t>& inputIds, const std::vector<float>& styleS,
                                          const std::vector<float>& styleTimbre, float speed, std::stop_token stop = {});

    // The second generation's timing map by part name as the result's stage timings ("Albert" and
    // "Albert_*" summed, "Decoder_*" summed; an absent key counts 0).
    static KokoroAneStageTimings stageTimings(const std::map<std::string, double>& modelTimings);

    // Front ends, built on first request and kept until cleanup().
    MandarinG2P mandarinG2PPipeline(std::stop_token stop = {});
    std::shared_ptr<JapaneseG2P> japaneseG2PFrontEnd(std::stop_token stop = {});
    std::shared_ptr<FrenchG2P> frenchG2PFrontEnd(std::stop_token stop = {});
    // Never fails: an unavailable lexicon gives the empty one, and no new attempt for 300 seconds.
    std::shared_ptr<const KokoroAneLexicon> spanishLexicon(std::stop_token stop = {});
    std::shared_ptr<MandarinG2pwModel> loadG2pwModel(const std::filesystem::path& repoDirectory);
    void setMandarinCustomLexicon(MandarinCustomLexicon lexicon);
    MandarinCustomLexicon mandarinCustomLexicon() const;

    // Stops a load in flight (it commits nothing) and drops everything loaded; the custom Mandarin
    // lexicon stays.
    void cleanup();

    // Tests: the clock of the Spanish retry window, and the pins the v3 fetch runs with.
    void setClock(Clock clock);
    void setV3FetchContext(KokoroAneV3Assets::FetchContext context);

private:
    struct Load {
        std::promise<void> promise;
        std::shared_future<void> future = promise.get_future().share();
        std::stop_source stop;
    };

    void performLoad(const std::stop_token& stop);
    void performLegacyLoad(const std::stop_token& stop);
    void performV3Load(const std::stop_token& stop);
    bool isLoadedLocked() const;
    KokoroAneV3Assets::FetchContext fetchContext() const;

    const AppLogger logger_;
    const KokoroAneVersion version_;
    mutable std::mutex mutex_;
    std::shared_ptr<KokoroAneV3Pipeline> v3Pipeline_;
    std::shared_ptr<Load> loading_;
    std::map<KokoroAneStage, std::shared_ptr<const platform::ml::MLModel>> models_;
    std::shared_ptr<const KokoroAneVocab> vocab_;
    std::map<std::string, std::shared_ptr<const KokoroAneVoicePack>> voicePacks_;
    std::optional<std::filesystem::path> repoDirectory_;
    std::shared_ptr<MandarinG2P> mandarinG2P_;
    std::shared_ptr<JapaneseG2P> japaneseG2P_;
    std::shared_ptr<FrenchG2P> frenchG2P_;
    std::shared_ptr<const KokoroAneLexicon> spanishLexiconCache_;
    std::optional<std::chrono::steady_clock::time_point> spanishLexiconRetryAfter_;
    MandarinCustomLexicon mandarinCustomLexicon_;
    const std::optional<std::filesystem::path> directory_;
    const KokoroAneComputeUnits computeUnits_;
    const KokoroAneVariant variant_;
    Clock clock_;
    std::optional<KokoroAneV3Assets::FetchContext> v3Context_;
};

}  // namespace vocalith
