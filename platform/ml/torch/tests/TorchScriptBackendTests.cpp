/*
 * Loads compiled-model folders from the fixtures directory, runs them through the public model
 * calls and compares the outputs with numbers the tests work out themselves. The fixture class
 * registers the TorchScript backend before each of its tests; from there a test goes from load to
 * prediction, with a state in between where the model keeps one. Tests that need a broken or
 * altered folder edit a copy in a temporary directory. The thread tests that depend on
 * process-wide settings run in a child process and report through its exit code and a line on
 * stderr.
 */
#include <ATen/Parallel.h>
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "../../tests/ArrayValues.h"
#include "platform/ml/MLModel.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/ml/torch/TorchScriptBackend.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace platform::ml;
using platform::ml::test::array;
using platform::ml::test::valuesOf;
namespace fs = std::filesystem;

namespace {

// Shared by the tests and never written to here: a test that changes a manifest or removes a file
// copies the folder first.
const fs::path fixtures = ML_TORCH_FIXTURES;

MLModelConfiguration function(const char* name) {
    MLModelConfiguration c;
    c.functionName = name;
    return c;
}

// What the Affine fixture computes: y = x W + b, W[i][j] = (i+1)/2 - j/4, b[j] = j.
std::vector<double> affine(const std::vector<double>& x) {
    // x holds two rows of four values, row after row, so eight are read; y gets two rows of three
    // in the same layout.
    std::vector<double> y(6);
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 3; ++j) {
            double v = j;
            // For the row {1, 0.5, -2, 3} and j = 0 the weights are 0.5, 1, 1.5 and 2, giving 0.5
            // + 0.5 - 3 + 6 = 4. Each further column adds 1 minus a quarter of the row's sum, here
            // 0.375, so the row of y is 4, 4.375, 4.75.
            for (int i = 0; i < 4; ++i) v += x[r * 4 + i] * ((i + 1) * 0.5 - j * 0.25);
            y[r * 3 + j] = v;
        }
    return y;
}

// Throws std::bad_optional_access, failing the test, when `f` throws nothing.
template <class F>
MLModelError errorOf(F&& f) {
    return testsupport::catchError<MLModelError>(std::forward<F>(f)).value();
}

class TorchScriptBackend : public ::testing::Test {
protected:
    // Runs once per test, so registration is repeated within one process and has to tolerate that.
    void SetUp() override { registerTorchScriptBackend(); }
};

}  // namespace

TEST_F(TorchScriptBackend, PredictsThroughTheSameCallsAsAScriptedModel) {
    const std::vector<double> x = {1, 0.5, -2, 3, 0.25, 0, 1, -1};
    // Used twice: the scripted twin writes these numbers as its output, and both models are
    // checked against them.
    const auto expected = affine(x);

    // A scripted twin of the fixture, loaded and called the same way.
    registerScriptedModel("Affine", [&](ScriptedCall& call) {
        auto y = call.output("y");
        auto sum = call.output("sum");
        auto argmax = call.output("argmax");
        for (int r = 0; r < 2; ++r) {
            double total = 0;
            int best = 0;
            for (int j = 0; j < 3; ++j) {
                y->setValue(r * 3 + j, expected[r * 3 + j]);
                total += expected[r * 3 + j];
                // The strict comparison keeps the lowest index when two columns tie.
                if (expected[r * 3 + j] > expected[r * 3 + best]) best = j;
            }
            sum->setValue(r, total);
            argmax->setValue(r, best);
        }
    });
    testsupport::TempDir dir;
    fs::copy(fixtures / "Affine.mlmodelc", dir / "Affine.mlmodelc", fs::copy_options::recursive);
    auto manifest = MLModelManifest::read(dir / "Affine.mlmodelc");
    // Only the backend name changes. The description of inputs and outputs stays the fixture's, so
    // both folders face the same checks below.
    manifest.backend = "scripted";
    manifest.writeCompiledModel(dir / "Affine.mlmodelc");

    // The first folder runs the TorchScript file, the second the scripted twin; the folder in the
    // failure message tells which one went wrong.
    for (const auto& folder : {fixtures / "Affine.mlmodelc", dir / "Affine.mlmodelc"}) {
        auto model = MLModel::load(folder);
        EXPECT_EQ(model->modelDescription().inputDescriptionsByName.at("x").multiArrayConstraint->dataType,
                  MLMultiArrayDataType::float16);
        // All eight values are exact in half precision, so converting the input adds no error to
        // the comparison.
        auto input = array({2, 4}, x, MLMultiArrayDataType::float16);
        auto out = model->prediction(MLDictionaryFeatureProvider({{"x", MLFeatureValue(input)}}));
        auto y = out->featureValue("y")->multiArrayValue();
        // The type and shape checks stop the test on failure, because the loop below reads six
        // elements by flat index.
        ASSERT_EQ(y->dataType(), MLMultiArrayDataType::float32) << folder;
        ASSERT_EQ(y->shape(), (std::vector<std::int64_t>{2, 3}));
        for (int i = 0; i < 6; ++i) EXPECT_NEAR((*y)[i], expected[i], 1e-5) << folder << " " << i;
        auto sum = out->featureValue("sum")->multiArrayValue();
        EXPECT_EQ(sum->dataType(), MLMultiArrayDataType::float16);  // declared float16, run in float32
        // The tolerance is wider than for y because the sum is stored in half precision. The first
        // sum is 13.125, and between 8 and 16 neighbouring float16 values lie 1/128 apart, so
        // rounding can cost up to about 0.004.
        EXPECT_NEAR((*sum)[0], expected[0] + expected[1] + expected[2], 1e-2);
        auto argmax = out->featureValue("argmax")->multiArrayValue();
        EXPECT_EQ(argmax->dataType(), MLMultiArrayDataType::int32);
        // The rows of x sum to 2.5 and 0.25, so y rises by 0.375 and 0.9375 per column and the
        // last column wins in both.
        EXPECT_EQ(valuesOf(*argmax), (std::vector<double>{2, 2}));  // y grows with j for these rows
    }
}

