/*
 * Holds the settings as one nested struct per stage and gives two views of them: the nested
 * fields, and flat accessors that read and write those same fields. A caller starts from the
 * defaults, the stage structs or FlatParameters, then adjusts fields or takes a copy with speaker
 * counts. Setters store what they are given, so a config can hold out-of-range values until
 * validate() is called. The types are plain values with member-by-member equality.
 */
#pragma once
// Every tunable of the offline diarizer, grouped by pipeline stage. Plain values: the manager
// checks one with validate() before a diarization starts and hands the parts to the stages.

#include <optional>
#include <string>

namespace vocalith {

// Lets the embedding stage skip masks similar to one already embedded.
class EmbeddingSkipStrategy {
public:
    // The constructors are private, so a new strategy comes from one of these two factories. A
    // threshold of 0 is still a strategy: isNone() asks whether a value is present, not how large
    // it is.
    static EmbeddingSkipStrategy none() { return EmbeddingSkipStrategy(); }
    static EmbeddingSkipStrategy maskSimilarity(float threshold) { return EmbeddingSkipStrategy(threshold); }

    bool isNone() const noexcept { return !threshold_; }
    // The threshold of maskSimilarity; nothing for none.
    std::optional<float> maskSimilarityThreshold() const noexcept { return threshold_; }

    bool operator==(const EmbeddingSkipStrategy&) const = default;

private:
    EmbeddingSkipStrategy() = default;
    explicit EmbeddingSkipStrategy(float threshold) : threshold_(threshold) {}
    // Serves as switch and value at once: empty means none, so the two cannot disagree.
    std::optional<float> threshold_;
};

// A new setting goes into its stage struct. If the flat form should offer it too, it must also be
// added to FlatParameters and to the accessors, which are written by hand.
struct OfflineDiarizerConfig {
    // Field defaults are the community values, so `Segmentation{}` equals `Segmentation::community()`.
    struct Segmentation {
        // Together with sampleRate this fixes the window size: 10 s at 16000 samples per second is
        // 160000 samples. The manager also passes sampleRate to the file conversion, so a change
        // there affects both.
        double windowDurationSeconds = 10.0;
        int sampleRate = 16000;
        double minDurationOn = 0.0;
        double minDurationOff = 0.0;
        double stepRatio = 0.2;
        float speechOnsetThreshold = 0.5f;
        float speechOffsetThreshold = 0.5f;

        static Segmentation community() { return {}; }
        bool operator==(const Segmentation&) const = default;
    };

    struct Embedding {
        int batchSize = 32;
        bool excludeOverlap = true;
        double minSegmentDurationSeconds = 1.0;
        // The initializer is required: the strategy's default constructor is private, so without
        // it Embedding could not be default-constructed and community() would not compile.
        EmbeddingSkipStrategy skipStrategy = EmbeddingSkipStrategy::none();

        static Embedding community() { return {}; }
        bool operator==(const Embedding&) const = default;
    };

    struct Clustering {
        double threshold = 0.6;
        // Both warm-start factors sit with the clustering values, so replacing the whole vbx part
        // leaves them as they are.
        double warmStartFa = 0.07;
        double warmStartFb = 0.8;
        // Empty means that no count was given, which is not the same as a count of 0.
        // FlatParameters has no argument for these three; set them here or through the
        // withSpeakers copies.
        std::optional<int> minSpeakers;
        std::optional<int> maxSpeakers;
        std::optional<int> numSpeakers;
        bool constrainedAssignment = true;

        static Clustering community() { return {}; }
        bool operator==(const Clustering&) const = default;
    };

    struct VBx {
        int maxIterations = 20;
        double convergenceTolerance = 0.0001;

        static VBx community() { return {}; }
        bool operator==(const VBx&) const = default;
    };

    struct PostProcessing {
        double minGapDurationSeconds = 0.1;
        bool exclusiveSegments = true;

        static PostProcessing community() { return {}; }
        bool operator==(const PostProcessing&) const = default;
    };

    struct ZeroVoteReembed {
        // While this is off, the manager gives the clustering stage no span embedder. Turning it
        // on lets clustering run the embedding models again on stretches of audio, so the sample
        // source must stay readable until cluster() returns.
        bool enabled = false;
        double minDurationSeconds = 0.4;

        static ZeroVoteReembed disabled() { return {}; }
        bool operator==(const ZeroVoteReembed&) const = default;
    };

    struct Export {
        std::optional<std::string> embeddingsPath;

        static Export none() { return {}; }
        bool operator==(const Export&) const = default;
    };

    // The flat form's arguments, by name: OfflineDiarizerConfig({.clusteringThreshold = 0.7, ...}).
    // Unnamed arguments take the community values.
    struct FlatParameters {
        // These defaults are written out a second time, not taken from the stage structs. A
        // default changed in one place must be changed in the other, or an empty FlatParameters no
        // longer stands for the community values.
        double clusteringThreshold = 0.6;
        double Fa = 0.07;
        double Fb = 0.8;
        double windowDuration = 10.0;
        int sampleRate = 16000;
        double segmentationStepRatio = 0.2;
        int embeddingBatchSize = 32;
        bool embeddingExcludeOverlap = true;
        EmbeddingSkipStrategy embeddingSkipStrategy = EmbeddingSkipStrategy::none();
        double minSegmentDuration = 1.0;
        double minGapDuration = 0.1;
        bool exclusiveSegments = true;
        float speechOnsetThreshold = 0.5f;
        float speechOffsetThreshold = 0.5f;
        double segmentationMinDurationOn = 0.0;
        double segmentationMinDurationOff = 0.0;
        int maxVBxIterations = 20;
        double convergenceTolerance = 0.0001;
        std::optional<std::string> embeddingExportPath;
    };

