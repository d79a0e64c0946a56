/*
 * Checks the fixed facts about the model versions, and the file names, folders and compute
 * settings derived from them, without loading a model. The version selects the repository folder
 * and the decoder's dimensions, and together with the encoder precision it selects the bundles a
 * set must hold. The last test changes the process environment, so it puts CI into a known state
 * before each reading.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Vocalith/recognition/asr/AsrModels.h"

using namespace vocalith;
using platform::ml::MLComputeUnits;

TEST(AsrModelVersionTest, TableOfVersions) {
    struct Row {
        AsrModelVersion version;
        const char* folder;
        bool v3Family;
        // `blank` is also the vocabulary size: with 1024, tokens use IDs 0 to 1023 and the blank
        // comes right after them.
        std::int64_t layers, blank, hidden;
        bool fused;
    } rows[] = {
        {AsrModelVersion::v2, "parakeet-tdt-0.6b-v2", false, 2, 1024, 1024, false},
        {AsrModelVersion::v3, "parakeet-tdt-0.6b-v3", true, 2, 8192, 1024, false},
        {AsrModelVersion::redux, "parakeet-redux", true, 2, 8192, 1024, false},
        {AsrModelVersion::ultra, "parakeet-ultra", true, 2, 8192, 1024, false},
        {AsrModelVersion::vedori2, "vedori-2", true, 2, 8192, 1024, false},
        {AsrModelVersion::tdtCtc110m, "parakeet-tdt-ctc-110m", false, 1, 1024, 512, true},
        {AsrModelVersion::tdtJa, "parakeet-ja", false, 2, 3072, 1024, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.version.caseName()));
        EXPECT_EQ(r.version.repo().folderName(), r.folder);
        EXPECT_EQ(r.version.isV3Family(), r.v3Family);
        EXPECT_EQ(r.version.decoderLayers(), r.layers);
        EXPECT_EQ(r.version.blankId(), r.blank);
        EXPECT_EQ(r.version.encoderHiddenSize(), r.hidden);
        EXPECT_EQ(r.version.hasFusedEncoder(), r.fused);
        // Setting the version alone is enough, because the split front end is derived from it and
        // not from which models are loaded.
        AsrModels m;
        m.version = r.version;
        EXPECT_EQ(m.usesSplitFrontend(), !r.fused);
    }
}

TEST(AsrModelVersionTest, FileNamesAndRequiredBundles) {
    using P = ParakeetEncoderPrecision;
    // A fused version lists no encoder bundle, since its preprocessor covers that stage.
    EXPECT_EQ(requiredModelNames(AsrModelVersion::tdtCtc110m, P::int8),
              (std::set<std::string>{"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}));
    // The precision changes the encoder's name only where the version offers that variant: v3 has
    // an int4 bundle, while ultra keeps the plain name.
    EXPECT_TRUE(requiredModelNames(AsrModelVersion::v3, P::int4).contains("EncoderInt4.mlmodelc"));
    EXPECT_TRUE(requiredModelNames(AsrModelVersion::ultra, P::int4).contains("Encoder.mlmodelc"));
    EXPECT_EQ(requiredModelNames(AsrModelVersion::v3, P::int8V2),
              (std::set<std::string>{"Preprocessor.mlmodelc", "Encoder_v2.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}));
    EXPECT_EQ(requiredModelNames(AsrModelVersion::tdtJa, P::int8),
              (std::set<std::string>{"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoderv2.mlmodelc", "Jointerv2.mlmodelc"}));
    EXPECT_EQ(modelFileNames(AsrModelVersion::tdtJa, P::int8).vocabulary, "vocab.json");
    for (auto v : AsrModelVersion::allCases())
        if (v != AsrModelVersion::tdtJa) {
            EXPECT_EQ(modelFileNames(v, P::int8).vocabulary, "parakeet_vocab.json");
        }
    // Without arguments the set names JointDecision.mlmodelc, not v3's JointDecisionv3.mlmodelc,
    // so it does not describe a v3 folder.
    EXPECT_EQ(AsrModels::requiredModelNames(),
              (std::set<std::string>{"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}));
}

TEST(AsrModelVersionTest, RepositoryDirectoryIsTheSiblingNamedByTheVersion) {
    const std::filesystem::path models = "/data/Vocalith/Models";
    // Only the last component is replaced, so a path that already ends in the repository's name
    // comes back unchanged.
    EXPECT_EQ(repositoryDirectory(models / "parakeet-tdt-0.6b-v3", AsrModelVersion::v3), models / "parakeet-tdt-0.6b-v3");
    EXPECT_EQ(repositoryDirectory(models / "elsewhere", AsrModelVersion::v3), models / "parakeet-tdt-0.6b-v3");
    EXPECT_EQ(AsrModels::defaultCacheDirectory(AsrModelVersion::v3).filename(), "parakeet-tdt-0.6b-v3");
}

TEST(AsrModelVersionTest, ConfigurationsFollowTheCIVariable) {
    const auto d = AsrModels::defaultConfiguration();
    EXPECT_EQ(d.computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    EXPECT_TRUE(d.allowLowPrecisionAccumulationOnGPU);
    ::unsetenv("CI");
    // CI may be inherited from the machine running the tests, so it is unset before this reading.
    EXPECT_EQ(AsrModels::optimizedConfiguration(true).computeUnits, MLComputeUnits::cpuAndNeuralEngine);
    ::setenv("CI", "", 1);
    // CI is set but empty here, and still selects cpuOnly: its presence counts, not its value. The
    // result is stored so that the variable can be unset before the checks.
    const auto ci = AsrModels::optimizedConfiguration(false);
    ::unsetenv("CI");
    EXPECT_EQ(ci.computeUnits, MLComputeUnits::cpuOnly);
    EXPECT_FALSE(ci.allowLowPrecisionAccumulationOnGPU);
    // A value outside the named units is logged with its number.
    EXPECT_EQ(computeUnitsLogName(static_cast<MLComputeUnits>(9)), "unknown(9)");
    EXPECT_EQ(computeUnitsLogName(MLComputeUnits::cpuAndGPU), "cpuAndGPU");
}
