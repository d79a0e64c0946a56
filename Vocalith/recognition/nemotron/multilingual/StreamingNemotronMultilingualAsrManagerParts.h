#pragma once
// The multilingual recognizer's private parts, shared by its source files.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Vocalith/ml/ReusableFeatureProvider.h"
#include "Vocalith/recognition/nemotron/NemotronStreamingConfig.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronComputeUnits.h"
#include "Vocalith/recognition/nemotron/multilingual/NemotronVocabularyBias.h"
#include "Vocalith/recognition/nemotron/multilingual/StreamingNemotronMultilingualAsrManager.h"
#include "platform/ml/MLModel.h"

namespace vocalith {

// What one load provides; never changed once installed, so a chunk can hold it across a call.
struct StreamingNemotronMultilingualAsrManager::Models {
    SharedNemotronMultilingualModels set;
    std::int64_t batchedK = 8;
    // The folder the set was loaded from; none for a shared set.
    std::optional<std::filesystem::path> folder;
};

// Per-recognizer buffers that predictions write into: never shared between recognizers.
struct StreamingNemotronMultilingualAsrManager::Scratch {
    NemotronMelExtractor melExtractor;
    std::shared_ptr<NemotronMelExtractor> prefetchMelExtractor;  // the next-chunk preparation's own
    std::optional<platform::ml::MLPredictionOptions> encoder, decoder, joint, decoderJoint, decoderJointArgmax,
        decoderJointNoEncProj, jointNoEncProjBatched;
    std::shared_ptr<platform::ml::MLMultiArray> encoderStepBuf, encoderProjStepBuf, tokenInputBuf, tokenLenBuf;
    std::shared_ptr<platform::ml::MLMultiArray> encProjBatchReusable;  // one window's projection rows, [1, K, 640]
    // What a decoder step needs made only once: its models' inputs, the bare decoder's output
    // column for the joint, and the arrays its "h_out"/"c_out" are written into.
    ReusableFeatureProvider stepInputs;
    std::shared_ptr<platform::ml::MLMultiArray> decoderColumnBuf;
    NemotronStateBackings stateBackings;
    // The encoder's caches, for its own step and the next-chunk preparation alike: megabytes a
    // chunk that would otherwise be fresh pages every time.
    NemotronStateBackings encoderCacheBackings{{"cache_channel_out", "cache_time_out", "cache_len_out"}, 12};
    std::vector<std::int64_t> chunkTokens;  // the chunk's emitted ids
    std::unique_ptr<NemotronVocabularyBias> vocabularyBias;
    std::vector<float> logitsScratch;
};

struct StreamingNemotronMultilingualAsrManager::StepTexts {
    const char* b3;
    const char* b2;
    const char* b1;
    const char* decoder;
    const char* joint;
    bool ownDecoderOptions;  // the drains predict the bare decoder with default options
};

struct StreamingNemotronMultilingualAsrManager::StreamState {
    std::shared_ptr<platform::ml::MLMultiArray> cacheChannel, cacheTime, cacheLen, melCache;
    std::shared_ptr<platform::ml::MLState> encoderState;
    NemotronDecoderState decoder;
    // The next chunk's encoding, prepared ahead; the caches above are then those after it.
    std::shared_ptr<platform::ml::MLMultiArray> prefetchedEncoded, prefetchedEncoderProj;
};

}  // namespace vocalith
