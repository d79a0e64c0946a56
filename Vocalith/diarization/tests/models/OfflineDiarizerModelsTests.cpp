#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "DiarizerHub.h"
#include "Vocalith/diarization/offline/OfflineDiarizationError.h"
#include "platform/ml/MLModelError.h"
#include "platform/testsupport/Errors.h"

using namespace vocalith;
using testsupport::catchError;
namespace fs = std::filesystem;

namespace {

std::string parameters(const std::string& base64) {
    return R"({"tensors": {"psi": {"data_base64": ")" + base64 + R"("}}})";
}

std::string processingFailure(const std::function<void()>& f) {
    const auto error = catchError<OfflineDiarizationError>(f);
    if (!error) return "no error";
    EXPECT_EQ(error->errorCase(), OfflineDiarizationError::Case::processingFailed);
    return error->payload();
}

}  // namespace

TEST(PldaParameters, DecodesPsiOrSaysWhyNot) {
    struct Case {
        const char* name;
        std::string json;
        std::vector<double> psi;
        std::string failure;
    } cases[] = {
        {"1.0 and 2.0, little-endian", parameters("AACAPwAAAEA="), {1.0, 2.0}, ""},
        {"6 bytes give one value, the rest is ignored", parameters("AACAPwAA"), {1.0}, ""},
        {"characters outside the alphabet are skipped", parameters("AAC\\nAP w=="), {1.0}, ""},
        {"extra keys anywhere are ignored",
         R"({"v": 1, "tensors": {"x": 2, "psi": {"shape": [1], "data_base64": "AACAPw=="}}})", {1.0}, ""},
        {"3 bytes", parameters("AAAA"), {}, "PLDA psi tensor is empty"},
        {"no bytes", parameters(""), {}, "PLDA psi tensor is empty"},
        {"a number instead of a string", R"({"tensors": {"psi": {"data_base64": 5}}})", {},
         "Failed to decode PLDA psi parameters"},
        {"not an object", "[1, 2]", {}, "Failed to decode PLDA psi parameters"},
        {"no tensors", R"({"psi": {"data_base64": "AACAPw=="}})", {}, "Failed to decode PLDA psi parameters"},
        {"psi not an object", R"({"tensors": {"psi": "AACAPw=="}})", {}, "Failed to decode PLDA psi parameters"},
        {"one stray symbol is not Base64", parameters("AACAPwAAA"), {}, "Failed to decode PLDA psi parameters"},
        {"data after padding", parameters("AA==AAAA"), {}, "Failed to decode PLDA psi parameters"},
    };
    for (const auto& c : cases) {
        if (c.failure.empty()) {
            EXPECT_EQ(OfflineDiarizerModels::parsePldaPsi(c.json), c.psi) << c.name;
        } else {
            EXPECT_EQ(processingFailure([&] { OfflineDiarizerModels::parsePldaPsi(c.json); }), c.failure) << c.name;
        }
    }
    EXPECT_THROW(OfflineDiarizerModels::parsePldaPsi("{\"tensors\": "), nlohmann::json::parse_error);
    // The stand-ins' writer and the reader agree on every value.
    const std::vector<double> psi{0.5, -3.25, 1e-3, 7.0};
    const auto read = OfflineDiarizerModels::parsePldaPsi(testkit::OfflineDiarizerStandIns::pldaParametersJson(psi));
    ASSERT_EQ(read.size(), psi.size());
    for (std::size_t i = 0; i < psi.size(); ++i) EXPECT_FLOAT_EQ(read[i], psi[i]);
}

TEST(PldaParameters, TheFirstOfFourPlacesWins) {
    testsupport::TempDir dir("plda");
    const std::vector<const char*> places{"speaker-diarization-offline/", "speaker-diarization-coreml/",
                                          "speaker-diarization/", ""};
    EXPECT_EQ(processingFailure([&] { OfflineDiarizerModels::loadPldaPsi(dir.path()); }),
              "PLDA parameters file not found in " + dir.path().string());
    // Each place written in turn (from the last to the first) takes over.
    double value = 1;
    for (const char* place : places) {
        test::writeText(dir / (std::string(place) + "plda-parameters.json"),
                        testkit::OfflineDiarizerStandIns::pldaParametersJson({value}));
        EXPECT_EQ(OfflineDiarizerModels::loadPldaPsi(dir.path()), std::vector<double>{value}) << place;
        value += 1;
    }
    test::writeText(dir / "plda-parameters.json", "{broken");
    EXPECT_THROW(OfflineDiarizerModels::loadPldaPsi(dir.path()), nlohmann::json::parse_error);
    // A link to a device is refused before a byte of it is read.
    std::filesystem::remove(dir / "plda-parameters.json");
    std::filesystem::create_symlink("/dev/zero", dir / "plda-parameters.json");
    const auto device = testsupport::catchError<std::filesystem::filesystem_error>(
        [&] { OfflineDiarizerModels::loadPldaPsi(dir.path()); });
    ASSERT_TRUE(device);
    EXPECT_EQ(device->code(), std::errc::invalid_argument);
}

