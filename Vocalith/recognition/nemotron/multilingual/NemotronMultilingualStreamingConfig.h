#pragma once
// The sizes of one multilingual Nemotron model folder: mel and chunk geometry, vocabulary and
// decoder sizes, encoder cache shapes, and the prompt and language-tag tables, read from the
// folder's "metadata.json".

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith {

struct NemotronMultilingualStreamingConfig {
    std::int64_t sampleRate = 16000;
    std::int64_t melFeatures = 128;
    std::int64_t chunkMelFrames = 112;
    std::int64_t chunkMs = 1120;
    std::int64_t preEncodeCache = 9;
    std::int64_t totalMelFrames = 121;
    std::int64_t vocabSize = 13087;
    std::int64_t blankIdx = 13087;
    std::int64_t encoderDim = 1024;
    std::int64_t decoderHidden = 640;
    std::int64_t decoderLayers = 2;
    std::vector<std::int64_t> cacheChannelShape{1, 24, 56, 1024};
    std::vector<std::int64_t> cacheTimeShape{1, 24, 1024, 8};
    std::int64_t numPrompts = 128;
    std::int64_t defaultPromptId = 101;
    std::map<std::string, std::int64_t> promptDictionary{{"auto", 101}};
    std::set<std::int64_t> langTagTokenIds;

    // Each size, and each tensor a recognizer makes from the sizes, stays within these: a file
    // cannot make the recognizer allocate without bound. Ids are stored in 32-bit tensors.
    static constexpr std::int64_t maxCount = std::int64_t{1} << 20;
    static constexpr std::int64_t maxTensorElements = std::int64_t{1} << 26;

    // Reads a "metadata.json". Absent keys and values of the wrong type take the defaults above
    // silently ("chunk_ms" and "total_mel_frames" follow the "chunk_mel_frames" read, "blank_idx"
    // the "vocab_size" read). Throws the read error, the JSON parser's error,
    // ASRError.processingFailed "Invalid multilingual metadata.json format" for a top level that is
    // not an object, and ASRError.processingFailed naming the key for a value out of bounds: a size
    // below 1, a total below the pre-encode cache, a shape with a dimension below 1 or too many
    // elements, an id or prompt outside 32 bits.
    static NemotronMultilingualStreamingConfig fromFile(const std::filesystem::path& file);
    static NemotronMultilingualStreamingConfig fromJson(std::string_view text);

    // 16 kHz samples of new audio per chunk: 160 per mel frame.
    std::int64_t chunkSamples() const noexcept { return chunkMelFrames * 160; }

    // The prompt of a language code: the code as given, with "_" read as "-", as lower-UPPER
    // ("PT-br" finds "pt-BR"), then its first part lower-cased ("de-AT" finds "de"); the default
    // prompt for no code, an empty one or one without an entry.
    std::int64_t promptId(std::optional<std::string_view> language) const;

    bool operator==(const NemotronMultilingualStreamingConfig&) const = default;
};

}  // namespace vocalith