    Segmentation segmentation;
    Embedding embedding;
    Clustering clustering;
    VBx vbx;
    PostProcessing postProcessing;
    ZeroVoteReembed zeroVoteReembed;
    Export exportSettings;  // `export` is a reserved word
    // Neither FlatParameters nor the flat accessors cover this flag; set the field or use the
    // eight-argument constructor.
    bool exposeChunkEmbeddings = false;

    // The default configuration: the seven presets, chunk embeddings not exposed.
    OfflineDiarizerConfig() = default;
    // Declaring constructors stops the config from being an aggregate, so designated initializers
    // work on FlatParameters and the stage structs but not on the config itself.
    OfflineDiarizerConfig(Segmentation segmentation, Embedding embedding, Clustering clustering, VBx vbx,
                          PostProcessing postProcessing, ZeroVoteReembed zeroVoteReembed, Export exportSettings,
                          bool exposeChunkEmbeddings);
    // The flat form: no speaker counts, constrained assignment on, zero-vote re-embedding off.
    explicit OfflineDiarizerConfig(const FlatParameters& flat);

    static OfflineDiarizerConfig defaultConfig() { return {}; }

    // Samples in one segmentation window, and between the starts of two windows (at least 1).
    int samplesPerWindow() const;
    int samplesPerStep() const;

    // Copies with speaker-count bounds; neither checks its arguments.
    OfflineDiarizerConfig withSpeakers(std::optional<int> min, std::optional<int> max) const;
    // Being const, it leaves this object alone; a caller that drops the result has changed
    // nothing.
    OfflineDiarizerConfig withSpeakersExactly(int count) const;

    // Throws OfflineDiarizationError (invalidBatchSize for the batch size, invalidConfiguration
    // otherwise) at the first field out of range.
    void validate() const;

    // Flat accessors over the nested fields.
    double clusteringThreshold() const { return clustering.threshold; }
    // The accessors have no storage of their own, so a change made through a setter shows in the
    // nested field and the other way round. No range is checked here: setClusteringThreshold(-5)
    // is stored as given.
    void setClusteringThreshold(double v) { clustering.threshold = v; }
    double Fa() const { return clustering.warmStartFa; }
    void setFa(double v) { clustering.warmStartFa = v; }
    double Fb() const { return clustering.warmStartFb; }
    void setFb(double v) { clustering.warmStartFb = v; }
    double windowDuration() const { return segmentation.windowDurationSeconds; }
    void setWindowDuration(double v) { segmentation.windowDurationSeconds = v; }
    int sampleRate() const { return segmentation.sampleRate; }
    void setSampleRate(int v) { segmentation.sampleRate = v; }
    double segmentationStepRatio() const { return segmentation.stepRatio; }
    void setSegmentationStepRatio(double v) { segmentation.stepRatio = v; }
    float speechOnsetThreshold() const { return segmentation.speechOnsetThreshold; }
    void setSpeechOnsetThreshold(float v) { segmentation.speechOnsetThreshold = v; }
    float speechOffsetThreshold() const { return segmentation.speechOffsetThreshold; }
    void setSpeechOffsetThreshold(float v) { segmentation.speechOffsetThreshold = v; }
    double segmentationMinDurationOn() const { return segmentation.minDurationOn; }
    void setSegmentationMinDurationOn(double v) { segmentation.minDurationOn = v; }
    double segmentationMinDurationOff() const { return segmentation.minDurationOff; }
    void setSegmentationMinDurationOff(double v) { segmentation.minDurationOff = v; }
    int embeddingBatchSize() const { return embedding.batchSize; }
    void setEmbeddingBatchSize(int v) { embedding.batchSize = v; }
    bool embeddingExcludeOverlap() const { return embedding.excludeOverlap; }
    void setEmbeddingExcludeOverlap(bool v) { embedding.excludeOverlap = v; }
    EmbeddingSkipStrategy embeddingSkipStrategy() const { return embedding.skipStrategy; }
    void setEmbeddingSkipStrategy(EmbeddingSkipStrategy v) { embedding.skipStrategy = v; }
    double minSegmentDuration() const { return embedding.minSegmentDurationSeconds; }
    void setMinSegmentDuration(double v) { embedding.minSegmentDurationSeconds = v; }
    int maxVBxIterations() const { return vbx.maxIterations; }
    void setMaxVBxIterations(int v) { vbx.maxIterations = v; }
    double convergenceTolerance() const { return vbx.convergenceTolerance; }
    void setConvergenceTolerance(double v) { vbx.convergenceTolerance = v; }
    double minGapDuration() const { return postProcessing.minGapDurationSeconds; }
    void setMinGapDuration(double v) { postProcessing.minGapDurationSeconds = v; }
    bool exclusiveSegments() const { return postProcessing.exclusiveSegments; }
    void setExclusiveSegments(bool v) { postProcessing.exclusiveSegments = v; }
    // Returns a reference into this object, so it is valid as long as the config lives and shows
    // later changes; copy it to keep the old path.
    const std::optional<std::string>& embeddingExportPath() const { return exportSettings.embeddingsPath; }
    void setEmbeddingExportPath(std::optional<std::string> v) { exportSettings.embeddingsPath = std::move(v); }

    // Floating-point fields are compared exactly, so 0.1 + 0.2 does not equal 0.3 here. The type
    // of a new field needs its own operator==, otherwise this one is deleted.
    bool operator==(const OfflineDiarizerConfig&) const = default;
};

}  // namespace vocalith
