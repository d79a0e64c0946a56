#include <gtest/gtest.h>

#include "Vocalith/registry/ModelNames.h"

using namespace vocalith;
namespace MN = vocalith::ModelNames;

TEST(ModelNamesTest, SortformerBundles) {
    using MN::Sortformer::ModelPrecision;
    using MN::Sortformer::Variant;
    EXPECT_EQ(MN::Sortformer::bundle(Variant::balancedV2_1, ModelPrecision::palettized),
              "v3/palettized/SortformerViduzaLow_v2.1.mlmodelc");
    EXPECT_EQ(MN::Sortformer::bundle(Variant::efficientV2_1), "v3/fp16/SortformerEfficient_v2.1.mlmodelc");
    EXPECT_EQ(MN::Sortformer::bundle(MN::Sortformer::defaultVariant), MN::Sortformer::defaultBundle);
    EXPECT_EQ(MN::Sortformer::offlineBundle(ModelPrecision::palettized),
              "v3/palettized/SortformerOffline_v2.1.mlmodelc");
}

TEST(ModelNamesTest, LsEendNames) {
    using MN::LSEEND::StepSize;
    using MN::LSEEND::Variant;
    EXPECT_EQ(StepSize::fromRawValue(0), std::nullopt);
    EXPECT_EQ(StepSize::fromRawValue(6), std::nullopt);
    EXPECT_EQ(StepSize::fromRawValue(3), StepSize::step300ms);
    EXPECT_EQ(StepSize(StepSize::step300ms).rawValue(), 3);
    EXPECT_EQ(StepSize(StepSize::step500ms).description(), "500ms");

    const Variant ami = Variant::ami;
    EXPECT_EQ(ami.name(StepSize::step100ms), "ls_eend_ami_100ms");
    EXPECT_EQ(ami.fileName(StepSize::step100ms), "100ms/ls_eend_ami_100ms.mlmodelc");
    EXPECT_EQ(Variant(Variant::callhome).fileName(StepSize::step200ms), "200ms/ls_eend_ch_200ms.mlmodelc");
    EXPECT_EQ(MN::LSEEND::defaultBundle(), std::vector<std::string>{"100ms/ls_eend_dih3_100ms.mlmodelc"});
    EXPECT_EQ(MN::LSEEND::bundle(Variant::dihard2, StepSize::step400ms),
              std::vector<std::string>{"400ms/ls_eend_dih2_400ms.mlmodelc"});

    const std::pair<Variant::Value, Repo::Value> repos[] = {{Variant::ami, Repo::lseendAmi},
                                                            {Variant::callhome, Repo::lseendCallHome},
                                                            {Variant::dihard2, Repo::lseendDihard2},
                                                            {Variant::dihard3, Repo::lseendDihard3}};
    for (auto [variant, repo] : repos) {
        EXPECT_EQ(Variant(variant).repo(), repo);
        // A bundle path less ".mlmodelc" is the variant a repository download takes.
        std::string file = Variant(variant).fileName(StepSize::step500ms);
        std::string stem = file.substr(0, file.size() - std::string(".mlmodelc").size());
        EXPECT_EQ(MN::requiredModels(repo, stem), MN::FileSet{file});
    }
}