// Results must land in the caller's own arrays, including one whose rows are not contiguous. For
// this input y is {15, 13.5, 12} and {-15, -11.5, -8}.
TEST_F(TorchScriptBackend, WritesOutputsIntoBackingsInPlace) {
    auto model = MLModel::load(fixtures / "Affine.mlmodelc");
    // The fill value -9 matches no expected result, so a write that strays into the padding shows.
    std::vector<float> yStorage(2 * 16, -9);  // rows padded to 16 elements
    // The strides count elements, not bytes: row 1 starts at yStorage[16] although a row has only
    // three values. The array is made over yStorage, which therefore has to outlive the
    // predictions.
    auto y = MLMultiArray::make(yStorage.data(), {2, 3}, MLMultiArrayDataType::float32, {16, 1});
    auto sum = MLMultiArray::make({2, 1}, MLMultiArrayDataType::float16);
    MLPredictionOptions options;
    // argmax is given no backing, so a partial set of backings has to be accepted.
    options.outputBackings = {{"y", y}, {"sum", sum}};
    const std::vector<double> x = {1, 2, 3, 4, -1, -2, -3, -4};
    const auto expected = affine(x);
    // The second round shows that the same backings can be written again.
    for (int round = 0; round < 2; ++round) {
        auto out = model->prediction(
            MLDictionaryFeatureProvider({{"x", MLFeatureValue(array({2, 4}, x, MLMultiArrayDataType::float32))}}),
            options);
        // Compares pointers, not contents: the provider must hand back the very array that was
        // passed in.
        EXPECT_EQ(out->featureValue("y")->multiArrayValue(), y);
        EXPECT_EQ(out->featureValue("sum")->multiArrayValue(), sum);
        EXPECT_NEAR(yStorage[0], expected[0], 1e-5);
        // Row 1, column 2: offset 16 + 2 in the padded storage, but 1 * 3 + 2 = 5 in the dense
        // expected values.
        EXPECT_NEAR(yStorage[16 + 2], expected[5], 1e-5);
        EXPECT_EQ(yStorage[3], -9.0f);  // padding untouched
        EXPECT_NEAR((*sum)[1], expected[3] + expected[4] + expected[5], 1e-2);
    }
}

