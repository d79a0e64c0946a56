#pragma once
// The values the Nemotron 3 diarizer, its chunk producers, model set and state updater share: the
// configuration with its named presets, the streaming memory, a chunk's output and a speaker turn.
//
// Units: a mel frame is 10 ms (hop 160 at 16 kHz); an encoder frame is `subsamplingFactor` mel
// frames (80 ms); an output frame is an encoder frame over `upsampleFactor`, 10 ms again.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith {

struct Nemotron3Config {
    // Fixed by the model.
    static constexpr int numSpeakers = 8;
    static constexpr int preEncoderDims = 512;
    static constexpr int subsamplingFactor = 8;
    static constexpr int melFeatures = 128;
    static constexpr int sampleRate = 16000;
    static constexpr int upsampleFactor = 8;
    static constexpr int maxIndex = 99999;
    static constexpr float outputFrameSeconds = 0.01f;

    int chunkLen = 0;
    int chunkLeftContext = 0;
    int chunkRightContext = 0;
    int fifoLen = 0;
    int spkcacheLen = 0;
    int spkcacheUpdatePeriod = 0;
    // Carried for callers; nothing here reads it.
    float silenceThreshold = 0.2f;
    float predScoreThreshold = 0.25f;
    float scoresBoostLatest = 0.05f;
    float strongBoostRate = 0.75f;
    float weakBoostRate = 1.5f;
    float minPosScoresRate = 0.5f;
    int spkcacheSilFramesPerSpk = 1;
    // Diagnostic switch; nothing here reads it.
    bool debugMode = false;
    std::string modelFileName;
    bool splitGraph = false;

    Nemotron3Config(int chunkLen, int chunkLeftContext, int chunkRightContext, int fifoLen, int spkcacheLen,
                    int spkcacheUpdatePeriod, std::string modelFileName, bool splitGraph);

    int chunkEncFrames() const noexcept { return chunkLen + chunkLeftContext + chunkRightContext; }
    int chunkMelFrames() const noexcept { return chunkEncFrames() * subsamplingFactor; }
    int packedFrames() const noexcept { return spkcacheLen + fifoLen + chunkEncFrames(); }
    std::string_view hubSubdirectory() const noexcept { return splitGraph ? "split" : "monolithic/v2"; }
    double chunkSeconds() const noexcept { return static_cast<double>(chunkLen * subsamplingFactor) * 0.01; }
    double latencySeconds() const noexcept {
        return static_cast<double>((chunkLen + chunkRightContext) * subsamplingFactor) * 0.01;
    }

    // The sizes are settable: a chunk length below 1 would make the chunk producers hand out the
    // same chunk forever, negative contexts or capacities give negative shapes. Throws
    // Nemotron3Error::invalidState naming the first bad field.
    void validate() const;

    static const Nemotron3Config offline;
    static const Nemotron3Config low;
    static const Nemotron3Config veryLow;
    static const Nemotron3Config ultraLow;
    static const Nemotron3Config fast;
    static const Nemotron3Config efficient;
    static const Nemotron3Config fast24;
    static const Nemotron3Config fast32;
    static const Nemotron3Config fast128;

    // The preset of a name, compared exactly; a name ending in "-int8" names the same preset's
    // int8 model file.
    static std::optional<Nemotron3Config> preset(std::string_view named);

    bool operator==(const Nemotron3Config&) const = default;
};

// The diarizer's memory between chunks: arrays of fixed size, rows past the valid lengths zero.
struct Nemotron3StreamingState {
    std::vector<float> spkcache;       // spkcacheLen x preEncoderDims
    int spkcacheLength = 0;
    std::vector<float> spkcachePreds;  // spkcacheLen x numSpeakers
    bool spkcacheCompressed = false;
    std::vector<float> fifo;           // fifoLen x preEncoderDims
    int fifoLength = 0;
    std::vector<float> fifoPreds;      // fifoLen x numSpeakers

    explicit Nemotron3StreamingState(const Nemotron3Config& config);
    bool operator==(const Nemotron3StreamingState&) const = default;
};

struct Nemotron3ChunkResult {
    std::vector<float> probabilities;  // frame-major, numSpeakers per output frame
    int frameCount = 0;
    int numSpeakers = 0;
    bool operator==(const Nemotron3ChunkResult&) const = default;
};

struct Nemotron3Segment {
    int speakerIndex = 0;
    float startSeconds = 0;
    float endSeconds = 0;
    bool operator==(const Nemotron3Segment&) const = default;
};

}  // namespace vocalith
