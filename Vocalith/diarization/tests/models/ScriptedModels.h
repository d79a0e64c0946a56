#pragma once
// Small scripted models written and loaded in one call, for the stages' own tests.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

// Registers the callback, writes a model folder that refers to it by `script`, then loads that
// folder. The name also forms the folder's name, so models sharing a `dir` need different ones.
// The folder is left in place for the owner of `dir` to remove.
inline std::shared_ptr<platform::ml::MLModel> scriptedModel(const std::filesystem::path& dir, const std::string& script,
                                                            const std::vector<testkit::StandInFeature>& inputs,
                                                            const std::vector<testkit::StandInFeature>& outputs,
                                                            platform::ml::ScriptedModelFunction body) {
    platform::ml::registerScriptedModel(script, std::move(body));
    const auto folder = dir / (script + ".mlmodelc");
    testkit::writeScriptedModelFolder(folder, script, inputs, outputs);
    return platform::ml::MLModel::load(folder);
}

inline constexpr auto f32 = platform::ml::MLMultiArrayDataType::float32;

}  // namespace vocalith::test