// Each call adds x to the state "total", counts itself in "calls" and returns twice the new total.
// The inputs are exact in half precision, so the comparisons can be exact as well.
TEST_F(TorchScriptBackend, AStatefulModelCarriesItsStateAcrossCalls) {
    auto model = MLModel::load(fixtures / "Accumulator.mlmodelc");
    EXPECT_EQ(model->modelDescription().stateDescriptionsByName.size(), 2u);
    auto state = model->makeState();
    auto x = array({1, 4}, {1, 0.5, -2, 0.25});
    MLDictionaryFeatureProvider input({{"x", MLFeatureValue(x)}});
    // The results of the first two calls are ignored; what counts is the effect they leave in the
    // state.
    model->prediction(input, *state);
    model->prediction(input, *state);
    auto out = model->prediction(input, *state);
    // After three calls the totals are 3, 1.5, -6 and 0.75, and the output is twice that.
    EXPECT_EQ(valuesOf(*out->featureValue("doubled")->multiArrayValue()), (std::vector<double>{6, 3, -12, 1.5}));
    state->withMultiArray("total", [](MLMultiArray& total) {
        EXPECT_EQ(total.dataType(), MLMultiArrayDataType::float16);
        EXPECT_EQ(valuesOf(total), (std::vector<double>{3, 1.5, -6, 0.75}));
        // A write by the caller must reach the network: the next call adds 1 to 100 and returns 2
        // * 101 = 202.
        total.setValue(0, 100);
    });
    state->withMultiArray("calls", [](MLMultiArray& calls) { EXPECT_EQ(calls[0], 3.0); });
    out = model->prediction(input, *state);
    EXPECT_EQ((*out->featureValue("doubled")->multiArrayValue())[0], 202.0);
    // Leaving out the state is an error for a stateful model; it does not fall back to a fresh
    // one.
    EXPECT_NE(errorOf([&] { model->prediction(input); }).description().find("is stateful"), std::string::npos);
}

// A float16 state crosses into single precision once, not at every call (a large decoder's cache
// converted both ways at every step cost a hundred times the step): between calls it keeps what
// the network wrote, and the caller reads it rounded to half precision.
TEST_F(TorchScriptBackend, AHalfPrecisionStateIsConvertedOnceAndRoundedWhenRead) {
    auto model = MLModel::load(fixtures / "Accumulator.mlmodelc");
    auto state = model->makeState();
    // A third has no exact value in either precision, and the half-precision one, about 0.33325,
    // is far enough off for the comparison below to notice a rounded total.
    const float third = 1.0f / 3.0f;
    MLDictionaryFeatureProvider input({{"x", MLFeatureValue(array({1, 4}, {third, 1000.25, 0, 0}))}});
    model->prediction(input, *state);
    model->prediction(input, *state);
    auto out = model->prediction(input, *state);
    // In single precision throughout: 1000.25 is no half-precision number and three of them are
    // 3000.75, which a half-precision total rounded at every call (1000, 2000, 3000) never reaches.
    const auto doubled = valuesOf(*out->featureValue("doubled")->multiArrayValue());
    // Adds in the same order and precision as three calls starting from a zero total.
    EXPECT_FLOAT_EQ(static_cast<float>(doubled[0]), 2 * (third + third + third));
    // 2 * 3000.75, exact in single precision.
    EXPECT_EQ(doubled[1], 6001.5);
    state->withMultiArray("total", [](MLMultiArray& total) {
        // Between 2048 and 4096 half precision holds only even integers, so the caller reads 3000
        // although the network had reached 3000.75.
        EXPECT_EQ(total[1], static_cast<double>(halfToFloat(floatToHalf(3000.75f))));
    });
    // Read, the state is half precision again, and the next call starts from there.
    out = model->prediction(input, *state);
    // 2 * (3000 + 1000.25) = 8000.5. Had the call continued from the unrounded total, it would
    // return 8002.
    EXPECT_EQ((*out->featureValue("doubled")->multiArrayValue())[1],
              2 * (static_cast<double>(halfToFloat(floatToHalf(3000.75f))) + 1000.25));
}

