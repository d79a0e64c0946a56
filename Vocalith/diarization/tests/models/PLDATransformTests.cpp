/*
 * Checks PLDATransform against a scripted model that adds the two halves of each 256-value
 * embedding into 128 rho values. Embeddings go through transform, which checks their sizes, warms
 * the model up once and then predicts in batches; the recorded row counts show which predictions
 * took place. Further tests cover unusable models, a failing warm-up, cancellation and the cosine
 * score.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "ScriptedModels.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "Vocalith/diarization/offline/PLDATransform.h"
#include "platform/log/Log.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using testsupport::catchError;

namespace {

// rho[j] = embedding[j] + embedding[j + 128]; records the rows of every call.
struct PldaModel {
    testsupport::TempDir dir{"plda"};
    std::shared_ptr<std::vector<std::int64_t>> calls = std::make_shared<std::vector<std::int64_t>>();
    std::shared_ptr<std::atomic<bool>> failWarmUp = std::make_shared<std::atomic<bool>>(false);
    // Read when make is called, for the declared shape and for the callback, so a test has to
    // change it before that.
    std::int64_t rhoColumns = 128;

    std::shared_ptr<platform::ml::MLModel> make(const std::string& script, const std::string& outputName = "rho") {
        return test::scriptedModel(
            dir.path(), script, {{"embeddings", test::f32, {-1, 256}}}, {{outputName, test::f32, {-1, rhoColumns}}},
            [calls = calls, failWarmUp = failWarmUp, outputName, columns = rhoColumns](platform::ml::ScriptedCall& call) {
                const auto& in = call.input("embeddings");
                const std::int64_t n = in.shape()[0];
                bool allZero = true;
                for (std::int64_t i = 0; i < in.count(); ++i) allZero &= in[i] == 0;
                // A warm-up is recognised as a single all-zero row. The throw comes before the
                // count is recorded, so a refused warm-up leaves no entry in calls.
                if (n == 1 && allZero && *failWarmUp) throw std::runtime_error("warm-up refused");
                calls->push_back(n);
                auto out = call.output(outputName, {n, columns});
                // With fewer than 128 columns only those that exist are written.
                for (std::int64_t i = 0; i < n; ++i)
                    for (std::int64_t j = 0; j < columns && j < 128; ++j)
                        out->setValue(i * columns + j, in[i * 256 + j] + in[i * 256 + j + 128]);
            });
    }
};

// Row i holds i + 1, plus j / 4 in the lower half, so rho[i][j] is 2 (i + 1) + j / 4: 97.75 for
// row 32, column 127. These values are exact in a float, and a swapped row or column changes the
// result.
std::vector<std::vector<float>> rows(int n) {
    std::vector<std::vector<float>> r(n, std::vector<float>(256));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 256; ++j) r[i][j] = static_cast<float>(i + 1) + (j < 128 ? 0.25f * j : 0.0f);
    return r;
}

}  // namespace

TEST(PLDATransform, BatchesOfAtMost32AfterOneWarmUp) {
    PldaModel model;
    const PLDATransform plda(model.make("plda-batches"), std::vector<double>(128, 2.0));
    // The type is spelled out because transform also accepts a single embedding.
    EXPECT_TRUE(plda.transform(std::vector<std::vector<float>>{}).empty());
    EXPECT_TRUE(model.calls->empty()) << "nothing for an empty input";

    const auto input = rows(33);
    const auto rho = plda.transform(input);
    EXPECT_EQ(*model.calls, (std::vector<std::int64_t>{1, 32, 1})) << "warm-up, then 32 and 1 rows";
    ASSERT_EQ(rho.size(), 33u);
    // Rows 31 and 32 lie on either side of the batch border, where a wrong offset into the result
    // would show.
    for (int i : {0, 31, 32})
        for (int j : {0, 127}) EXPECT_DOUBLE_EQ(rho[i][j], input[i][j] + input[i][j + 128]);

    const auto single = plda.transform(std::vector<float>(256, 0.0f));
    EXPECT_EQ(single, std::vector<double>(128, 0.0));
    EXPECT_EQ(plda.psi(), std::vector<double>(128, 2.0));
}

TEST(PLDATransform, RefusesWhatItCannotReadWithoutPredicting) {
    PldaModel model;
    const PLDATransform plda(model.make("plda-refusals"), {});
    auto input = rows(3);
    // One short row between two good ones refuses the whole input, and before the warm-up, as the
    // empty calls list confirms.
    input[1].resize(255);
    auto error = catchError<OfflineDiarizationError>([&] { plda.transform(input); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "Invalid configuration: Expected 256-dim embeddings, got 255");
    error = catchError<OfflineDiarizationError>([&] { plda.transform(std::vector<float>(10)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload(), "Expected 256-dim embedding, got 10");
    EXPECT_TRUE(model.calls->empty());

    // A model without "rho", or with fewer values than the rows need, is an error, never a read
    // past the output.
    PldaModel other;
    error = catchError<OfflineDiarizationError>(
        [&] { PLDATransform(other.make("plda-no-rho", "features"), {}).transform(rows(2)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload(), "PldaRho model did not produce rho output");
    PldaModel narrow;
    // Two rows then yield 128 values where 256 are needed.
    narrow.rhoColumns = 64;
    error = catchError<OfflineDiarizationError>([&] { PLDATransform(narrow.make("plda-narrow"), {}).transform(rows(2)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), OfflineDiarizationError::Case::processingFailed);
}

TEST(PLDATransform, AFailingWarmUpIsOnlyLogged) {
    PldaModel model;
    *model.failWarmUp = true;
    platform::log::ScopedCapture log;
    const PLDATransform plda(model.make("plda-warmup"), {});
    // Two non-zero rows do not look like a warm-up, so the model accepts them although failWarmUp
    // is still set.
    EXPECT_EQ(plda.transform(rows(2)).size(), 2u);
    EXPECT_FALSE(log.sink().matching("PLDA warmup skipped due to error: ").empty());
}

TEST(PLDATransform, CancellationBetweenBatches) {
    PldaModel model;
    const PLDATransform plda(model.make("plda-cancel"), {});
    std::stop_source stop;
    // Stopping before the call keeps the test free of timing; the 40 rows would otherwise take
    // batches of 32 and 8.
    stop.request_stop();
    EXPECT_THROW(plda.transform(rows(40), stop.get_token()), platform::CancellationError);
}

TEST(PLDATransform, CosineScore) {
    PldaModel model;
    const PLDATransform plda(model.make("plda-score"), {});
    std::vector<double> a(128), b(128, 0.0), c(127, 1.0);
    for (int i = 0; i < 128; ++i) a[i] = 0.5 + i;
    EXPECT_NEAR(plda.score(a, a), 1.0, 1e-12);
    // A zero vector has no direction: the score is 0, not the NaN of a division by zero.
    EXPECT_EQ(plda.score(a, b), 0.0);
    // Vectors of 127 values score 0 even against themselves, where the cosine would be 1.
    EXPECT_EQ(plda.score(c, c), 0.0);
    std::vector<double> minus(a);
    for (double& x : minus) x = -x;
    EXPECT_NEAR(plda.score(a, minus), -1.0, 1e-12);
}
