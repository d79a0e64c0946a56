#pragma once
// Supertonic-3's text front end: a chunk and its language code become the models' text input,
// the NFKD-normalised text wrapped in language tags, one id per Unicode scalar from the table of
// "unicode_indexer.json", padded or cut to 128 positions, with a mask of the positions in use.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith {

struct Supertonic3UnicodeProcessor {
    // Entry v is the id of the scalar with value v; used as it stands, negative entries included.
    std::vector<std::int64_t> indexer;

    struct Output {
        // One row of 128 ids per text: −1 for a scalar past the table, 0 after the text.
        std::vector<std::vector<std::int64_t>> ids;
        // Per text, one row of 128 floats: 1.0 over the text, 0.0 after ([count][1][128]).
        std::vector<std::vector<std::vector<float>>> mask;
    };

    // Texts and languages pair up by position (the caller passes lists of one length). Throws
    // Supertonic3Error: unsupportedLanguage for a code outside the 32 (exact, case-sensitive),
    // emptyText when nothing is left after normalisation. A tagged text of more than 128 scalars
    // loses its end, closing tag included: callers that must not lose text measure it first with
    // `taggedScalarCount`.
    Output process(const std::vector<std::string>& texts, const std::vector<std::string>& languages) const;

    // The normalised text between its language tags, "<en>Hello world.</en>"; an empty text gives
    // the bare tags.
    static std::string preprocessText(std::string_view text, std::string_view language);
    // The number of Unicode scalars of the tagged form of `text` that `process` maps to ids, before
    // its cut at 128. Throws as `process` does for the language and for an empty text.
    static std::int64_t taggedScalarCount(std::string_view text, std::string_view language);
    // Per length l, one row of maxLength floats, 1.0 in the first l positions and 0.0 after.
    static std::vector<std::vector<std::vector<float>>> textMask(const std::vector<std::int64_t>& lengths,
                                                                std::int64_t maxLength);

    // "unicode_indexer.json": one JSON array of signed 64-bit integers. Throws
    // Supertonic3Error::unicodeIndexerLoadFailed with the reason when the file cannot be read (or
    // passes the model folder's size cap) or is anything else.
    static std::vector<std::int64_t> loadIndexer(const std::filesystem::path& path);
    // The decoding alone; throws std::invalid_argument with the reason.
    static std::vector<std::int64_t> decodeIndexer(std::string_view json);
};

}  // namespace vocalith