// The functions are loaded as separate models, yet a state made by one must be accepted by the
// other and show its writes: prefill fills rows of the cache, generate reads them.
TEST_F(TorchScriptBackend, TwoFunctionsOfOneFileShareAState) {
    auto prefill = MLModel::load(fixtures / "TwoFunctions.mlmodelc", function("prefill"));
    auto generate = MLModel::load(fixtures / "TwoFunctions.mlmodelc", function("generate"));
    auto byDefault = MLModel::load(fixtures / "TwoFunctions.mlmodelc");
    // Without a configuration the manifest's default function is chosen.
    EXPECT_EQ(byDefault->modelDescription().functionName, "generate");
    // The description belongs to the chosen function, so prefill lists its own input "rows".
    EXPECT_EQ(prefill->modelDescription().inputDescriptionsByName.count("rows"), 1u);

    auto state = generate->makeState();
    // Two rows at position 0, then one at position 2; the rows input has an open dimension.
    auto position = array({1}, {0}, MLMultiArrayDataType::int32);
    auto out = prefill->prediction(
        MLDictionaryFeatureProvider({{"rows", MLFeatureValue(array({1, 2, 4}, {1, 2, 3, 4, 10, 20, 30, 40}))},
                                     {"position", MLFeatureValue(position)}}),
        *state);
    // The returned position goes straight into the next call as its input: 0 plus two rows gives
    // 2.
    auto next = out->featureValue("new_position")->multiArrayValue();
    EXPECT_EQ((*next)[0], 2.0);
    prefill->prediction(MLDictionaryFeatureProvider({{"rows", MLFeatureValue(array({1, 1, 4}, {0.5, 0.5, 0.5, 0.5}))},
                                                     {"position", MLFeatureValue(next)}}),
                        *state);
    out = generate->prediction(MLDictionaryFeatureProvider({{"x", MLFeatureValue(array({1, 4}, {0, 0, 0, 1}))}}), *state);
    // Each column is the sum of the three cached rows and x. The first is 1 + 10 + 0.5 + 0 = 11.5,
    // the last 4 + 40 + 0.5 + 1 = 45.5.
    EXPECT_EQ(valuesOf(*out->featureValue("y")->multiArrayValue()), (std::vector<double>{11.5, 22.5, 33.5, 45.5}));
    state->withMultiArray("cache", [](MLMultiArray& cache) {
        // The single row of the second prefill call went to index 2, after the two rows of the
        // first.
        EXPECT_EQ(cache.value({2, 3}), 0.5);
        EXPECT_EQ(cache.value({3, 0}), 0.0);
    });
}

// Each case damages a fresh copy of a working fixture in one way and checks that the error names
// that cause. All but the last are refused at load.
TEST_F(TorchScriptBackend, RefusesFoldersItCannotRun) {
    testsupport::TempDir dir;
    int copies = 0;
    auto copyOf = [&](const char* name) {
        // The counter goes in front of the name, as in "1Affine.mlmodelc", so two copies of one
        // fixture do not collide and the folder keeps its extension.
        auto to = dir / (std::to_string(++copies) + name);
        fs::copy(fixtures / name, to, fs::copy_options::recursive);
        return to;
    };
    auto noFile = copyOf("Affine.mlmodelc");
    fs::remove(noFile / "model.pt");
    auto e = errorOf([&] { MLModel::load(noFile); });
    EXPECT_EQ(e.errorCode(), MLModelErrorCode::io);
    EXPECT_NE(e.description().find("Cannot read TorchScript file"), std::string::npos) << e.description();
    // Stops here on null, since the next line dereferences the underlying error.
    ASSERT_NE(e.underlying(), nullptr);
    EXPECT_EQ(e.underlying()->domain(), "TorchScript");

    auto noMarker = copyOf("Accumulator.mlmodelc");
    fs::remove(noMarker / "coremldata.bin");
    EXPECT_NE(errorOf([&] { MLModel::load(noMarker); }).description().find("Missing coremldata.bin"), std::string::npos);

    // A manifest that declares fewer inputs than the method takes.
    auto arity = copyOf("TwoFunctions.mlmodelc");
    auto manifest = MLModelManifest::read(arity);
    // States are arguments of the method too: generate takes x and the cache, and with the states
    // cleared the manifest accounts for x alone.
    manifest.states.clear();
    manifest.writeCompiledModel(arity);
    e = errorOf([&] { MLModel::load(arity, function("generate")); });
    EXPECT_NE(e.description().find("takes 2 arguments where the manifest declares 1"), std::string::npos)
        << e.description();

    // A function the file lacks.
    auto method = copyOf("Mlp.mlmodelc");
    manifest = MLModelManifest::read(method);
    // The manifest's function name is looked up as a method of the TorchScript file, so a renamed
    // entry finds nothing.
    manifest.functions[0].name = "decode";
    manifest.hasFunctionTable = true;
    manifest.writeCompiledModel(method);
    EXPECT_NE(errorOf([&] { MLModel::load(method); }).description().find("has no method \"decode\""),
              std::string::npos);

    // A network that fails at run time: the declared shape is open, the matrix product is not.
    auto shape = copyOf("Mlp.mlmodelc");
    manifest = MLModelManifest::read(shape);
    // -1 marks an open dimension, so an input of width 7 passes the manifest's check and the
    // mismatch first shows inside the network.
    manifest.functions[0].inputs[0].shape = {1, -1};
    manifest.writeCompiledModel(shape);
    auto model = MLModel::load(shape);
    e = errorOf([&] {
        model->prediction(MLDictionaryFeatureProvider({{"x", MLFeatureValue(array({1, 7}, {}))}}));
    });
    // A failure while running is reported as generic, unlike the unreadable file above, which is
    // an io error; the TorchScript error stays in the chain.
    EXPECT_EQ(e.errorCode(), MLModelErrorCode::generic);
    EXPECT_TRUE(e.chainContains("TorchScript"));
}