TEST(ModelNamesTest, VariantDependentBuilders) {
    EXPECT_EQ(MN::ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision::int8, "70_13_13"),
              MN::ParakeetUnified::streamingEncoderInt8File);
    EXPECT_EQ(MN::ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision::fp16, "70_13_13"),
              MN::ParakeetUnified::streamingEncoderFp16File);
    EXPECT_EQ(MN::ParakeetUnified::streamingEncoderFile(UnifiedEncoderPrecision::int8, "70_7_1"),
              "parakeet_unified_encoder_streaming_70_7_1_int8.mlmodelc");
    EXPECT_EQ(MN::ParakeetUnified::offlineEncoderFile(UnifiedEncoderPrecision::fp16),
              "parakeet_unified_encoder.mlmodelc");

    EXPECT_EQ(MN::LocalVQE::modelFile(LocalVqeVariant::v13, LocalVqeChunk::batch256ms),
              "localvqe-v1.3-4.8M-256ms.mlmodelc");
    EXPECT_EQ(MN::LocalVQE::variantKey(LocalVqeVariant::v12, LocalVqeChunk::realtime16ms), "v1.2-16ms");
    EXPECT_EQ(MN::LocalVQE::requiredModels(std::nullopt).size(), 4u);

    EXPECT_EQ(MN::Supertonic3::vectorEstimatorFileFor(std::nullopt, 256),
              "VectorEstimatorVariants/VectorEstimator_L256.mlmodelc");
    EXPECT_EQ(MN::Supertonic3::vectorEstimatorFileFor("q8", 128),
              "VectorEstimatorVariants/VectorEstimator_L128_q8.mlmodelc");
    EXPECT_EQ(MN::Supertonic3::vectorEstimatorFileFor(std::nullopt, std::nullopt), "VectorEstimator.mlmodelc");
    EXPECT_EQ(MN::Supertonic3::requiredFiles().size(), 6u);

    EXPECT_TRUE(MN::StyleTTS2::bucketModels(100).empty());
    EXPECT_EQ(MN::Inflect::synthesizerFile(384), "synthesizer_f384.mlmodelc");
    EXPECT_EQ(MN::ASR::vocabulary(Repo::parakeetJa), "parakeet_vocab.json");
    EXPECT_EQ(MN::CohereTranscribe::requiredModelsLegacy(),
              (MN::FileSet{"cohere_encoder.mlmodelc", "cohere_decoder_cache_external.mlmodelc", "vocab.json"}));
}

TEST(ModelNamesTest, PocketTtsSetsByPrecisionAndPlacement) {
    using MN::FileSet;
    const FileSet shared{"flow_decoder_fused.mlmodelc", "mimi_decoder.mlmodelc", "constants_bin"};
    auto with = [](FileSet s, std::initializer_list<const char*> extra) {
        s.insert(extra.begin(), extra.end());
        return s;
    };
    EXPECT_EQ(MN::PocketTTS::requiredModels(PocketTtsPrecision::int8, PocketTtsModelPlacement::gpu),
              with(shared, {"cond_prefill.mlmodelc", "flowlm_stepv2.mlmodelc"}));
    EXPECT_EQ(MN::PocketTTS::requiredModels(PocketTtsPrecision::fp16),
              with(shared, {"cond_prefill.mlmodelc", "flowlm_step.mlmodelc"}));
    for (auto precision : {PocketTtsPrecision::fp16, PocketTtsPrecision::int8}) {
        EXPECT_EQ(MN::PocketTTS::requiredModels(precision, PocketTtsModelPlacement::ane),
                  with(shared, {"cond_prefill_ane.mlmodelc", "flowlm_step_ane.mlmodelc"}));
        EXPECT_EQ(MN::PocketTTS::requiredModels(precision, PocketTtsModelPlacement::aneState),
                  (FileSet{"pocket_state.mlmodelc", "mimi_decoder.mlmodelc", "constants_bin"}));
    }
    EXPECT_EQ(MN::PocketTTS::requiredModels(), MN::requiredModels(Repo::pocketTts));
}

TEST(ModelNamesTest, ChatterboxAuxiliaryFilesInOrder) {
    EXPECT_EQ(MN::Chatterbox::auxFiles(),
              (std::vector<std::string>{"tables/tables.safetensors", "tables/voice-default.safetensors",
                                        "tokenizer/grapheme_mtl_merged_expanded_v1.json"}));
    EXPECT_EQ(MN::ChatterboxNano::auxFiles(),
              (std::vector<std::string>{"tables/tables.safetensors", "tables/voice-default.safetensors",
                                        "tokenizer/vocab.json", "tokenizer/merges.txt",
                                        "tokenizer/added_tokens.json"}));
    EXPECT_EQ(MN::ChatterboxNano::requiredModels(),
              MN::ChatterboxNano::requiredModels(ChatterboxNanoOutputCapacity::standard));
}