using OfflineDiarizerModelsLoad = test::DiarizerHubTest;

TEST_F(OfflineDiarizerModelsLoad, DownloadsLoadsAndNamesTheComputeUnits) {
    const auto loaded = OfflineDiarizerModels::load(models());
    EXPECT_TRUE(loaded.segmentationModel && loaded.fbankModel && loaded.embeddingModel && loaded.pldaRhoModel);
    EXPECT_EQ(loaded.pldaPsi, std::vector<double>(128, 1.0));
    EXPECT_GT(loaded.compilationDuration, 0);
    EXPECT_EQ(loaded.fbankModel->configuration().computeUnits, platform::ml::MLComputeUnits::cpuOnly);
    EXPECT_TRUE(logged("Loading offline diarization models from " + models().string()));
    EXPECT_TRUE(logged("Offline diarization models ready (compile: "));
    bool named = false;
    for (const auto& e : log.entries())
        named |= e.message.find("s, computeUnits: segmentation/embedding/plda=.all, fbank=.cpuOnly)") != std::string::npos;
    EXPECT_TRUE(named);

    // Cached now: offline, a second load reads the folder and asks the hub nothing.
    hub.clearRequests();
    log.sink().clear();
    HubConnection::offlineMode = true;
    platform::ml::MLModelConfiguration configuration;
    configuration.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
    const auto again = OfflineDiarizerModels::load(models(), configuration);
    EXPECT_EQ(again.segmentationModel->configuration().computeUnits, configuration.computeUnits);
    EXPECT_EQ(fileRequests(), 0u);
    named = false;
    for (const auto& e : log.entries())
        named |= e.message.find("plda=.cpuAndNeuralEngine, fbank=.cpuOnly)") != std::string::npos;
    EXPECT_TRUE(named);
}

// The cache keeps its folder when the failure is not the cache's fault (offline, a transient
// network error) and rebuilds it once when a cached bundle is corrupt.
TEST_F(OfflineDiarizerModelsLoad, RecoveryPolicy) {
    OfflineDiarizerModels::load(models());
    const fs::path manifest = folder() / "Segmentation.mlmodelc/model.json";

    test::writeText(manifest, "{not json");
    HubConnection::offlineMode = true;
    log.sink().clear();
    EXPECT_THROW(OfflineDiarizerModels::load(models()), platform::ml::MLModelError);
    EXPECT_TRUE(logged("Offline mode: load failed and re-download blocked. "));
    EXPECT_TRUE(fs::exists(manifest)) << "offline: the damaged cache stays";

    HubConnection::offlineMode = false;
    fs::remove_all(folder() / "FBank.mlmodelc");
    ModelRegistry::setBaseURL("http://127.0.0.1:1");  // nothing listens: cannot connect
    log.sink().clear();
    EXPECT_ANY_THROW(OfflineDiarizerModels::load(models()));
    EXPECT_TRUE(logged("Load failed with transient network error; preserving model cache for resume. "));
    EXPECT_TRUE(fs::exists(manifest)) << "transient: the cache stays for a later resume";

    ModelRegistry::setBaseURL(hub.baseUrl());
    log.sink().clear();
    hub.clearRequests();
    const auto repaired = OfflineDiarizerModels::load(models());
    EXPECT_TRUE(repaired.segmentationModel);
    EXPECT_TRUE(logged("First load failed: "));
    EXPECT_TRUE(logged("Deleting cache and re-downloading\u2026"));
    EXPECT_GT(fileRequests(), 0u);
    EXPECT_FALSE(nlohmann::json::parse(std::ifstream(manifest), nullptr, false).is_discarded()) << "the corrupt bundle was fetched again";
}

TEST_F(OfflineDiarizerModelsLoad, AMissingBundleOrBadParametersAreClearErrors) {
    OfflineDiarizerModels::load(models());
    test::writeText(folder() / "plda-parameters.json", R"({"tensors": {"psi": {"data_base64": 3}}})");
    HubConnection::offlineMode = true;
    EXPECT_EQ(processingFailure([&] { OfflineDiarizerModels::load(models()); }), "Failed to decode PLDA psi parameters");

    const auto error = catchError<OfflineDiarizationError>([] { throw OfflineDiarizationError::modelNotLoaded("FBank"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "Model not loaded: FBank");
    EXPECT_EQ(OfflineDiarizationError::noSpeechDetected().errorDescription(), "No speech detected in audio");
}