// The fixture returns its input and its state unchanged, the case in which a result could most
// easily share their memory. Both are overwritten after the call, and the results must keep the
// values from the time of the call.
TEST_F(TorchScriptBackend, ResultsNeverAliasTheCallersInputsOrState) {
    auto model = MLModel::load(fixtures / "Passthrough.mlmodelc");
    auto state = model->makeState();
    state->withMultiArray("cache", [](MLMultiArray& cache) { cache.setValue(1, 5); });
    auto x = array({2}, {1, 2});
    auto out = model->prediction(MLDictionaryFeatureProvider({{"x", MLFeatureValue(x)}}), *state);
    x->setValue(0, 100);
    state->withMultiArray("cache", [](MLMultiArray& cache) { cache.setValue(1, 50); });
    EXPECT_EQ(valuesOf(*out->featureValue("same")->multiArrayValue()), (std::vector<double>{1, 2}));
    EXPECT_EQ(valuesOf(*out->featureValue("cache")->multiArrayValue()), (std::vector<double>{0, 5}));
    // Destroys the state before the result is read once more, so a result that merely pointed into
    // it would be caught.
    state.reset();
    EXPECT_EQ((*out->featureValue("cache")->multiArrayValue())[1], 5.0);  // outlives the state
}

// A model runs with its attributes folded into its graph, which must not change what it computes:
// attributes its method writes stay live, and a result made of the weights alone is still the
// caller's own to write into.
TEST_F(TorchScriptBackend, FoldingTheWeightsInChangesNoResult) {
    auto counter = MLModel::load(fixtures / "Counter.mlmodelc");
    MLDictionaryFeatureProvider zero({{"x", MLFeatureValue(array({1}, {0}))}});
    // The input stays zero, so the rise from 2 to 4 to 6 can only come from an attribute the
    // method updates. Folded in as a constant, it would give 2 every time.
    for (const double expected : {2.0, 4.0, 6.0})
        EXPECT_EQ((*counter->prediction(zero)->featureValue("y")->multiArrayValue())[0], expected);

    auto table = MLModel::load(fixtures / "Table.mlmodelc");
    MLDictionaryFeatureProvider x({{"x", MLFeatureValue(array({3}, {0, 1, 2}))}});
    for (int round = 0; round < 2; ++round) {
        auto out = table->prediction(x);
        EXPECT_EQ(valuesOf(*out->featureValue("table")->multiArrayValue()), (std::vector<double>{1, 2, 3}));
        EXPECT_EQ(valuesOf(*out->featureValue("doubled")->multiArrayValue()), (std::vector<double>{2, 4, 6}));
        EXPECT_EQ(valuesOf(*out->featureValue("y")->multiArrayValue()), (std::vector<double>{1, 2, 3}));
        // Overwrites the returned arrays. If one shared memory with the folded weights, the second
        // round would read -7 where it expects the original number.
        for (const char* name : {"table", "doubled", "y"}) out->featureValue(name)->multiArrayValue()->setValue(0, -7);
    }
}

// A module that folding cannot handle must still load and give its result, 2 for a zero input.
TEST_F(TorchScriptBackend, AModuleThatCannotBeFoldedRunsAsRead) {
    auto swappable = MLModel::load(fixtures / "Swappable.mlmodelc");
    MLDictionaryFeatureProvider zero({{"x", MLFeatureValue(array({1}, {0}))}});
    EXPECT_EQ((*swappable->prediction(zero)->featureValue("y")->multiArrayValue())[0], 2.0);
}

