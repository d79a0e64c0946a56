#pragma once
// A detector on the energy stand-in: a chunk of the constant value p has speech probability p.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Vocalith/testkit/voice/vad/VadStandIns.h"
#include "Vocalith/voice/vad/VadManager.h"
#include "platform/ml/MLModel.h"
#include "platform/testsupport/TempDir.h"

namespace vocalith::test {

inline std::shared_ptr<platform::ml::MLModel> loadStandIn(const testsupport::TempDir& dir,
                                                         const testkit::VadStandIns& standIns) {
    standIns.registerAll();
    standIns.writeRepository(dir.path());
    return platform::ml::MLModel::load(dir.path() / "silero-vad-unified-256ms-v6.2.1.mlmodelc");
}

// Chunks of 4096 samples, each the constant value given.
inline std::vector<float> chunksOf(const std::vector<float>& values) {
    std::vector<float> samples;
    for (const float v : values) samples.insert(samples.end(), VadManager::chunkSize, v);
    return samples;
}

// `count` copies of `value` appended to `list`.
inline std::vector<float>& repeat(std::vector<float>& list, int count, float value) {
    list.insert(list.end(), static_cast<std::size_t>(count), value);
    return list;
}

class VadTest : public ::testing::Test {
protected:
    testsupport::TempDir dir{"vad"};
    testkit::VadStandIns standIns;
    VadManager manager{VadConfig{}, loadStandIn(dir, standIns)};
};

}  // namespace vocalith::test
