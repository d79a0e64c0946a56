/*
 * Pins down the exact set of files requiredModels returns for a repository and an optional
 * variant. Small builders and shared sets feed one table, which the first test walks while also
 * checking that no repository is left out. The second test covers the one default that is read
 * from an environment variable. Both run on a fixture that clears that variable, since the table's
 * LuxTTS row without a variant depends on it being unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Vocalith/registry/ModelNames.h"

using vocalith::Repo;
using vocalith::ModelNames::FileSet;
using vocalith::ModelNames::requiredModels;

namespace {

// The bundles shared by the three ANE repositories; their rows add a vocabulary, a voice and, for
// Chinese, a g2pw model.
const std::vector<std::string> kokoroStages{
    "KokoroAlbert.mlmodelc",    "KokoroPostAlbert.mlmodelc", "KokoroAlignment.mlmodelc", "KokoroProsody_v2.mlmodelc",
    "KokoroNoise_v2.mlmodelc", "KokoroVocoder.mlmodelc",    "KokoroTail_v2.mlmodelc",
};

// The result is a set, so order does not matter and a name given twice would count once. The plain
// ANE row ends up with 7 + 2 = 9 files.
FileSet kokoroWith(std::initializer_list<const char*> extra) {
    FileSet s(kokoroStages.begin(), kokoroStages.end());
    s.insert(extra.begin(), extra.end());
    return s;
}

// One encoder plus eight synthesizers, nine files in all. The sizes rise by 128 up to 1024 and
// then jump to 2048, so they are listed rather than computed.
FileSet inflect() {
    FileSet s{"encoder.mlmodelc"};
    for (int f : {256, 384, 512, 640, 768, 896, 1024, 2048})
        s.insert("synthesizer_f" + std::to_string(f) + ".mlmodelc");
    return s;
}

// Four variants times five steps give 20 bundles. The four repositories expect this whole set when
// no variant is given, not just the bundles of their own name.
FileSet lseendAll() {
    FileSet s;
    for (const char* v : {"ami", "ch", "dih2", "dih3"}) {
        for (const char* step : {"100ms", "200ms", "300ms", "400ms", "500ms"}) {
            // The step occurs twice, as folder and as suffix: "100ms/ls_eend_ami_100ms.mlmodelc".
            s.insert(std::string(step) + "/ls_eend_" + v + "_" + step + ".mlmodelc");
        }
    }
    return s;
}

// Expected without a variant, and also for a length that has no bundles of its own, such as
// "t512".
const FileSet styleBase{
    "text_encoder_fp16.mlmodelc",     "bert_fp16.mlmodelc",           "ref_encoder_fp16.mlmodelc",
    "fused_diffusion_sampler_fp16.mlmodelc", "duration_predictor_fp16.mlmodelc", "fused_f0n_har_source.mlmodelc",
    "decoder_pre_fp16.mlmodelc",      "decoder_upsample_fp16.mlmodelc",
};

// The eight base bundles plus two for each of three lengths, 14 in all. A single length such as
// "t128" expects just its own two bundles, without the base.
FileSet styleAll() {
    FileSet s = styleBase;
    for (const char* t : {"64", "128", "256"}) {
        s.insert(std::string("bert_fp16_t") + t + ".mlmodelc");
        s.insert(std::string("fused_diffusion_sampler_fp16_t") + t + ".mlmodelc");
    }
    return s;
}

// Expected when no variant is given. A variant replaces the whole set with the one path it names.
// Three of the families come as v2 and v2.1 pairs, the efficient one as v2.1 alone.
const FileSet sortformerAll{
    "v3/fp16/Sortformer_v2.mlmodelc",           "v3/fp16/Sortformer_v2.1.mlmodelc",
    "v3/fp16/SortformerViduzaLow_v2.mlmodelc",  "v3/fp16/SortformerViduzaLow_v2.1.mlmodelc",
    "v3/fp16/SortformerViduzaHigh_v2.mlmodelc", "v3/fp16/SortformerViduzaHigh_v2.1.mlmodelc",
    "v3/fp16/SortformerEfficient_v2.1.mlmodelc",
};

// Shared by several Parakeet-style repositories, and the fallback for a variant that is not
// recognised. Redux expects it even for "int4", which on V3 selects another encoder.
const FileSet parakeetV3Int8{"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc",
                             "JointDecisionv3.mlmodelc"};
// Two versions in two lengths. A variant narrows this only when it names both parts: "v1.2-16ms"
// gives one bundle, while "v1.2" still gives all four.
const FileSet localVqeAll{"localvqe-v1.3-4.8M-16ms.mlmodelc", "localvqe-v1.3-4.8M-256ms.mlmodelc",
                          "localvqe-v1.2-1.3M-16ms.mlmodelc", "localvqe-v1.2-1.3M-256ms.mlmodelc"};
// Holds no encoder. The two offline variants add one each, while the default and "streaming-fp16"
// expect the set as it is.
const FileSet unifiedBase{"parakeet_unified_decoder.mlmodelc", "parakeet_unified_joint_decision_single_step.mlmodelc",
                          "vocab.json", "metadata.json"};

// Takes the base by value, so the shared constants stay unchanged and many rows can extend the
// same one.
FileSet plus(FileSet s, std::initializer_list<const char*> extra) {
    s.insert(extra.begin(), extra.end());
    return s;
}

struct Case {
    Repo repo;
    // Empty stands for a call without a variant. The view points at a string literal in the table,
    // so it stays valid after the table is returned.
    std::optional<std::string_view> variant;
    // Compared as a whole, so a surplus file fails the row just as a missing one does.
    FileSet expected;
};

// Builds one or more rows per repository. The extra rows pin down how variants are read: the
// comparison is case-sensitive, and what happens to an unknown name differs between repositories.
std::vector<Case> repositoryCases() {
    // Expected both without a variant and for "fp32", which is not a recognised choice here.
    const FileSet canaryInt4{"Preprocessor.mlmodelc", "Projection.mlmodelc", "EncoderInt4.mlmodelc",
                             "DecoderInt4.mlmodelc", "vocab.json"};
    // "Extended" falls back to this set because of its capital letter. The lowercase "extended"
    // keeps the two T3 bundles and swaps the others, N500 for N1000 and T1000 for T2000.
    const FileSet nanoStandard{"T3Nano-Prefill-T512-M1536-fp16.mlmodelc", "T3Nano-Decode-M1536-fp16-stateful.mlmodelc",
                               "FlowMean-N500-fp16.mlmodelc", "HiFT-T1000-fp16.mlmodelc"};
    const FileSet eou{"streaming_encoder.mlmodelc", "decoder.mlmodelc", "joint_decision.mlmodelc", "vocab.json"};
    // The same names serve all three chunk sizes, since the size is part of the repository's
    // sub-path and not of the file names.
    const FileSet nemotron{"preprocessor.mlmodelc", "encoder/encoder_int8.mlmodelc", "decoder.mlmodelc",
                           "joint.mlmodelc", "decoder_joint.mlmodelc", "tokenizer.json", "metadata.json"};
    // Both precisions expect these names; int8 and fp32 differ in the sub-path alone.
    const FileSet paradee{"ParadeeText.mlmodelc", "ParadeeAcoustic.mlmodelc", "vocab.json"};
    const FileSet ctc{"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc"};
    // Leaves out the vector estimator, the one part a variant changes. "ane-fp16" brings three
    // lengths, and "dyn-int8" becomes "VectorEstimator_int8". A bare "dyn-" leaves an empty
    // ending, hence the name "VectorEstimator_". "fp16" lacks a known prefix and gets the default
    // estimator.
    const FileSet supertonicShared{"TextEncoder.mlmodelc", "DurationPredictor.mlmodelc", "Vocoder.mlmodelc", "tts.json",
                                   "unicode_indexer.json"};
    // The text encoder and decoder sit in a folder named after the variant, while the vocoders and
    // the two text files are common to both.
    const FileSet luxGpu{"gpu/TextEncoder.mlmodelc", "gpu/FmDecoder.mlmodelc", "vocoder/Vocoder282.mlmodelc",
                         "vocoder/Vocoder555.mlmodelc", "tokens.txt", "config.json"};
    // Unknown variants fall into three groups. Some repositories ignore them or fall back to a
    // default, as "INT4" does on V3. Sortformer takes the text as a path unchanged, even
    // "not/a/known/bundle". LS-EEND appends ".mlmodelc" to it. Moving a repository from one group
    // to another changes what callers get for a misspelt variant.
    return {
        {Repo::cuaS1Forms, "anything", {"cua_s1_forms_fp16_options32.mlmodelc"}},
        {Repo::vad, std::nullopt, {"silero-vad-unified-256ms-v6.2.1.mlmodelc"}},
        {Repo::localVqe, std::nullopt, localVqeAll},
        {Repo::localVqe, "v1.2", localVqeAll},
        {Repo::localVqe, "v1.2-16ms", {"localvqe-v1.2-1.3M-16ms.mlmodelc"}},
        {Repo::localVqe, "v1.3-256ms", {"localvqe-v1.3-4.8M-256ms.mlmodelc"}},
        {Repo::parakeetV3, std::nullopt, parakeetV3Int8},
        {Repo::parakeetV3,
         "int8-v2",
         {"Preprocessor.mlmodelc", "Encoder_v2.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
        {Repo::parakeetV3,
         "int4",
         {"Preprocessor.mlmodelc", "EncoderInt4.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"}},
        {Repo::parakeetV3, "INT4", parakeetV3Int8},
        {Repo::parakeetRedux, "int4", parakeetV3Int8},
        {Repo::parakeetUltra, std::nullopt, parakeetV3Int8},
        {Repo::vedori2, std::nullopt, parakeetV3Int8},
        {Repo::parakeetV2,
         "int4",
         {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}},
        {Repo::parakeetCtc110m, std::nullopt, ctc},
        {Repo::parakeetCtc06b, std::nullopt, ctc},
        {Repo::senseVoiceSmall, std::nullopt, {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall.mlmodelc"}},
        {Repo::senseVoiceSmall, "int8", {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall_int8.mlmodelc"}},
        {Repo::senseVoiceSmall, "fp32", {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall_fp32.mlmodelc"}},
        {Repo::senseVoiceSmall, "FP32", {"SenseVoicePreprocessor.mlmodelc", "SenseVoiceSmall.mlmodelc"}},
        {Repo::campPlus, std::nullopt, {"CamPlusPreprocessor.mlmodelc", "CamPlusPlus.mlmodelc"}},
        {Repo::fsmnVad, std::nullopt, {"FsmnVadPreprocessor.mlmodelc", "FsmnVad.mlmodelc"}},
        {Repo::paraformerLargeZh,
         std::nullopt,
         {"ParaformerPreprocessor.mlmodelc", "ParaformerEncoder.mlmodelc", "ParaformerEncoder_int8.mlmodelc",
          "ParaformerCifAlphas.mlmodelc", "ParaformerDecoder.mlmodelc", "ParaformerDecoder_int8.mlmodelc"}},
        {Repo::parakeetJa,
         std::nullopt,
         {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoderv2.mlmodelc", "Jointerv2.mlmodelc"}},
        {Repo::parakeetEou160, std::nullopt, eou},
        {Repo::parakeetEou320, std::nullopt, eou},
        {Repo::parakeetEou1280, "x", eou},
        {Repo::nemotronStreaming2240, std::nullopt, nemotron},
        {Repo::nemotronStreaming1120, std::nullopt, nemotron},
        {Repo::nemotronStreaming560, std::nullopt, nemotron},
        {Repo::parakeetUnified, std::nullopt, unifiedBase},
        {Repo::parakeetUnified, "streaming-fp16", unifiedBase},
        {Repo::parakeetUnified, "offline", plus(unifiedBase, {"parakeet_unified_encoder_int8.mlmodelc"})},
        {Repo::parakeetUnified, "offline-fp16", plus(unifiedBase, {"parakeet_unified_encoder.mlmodelc"})},
        {Repo::parakeetUnified, "Offline-fp16", unifiedBase},
        {Repo::nemotronMultilingual,
         std::nullopt,
         {"preprocessor.mlmodelc", "encoder.mlmodelc", "decoder.mlmodelc", "joint.mlmodelc", "decoder_joint.mlmodelc",
          "decoder_joint_noencproj.mlmodelc", "joint_noencproj_batched.mlmodelc"}},
        {Repo::diarizer,
         "offline",
         {"Segmentation.mlmodelc", "FBank.mlmodelc", "Embedding.mlmodelc", "PldaRho.mlmodelc", "plda-parameters.json"}},
        {Repo::diarizer, std::nullopt, {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}},
        {Repo::diarizer, "Offline", {"pyannote_segmentation.mlmodelc", "wespeaker_v2.mlmodelc"}},
        {Repo::kokoro, std::nullopt, {"G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc", "g2p_vocab.json"}},
        {Repo::kokoroAne, std::nullopt, kokoroWith({"vocab.json", "af_heart.bin"})},
        {Repo::kokoroAneZh, std::nullopt, kokoroWith({"vocab.json", "voices/zf_001.bin", "g2pw/g2pw.mlmodelc"})},
        {Repo::kokoroAneJa, std::nullopt, kokoroWith({"vocab.json", "voices/jf_alpha.bin"})},
        {Repo::sortformer, std::nullopt, sortformerAll},
        {Repo::sortformer, "v3/palettized/Sortformer_v2.mlmodelc", {"v3/palettized/Sortformer_v2.mlmodelc"}},
        {Repo::sortformer, "not/a/known/bundle", {"not/a/known/bundle"}},
        {Repo::nemotron3Diarization, std::nullopt, {"learnable_sil_emb.bin", "pre_encode_proj_t.bin"}},
        {Repo::nemotron3Diarization, "learnable_sil_emb.bin", {"learnable_sil_emb.bin"}},
        {Repo::lseendAmi, std::nullopt, lseendAll()},
        {Repo::lseendAmi, "100ms/ls_eend_ami_100ms", {"100ms/ls_eend_ami_100ms.mlmodelc"}},
        {Repo::lseendCallHome, std::nullopt, lseendAll()},
        {Repo::lseendDihard2, std::nullopt, lseendAll()},
        {Repo::lseendDihard3, "300ms/ls_eend_dih3_300ms", {"300ms/ls_eend_dih3_300ms.mlmodelc"}},
        {Repo::pocketTts,
         "int8",
         {"cond_prefill.mlmodelc", "flowlm_step.mlmodelc", "flow_decoder_fused.mlmodelc", "mimi_decoder.mlmodelc",
          "constants_bin"}},
        {Repo::multilingualG2p, std::nullopt, {"MultilingualG2PEncoder.mlmodelc", "MultilingualG2PDecoder.mlmodelc"}},
        {Repo::parakeetTdtCtc110m,
         std::nullopt,
         {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}},
        {Repo::cohereTranscribeCoreml,
         std::nullopt,
         {"cohere_encoder.mlmodelc", "cohere_decoder_cache_external_v2.mlmodelc", "vocab.json"}},
        {Repo::canary1bV2, std::nullopt, canaryInt4},
        {Repo::canary1bV2, "fp32", canaryInt4},
        {Repo::canary1bV2,
         "fp16",
         {"Preprocessor.mlmodelc", "Projection.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "vocab.json"}},
        {Repo::canary1bV2,
         "int8",
         {"Preprocessor.mlmodelc", "Projection.mlmodelc", "EncoderInt8.mlmodelc", "DecoderInt8.mlmodelc",
          "vocab.json"}},
        {Repo::styletts2, std::nullopt, styleBase},
        {Repo::styletts2, "all", styleAll()},
        {Repo::styletts2, "t128", {"bert_fp16_t128.mlmodelc", "fused_diffusion_sampler_fp16_t128.mlmodelc"}},
        {Repo::styletts2, "t512", styleBase},
        {Repo::supertonic3, std::nullopt, plus(supertonicShared, {"VectorEstimator.mlmodelc"})},
        {Repo::supertonic3, "ane-fp16",
         plus(supertonicShared, {"VectorEstimatorVariants/VectorEstimator_L128_fp16.mlmodelc",
                                 "VectorEstimatorVariants/VectorEstimator_L256_fp16.mlmodelc",
                                 "VectorEstimatorVariants/VectorEstimator_L512_fp16.mlmodelc"})},
        {Repo::supertonic3, "dyn-int8",
         plus(supertonicShared, {"VectorEstimatorVariants/VectorEstimator_int8.mlmodelc"})},
        {Repo::supertonic3, "dyn-", plus(supertonicShared, {"VectorEstimatorVariants/VectorEstimator_.mlmodelc"})},
        {Repo::supertonic3, "fp16", plus(supertonicShared, {"VectorEstimator.mlmodelc"})},
        {Repo::neuTts,
         std::nullopt,
         {"LM-Prefill-T768-M2048-fp16.mlmodelc", "LM-Decode-M2048-fp16-stateful.mlmodelc",
          "NeuCodec-Decoder-fp16.mlmodelc"}},
        {Repo::luxtts, std::nullopt, luxGpu},
        {Repo::luxtts,
         "ane",
         {"ane/TextEncoder.mlmodelc", "ane/FmDecoder.mlmodelc", "vocoder/Vocoder282.mlmodelc",
          "vocoder/Vocoder555.mlmodelc", "tokens.txt", "config.json"}},
        {Repo::inflectMicro, std::nullopt, inflect()},
        {Repo::inflectNano, "micro", inflect()},
        {Repo::paradeeInt8, std::nullopt, paradee},
        {Repo::paradeeFp32, std::nullopt, paradee},
        {Repo::chatterbox,
         std::nullopt,
         {"T3-Prefill-T256-M1024-fp16.mlmodelc", "T3-Decode-M1024-fp16-stateful.mlmodelc", "Flow-N500-fp16.mlmodelc",
          "HiFT-T1000-fp16.mlmodelc"}},
        {Repo::chatterboxNano, std::nullopt, nanoStandard},
        {Repo::chatterboxNano, "standard", nanoStandard},
        {Repo::chatterboxNano, "Extended", nanoStandard},
        {Repo::chatterboxNano,
         "extended",
         {"T3Nano-Prefill-T512-M1536-fp16.mlmodelc", "T3Nano-Decode-M1536-fp16-stateful.mlmodelc",
          "FlowMean-N1000-fp16.mlmodelc", "HiFT-T2000-fp16.mlmodelc"}},
    };
}

// The LuxTTS default comes from the environment; keep it out of the way of the table.
class RequiredModelsTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process. A value inherited from the shell, such as
    // "ane", would change the LuxTTS row that has no variant.
    void SetUp() override { ::unsetenv("VOCALITH_LUXTTS_VARIANT"); }
    // The second test ends with the variable still set, so it is cleared again for whatever runs
    // next in the same process.
    void TearDown() override { ::unsetenv("VOCALITH_LUXTTS_VARIANT"); }
};

}  // namespace

TEST_F(RequiredModelsTest, EveryRepositoryHasItsFileSet) {
    std::set<Repo::Value> covered;
    for (const auto& c : repositoryCases()) {
        // Filled from the rows themselves, so several rows for one repository count once.
        covered.insert(c.repo);
        // EXPECT lets the loop go on after a failure, so one run reports all the rows that differ.
        EXPECT_EQ(requiredModels(c.repo, c.variant), c.expected)
            << c.repo.rawValue() << " variant " << c.variant.value_or("(none)");
    }
    // Fails when a repository is added to the catalogue without a row here.
    EXPECT_EQ(covered.size(), Repo::caseCount) << "a repository has no case in the table";
    // These two check the builders. A name generated twice would vanish in the set unnoticed, and
    // the table would then compare against too few files.
    EXPECT_EQ(lseendAll().size(), 20u);
    EXPECT_EQ(styleAll().size(), 14u);
}

// The setting is trimmed and compared without regard to case, so "  ANE \n" selects "ane". A blank
// or unknown value gives "gpu".
TEST_F(RequiredModelsTest, LuxTtsDefaultVariantComesFromTheEnvironment) {
    const FileSet ane{"ane/TextEncoder.mlmodelc", "ane/FmDecoder.mlmodelc", "vocoder/Vocoder282.mlmodelc",
                      "vocoder/Vocoder555.mlmodelc", "tokens.txt", "config.json"};
    // Hides the file-level Case inside this test.
    struct Case {
        const char* value;
        const char* variant;
    } cases[] = {{"  ANE \n", "ane"}, {"ane", "ane"}, {"GPU", "gpu"}, {"cpu", "gpu"}, {"", "gpu"}, {" \t", "gpu"}};
    for (const auto& c : cases) {
        ::setenv("VOCALITH_LUXTTS_VARIANT", c.value, 1);
        // The variable changes between passes, so defaultVariant has to read it at each call; a
        // value cached from the first call would fail at the "GPU" entry.
        EXPECT_EQ(vocalith::ModelNames::LuxTts::defaultVariant(), c.variant) << '"' << c.value << '"';
    }
    ::setenv("VOCALITH_LUXTTS_VARIANT", "  ANE \n", 1);
    // Shows that the default reaches requiredModels when no variant is passed.
    EXPECT_EQ(requiredModels(Repo::luxtts), ane);
    // An explicit variant wins and is used as a folder as it stands.
    auto custom = requiredModels(Repo::luxtts, "cpu");
    // An explicit variant is not checked against the known ones. "cpu" from the environment turned
    // into "gpu" above, but as an argument it becomes the folder name.
    EXPECT_TRUE(custom.contains("cpu/TextEncoder.mlmodelc"));
    EXPECT_TRUE(custom.contains("cpu/FmDecoder.mlmodelc"));
}
