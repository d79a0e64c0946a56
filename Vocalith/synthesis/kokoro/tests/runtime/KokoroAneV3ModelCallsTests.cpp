#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Error.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3ModelCalls.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3MultiArray.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneVersion.h"
#include "platform/core/Error.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
namespace v3 = vocalith::kokorov3;
using v3::ModelMap;
using v3::Timings;
using v3::runModel;
using v3::resizeLastAxis;
using platform::ml::Float16;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using testsupport::catchError;
using Shape = std::vector<std::int64_t>;

namespace {

// What the handler saw of one input. The values are copied out as floats, while data is kept only
// to compare addresses and is not meant to be read after the run.
struct Seen {
    MLMultiArrayDataType type;
    Shape shape;
    std::vector<float> values;
    const void* data;
};

// A model with inputs of three declared types that reports what reached it.
struct TypedModel {
    // Declared first and so destroyed last: the loaded model is released before the folder it came
    // from.
    testsupport::TempDir dir;
    ModelMap models;
    std::map<std::string, Seen> seen;

    TypedModel() {
        using T = MLMultiArrayDataType;
        // The handler captures this object's address, so the fixture must stay in place and alive
        // for as long as the model is run.
        platform::ml::registerScriptedModel("kokoro-v3-typed", [this](platform::ml::ScriptedCall& call) {
            // Starting empty keeps an earlier run's inputs from passing as this run's.
            seen.clear();
            for (const char* name : {"half", "int", "intAsHalf", "single"}) {
                const auto& a = call.input(name);
                seen[name] = {a.dataType(), a.shape(), v3::floatValues(a), a.dataPointer()};
            }
            call.output("y")->setValue(0, 1.0);
        });
        // The declared types decide what the test can expect: "half" and "intAsHalf" will be given
        // Float32 and Int32 arrays and need converting, while "int" and "single" will be given
        // what they declare.
        platform::ml::writeScriptedModel(dir / "Typed.mlmodelc", "kokoro-v3-typed",
                                         {{"half", T::float16, {1, 3}},
                                          {"int", T::int32, {2}},
                                          {"intAsHalf", T::float16, {2}},
                                          {"single", T::float32, {1, 2}}},
                                         {{"y", T::float32, {1}}});
        models["Typed"] = platform::ml::MLModel::load(dir / "Typed.mlmodelc");
    }
};

}  // namespace

