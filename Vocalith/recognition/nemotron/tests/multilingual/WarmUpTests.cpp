#include <gtest/gtest.h>

#include <mutex>

#include "Vocalith/ml/MultiArrays.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronWarmUp.h"
#include "platform/log/Log.h"
#include "Vocalith/testkit/recognition/asr/ParakeetStandIns.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using platform::ml::MLMultiArrayDataType;

namespace {

std::mutex callsMutex;
std::vector<std::string> calls;
std::string failing;

// A model named `name` that takes whatever the warm-up gives it and records its call.
std::shared_ptr<platform::ml::MLModel> model(const std::filesystem::path& dir, const std::string& name) {
    platform::ml::registerScriptedModel("warmup-" + name, [name](platform::ml::ScriptedCall& call) {
        std::lock_guard lock(callsMutex);
        calls.push_back(name);
        if (failing == name) throw std::runtime_error("injected");
        call.setOutput("y", makeMultiArray({1}, MLMultiArrayDataType::float32));
    });
    testkit::writeScriptedModelFolder(dir / (name + ".mlmodelc"), "warmup-" + name, {},
                                      {{"y", MLMultiArrayDataType::float32, {1}}});
    return platform::ml::MLModel::load(dir / (name + ".mlmodelc"));
}

class WarmUp : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        failing.clear();
        in.config.melFeatures = 4;
        in.config.totalMelFrames = 6;
        in.config.encoderDim = 8;
        in.config.blankIdx = 9;
        in.encoder = model(dir.path(), "encoder");
        in.cacheChannel = makeMultiArray({1, 2}, MLMultiArrayDataType::float32);
        in.cacheTime = makeMultiArray({1, 2}, MLMultiArrayDataType::float32);
        in.cacheLen = makeMultiArray({1}, MLMultiArrayDataType::int32);
        in.hState = makeMultiArray({2, 1, 4}, MLMultiArrayDataType::float32);
        in.cState = makeMultiArray({2, 1, 4}, MLMultiArrayDataType::float32);
    }
    std::vector<std::string> lines() const { return log.messages("WarmUpTest"); }

    testsupport::TempDir dir{"warm-up"};
    NemotronWarmUpInputs in;
    platform::log::ScopedCapture log;
    const AppLogger logger{"WarmUpTest"};
};

}  // namespace

TEST_F(WarmUp, TheFirstDecoderSideThatAppliesAndTheBatchedJoint) {
    in.decoderJointArgmax = model(dir.path(), "argmax");
    in.decoderJoint = model(dir.path(), "fused");
    in.decoder = model(dir.path(), "decoder");
    in.joint = model(dir.path(), "joint");
    in.jointNoEncProjBatched = model(dir.path(), "batched");
    warmUpModels(in, logger);
    EXPECT_EQ(calls, (std::vector<std::string>{"encoder", "argmax", "batched"}));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Model warm-up complete"}));

    calls.clear();
    in.decoderJointArgmax = nullptr;
    in.decoderJoint = nullptr;
    warmUpModels(in, logger);
    EXPECT_EQ(calls, (std::vector<std::string>{"encoder", "decoder", "joint", "batched"}));

    calls.clear();
    in.joint = nullptr;  // a decoder alone has nothing to score with
    warmUpModels(in, logger);
    EXPECT_EQ(calls, (std::vector<std::string>{"encoder", "batched"}));
}

TEST_F(WarmUp, AFailedPredictionIsLoggedAndTheRestFollows) {
    in.decoderJoint = model(dir.path(), "fused");
    failing = "encoder";
    warmUpModels(in, logger);
    EXPECT_EQ(calls, (std::vector<std::string>{"encoder", "fused"}));
    const auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].rfind("Warm-up prediction of encoder failed: ", 0), 0u) << l[0];
    EXPECT_EQ(l[1], "Model warm-up complete");
}

TEST_F(WarmUp, NothingWithoutTheStreamState) {
    in.decoderJoint = model(dir.path(), "fused");
    in.hState = nullptr;
    warmUpModels(in, logger);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(lines().empty());
}
