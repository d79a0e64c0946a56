#pragma once
// The float tables the Chatterbox synthesizers read directly: token and position embeddings from
// "tables/tables.safetensors", and the default voice from "tables/voice-default.safetensors".

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vocalith {

struct ChatterboxTables {
    // A row-major float table: element (r, c) is values[r * cols + c].
    struct Table {
        std::int64_t rows = 0;
        std::int64_t cols = 0;
        std::vector<float> values;
        bool operator==(const Table&) const = default;
    };

    // One voice: conditioning embedding, a prompt of speech tokens with its mel features (two
    // frames per token), and the speaker embedding.
    struct Voice {
        Table condEmb;
        std::vector<std::int32_t> promptTokens;
        Table promptFeat;
        std::vector<float> embedding;
        bool operator==(const Voice&) const = default;

        // Reads "t3_cond_emb", "prompt_feat", "prompt_token" and "embedding", in this order.
        static Voice load(const std::filesystem::path& url);
    };

    // The Nano engine's two tables: "text_emb" and "speech_emb".
    struct Nano {
        Table textEmb;
        Table speechEmb;
        bool operator==(const Nano&) const = default;
    };

    Table textEmb;
    Table speechEmb;
    Table textPos;
    Table speechPos;
    bool operator==(const ChatterboxTables&) const = default;

    // Reads "text_emb", "speech_emb", "text_pos_emb" and "speech_pos_emb", in this order.
    static ChatterboxTables load(const std::filesystem::path& url);

    // The multilingual engine's dimension check; throws ChatterboxError::malformedAsset with
    // "tables dimensions mismatch" or "voice dimensions mismatch".
    void validate(const Voice& voice) const;

    // The Nano engine's dimension check over its two tables and the voice, with the same messages.
    static void validateNano(const Table& textEmb, const Table& speechEmb, const Voice& voice);
};

}  // namespace vocalith
