#pragma once
// Stand-ins for the streaming and whole-file Sortformer models, run by the model layer's scripted
// backend with the real tensor names and shapes.
//
// Streaming graph (six inputs, "_out" outputs unless asked otherwise): the pre-encoder embedding
// of a diarizer frame carries the per-band mean of its 8 mel frames (values 0..127), a voice cue
// (value 128: the band where that mean peaks) and its level (value 129: the peak). The prediction
// of every speaker-cache, FIFO and chunk row is computed from that row's embedding alone, so rows
// keep their speaker when they move into the cache:
//   index: the row's means of bands 0 to 3, as they are (a test reads which mel frames it came from);
//   voice: slot 0, 1 or 2 (0.95, the others 0.02) by the pitch band of the row's fundamental read
//          from its band means (VoiceCue.h: the espeak-ng voices of the end-to-end tests); every
//          slot 0.02 for a quiet row;
//   zeroCost: fixed predictions, no reading of the inputs beyond the lengths (benchmarks).
// Whole-file graph ("mel" [1, 128, 3072] feature-major, "mel_length" → "speaker_preds" [1, 384, 4]):
// per output frame, silence (peak below -5) gives 0.02 everywhere, otherwise the slot of the
// cue's quarter of the bands gets 0.95 and the others 0.02; with `swap`, every second call exchanges slots 0 and 1.
// Any call can be made to fail (before it writes anything) by its index, or to cost a fixed time.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vocalith/diarization/sortformer/SortformerConfig.h"

namespace vocalith::testkit {

struct SortformerStandIns {
    enum class Behaviour { index, voice, zeroCost };
    enum class Outputs {
        suffixed,           // "speaker_preds_out", "chunk_pre_encoder_embs_out", "chunk_pre_encoder_lengths_out"
        plain,              // the names without "_out"
        float16Embeddings,  // "chunk_pre_encoder_embs_out" in half precision
        emptyLengthOut,     // an empty "chunk_pre_encoder_lengths_out" beside "chunk_pre_encoder_lengths"
        tooShort,           // predictions of the chunk rows only
        negativeLength,     // "chunk_pre_encoder_lengths_out" = -1
    };

    std::string prefix = "sortformer";
    SortformerConfig config = SortformerConfig::fastV2_1;
    Behaviour behaviour = Behaviour::voice;
    Outputs outputs = Outputs::suffixed;
    // Creator-defined metadata; absent: the sizes of `config`.
    std::optional<std::map<std::string, std::string>> metadata;
    bool withMetadata = true;
    bool swap = false;            // whole-file graph
    int offlineOutputFrames = 384;  // whole-file graph: rows of "speaker_preds"
    int failAtCall = -1;          // counted over every instance sharing `calls`
    int callMicroseconds = 0;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    void registerAll() const;
    std::string streamingScript() const { return prefix + "-streaming"; }
    std::string offlineScript() const { return prefix + "-offline"; }
    // A compiled streaming bundle; `package` leaves out the compiled marker (a model source).
    void writeStreaming(const std::filesystem::path& folder, bool package = false) const;
    void writeOffline(const std::filesystem::path& folder, bool package = false) const;
    // The hub repository below `hubRoot`: the `config` variant's bundle and the whole-file bundle
    // at both precisions.
    void writeRepository(const std::filesystem::path& hubRoot) const;

    static constexpr const char* repoId = "Quenmar/diar-streaming-sortformer-coreml";
};

// Audio both voice cues read as the slot: a harmonic buzz below 800 Hz at 100, 160 or 310 Hz for
// slots 0, 1, 2, the last two under a louder tone at 1200 or 3000 Hz; silence for -1.
std::vector<float> sortformerVoice(int slot, std::size_t samples, float amplitude = 0.3f);

}  // namespace vocalith::testkit
