#pragma once
// A Kokoro voice: 510 rows of 256 style floats, row r serving inputs of r + 1 tokens; the first
// half of a row is the timbre, the second the style. Read from a raw file of little-endian floats
// or from a JSON object of rows "1" ... "510", written back in the raw form.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vocalith {

class KokoroAneVoicePack {
public:
    static constexpr std::int64_t rows = 510;
    static constexpr std::int64_t rowLength = 256;
    static constexpr std::int64_t halfLength = 128;
    static constexpr std::int64_t elementCount = rows * rowLength;  // 130560

    struct Slice {
        std::vector<float> styleS;
        std::vector<float> styleTimbre;
    };

    // Throws KokoroAneError::invalidVoicePack unless there are exactly 130560 values.
    explicit KokoroAneVoicePack(std::vector<float> storage);

    // The raw form. Throws voicePackMissing when nothing is at `file`, invalidVoicePack for a size
    // that is no whole number of floats or not the pack's, the file error when it cannot be read.
    static KokoroAneVoicePack load(const std::filesystem::path& file);
    // The JSON form. Throws nlohmann's parse error for text that is no JSON, invalidVoicePack for
    // anything else wrong. A number beyond the float range becomes an infinity of its sign.
    static KokoroAneVoicePack loadJSON(std::string_view json);

    const std::vector<float>& storage() const noexcept { return storage_; }
    // The 522240 bytes of the raw form.
    std::vector<std::uint8_t> binaryData() const;
    // The halves of the row for `tokenCount` tokens; counts below 1 take the first row, counts
    // above 510 the last.
    Slice slice(std::int64_t tokenCount) const;

    friend bool operator==(const KokoroAneVoicePack&, const KokoroAneVoicePack&) = default;

private:
    std::vector<float> storage_;
};

}  // namespace vocalith
