/*
 * Runs whole models through scripted functions whose outputs are exact, so the expected numbers
 * can be worked out by hand. A test registers a C++ function under a name, writes a model folder
 * whose manifest names it, loads that folder and predicts through a feature provider, through
 * slots or with a state. Registration has to come before loading, since a load whose script is
 * unknown fails. The fixture gives each test a temporary folder with an affine model in it, while
 * scripts and the prediction timer are shared by the whole process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>
#include <utility>

#include "ArrayValues.h"
#include "platform/log/Log.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace platform::ml;
using platform::ml::test::array;
using platform::ml::test::valuesOf;
namespace fs = std::filesystem;

namespace {

MLFeatureSpec spec(std::string name, MLMultiArrayDataType type, std::vector<std::int64_t> shape) {
    return {std::move(name), type, std::move(shape)};
}

// Takes the manifest by value because it fills in the backend and script itself. The folder is
// named after the script, so two models that run the same script need different roots, or the
// second is written to the first one's path.
fs::path writeScripted(const fs::path& root, const std::string& script, MLModelManifest m) {
    m.backend = "scripted";
    m.script = script;
    auto folder = root / (script + ".mlmodelc");
    m.writeCompiledModel(folder);
    return folder;
}

// Leaves backend and script for writeScripted() to set, and declares no states, so the models made
// from it are stateless unless the caller adds some.
MLModelManifest oneFunction(std::vector<MLFeatureSpec> inputs, std::vector<MLFeatureSpec> outputs) {
    MLModelManifest m;
    m.functions = {{MLModelManifest::mainFunction, std::move(inputs), std::move(outputs)}};
    return m;
}

// Throws std::bad_optional_access, failing the test, when `f` throws nothing.
template <class F>
MLModelError errorOf(F&& f) {
    return testsupport::catchError<MLModelError>(std::forward<F>(f)).value();
}

// y = 2x + 1 (float16 in, float32 out) and the sum of x (int32).
void registerAffine() {
    registerScriptedModel("affine", [](ScriptedCall& call) {
        const auto& x = call.input("x");
        auto y = call.output("y");
        double sum = 0;
        // The index counts elements in index order, not storage positions, so the same loop fills
        // a tightly packed array and a padded backing alike.
        for (std::int64_t i = 0; i < x.count(); ++i) {
            y->setValue(i, 2 * x[i] + 1);
            sum += x[i];
        }
        auto s = MLMultiArray::make({1}, MLMultiArrayDataType::float64);  // converted to the declared int32
        s->setValue(0, sum);
        call.setOutput("sum", s);
    });
}

// gtest builds a new fixture for each test, so a test may delete files from the affine folder
// without harm to the next one.
class MLModelTest : public ::testing::Test {
protected:
    // Registers before it writes, and again for each test, which replaces the script with an equal
    // one. The script is therefore in place whatever test runs first or alone.
    void SetUp() override {
        registerAffine();
        affine = writeScripted(dir.path(), "affine",
                               oneFunction({spec("x", MLMultiArrayDataType::float16, {2, 3})},
                                           {spec("y", MLMultiArrayDataType::float32, {2, 3}),
                                            spec("sum", MLMultiArrayDataType::int32, {1})}));
    }
    testsupport::TempDir dir;
    fs::path affine;
};

}  // namespace

TEST_F(MLModelTest, LoadsDescribesAndPredictsConvertingInputsToTheDeclaredType) {
    // Has to exist before the load, because the line it must catch is logged while the model
    // loads.
    platform::log::ScopedCapture log;
    MLModelConfiguration config;
    // Asks for hardware that this model will not run on. The load still succeeds, the
    // configuration is kept as it was asked for, and a single log line says that the CPU is used
    // instead.
    config.computeUnits = MLComputeUnits::cpuAndNeuralEngine;
    auto model = MLModel::load(affine, config);
    EXPECT_EQ(model->configuration(), config);
    const auto& d = model->modelDescription();
    ASSERT_EQ(d.inputDescriptionsByName.count("x"), 1u);
    EXPECT_EQ(d.inputDescriptionsByName.at("x").multiArrayConstraint,
              (MLMultiArrayConstraint{{2, 3}, MLMultiArrayDataType::float16}));
    EXPECT_EQ(d.outputDescriptionsByName.size(), 2u);
    EXPECT_TRUE(d.stateDescriptionsByName.empty());
    EXPECT_EQ(d.functionName, "main");
    EXPECT_EQ(log.sink().matching("cpuAndNeuralEngine (3); running on the CPU").size(), 1u);

    // float32 given where float16 is declared: converted, as Core ML does.
    auto x = array({2, 3}, {0.5f, 1, 2, 3, 4, -1});
    auto out = model->prediction(MLDictionaryFeatureProvider({{"x", MLFeatureValue(x)}}));
    EXPECT_EQ(out->featureNames(), (std::set<std::string>{"sum", "y"}));
    // By 2x + 1, 0.5 gives 2, 4 gives 9 and -1 gives -1. These inputs are all exact in float16, so
    // the conversion loses nothing and the doubles can be compared for equality.
    EXPECT_EQ(valuesOf(*out->featureValue("y")->multiArrayValue()), (std::vector<double>{2, 3, 5, 7, 9, -1}));
    auto sum = out->featureValue("sum")->multiArrayValue();
    EXPECT_EQ(sum->dataType(), MLMultiArrayDataType::int32);
    EXPECT_EQ((*sum)[0], 9.0);  // 9.5 truncated
    EXPECT_EQ(out->multiArray("sum"), sum);
    // The result answers for outputs alone: the input's name gives null here, not the array that
    // was passed in.
    EXPECT_EQ(out->multiArray("x"), nullptr);
}

TEST_F(MLModelTest, WritesOutputsIntoBackingsInPlaceWhateverTheirStrides) {
    auto model = MLModel::load(affine);
    // A padded backing for y; the script writes through it directly.
    std::vector<float> yStorage(8, -7);
    // Rows start four floats apart but hold only three, so element (1, 0) lies at index 4 and
    // indexes 3 and 7 are padding. The array works on the vector's own memory, so the vector must
    // outlive it.
    auto y = MLMultiArray::make(yStorage.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1});
    // The script hands over its own array for sum: it is copied into the backing.
    auto sum = MLMultiArray::make({1}, MLMultiArrayDataType::int32);
    MLPredictionOptions options;
    options.outputBackings = {{"y", y}, {"sum", sum}};
    auto x = array({2, 3}, {1, 1, 1, 2, 2, 2}, MLMultiArrayDataType::float16);
    auto out = model->prediction(MLDictionaryFeatureProvider({{"x", MLFeatureValue(x)}}), options);
    // Pointer equality: the result holds the caller's own arrays and not copies with equal values.
    EXPECT_EQ(out->featureValue("y")->multiArrayValue(), y);
    EXPECT_EQ(out->featureValue("sum")->multiArrayValue(), sum);
    // The ones became 3 and the twos became 5, while both padding floats still hold -7. A write
    // that took the array for contiguous would have put the first 5 at index 3.
    EXPECT_EQ(yStorage, (std::vector<float>{3, 3, 3, -7, 5, 5, 5, -7}));
    EXPECT_EQ((*sum)[0], 9.0);
}

// Results are recycled once released: those still held must keep their own arrays, whether the
// outputs fit in place (2) or not (10), and may outlive the model.
TEST_F(MLModelTest, HeldResultsKeepTheirOwnOutputsAndOutliveTheirModel) {
    // Output number k holds x * k, so each of the ten has a value of its own and a mix-up between
    // them would show in the last one.
    registerScriptedModel("wide", [](ScriptedCall& call) {
        const double x = call.input("x")[0];
        for (int k = 0; k < 10; ++k) call.output("o" + std::to_string(k))->setValue(0, x * k);
    });
    std::vector<MLFeatureSpec> outputs;
    for (int k = 0; k < 10; ++k) outputs.push_back(spec("o" + std::to_string(k), MLMultiArrayDataType::float32, {1}));
    const auto wide = writeScripted(dir.path(), "wide",
                                    oneFunction({spec("x", MLMultiArrayDataType::float32, {1})}, outputs));

    // The factor is what the checked output multiplies the input by: y is 2x + 1 in the affine
    // model, and o9 is 9x in the wide one.
    for (const auto& [folder, output, factor] : {std::tuple{affine, "y", 2.0}, std::tuple{wide, "o9", 9.0}}) {
        SCOPED_TRACE(output);
        auto model = MLModel::load(folder);
        // Read from the description because the two models differ: affine takes {2, 3} and wide
        // takes {1}.
        const auto shape = model->modelDescription().inputDescriptionsByName.at("x").multiArrayConstraint->shape;
        std::vector<std::shared_ptr<MLFeatureProvider>> held;
        // In the first round nothing has been released yet, so only the second and third can meet
        // recycled results. Forty are alive at once, which would show up any two that share an
        // output array.
        for (int round = 0; round < 3; ++round) {
            held.clear();  // the released results come back for the next ones
            for (int i = 0; i < 40; ++i) {
                auto x = MLMultiArray::make(shape, MLMultiArrayDataType::float32);
                x->setValue(0, double(i));
                held.push_back(model->prediction(MLDictionaryFeatureProvider({{"x", MLFeatureValue(x)}})));
            }
        }
        // Goes before the values are read, so the results have to keep alive whatever they need by
        // themselves.
        model.reset();
        for (int i = 0; i < 40; ++i) {
            const auto value = (*held[std::size_t(i)]->featureValue(output)->multiArrayValue())[0];
            // For i = 5, affine gives 2 * 5 + 1 = 11 and wide gives 9 * 5 = 45. A result whose
            // array had been handed to a later prediction would show that prediction's larger
            // value.
            EXPECT_EQ(value, factor * i + (folder == affine ? 1 : 0)) << i;
        }
        EXPECT_FALSE(held.front()->featureValue("missing"));
    }
}

TEST_F(MLModelTest, RefusesInputsAndBackingsThatDoNotFit) {
    auto model = MLModel::load(affine);
    // No values are given, since only the shape and the element type decide whether these calls
    // are refused.
    auto good = array({2, 3}, {});
    struct Case {
        std::map<std::string, MLFeatureValue> inputs;
        std::map<std::string, std::shared_ptr<MLMultiArray>> backings;
        std::string fault;
    };
    // Each fault is a piece of the message to look for. The {6} backing has as many elements as
    // the declared {2, 3} and is still refused: the shape has to agree, not just the count. Inputs
    // of another element type are converted, but a backing of another type is an error.
    for (const auto& c : std::vector<Case>{
             {{}, {}, "Required input \"x\" was not given"},
             {{{"x", MLFeatureValue::fromInt64(1)}}, {}, "is a int64, not a multi-array"},
             {{{"x", MLFeatureValue(array({3, 2}, {}))}}, {}, "has shape [3, 2] where the model expects [2, 3]"},
             {{{"x", MLFeatureValue(good)}}, {{"z", array({1}, {})}}, "unknown output \"z\""},
             {{{"x", MLFeatureValue(good)}}, {{"y", array({2, 3}, {}, MLMultiArrayDataType::float16)}},
              "is float16 [2, 3] where the model gives float32 [2, 3]"},
             {{{"x", MLFeatureValue(good)}}, {{"y", array({6}, {})}}, "float32 [6]"},
         }) {
        MLPredictionOptions options;
        options.outputBackings = c.backings;
        auto e = errorOf([&] { model->prediction(MLDictionaryFeatureProvider(c.inputs), options); });
        EXPECT_EQ(e.errorCode(), MLModelErrorCode::featureType) << c.fault;
        EXPECT_NE(e.description().find(c.fault), std::string::npos) << e.description();
    }
}

// Slots are the same call by position: inputs converted to the declared type without replacing
// the caller's array, outputs written into backings in place, kept for the next call, and let go
// by clear() but for the backings.
TEST_F(MLModelTest, PredictsIntoSlotsAsIntoAResult) {
    auto model = MLModel::load(affine);
    // Slots are made from a loaded model, whose inputs and outputs fix the positions. Names are
    // looked up once here and the calls after that go by number.
    MLPredictionSlots slots(*model);
    EXPECT_EQ(slots.inputIndex("x"), 0u);
    // Inputs and outputs are numbered apart, so an output's name has no place among the inputs,
    // and an input's name none among the outputs.
    EXPECT_EQ(slots.inputIndex("y"), std::nullopt);
    const auto y = slots.outputIndex("y"), sum = slots.outputIndex("sum");
    ASSERT_TRUE(y && sum);
    EXPECT_EQ(slots.outputIndex("x"), std::nullopt);

    std::vector<float> yStorage(8, -7);
    auto backing = MLMultiArray::make(yStorage.data(), {2, 3}, MLMultiArrayDataType::float32, {4, 1});
    slots.setBacking(*y, backing);
    auto x = array({2, 3}, {0.5f, 1, 2, 3, 4, -1});  // float32 where float16 is declared
    slots.setInput(0, x);
    model->prediction(slots);
    EXPECT_EQ(slots.output(*y), backing);
    // The first row 0.5, 1, 2 gives 2, 3, 5 and the second row 3, 4, -1 gives 7, 9, -1 from index
    // 4 on, with the padding left at -7.
    EXPECT_EQ(yStorage, (std::vector<float>{2, 3, 5, -7, 7, 9, -1, -7}));
    ASSERT_NE(slots.output(*sum), nullptr);
    EXPECT_EQ(slots.output(*sum)->dataType(), MLMultiArrayDataType::int32);
    EXPECT_EQ((*slots.output(*sum))[0], 9.0);
    // The conversion to float16 happens beside the slot: it still holds the caller's float32
    // array, which is what lets the caller change it in place below.
    EXPECT_EQ(slots.input(0), x);

    // The same slots again, with the input kept and changed in place.
    x->setValue(0, 10);
    model->prediction(slots);
    // Element 0 is now 10, so y starts with 2 * 10 + 1 = 21 and the sum is 10 + 1 + 2 + 3 + 4 - 1
    // = 19. The converted input must therefore be made anew for each call; one kept from the first
    // call would give 2 and 9 again.
    EXPECT_EQ(yStorage[0], 21.0f);
    EXPECT_EQ((*slots.output(*sum))[0], 19.0);

    slots.clear();
    EXPECT_EQ(slots.input(0), nullptr);
    // The output reads null although its backing is still set, so output() tells of the last
    // prediction and backing() of the next one.
    EXPECT_EQ(slots.output(*y), nullptr);
    EXPECT_EQ(slots.backing(*y), backing);
    const auto swapped = MLMultiArray::make({2, 3}, MLMultiArrayDataType::float32);
    // Hands back the array that it replaces, so a caller can take a finished output away and put
    // another in its place without losing either.
    EXPECT_EQ(slots.exchangeBacking(*y, swapped), backing);
    // clear() let the input go, so it has to be set again. x still holds 10 in element 0, which is
    // why 21 comes out once more, this time in the new backing.
    slots.setInput(0, x);
    model->prediction(slots);
    EXPECT_EQ(slots.output(*y), swapped);
    EXPECT_EQ((*swapped)[0], 21.0);

    // An output a script leaves out is null in the slots.
    registerScriptedModel("sometimes", [](ScriptedCall& call) {
        // The value is written first and the output left out afterwards, so leaving out has to win
        // over a value that is already there.
        call.output("flag")->setValue(0, 1);
        if (call.input("n")[0] == 0) call.leaveOut("flag");
    });
    const auto sometimes = MLModel::load(writeScripted(
        dir.path(), "sometimes",
        oneFunction({spec("n", MLMultiArrayDataType::float32, {1})},
                    {spec("flag", MLMultiArrayDataType::float32, {1})})));
    MLPredictionSlots sparse(*sometimes);
    // The call that sets the flag comes first. Had the slots kept its array, the second call would
    // show a stale one where null is expected.
    for (const double n : {1.0, 0.0}) {
        sparse.setInput(0, array({1}, {n}));
        sometimes->prediction(sparse);
        EXPECT_EQ(sparse.output(0) != nullptr, n != 0) << n;
    }
}

// Slots are refused what a provider and options are refused, with the same error; and slots of
// one model serve no other.
TEST_F(MLModelTest, SlotsAreRefusedWhatAPredictionIsRefused) {
    auto model = MLModel::load(affine);
    struct Case {
        std::shared_ptr<MLMultiArray> x;
        std::shared_ptr<MLMultiArray> yBacking;
    };
    // In turn: no input, an input of the wrong shape, a backing of the wrong type and a backing of
    // the wrong shape.
    for (const auto& c : std::vector<Case>{
             {nullptr, nullptr},
             {array({3, 2}, {}), nullptr},
             {array({2, 3}, {}), array({2, 3}, {}, MLMultiArrayDataType::float16)},
             {array({2, 3}, {}), array({6}, {})},
         }) {
        std::map<std::string, MLFeatureValue> inputs;
        // A null x means that the input was not given. The provider then has no such name, while
        // the slot below is set to null, and both have to be reported as the same fault.
        if (c.x) inputs.emplace("x", MLFeatureValue(c.x));
        MLPredictionOptions options;
        if (c.yBacking) options.outputBackings["y"] = c.yBacking;
        // The provider's error serves as the standard. Code and text are compared in full, so the
        // two ways in cannot drift apart even in their wording.
        const auto expected = errorOf([&] { model->prediction(MLDictionaryFeatureProvider(inputs), options); });
        MLPredictionSlots slots(*model);
        slots.setInput(0, c.x);
        slots.setBacking(*slots.outputIndex("y"), c.yBacking);
        const auto e = errorOf([&] { model->prediction(slots); });
        EXPECT_EQ(e.errorCode(), expected.errorCode());
        EXPECT_EQ(e.description(), expected.description());
    }

    // The same folder loaded a second time. Its positions, shapes and types all agree with the
    // first, yet its slots are refused: they belong to one loaded model and not to the files
    // behind it.
    auto twin = MLModel::load(affine);
    MLPredictionSlots slots(*twin);
    slots.setInput(0, array({2, 3}, {}));
    const auto e = errorOf([&] { model->prediction(slots); });
    EXPECT_EQ(e.errorCode(), MLModelErrorCode::generic);
    EXPECT_NE(e.description().find("made for another model"), std::string::npos) << e.description();
}

// A prediction that fails after the backend wrote an output leaves none in the slots.
TEST_F(MLModelTest, AFailedPredictionLeavesNoOutputsInTheSlots) {
    registerScriptedModel("writes-then-fails", [](ScriptedCall& call) {
        // Writes a value before it throws, so there is an output at hand that the failed call must
        // not leave behind.
        call.output("y")->setValue(0, 5);
        throw std::runtime_error("joint exploded");
    });
    registerScriptedModel("writes-a-wrong-shape", [](ScriptedCall& call) {
        // This script returns normally. The fault is found afterwards, when the array of shape {2}
        // is held against the declared {1}; an element type that differs is converted, but a shape
        // is not.
        call.setOutput("y", MLMultiArray::make({2}, MLMultiArrayDataType::float32));
    });
    for (const std::string script : {"writes-then-fails", "writes-a-wrong-shape"}) {
        const auto model = MLModel::load(writeScripted(dir.path() / script, script,
                                                       oneFunction({}, {spec("y", MLMultiArrayDataType::float32, {1})})));
        MLPredictionSlots slots(*model);
        EXPECT_EQ(errorOf([&] { model->prediction(slots); }).errorCode(), MLModelErrorCode::generic) << script;
        // Null here means that a caller who looks at the slots after an error cannot take a
        // half-finished output for a result.
        EXPECT_EQ(slots.output(0), nullptr) << script;
    }
}

TEST_F(MLModelTest, AScriptThatFailsBecomesAModelErrorWithTheCauseUnderneath) {
    registerScriptedModel("broken", [](ScriptedCall&) { throw std::runtime_error("joint exploded"); });
    auto folder = writeScripted(dir.path(), "broken", oneFunction({}, {spec("y", MLMultiArrayDataType::float32, {1})}));
    auto model = MLModel::load(folder);
    auto e = errorOf([&] { model->prediction(MLDictionaryFeatureProvider()); });
    EXPECT_EQ(e.errorCode(), MLModelErrorCode::generic);
    // Asserted rather than expected, because the next line goes through the pointer.
    ASSERT_NE(e.underlying(), nullptr);
    // The text of the std::runtime_error arrives as the description of the underlying error, while
    // the outer one carries the generic code that callers check.
    EXPECT_EQ(e.underlying()->description(), "joint exploded");

    // A script that leaves an output unset.
    registerScriptedModel("silent", [](ScriptedCall&) {});
    // The zero-filled array comes into being only when a script calls output(). This one never
    // does, so y has no value, and since leaveOut() was not called either, the prediction fails.
    auto silent = MLModel::load(writeScripted(dir.path(), "silent",
                                              oneFunction({}, {spec("y", MLMultiArrayDataType::float32, {1})})));
    EXPECT_NE(errorOf([&] { silent->prediction(MLDictionaryFeatureProvider()); }).description().find("No value for output \"y\""),
              std::string::npos);
}

// A stand-in of a model whose result lacks a feature on some calls, or whose open dimension is
// zero on some: the result of such a call has no value under that name, or an empty array.
TEST_F(MLModelTest, AScriptCanLeaveAnOutputOutOfOneCallOrGiveItNoElements) {
    registerScriptedModel("sparse", [](ScriptedCall& call) {
        const auto n = static_cast<std::int64_t>(call.input("n")[0]);
        // The declared shape is {1, -1}, so the script has to supply the open length. With n = 0
        // it becomes {1, 0}: an array that exists but has no elements, unlike an output that is
        // left out.
        call.output("frames", {1, n});
        call.output("flag")->setValue(0, 1);
        if (n == 0) call.leaveOut("flag");
    });
    const auto model = MLModel::load(
        writeScripted(dir.path(), "sparse",
                      oneFunction({spec("n", MLMultiArrayDataType::int32, {1})},
                                  {spec("frames", MLMultiArrayDataType::float32, {1, -1}),
                                   spec("flag", MLMultiArrayDataType::float32, {1})})));
    // A backing for the left-out output stays untouched by the result.
    MLPredictionOptions options;
    options.outputBackings["flag"] = MLMultiArray::make({1}, MLMultiArrayDataType::float32);
    // Zero stands between two other lengths, so the flag has to vanish for one call and be back in
    // the next. A left-out mark carried over from the call before would show at 3.
    for (const std::int64_t n : {2, 0, 3}) {
        SCOPED_TRACE(n);
        const auto result = model->prediction(
            MLDictionaryFeatureProvider(std::map<std::string, std::shared_ptr<MLMultiArray>>{{"n", array({1}, {double(n)})}}),
            options);
        const auto frames = result->featureValue("frames");
        ASSERT_TRUE(frames && frames->multiArrayValue());
        EXPECT_EQ(frames->multiArrayValue()->shape(), (std::vector<std::int64_t>{1, n}));
        // With n = 0 the flag has neither a value nor a name in the result, even though a backing
        // was given for it.
        EXPECT_EQ(result->featureValue("flag").has_value(), n != 0);
        EXPECT_EQ(result->featureNames().contains("flag"), n != 0);
    }
}

TEST_F(MLModelTest, LoadFailuresSayWhatIsWrong) {
    struct Case {
        std::string name;
        // Sets up the folder and returns its path. It runs just before the load, in the order of
        // the list, so what a case writes or deletes stays so for the cases after it.
        std::function<fs::path()> make;
        MLModelErrorCode code;
        std::string fault;
    };
    const auto root = dir.path();
    for (const auto& c : std::vector<Case>{
             {"missing folder", [&] { return root / "Nowhere.mlmodelc"; }, MLModelErrorCode::io, "Model not found at"},
             {"a file", [&] { testsupport::writeFile(root / "file.mlmodelc", "x"); return root / "file.mlmodelc"; },
              MLModelErrorCode::io, "Not a compiled model folder"},
             {"no coremldata.bin",
              [&] {
                  // The rest of the folder is whole, so this marker is the only thing the load can
                  // find wanting. The cases after this one do not use the affine model.
                  fs::remove(affine / "coremldata.bin");
                  return affine;
              },
              MLModelErrorCode::io, "Missing coremldata.bin in compiled model"},
             {"no manifest",
              [&] {
                  fs::create_directories(root / "Bare.mlmodelc");
                  testsupport::writeFile(root / "Bare.mlmodelc/coremldata.bin", "");
                  return root / "Bare.mlmodelc";
              },
              MLModelErrorCode::io, "Missing model manifest"},
             {"manifest that is a pipe",
              [&] {
                  // Opening a pipe for reading normally waits until someone opens it for writing,
                  // and here nobody does. A load that opened the manifest without regard to its
                  // kind would hang the test instead of failing it.
                  fs::create_directories(root / "Pipe.mlmodelc");
                  testsupport::writeFile(root / "Pipe.mlmodelc/coremldata.bin", "");
                  ::mkfifo((root / "Pipe.mlmodelc/model.json").c_str(), 0600);
                  return root / "Pipe.mlmodelc";
              },
              MLModelErrorCode::io, "Unreadable model manifest"},
             {"unknown backend",
              [&] {
                  // Writes the folder without writeScripted(), which would overwrite the backend
                  // with "scripted".
                  auto m = oneFunction({}, {spec("y", MLMultiArrayDataType::float32, {1})});
                  m.backend = "onnx";
                  m.writeCompiledModel(root / "Onnx.mlmodelc");
                  return root / "Onnx.mlmodelc";
              },
              MLModelErrorCode::generic, "Unknown model backend \"onnx\""},
             {"unregistered script",
              [&] { return writeScripted(root, "neverRegistered", oneFunction({}, {spec("y", MLMultiArrayDataType::float32, {1})})); },
              MLModelErrorCode::generic, "No scripted model is registered as \"neverRegistered\""},
         }) {
        auto e = errorOf([&] { MLModel::load(c.make()); });
        EXPECT_EQ(e.domain(), MLModelErrorDomain) << c.name;
        EXPECT_EQ(e.errorCode(), c.code) << c.name;
        EXPECT_NE(e.description().find(c.fault), std::string::npos) << c.name << ": " << e.description();
    }
    auto missing = errorOf([&] { MLModel::load(root / "Nowhere.mlmodelc"); });
    // In the Cocoa domain 260 is the code for reading a file that does not exist. Searching the
    // chain finds it wherever it sits beneath the model's own error.
    EXPECT_TRUE(missing.chainContains(platform::domains::cocoa, 260));
    // Loads the folder that the unknown-backend case wrote, so it has to come after the loop. The
    // message also names the backends that could have been used.
    auto unknown = errorOf([&] { MLModel::load(root / "Onnx.mlmodelc"); });
    EXPECT_NE(unknown.description().find("registered backends: scripted"), std::string::npos) << unknown.description();
}

namespace {

// A stateful counter: total += x; out = total. "calls" counts predictions.
void registerCounter() {
    registerScriptedModel("counter", [](ScriptedCall& call) {
        auto& total = call.state("total");
        auto& calls = call.state("calls");
        const auto& x = call.input("x");
        // One script serves both functions of the manifest and tells them apart by name. Any name
        // but "reset" adds.
        if (call.functionName() == "reset") {
            for (std::int64_t i = 0; i < total.count(); ++i) total.setValue(i, 0);
        } else {
            for (std::int64_t i = 0; i < total.count(); ++i) total.setValue(i, total[i] + x[i]);
        }
        // Stands outside the branch, so a reset counts as a call too and does not set the count
        // back.
        calls.setValue(0, calls[0] + 1);
        auto out = call.output("out");
        // Copies from the state and not from the sums, so the output shows what the buffer holds
        // after storing in its own element type.
        for (std::int64_t i = 0; i < total.count(); ++i) out->setValue(i, total[i]);
    });
}

MLModelManifest counterManifest() {
    MLModelManifest m;
    m.hasFunctionTable = true;
    // Both functions get the same input and output. A reset has no use for the values of x, but
    // the script asks for x before it branches, so x must be declared there as well.
    auto io = [](const char* name) {
        return MLFunctionSpec{name, {spec("x", MLMultiArrayDataType::float32, {3})},
                              {spec("out", MLMultiArrayDataType::float32, {3})}};
    };
    m.functions = {io("add"), io("reset")};
    // The function that a load gets when its configuration names none.
    m.defaultFunction = "add";
    // The states are listed once for the whole manifest and not per function, which is what lets
    // one state pass between add and reset.
    m.states = {spec("total", MLMultiArrayDataType::float16, {3}), spec("calls", MLMultiArrayDataType::int32, {1})};
    return m;
}

}  // namespace

TEST_F(MLModelTest, AStateCarriesAcrossCallsAndAcrossTheFunctionsOfOneFile) {
    registerCounter();
    auto folder = writeScripted(dir.path(), "counter", counterManifest());
    auto add = MLModel::load(folder);
    MLModelConfiguration resetConfig;
    resetConfig.functionName = "reset";
    auto reset = MLModel::load(folder, resetConfig);
    EXPECT_EQ(add->modelDescription().functionName, "add");
    EXPECT_EQ(reset->modelDescription().functionNames, (std::vector<std::string>{"add", "reset"}));
    ASSERT_EQ(add->modelDescription().stateDescriptionsByName.count("total"), 1u);
    EXPECT_EQ(add->modelDescription().stateDescriptionsByName.at("total").stateConstraint,
              (MLStateConstraint{{3}, MLMultiArrayDataType::float16}));

    auto state = add->makeState();
    // The names come in the manifest's order, not sorted: "total" stands before "calls".
    EXPECT_EQ(state->names(), (std::vector<std::string>{"total", "calls"}));
    MLDictionaryFeatureProvider input({{"x", MLFeatureValue(array({3}, {1, 2, 0.5f}))}});
    add->prediction(input, *state);
    auto out = add->prediction(input, *state);
    // Two runs over (1, 2, 0.5) add up to (2, 4, 1). The first run's result is ignored, but its
    // effect stays in the state.
    EXPECT_EQ(valuesOf(*out->featureValue("out")->multiArrayValue()), (std::vector<double>{2, 4, 1}));
    state->withMultiArray("total", [](MLMultiArray& total) {
        EXPECT_EQ(total.dataType(), MLMultiArrayDataType::float16);
        EXPECT_EQ(total[1], 4.0);
        total.setValue(1, 10);  // written by the caller, seen by the next prediction
    });
    out = add->prediction(input, *state);
    // The caller raised element 1 from 4 to 10, so the third run gives 10 + 2 = 12 there, while
    // its neighbours go on as before to 3 and 1.5.
    EXPECT_EQ(valuesOf(*out->featureValue("out")->multiArrayValue()), (std::vector<double>{3, 12, 1.5}));

    reset->prediction(input, *state);  // the other function, the same state
    // Three adds and one reset make 4, although the reset was run by a second model object loaded
    // from the same folder.
    state->withMultiArray("calls", [](MLMultiArray& calls) { EXPECT_EQ(calls[0], 4.0); });
    state->withMultiArray("total", [](MLMultiArray& total) { EXPECT_EQ(total[0], 0.0); });
    EXPECT_THROW(state->withMultiArray("v_cache", [](MLMultiArray&) {}), std::out_of_range);

    // A fresh state starts from zero and leaves the first one alone.
    auto other = add->makeState();
    out = add->prediction(input, *other);
    EXPECT_EQ(valuesOf(*out->featureValue("out")->multiArrayValue()), (std::vector<double>{1, 2, 0.5}));
}

// A state's buffers share one block of memory: each starts zeroed, on a 64-byte boundary, and
// filling one to its last byte leaves its neighbours alone, large buffers past a huge page as well.
TEST_F(MLModelTest, StateBuffersStartZeroedAndNeverOverlap) {
    registerCounter();
    auto manifest = counterManifest();
    // Seven float16 values take 14 bytes, so the next buffer is on a 64-byte boundary only if the
    // gap between them is padded.
    manifest.states.push_back(spec("odd", MLMultiArrayDataType::float16, {7}));
    // 3 * 1048577 elements of 2 bytes are 6291462 bytes, six more than 6 MB, so the buffer's end
    // falls just past a round size. The small buffer after it is there to catch a write that runs
    // over.
    manifest.states.push_back(spec("large", MLMultiArrayDataType::float16, {3, 1048577}));
    manifest.states.push_back(spec("after", MLMultiArrayDataType::int32, {5}));
    auto model = MLModel::load(writeScripted(dir.path(), "counter", manifest));
    const void* firstMemory = nullptr;
    for (int round = 0; round < 2; ++round) {  // the second state comes after the first is gone
        auto state = model->makeState();
        const auto names = state->names();
        for (std::size_t i = 0; i < names.size(); ++i)
            state->withMultiArray(names[i], [&](MLMultiArray& buffer) {
                // The second state is made in the first one's memory, which must have been cleared.
                if (i == 0 && round == 0) firstMemory = buffer.dataPointer();
                if (i == 0 && round == 1) { EXPECT_EQ(buffer.dataPointer(), firstMemory); }
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.dataPointer()) % 64, 0u) << names[i];
                // The checks below walk byteLength() bytes from the data pointer, which covers
                // exactly the elements only if there are no gaps between them.
                EXPECT_TRUE(buffer.isContiguous());
                const auto* bytes = static_cast<const unsigned char*>(buffer.dataPointer());
                EXPECT_TRUE(std::all_of(bytes, bytes + buffer.byteLength(), [](unsigned char b) { return b == 0; }))
                    << names[i];
                // The five buffers are filled with 1 to 5. Starting from 1 and not 0 matters: a
                // buffer filled with zeros would pass the second round's check even if nobody had
                // cleared it.
                std::memset(buffer.dataPointer(), static_cast<int>(i + 1), buffer.byteLength());
            });
        // A second pass, because an overlap shows only once all buffers are filled: where two
        // shared bytes, the later fill would have replaced the earlier one's number.
        for (std::size_t i = 0; i < names.size(); ++i)
            state->withMultiArray(names[i], [&](MLMultiArray& buffer) {
                const auto* bytes = static_cast<const unsigned char*>(buffer.dataPointer());
                EXPECT_TRUE(std::all_of(bytes, bytes + buffer.byteLength(), [&](unsigned char b) { return b == i + 1; }))
                    << names[i];
            });
    }
}

namespace {

// The counter's manifest with a buffer "large" of a little over 2 MB.
MLModelManifest largeStateManifest() {
    auto manifest = counterManifest();
    // 1048577 elements of 2 bytes are 2097154 bytes, two more than 2 MB.
    manifest.states.push_back(spec("large", MLMultiArrayDataType::float16, {1048577}));
    return manifest;
}

// Touches "large" alone. The counter's own buffers keep their contents, so this and holds() say
// nothing about them.
void fill(MLState& state, unsigned char value) {
    state.withMultiArray("large", [&](MLMultiArray& b) { std::memset(b.dataPointer(), value, b.byteLength()); });
}

// The answer starts as false and is set inside the callback, so a callback that did not run cannot
// pass for a match.
bool holds(MLState& state, unsigned char value) {
    bool all = false;
    state.withMultiArray("large", [&](MLMultiArray& b) {
        const auto* bytes = static_cast<const unsigned char*>(b.dataPointer());
        all = std::all_of(bytes, bytes + b.byteLength(), [&](unsigned char x) { return x == value; });
    });
    return all;
}

// The pointer leaves the callback and may outlive the state, so it is good for comparing addresses
// and must not be read through.
const void* largeBuffer(MLState& state) {
    const void* p = nullptr;
    state.withMultiArray("large", [&](MLMultiArray& b) { p = b.dataPointer(); });
    return p;
}

}  // namespace

// A released state's memory serves one later state only: states alive together never share it,
// whatever the order in which they come and go.
TEST_F(MLModelTest, StatesAliveTogetherNeverShareMemory) {
    registerCounter();
    auto model = MLModel::load(writeScripted(dir.path(), "counter", largeStateManifest()));
    auto a = model->makeState();
    auto b = model->makeState();
    fill(*a, 1);
    fill(*b, 2);
    a.reset();
    b.reset();  // one spare kept, the other unmapped
    auto c = model->makeState();
    auto d = model->makeState();
    // Whichever of the two got the spare, the 1s or 2s of its former owner must be gone, and the
    // other's new memory is zero as well.
    EXPECT_TRUE(holds(*c, 0));
    EXPECT_TRUE(holds(*d, 0));
    fill(*c, 3);
    fill(*d, 4);
    // Both are filled before either is checked. If they shared memory, the second fill would have
    // turned the 3s into 4s.
    EXPECT_TRUE(holds(*c, 3));
    EXPECT_TRUE(holds(*d, 4));
    // A state outliving its model still frees its memory.
    model.reset();
    // With the model gone the state can still be written and released, and releasing it must not
    // take the memory of the one that is left.
    fill(*c, 5);
    c.reset();
    EXPECT_TRUE(holds(*d, 4));
}

// A state for overwrite takes the last released state's memory as that state left it (its maker
// writes every buffer); fresh memory is zero, a live state's memory is never handed out, and a
// plain state made afterwards is cleared again.
TEST_F(MLModelTest, AStateForOverwriteTakesTheLastStatesMemoryAsLeft) {
    registerCounter();
    auto model = MLModel::load(writeScripted(dir.path(), "counter", largeStateManifest()));
    auto first = model->makeState();
    fill(*first, 7);
    const void* memory = largeBuffer(*first);
    first.reset();
    auto reused = model->makeStateForOverwrite();
    // The same address and the 7s still in it show that the memory was passed on without clearing.
    // Only a caller that writes each buffer before it reads any should ask for such a state.
    EXPECT_EQ(largeBuffer(*reused), memory);
    EXPECT_TRUE(holds(*reused, 7));
    auto fresh = model->makeStateForOverwrite();  // the spare is in use
    EXPECT_NE(largeBuffer(*fresh), memory);
    EXPECT_TRUE(holds(*fresh, 0));
    // Written while the reused state is alive, so the check after it shows that the two have
    // separate memory.
    fill(*fresh, 9);
    EXPECT_TRUE(holds(*reused, 7));
    reused.reset();
    // The first block is the spare again, since the fresh state is still alive. This time it goes
    // to a plain state, so the address is the same but the 7s have to be zero.
    auto plain = model->makeState();
    EXPECT_EQ(largeBuffer(*plain), memory);
    EXPECT_TRUE(holds(*plain, 0));
    EXPECT_NE(errorOf([&] { MLModel::load(affine)->makeStateForOverwrite(); }).description().find("declares no state"),
              std::string::npos);
}

TEST_F(MLModelTest, StatesBelongToTheirModel) {
    registerCounter();
    auto counter = MLModel::load(writeScripted(dir.path(), "counter", counterManifest()));
    auto affineModel = MLModel::load(affine);
    MLDictionaryFeatureProvider input({{"x", MLFeatureValue(array({3}, {1, 2, 3}))}});
    // A model with states cannot be run without one. It refuses the call and does not quietly
    // start from zeros.
    EXPECT_NE(errorOf([&] { counter->prediction(input); }).description().find("is stateful"), std::string::npos);
    EXPECT_NE(errorOf([&] { affineModel->makeState(); }).description().find("declares no state"), std::string::npos);

    // The same file copied elsewhere is another model.
    fs::copy(dir.path() / "counter.mlmodelc", dir.path() / "copy.mlmodelc", fs::copy_options::recursive);
    // A state goes by the folder and not by the loaded object: two models loaded from one folder
    // may share it, but a folder with the same contents at another path may not.
    auto copy = MLModel::load(dir.path() / "copy.mlmodelc");
    auto state = copy->makeState();
    EXPECT_NE(errorOf([&] { counter->prediction(input, *state); }).description().find("made by another model"),
              std::string::npos);

    MLModelConfiguration config;
    config.functionName = "decode";
    auto e = errorOf([&] { MLModel::load(dir.path() / "counter.mlmodelc", config); });
    EXPECT_NE(e.description().find("Function \"decode\" not found"), std::string::npos) << e.description();
    // The message lists the functions that do exist, in the manifest's order.
    EXPECT_NE(e.description().find("functions: add, reset"), std::string::npos) << e.description();
}

TEST_F(MLModelTest, CompilesAPackageFolderIntoALoadableCompiledFolder) {
    auto package = dir.path() / "Affine.mlpackage";
    fs::copy(affine, package, fs::copy_options::recursive);
    // Loading asks for this marker and compiling adds it, so without it the copy is a package and
    // no longer a compiled model, and load() refuses it.
    fs::remove(package / "coremldata.bin");
    EXPECT_EQ(errorOf([&] { MLModel::load(package); }).errorCode(), MLModelErrorCode::io);

    auto compiled = MLModel::compileModel(package);
    // The package keeps its name and only the extension changes.
    EXPECT_EQ(compiled.filename(), "Affine.mlmodelc");
    EXPECT_TRUE(fs::exists(compiled / "coremldata.bin"));
    auto model = MLModel::load(compiled);
    auto out = model->prediction(MLDictionaryFeatureProvider({{"x", MLFeatureValue(array({2, 3}, {1}))}}));
    // Only element 0 of x was set, to 1, so y starts with 2 * 1 + 1 = 3.
    EXPECT_EQ((*out->featureValue("y")->multiArrayValue())[0], 3.0);
    // The parent goes as well, since compileModel() put its result in a folder of its own that
    // nobody else will remove.
    fs::remove_all(compiled.parent_path());

    EXPECT_EQ(errorOf([&] { MLModel::compileModel(dir.path() / "None.mlpackage"); }).errorCode(), MLModelErrorCode::io);
    fs::create_directories(dir.path() / "Empty.mlpackage");
    // A package that is not there and a package without a manifest are told apart: this folder
    // exists, so the message speaks of the manifest.
    EXPECT_NE(errorOf([&] { MLModel::compileModel(dir.path() / "Empty.mlpackage"); }).description().find("Missing model manifest"),
              std::string::npos);
}

TEST_F(MLModelTest, CompilingAPackageNeverFollowsALinkOutOfIt) {
    auto package = dir.path() / "Affine.mlpackage";
    fs::copy(affine, package, fs::copy_options::recursive);
    fs::remove(package / "coremldata.bin");
    // Links inside the package stay links to the same place in the copy, an ancestor included.
    fs::create_directories(package / "weights/sub");
    std::ofstream(package / "weights/w.bin") << "w";
    // Leads from weights/sub back to weights, a folder that contains the link itself. A copy that
    // followed links would go round here without end.
    fs::create_symlink("..", package / "weights/sub/up");
    fs::create_symlink("weights/w.bin", package / "w-link.bin");
    auto compiled = MLModel::compileModel(package);
    EXPECT_TRUE(fs::is_symlink(compiled / "weights/sub/up"));
    // The link's text is kept as it was written. A relative target leads to the matching place
    // inside the copy, where an absolute one would lead back to the package.
    EXPECT_EQ(fs::read_symlink(compiled / "weights/sub/up"), "..");
    // Compares the files behind the two paths: the link in the copy has to reach the copy's own
    // w.bin.
    EXPECT_TRUE(fs::equivalent(compiled / "w-link.bin", compiled / "weights/w.bin"));
    EXPECT_NE(MLModel::load(compiled), nullptr);
    fs::remove_all(compiled.parent_path());

    // A link out of the package is refused before anything outside is read, and no copy is left.
    const auto outside = dir.path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "private.txt") << "secret";
    fs::create_symlink(outside, package / "weights/escape");
    // An empty folder to stand in for the system's temporary one, so that anything a refused
    // compile leaves behind can be seen.
    const auto temporary = dir.path() / "tmp";
    fs::create_directories(temporary);
    // Copied into a string before setenv() runs, because the pointer from getenv() may not survive
    // the change. An unset variable is kept as an empty string, which is why empty leads to
    // unsetenv() below.
    const std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const auto e = errorOf([&] { MLModel::compileModel(package); });
    savedTmp.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", savedTmp.c_str(), 1);
    EXPECT_EQ(e.errorCode(), MLModelErrorCode::io);
    EXPECT_NE(e.description().find("weights/escape points outside the package"), std::string::npos) << e.description();
    EXPECT_TRUE(fs::is_empty(temporary)) << "nothing copied, no folder left";
    fs::remove(package / "weights/escape");
    // Seen from weights, one step up is the package and two steps are the folder that holds it, so
    // this relative link leads out just as the absolute one did. The earlier link took one step
    // from a level further down and stayed inside.
    fs::create_symlink("../..", package / "weights/parent");
    EXPECT_EQ(errorOf([&] { MLModel::compileModel(package); }).errorCode(), MLModelErrorCode::io);
}

TEST_F(MLModelTest, BatchPredictionsRunEachItemInOrder) {
    auto model = MLModel::load(affine);
    std::vector<std::shared_ptr<MLFeatureProvider>> items;
    for (float v : {1.0f, 2.0f, 3.0f})
        items.push_back(std::make_shared<MLDictionaryFeatureProvider>(
            std::map<std::string, MLFeatureValue>{{"x", MLFeatureValue(array({2, 3}, {v}))}}));
    auto results = model->predictions(MLArrayBatchProvider(items));
    ASSERT_EQ(results->count(), 3);
    // The first elements 1, 2 and 3 give 3, 5 and 7, so results in another order would not match.
    for (std::int64_t i = 0; i < 3; ++i)
        EXPECT_EQ((*results->features(i)->featureValue("y")->multiArrayValue())[0], 2.0 * static_cast<double>(i + 1) + 1);
    EXPECT_THROW(results->features(3), std::out_of_range);
    // An empty batch is no error and gives an empty result.
    EXPECT_EQ(model->predictions(MLArrayBatchProvider({}))->count(), 0);

    // The fourth item has no x. It fails the whole call with the error a single prediction would
    // give, although the three items before it are good.
    items.push_back(std::make_shared<MLDictionaryFeatureProvider>());
    EXPECT_EQ(errorOf([&] { model->predictions(MLArrayBatchProvider(items)); }).errorCode(), MLModelErrorCode::featureType);
    MLPredictionOptions options;
    // One backing cannot hold the outputs of several items, so a batch refuses it. The batch is
    // empty here, which shows that the refusal does not wait for an item to run.
    options.outputBackings["y"] = array({2, 3}, {});
    EXPECT_NE(errorOf([&] { model->predictions(MLArrayBatchProvider({}), options); }).description().find("batch"),
              std::string::npos);
}

TEST_F(MLModelTest, DescribesShapeConstraintsAndCreatorMetadataAndEnforcesThem) {
    registerScriptedModel("lengths", [](ScriptedCall& call) {
        call.output("n")->setValue(0, static_cast<double>(call.input("mel").shape()[2]));
    });
    auto m = oneFunction({spec("mel", MLMultiArrayDataType::float32, {1, 2, -1})}, {spec("n", MLMultiArrayDataType::int32, {1})});
    // The third dimension is declared open, but listing shapes narrows it to the lengths 3 and 5.
    m.functions[0].inputs[0].shapeConstraint.enumeratedShapes = {{1, 2, 3}, {1, 2, 5}};
    m.creatorDefinedMetadata = std::map<std::string, std::string>{{"fifo_len", "40"}};
    auto model = MLModel::load(writeScripted(dir.path(), "lengths", m));
    const auto& d = model->modelDescription();
    EXPECT_EQ(d.creatorDefinedMetadata->at("fifo_len"), "40");
    EXPECT_EQ(d.inputDescriptionsByName.at("mel").multiArrayConstraint->shapeConstraint.enumeratedShapes.size(), 2u);
    // A manifest that sets no metadata gives an empty optional, which differs from a map without
    // entries.
    EXPECT_FALSE(MLModel::load(affine)->modelDescription().creatorDefinedMetadata.has_value());

    auto run = [&](std::int64_t frames) {
        return model->prediction(MLDictionaryFeatureProvider({{"mel", MLFeatureValue(array({1, 2, frames}, {}))}}));
    };
    EXPECT_EQ((*run(5)->featureValue("n")->multiArrayValue())[0], 5.0);
    // A length of 4 fits the open dimension and is still refused, because it is not among the
    // listed shapes.
    EXPECT_EQ(errorOf([&] { run(4); }).errorCode(), MLModelErrorCode::featureType);
}

// Letting go of what a prediction made is part of the call, whenever the caller does it: the
// output's deallocator waits until the clock has moved by a millisecond, so a counted release
// adds at least that. A caller's own backing is not counted.
TEST(MLPredictionTiming, CountsTheReleaseOfOutputsThePredictionMade) {
    const auto slowRelease = [] {
        // std::free() in the deallocator matches this allocation. The size has to be a multiple of
        // the alignment, so 64 bytes are taken for a single float.
        void* data = std::aligned_alloc(64, 64);
        return MLMultiArray::make(data, {1}, MLMultiArrayDataType::float32, {1}, [](void* p) {
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1)) {
            }
            std::free(p);
        });
    };
    registerScriptedModel("timing-release", [&](ScriptedCall& call) { call.output("y"); });
    // Makes a new array on each call and keeps no reference to it, so the array belongs to the
    // prediction that ran the script.
    registerScriptedModel("timing-release-own", [&](ScriptedCall& call) { call.setOutput("y", slowRelease()); });
    testsupport::TempDir dir("timing-release");
    const auto manifest = oneFunction({}, {spec("y", MLMultiArrayDataType::float32, {1})});
    const auto own = MLModel::load(writeScripted(dir.path() / "own", "timing-release-own", manifest));
    const auto backed = MLModel::load(writeScripted(dir.path() / "backed", "timing-release", manifest));
    // The map type is spelled out because a provider can also be built from a map of arrays, and
    // empty braces would not say which is meant.
    const MLDictionaryFeatureProvider none(std::map<std::string, MLFeatureValue>{});

    MLPredictionTiming::reset();
    MLPredictionTiming::setEnabled(true);
    auto result = own->prediction(none);
    auto y = result->featureValue("y")->multiArrayValue();
    result.reset();  // the array is still held
    // The total already holds the time of the prediction itself, so the release is measured as the
    // difference from here.
    const auto held = MLPredictionTiming::total();
    // The result is gone, so this is the last reference and the deallocator runs now. Its time is
    // counted although neither the result nor a running prediction is left.
    y.reset();
    EXPECT_GE(MLPredictionTiming::total() - held, std::chrono::milliseconds(1));

    // Released with the result itself.
    MLPredictionTiming::reset();
    // The result is not kept, so it and its array are released by the end of this statement.
    own->prediction(none);
    EXPECT_GE(MLPredictionTiming::total(), std::chrono::milliseconds(1));

    MLPredictionTiming::reset();
    MLPredictionOptions options;
    options.outputBackings["y"] = slowRelease();
    result = backed->prediction(none, options);
    // Leaves the options as the last holder of the backing, so the clear() further down is what
    // runs the slow deallocator.
    result.reset();
    const auto before = MLPredictionTiming::total();
    options.outputBackings.clear();  // the caller's array goes: not the call's
    EXPECT_EQ(MLPredictionTiming::total(), before);

    // Slots: an output the prediction made is counted when the slots let it go last, a caller's
    // input is not.
    MLPredictionSlots slots(*own);
    own->prediction(slots);
    // A second reference, so that clear() lets the output go without destroying it and the total
    // stays at exactly zero.
    y = slots.output(0);
    MLPredictionTiming::reset();
    slots.clear();  // the array is still held
    EXPECT_EQ(MLPredictionTiming::total().count(), 0);
    // Makes a new output that only the slots hold, since y still has the earlier one. The clear()
    // that follows is therefore its last release, and it counts.
    own->prediction(slots);
    MLPredictionTiming::reset();
    slots.clear();
    EXPECT_GE(MLPredictionTiming::total(), std::chrono::milliseconds(1));
    registerScriptedModel("timing-release-echo", [](ScriptedCall& call) { call.output("y"); });
    const auto echo = MLModel::load(writeScripted(
        dir.path() / "echo", "timing-release-echo",
        oneFunction({spec("x", MLMultiArrayDataType::float32, {1})}, {spec("y", MLMultiArrayDataType::float32, {1})})));
    MLPredictionSlots echoSlots(*echo);
    echoSlots.setInput(0, slowRelease());
    // The backing is an ordinary array, so the slow one in the input slot is the only release here
    // that could take measurable time.
    echoSlots.setBacking(0, MLMultiArray::make({1}, MLMultiArrayDataType::float32));
    echo->prediction(echoSlots);
    MLPredictionTiming::reset();
    echoSlots.clear();  // the caller's array goes: not the call's
    EXPECT_EQ(MLPredictionTiming::total().count(), 0);

    // The switch belongs to the process and not to a test, and the next test asserts that it finds
    // it off.
    MLPredictionTiming::setEnabled(false);
    MLPredictionTiming::reset();
    own->prediction(none);
    EXPECT_EQ(MLPredictionTiming::total().count(), 0);
}

TEST(MLPredictionTiming, SumsPredictionTimeOnlyWhileSwitchedOn) {
    // The script waits until the clock has moved by a millisecond, so a timed call counts at least that.
    registerScriptedModel("timing-wait", [](ScriptedCall& call) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1)) {
        }
        call.output("y")->setValue(0, call.input("x")[0]);
    });
    testsupport::TempDir dir("timing");
    const auto model = MLModel::load(
        writeScripted(dir.path(), "timing-wait", oneFunction({spec("x", MLMultiArrayDataType::float32, {1})},
                                                             {spec("y", MLMultiArrayDataType::float32, {1})})));
    const MLDictionaryFeatureProvider input(
        std::map<std::string, MLFeatureValue>{{"x", MLMultiArray::make({1}, MLMultiArrayDataType::float32)}});

    MLPredictionTiming::reset();
    // Asserted, because with the timer left on by another test the zero expected below would mean
    // nothing.
    ASSERT_FALSE(MLPredictionTiming::isEnabled());
    model->prediction(input);
    EXPECT_EQ(MLPredictionTiming::total().count(), 0);

    MLPredictionTiming::setEnabled(true);
    model->prediction(input);
    model->prediction(input);
    MLPredictionTiming::setEnabled(false);
    const auto timed = MLPredictionTiming::total();
    // Two timed calls of at least a millisecond each. The untimed call before them added nothing.
    EXPECT_GE(timed, std::chrono::milliseconds(2));
    model->prediction(input);
    // Switching off keeps the sum and only stops adding to it; it takes reset() to bring it back
    // to zero.
    EXPECT_EQ(MLPredictionTiming::total(), timed);
    MLPredictionTiming::reset();
    EXPECT_EQ(MLPredictionTiming::total().count(), 0);
}

// A cached bundle is complete when every file a load reads is there, whatever the backend's file
// is called; a Core ML program file is never asked for.
TEST(MLModelCompleteness, AFolderIsCompleteWhenItHoldsWhatALoadReads) {
    const std::string out = R"("outputs": [{"name": "y", "dataType": "float32", "shape": [1]}])";
    // Names no file, so the folder must hold the default model.pt. The manifest below it names
    // w.pt instead, and the scripted one needs no file at all.
    const std::string torch = R"({"formatVersion": 1, "backend": "torchscript", )" + out + "}";
    const std::string named = R"({"formatVersion": 1, "backend": "torchscript", "file": "w.pt", )" + out + "}";
    const std::string scripted = R"({"formatVersion": 1, "backend": "scripted", )" + out + "}";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, content
        bool complete;
    };
    // The marker may be empty but the TorchScript file may not. In the last case model.pt is there
    // while the manifest names w.pt, so the default name must not serve as a fallback. A model.mil
    // does not make up for what is absent.
    for (const auto& c : std::vector<Case>{
             {"TorchScript with its file", {{"coremldata.bin", ""}, {"model.json", torch}, {"model.pt", "pt"}}, true},
             {"the file the manifest names", {{"coremldata.bin", ""}, {"model.json", named}, {"w.pt", "pt"}}, true},
             {"scripted: no file", {{"coremldata.bin", ""}, {"model.json", scripted}}, true},
             {"no compiled marker", {{"model.json", torch}, {"model.pt", "pt"}}, false},
             {"no manifest", {{"coremldata.bin", ""}, {"model.pt", "pt"}, {"model.mil", "program"}}, false},
             {"a manifest that does not parse", {{"coremldata.bin", ""}, {"model.json", "{"}, {"model.pt", "pt"}}, false},
             {"no TorchScript file", {{"coremldata.bin", ""}, {"model.json", torch}, {"model.mil", "program"}}, false},
             {"an empty TorchScript file", {{"coremldata.bin", ""}, {"model.json", torch}, {"model.pt", ""}}, false},
             {"not the named file", {{"coremldata.bin", ""}, {"model.json", named}, {"model.pt", "pt"}}, false},
         }) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so a file written for one cannot complete another.
        testsupport::TempDir dir;
        const auto bundle = dir / "M.mlmodelc";
        std::filesystem::create_directories(bundle);
        // Opening the stream creates the file even if the content is empty, as it is for the
        // marker.
        for (const auto& [name, content] : c.files) std::ofstream(bundle / name) << content;
        EXPECT_EQ(MLModel::hasCompleteFiles(bundle), c.complete);
    }
    testsupport::TempDir dir;
    // A folder that does not exist is simply incomplete: the answer is false and not an error.
    EXPECT_FALSE(MLModel::hasCompleteFiles(dir / "missing.mlmodelc"));
}