TEST(TorchScriptThreads, ShortCallsGetOneThreadAndOthersTheUsableCores) {
    using std::chrono::milliseconds;
    // A call strictly shorter than torchShortCall gets one thread; from exactly that duration on
    // it gets the usable cores. A count of 0 cores still yields one thread.
    const struct {
        std::chrono::nanoseconds fastest;
        int usable;
        int threads;
    } cases[] = {
        {std::chrono::microseconds(80), 8, 1},
        {torchShortCall - std::chrono::nanoseconds(1), 8, 1},
        {torchShortCall, 8, 8},
        {milliseconds(900), 3, 3},
        {milliseconds(900), 1, 1},
        {milliseconds(900), 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intraOpThreadsFor(c.fastest, c.usable), c.threads)
            << c.fastest.count() << " ns on " << c.usable << " cores";
}

namespace {
// Linux keeps one directory per live thread under /proc/self/task, so the count includes the
// calling thread.
int processThreads() {
    int count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}
}  // namespace

// A model whose calls are short runs on the calling thread alone, whatever libtorch was told before
// or after registration, and neither registering nor running it starts a thread. Its operators
// are large enough that libtorch would split them if it were let. Fresh process: threads and
// registration are per process.
TEST(TorchScriptThreads, AShortModelStartsNoThread) {
    // This style starts the test binary anew for the child, so threads and registrations left by
    // earlier tests are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The thread count is taken before registration, so the difference covers registering, loading
    // and all the calls. The policy reads 0 while calls are still being measured and 1 once they
    // have proved short. The input cycles through -3 to 3: elements 3 and 5 are 0 and 2, and the
    // expected outputs are 0 and 4.
    EXPECT_EXIT(
        {
            at::set_num_threads(4);
            const int before = processThreads();
            registerTorchScriptBackend();
            auto model = MLModel::load(fixtures / "Wide.mlmodelc");
            const int measuring = intraOpThreads(*model);
            auto x = MLMultiArray::make({1, 1 << 16}, MLMultiArrayDataType::float32);
            for (std::int64_t i = 0; i < x->count(); ++i) x->setValue(i, double(i % 7) - 3);
            MLDictionaryFeatureProvider input({{"x", MLFeatureValue(x)}});
            std::shared_ptr<MLFeatureProvider> out;
            for (int call = 0; call < 2 * torchProbeCalls; ++call) {
                // Halfway, once the probe calls are done, the thread count is raised and the
                // backend registered again; the remaining calls must still start no thread.
                if (call == torchProbeCalls) {
                    at::set_num_threads(4);
                    registerTorchScriptBackend();
                }
                out = model->prediction(input);
            }
            const auto y = out->featureValue("y")->multiArrayValue();
            std::fprintf(stderr, "policy %d then %d, threads started %d, y %g %g\n", measuring,
                         intraOpThreads(*model), processThreads() - before, (*y)[3], (*y)[5]);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "policy 0 then 1, threads started 0, y 0 4");
}

// Registered in a process pinned to two cores, a model that is not short splits an operator over
// two threads, and operators run one at a time. Fresh process: registration is per process.
TEST(TorchScriptThreads, FollowTheCoresTheProcessMayUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cpu_set_t allowed, pinned;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // A local cpu_set_t starts with indeterminate contents, so it has to be cleared before bits
    // are added.
    CPU_ZERO(&pinned);
    int cores = 0;
    // Takes the first two CPUs this process is allowed, which need not be 0 and 1. If only one is
    // allowed, cores ends at 1 and the expected text follows it.
    for (int cpu = 0; cpu < CPU_SETSIZE && cores < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &pinned);
            ++cores;
        }
    // Pinning happens in the child and before registration, because the thread count follows the
    // cores usable at that moment. The parent keeps its own mask, and exit code 2 sets a refused
    // pinning apart from a wrong count.
    EXPECT_EXIT(
        {
            if (sched_setaffinity(0, sizeof pinned, &pinned) != 0) std::exit(2);
            registerTorchScriptBackend();
            const auto threads = torchThreads();
            std::fprintf(stderr, "intra-op %d, inter-op %d\n", threads.intraOp, threads.interOp);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "intra-op " + std::to_string(cores) + ", inter-op 1");
}
