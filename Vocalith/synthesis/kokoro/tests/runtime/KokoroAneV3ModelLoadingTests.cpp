/*
 * Checks, on real temporary folders, how model files are found by bucket number and how loadModel
 * chooses between a compiled folder and a package. The helpers write a small scripted model and
 * turn it into a package by taking one file away. The loading tests then look at what is on disk
 * afterwards: which folders remain, and whether a marker file placed in a compiled folder is still
 * there. That tells reuse from rebuilding, which the returned model alone would not show.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3Error.h"
#include "Vocalith/synthesis/kokoro/runtime/KokoroAneV3ModelLoading.h"
#include "platform/ml/MLScriptedModel.h"
#include "platform/testsupport/Errors.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;
using namespace vocalith::kokorov3;
using platform::ml::MLComputeUnits;
using testsupport::catchError;
namespace fs = std::filesystem;

namespace {

void writeModel(const fs::path& folder) {
    using T = platform::ml::MLMultiArrayDataType;
    // The handler captures nothing, so it stays valid after the test that registered it has ended.
    platform::ml::registerScriptedModel("kokoro-v3-loading", [](platform::ml::ScriptedCall& call) {
        call.output("y")->setValue(0, call.input("x").value(0));
    });
    platform::ml::writeScriptedModel(folder, "kokoro-v3-loading", {{"x", T::float32, {1}}}, {{"y", T::float32, {1}}});
}

// A package is a compiled folder without coremldata.bin.
void writePackage(const fs::path& folder) {
    writeModel(folder);
    fs::remove(folder / "coremldata.bin");
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(KokoroAneV3ModelLoading, BucketsAreTheDistinctNumberedModelsOfThePrefix) {
    testsupport::TempDir dir;
    // 64 is listed before 32, and 32 exists in both forms, yet the result is ascending and holds
    // 32 once. The names with "x", "12a" or nothing where the number belongs are left out, as is
    // the one without the underscore.
    for (const char* name : {"KokoroAlbert_64.mlpackage", "KokoroAlbert_32.mlpackage", "KokoroAlbert_32.mlmodelc",
                             "KokoroAlbert_x.mlpackage", "KokoroAlbert_.mlpackage", "KokoroAlbert_12a.mlmodelc",
                             "KokoroDecoderPre_120.mlmodelc", "KokoroAlbert.mlmodelc"})
        fs::create_directories(dir / name);
    // 16 must not show up among the buckets: a JSON file with a fitting prefix and number is still
    // no model.
    testsupport::writeFile(dir / "KokoroAlbert_16.json", "{}");
    EXPECT_EQ(staticBuckets(dir.path(), "KokoroAlbert_"), (std::vector<std::int64_t>{32, 64}));
    EXPECT_EQ(staticBuckets(dir.path(), "KokoroDecoderPre_"), (std::vector<std::int64_t>{120}));

    struct Name {
        const char* file;
        std::optional<std::int64_t> length;
    };
    // One leading sign is accepted, two are not, and neither is a space after the digits. The
    // twenty nines exceed the 64-bit range and give no length instead of a wrapped one. Text after
    // the extension or a prefix in another case also rules a name out.
    for (const Name n : {Name{"KokoroAlbert_+7.mlmodelc", 7}, Name{"KokoroAlbert_-3.mlpackage", -3},
                         Name{"KokoroAlbert_+-3.mlpackage", std::nullopt}, Name{"KokoroAlbert_7 .mlpackage", std::nullopt},
                         Name{"KokoroAlbert_99999999999999999999.mlmodelc", std::nullopt},
                         Name{"KokoroAlbert_8.mlmodelc.1B4E28BA", std::nullopt}, Name{"kokoroAlbert_8.mlmodelc", std::nullopt}})
        EXPECT_EQ(bucketLength(n.file, "KokoroAlbert_"), n.length) << n.file;

    testsupport::TempDir empty;
    // A folder without models is an ordinary empty result, but a folder that does not exist is an
    // error the caller sees.
    EXPECT_TRUE(staticBuckets(empty.path(), "KokoroAlbert_").empty());
    EXPECT_THROW(staticBuckets(empty / "absent", "KokoroAlbert_"), fs::filesystem_error);
}

TEST(KokoroAneV3ModelLoading, APackageIsCompiledOnceAndKeptBesideIt) {
    testsupport::TempDir dir;
    writePackage(dir / "Model.mlpackage");
    auto first = loadModel(dir.path(), "Model", MLComputeUnits::cpuAndGPU, true);
    EXPECT_EQ(first->configuration().computeUnits, MLComputeUnits::cpuAndGPU);
    EXPECT_TRUE(first->configuration().allowLowPrecisionAccumulationOnGPU);
    // The exact list also proves that the package itself is kept after compiling.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"Model.mlmodelc", "Model.mlpackage"}))
        << "no staging copy survives";
    // This is the file writePackage took away, so finding it here shows that the folder came from
    // compiling and is not a plain copy of the package.
    EXPECT_TRUE(fs::exists(dir / "Model.mlmodelc" / "coremldata.bin"));

    // The second load takes the compiled folder as it is: a mark left in it stays.
    testsupport::writeFile(dir / "Model.mlmodelc" / "mark", "kept");
    // Other compute units and another precision flag are asked for, and the same compiled folder
    // still serves: the settings belong to the load, not to the files.
    loadModel(dir.path(), "Model", MLComputeUnits::cpuAndNeuralEngine, false);
    EXPECT_TRUE(fs::exists(dir / "Model.mlmodelc" / "mark"));

    // A compiled folder and a package: the package is not touched.
    testsupport::TempDir both;
    writeModel(both / "Model.mlmodelc");
    testsupport::writeFile(both / "Model.mlmodelc" / "mark", "kept");
    fs::create_directories(both / "Model.mlpackage");  // not even a valid package
    loadModel(both.path(), "Model", MLComputeUnits::cpuAndNeuralEngine, false);
    EXPECT_TRUE(fs::exists(both / "Model.mlmodelc" / "mark"));
    // Still empty, so nothing was written into the package either.
    EXPECT_TRUE(fs::is_empty(both / "Model.mlpackage"));
}

TEST(KokoroAneV3ModelLoading, ADamagedCompiledCopyIsRebuiltFromItsPackage) {
    testsupport::TempDir dir;
    writePackage(dir / "Model.mlpackage");
    fs::create_directories(dir / "Model.mlmodelc");
    // The folder exists but its description cannot be parsed, so checking for the folder alone
    // would not be enough to decide that it is usable.
    testsupport::writeFile(dir / "Model.mlmodelc" / "model.json", "{ damaged");
    auto model = loadModel(dir.path(), "Model", MLComputeUnits::cpuAndNeuralEngine, false);
    EXPECT_TRUE(model);
    // The rebuilt folder takes the damaged one's name, and neither the damaged copy nor a staging
    // folder stays behind.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"Model.mlmodelc", "Model.mlpackage"}));

    // Without its package the damaged copy's error is passed on.
    testsupport::TempDir alone;
    fs::create_directories(alone / "Model.mlmodelc");
    testsupport::writeFile(alone / "Model.mlmodelc" / "model.json", "{ damaged");
    EXPECT_THROW(loadModel(alone.path(), "Model", MLComputeUnits::cpuAndNeuralEngine, false), std::exception);
    EXPECT_TRUE(fs::exists(alone / "Model.mlmodelc")) << "nothing is removed when nothing can replace it";
}

TEST(KokoroAneV3ModelLoading, NeitherFormIsAMissingModelByBareName) {
    testsupport::TempDir dir;
    auto error = catchError<KokoroAneV3Error>(
        [&] { loadModel(dir.path(), "KokoroSourceGenerator", MLComputeUnits::cpuAndGPU, false); });
    ASSERT_TRUE(error);
    // The error holds the name as the caller gave it, with no folder or extension added.
    EXPECT_EQ(*error, KokoroAneV3Error::missingModel("KokoroSourceGenerator"));
    // The check is that this returns: an exception here would fail the test.
    removeItemQuietly(dir / "absent");  // nothing to remove, nothing reported
}
