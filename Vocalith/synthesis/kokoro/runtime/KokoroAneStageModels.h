#pragma once
// Where the seven-stage synthesiser finds its models: the model store implements it, so the
// synthesiser does not depend on the store.

#include <memory>

#include "Vocalith/synthesis/kokoro/KokoroAneStage.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

class KokoroAneStageModels {
public:
    virtual ~KokoroAneStageModels() = default;
    // The loaded model of `stage`, taken under the store's lock (which is released again before
    // the model runs). Throws KokoroAneError::modelNotLoaded with the stage's bundle name when the
    // store holds no models or not this one.
    virtual std::shared_ptr<const platform::ml::MLModel> stageModel(KokoroAneStage stage) = 0;
};

}  // namespace vocalith
