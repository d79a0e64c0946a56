#pragma once
// Stand-ins for the Paraformer, SenseVoice and Canary model sets, run by the model layer's
// scripted backend. Their speech is sample values: a block of samples holding k / 1000 speaks
// token k, so a recording's exact tokens are known in advance.
//
// Paraformer (one feature frame per 160 samples, feature 0 = the frame's first sample x 1000):
//   preprocessor "waveform" [1, N]            -> "features" [1, N / 160, 560]
//   encoder      "speech" [1, B, 560], lengths -> "enc_out" [1, B, 512]: row t = (token, 1, 0...), 0 in silence
//   CifAlphas    "enc_out"                     -> "alphas" [1, B]: 0.25 on token frames (four per token)
//   decoder      "enc", "elen", "ac", "tn"     -> "logits" [1, 128, V]: position k answers round(ac[k][0] / ac[k][1])
// SenseVoice (same frames):
//   preprocessor "waveform"                    -> "features" [1, N / 160, 560]
//   encoder      "speech", "speech_lengths", "language", "textnorm"
//                                              -> "ctc_logits" [1, T + 4, V] (float32 or float16): the four
//                                                 query positions answer the tag ids, frame t its token (0: blank)
// Canary (one value per 1280 samples, the block's middle sample x 1000, so that its first sample
// stays free for the CTC stand-ins' token id and one recording can speak to both):
//   preprocessor "audio_signal" [1, 240000], "audio_length" -> "processed" [1, 128, 188], "processed_length"
//   encoder      "features", "features_length" -> "encoder" [1, 1024, 188] (channel 0: value, 1: frame index)
//   decoder      "input_ids" [1, L], "decoder_mask", "encoder_embeddings", "encoder_mask"
//                                              -> "decoder" [1, L, 1024]: position c - 1 carries (c, last id)
//   projection   "hidden" [1, 1024]            -> "logits" [1, V]: the next token the encoder frames spell, then 3

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vocalith::testkit {

// Samples whose blocks of `block` samples hold token k / 1000 (0: silence) for each entry.
std::vector<float> valueCodedAudio(const std::vector<std::int64_t>& tokens, std::int64_t block);

// Shapes a stand-in can get wrong on request, and what it was given.
struct RecognizerStandInLog {
    std::mutex mutex;
    std::vector<std::int64_t> lengths;      // "speech_lengths" / "audio_length" per encoder or preprocessor call
    std::vector<std::int64_t> buckets;      // encoder input frames per call
    std::vector<std::int64_t> selectors;    // SenseVoice: language, textnorm per call
    std::vector<float> paddingMax;          // largest |value| of the encoder input after the valid frames
    std::atomic<std::int64_t> decoderCalls{0};
};

struct ParaformerStandIns {
    std::string prefix = "paraformer-stand-in";
    std::int64_t vocabularySize = 64;
    std::int64_t featureWidth = 560;    // narrower: `features` too small to read
    std::int64_t encoderWidth = 512;    // narrower: an `enc_out` too small to read
    std::int64_t alphasFrames = -1;     // fewer than the bucket when >= 0
    std::int64_t logitPositions = 128;  // fewer than the tokens: `logits` too small
    bool halfEncoder = false;           // "enc_out" in float16
    std::shared_ptr<RecognizerStandInLog> log = std::make_shared<RecognizerStandInLog>();

    void registerAll() const;
    // The five files of the precision ("int8": the _int8 names), the vocabulary as given; with
    // `encoderAsPackage` the encoder is kept as ".mlpackage".
    void writeModelSet(const std::filesystem::path& folder, const std::string& vocabularyJson, bool int8 = false,
                       bool encoderAsPackage = false) const;
};

struct SenseVoiceStandIns {
    std::string prefix = "sensevoice-stand-in";
    std::int64_t vocabularySize = 64;
    std::vector<std::int64_t> tagIds = {50, 51, 52, 53};  // answered at the four query positions
    std::int64_t featureWidth = 560;                       // narrower: `features` too small to read
    bool halfLogits = false;
    std::int64_t missingLogitFrames = 0;  // logits shorter than T + 4 by this many
    std::shared_ptr<RecognizerStandInLog> log = std::make_shared<RecognizerStandInLog>();

    void registerAll() const;
    void writeModelSet(const std::filesystem::path& folder, const std::string& vocabularyJson,
                       const std::string& encoderName = "SenseVoiceSmall_int8") const;
};

struct CanaryStandIns {
    std::string prefix = "canary-stand-in";
    std::int64_t vocabularySize = 64;
    std::int64_t encoderFrames = 188;   // fewer: an `encoder` too small to read
    std::int64_t decoderWidth = 1024;   // narrower: a `decoder` too small to read
    bool encoderLength = true;          // "encoder_length" given
    bool halfOutputs = false;           // "encoder", "decoder" and "logits" in float16
    // Outputs of the real shapes kept from call to call, with only the values read written: the
    // models cost next to nothing beside the recognizer (for the benchmark; logs nothing).
    bool zeroCost = false;
    std::shared_ptr<RecognizerStandInLog> log = std::make_shared<RecognizerStandInLog>();
    // "encoder_mask" sums seen by the decoder.
    std::shared_ptr<std::vector<double>> maskSums = std::make_shared<std::vector<double>>();

    void registerAll() const;
    // The files of `precision` ("int4", "fp16", "int8"); `skip` leaves out one base name.
    void writeModelSet(const std::filesystem::path& folder, const std::string& precision, const std::string& vocabularyJson,
                       const std::string& skip = {}, std::int64_t decoderSequence = 128) const;
};

// {"0": "<unk>", ..., "k": "▁wk"}: ids 3..V-1 are words "w<k>", ids 50.. may be given as tags.
std::string wordVocabularyJson(std::int64_t size, const std::map<std::int64_t, std::string>& overrides = {});

}  // namespace vocalith::testkit