TEST(KokoroAneV3ModelCalls, InputsReachTheModelInTheTypesItDeclares) {
    TypedModel model;
    auto single = v3::makeFloat32MultiArray({1, 3}, std::vector<float>{0.1f, 1.0f, -3.0f});
    auto ints = v3::makeInt32MultiArray({2}, std::vector<std::int32_t>{3, -7});
    auto ints2 = v3::makeInt32MultiArray({2}, std::vector<std::int32_t>{5, 6});
    auto alreadySingle = v3::makeFloat32MultiArray({1, 2}, std::vector<float>{0.5f, 2.0f});
    Timings timings;
    runModel("Typed", {{"half", single}, {"int", ints}, {"intAsHalf", ints2}, {"single", alreadySingle}}, timings,
             model.models);
    EXPECT_EQ(model.seen["half"].type, MLMultiArrayDataType::float16);
    EXPECT_EQ(model.seen["half"].shape, (Shape{1, 3}));
    // 0.1 has no exact half, so the expected value takes the same trip to half and back; 1 and -3
    // survive it unchanged.
    EXPECT_EQ(model.seen["half"].values, (std::vector<float>{platform::ml::halfToFloat(platform::ml::floatToHalf(0.1f)), 1.0f, -3.0f}));
    EXPECT_EQ(model.seen["int"].type, MLMultiArrayDataType::int32);
    EXPECT_EQ(model.seen["int"].data, ints->dataPointer()) << "an input of its declared type is passed as it is";
    EXPECT_EQ(model.seen["intAsHalf"].type, MLMultiArrayDataType::float16);
    EXPECT_EQ(model.seen["intAsHalf"].values, (std::vector<float>{5.0f, 6.0f}));
    // Equal addresses show that no converted copy was made, which equal values alone could not.
    EXPECT_EQ(model.seen["single"].data, alreadySingle->dataPointer());
    EXPECT_EQ(timings.size(), 1u);
    EXPECT_TRUE(timings.contains("Typed"));

    // A second run replaces the first time; a failed or cancelled one leaves the map alone.
    timings["Typed"] = -1.0;
    runModel("Typed", {{"half", single}, {"int", ints}, {"intAsHalf", ints2}, {"single", alreadySingle}}, timings,
             model.models);
    // The -1 planted above cannot be an elapsed time, so a value of zero or more must have been
    // written by the second run.
    EXPECT_GE(timings["Typed"], 0.0);
    const Timings before = timings;
    std::stop_source stop;
    // The stop is requested before the call, so the run meets a token that is already stopped.
    stop.request_stop();
    EXPECT_THROW(runModel("Typed", {{"half", single}, {"int", ints}, {"intAsHalf", ints2}, {"single", alreadySingle}},
                          timings, model.models, stop.get_token()),
                 platform::CancellationError);
    // Compares the times as well as the names, so a cancelled run that overwrote the old time
    // would fail here.
    EXPECT_EQ(timings, before);

    // The map holds only "Typed", so the lookup of this name fails, and the error must carry the
    // name as it was asked for.
    auto missing = catchError<KokoroAneV3Error>([&] { runModel("Albert_32", {{"half", single}}, timings, model.models); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, KokoroAneV3Error::missingModel("Albert_32"));
    EXPECT_EQ(timings, before);
}

TEST(KokoroAneV3ModelCalls, ResizingPadsOrCutsEachChannel) {
    std::vector<float> values(30);
    // Numbering from 1 makes each element show its place: channel c holds 10c + 1 to 10c + 10, and
    // no source value can be mistaken for padding.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i + 1);
    auto cube = v3::makeFloat16MultiArray({1, 3, 10}, values);

    auto cut = resizeLastAxis(*cube, 4);
    EXPECT_EQ(cut->shape(), (Shape{1, 3, 4}));
    EXPECT_EQ(v3::floatValues(*cut), (std::vector<float>{1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24}));
    auto padded = resizeLastAxis(*cube, 12);
    EXPECT_EQ(padded->shape(), (Shape{1, 3, 12}));
    const auto p = v3::floatValues(*padded);
    // For c = 1, index 21 holds 20, the channel's last source value, and 22 and 23 hold zeros. The
    // padding follows each channel, not the whole array.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(p[c * 12 + 9], static_cast<float>(c * 10 + 10));
        EXPECT_EQ(p[c * 12 + 10], 0.0f);
        EXPECT_EQ(p[c * 12 + 11], 0.0f);
    }
    auto row = v3::makeFloat16MultiArray({1, 10}, std::vector<float>(values.begin(), values.begin() + 10));
    EXPECT_EQ(resizeLastAxis(*row, 4)->shape(), (Shape{1, 4}));
    EXPECT_EQ(v3::floatValues(*resizeLastAxis(*row, 4)), (std::vector<float>{1, 2, 3, 4}));

    // A strided source (every other element of a wider buffer) is read through its strides.
    std::vector<Float16> wide(2 * 2 * 6);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = platform::ml::floatToHalf(static_cast<float>(i));
    // Strides count elements, not bytes. Element (0, c, i) sits at 12c + 2i, which is also its
    // value, so channel 1 reads 12, 14, 16 and then gets one zero.
    auto strided = MLMultiArray::make(wide.data(), {1, 2, 3}, MLMultiArrayDataType::float16, {24, 12, 2}, nullptr);
    EXPECT_EQ(v3::floatValues(*resizeLastAxis(*strided, 4)), (std::vector<float>{0, 2, 4, 0, 12, 14, 16, 0}));

    struct Bad {
        const char* what;
        std::shared_ptr<MLMultiArray> array;
        std::int64_t length;
    };
    // Each entry departs from the accepted form in one way: Float16, rank 2 or 3, a leading axis
    // of 1, a positive length. The last one reuses the valid cube, so only its length can be the
    // cause.
    const Bad bad[] = {
        {"Float32", v3::makeFloat32MultiArray({1, 10}, std::vector<float>(10)), 4},
        {"[2, 10]", v3::makeFloat16MultiArray({2, 10}, std::vector<float>(20)), 4},
        {"rank 1", v3::makeFloat16MultiArray({10}, std::vector<float>(10)), 4},
        {"rank 4", v3::makeFloat16MultiArray({1, 1, 1, 10}, std::vector<float>(10)), 4},
        {"length 0", cube, 0},
    };
    for (const Bad& b : bad) {
        auto error = catchError<KokoroAneV3Error>([&] { resizeLastAxis(*b.array, b.length); });
        ASSERT_TRUE(error) << b.what;
        EXPECT_EQ(*error, KokoroAneV3Error::invalidInput("Invalid resize shape")) << b.what;
    }
}

TEST(KokoroAneV3ModelCalls, GenerationsByExactRawValue) {
    EXPECT_EQ(KokoroAneVersion::fromRawValue("legacy"), KokoroAneVersion::legacy);
    EXPECT_EQ(KokoroAneVersion::fromRawValue("v3"), KokoroAneVersion::v3);
    // Matching is case-sensitive, and unknown or empty text gives an empty result instead of a
    // default.
    for (const char* text : {"V3", "v2", ""}) EXPECT_FALSE(KokoroAneVersion::fromRawValue(text)) << text;
    ASSERT_EQ(KokoroAneVersion::allCases().size(), 2u);
    EXPECT_EQ(KokoroAneVersion::allCases()[0], KokoroAneVersion::legacy);
}
