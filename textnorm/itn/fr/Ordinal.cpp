/*
 * Writes spoken ordinals as digits with raised letters, and centuries as Roman numerals. parse
 * settles texts ending in " siècle" first, then the bare words for first and second, then cuts off
 * the first matching ending. What is left, the stem, is turned back into cardinal words by
 * ordinal_stem_to_cardinal and read by the cardinal rule. written adds the raised letters of the
 * ending that was cut off.
 */
#include "textnorm/itn/fr/Ordinal.h"

#include <cstdint>
#include <limits>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::fr::ordinal {

static_assert(filled(SUFFIXES) && filled(ENDINGS) && filled(STEMS) && filled(ROMAN));

namespace {

constexpr std::string_view kCentury = " siècle";
constexpr std::string_view kCenturyEnding = "ième siècle";

// Cuts the ending, then hyphens and blanks left at the cut. The result is a view into t.
std::string_view stem_before(std::string_view t, std::size_t ending_size) {
    std::string_view stem = t.substr(0, t.size() - ending_size);
    while (stem.ends_with('-')) stem.remove_suffix(1);
    return trim_whitespace(stem);
}

// Centuries are written in Roman numerals from I to MMMCMXCIX; a larger one would take a letter
// for every thousand.
constexpr int128 kLastCentury = 3999;

// Takes the largest step that still fits, again and again: 19 gives "X", leaving 9, which gives
// "IX". A value below 1 would give an empty string, so the caller checks the range first.
std::string roman(int128 value) {
    std::string out;
    for (const auto& [letters, step] : ROMAN) {
        while (value >= step) {
            out += letters;
            value -= step;
        }
    }
    return out;
}

// A number beyond 64 bits is no ordinal that is written.
std::optional<std::string> written(int128 value, std::string_view ending) {
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    std::string out = std::to_string(static_cast<std::int64_t>(value));
    // The lookup is used unchecked, so every ending passed in must be a key of SUFFIXES. A new
    // entry in ENDINGS needs its row there too.
    out += *lookup(SUFFIXES, ending);
    return out;
}

}  // namespace

std::optional<std::string> ordinal_stem_to_cardinal(std::string_view stem) {
    std::string out;
    auto add = [&](std::string_view piece) {
        // Empty pieces, as between two hyphens, are skipped. A piece without a row in STEMS, such
        // as "deux" from "deuxième", is already a cardinal word and stays as it is.
        if (!piece.empty()) append_word(out, lookup(STEMS, piece).value_or(piece));
    };
    if (stem.find('-') != std::string_view::npos) {
        for (std::size_t from = 0;;) {
            const std::size_t dash = stem.find('-', from);
            // At the last piece dash is npos, and substr then stops at the end of the stem.
            add(stem.substr(from, dash - from));
            if (dash == std::string_view::npos) break;
            from = dash + 1;
        }
    } else if (stem.find(' ') != std::string_view::npos) {
        for (std::string_view piece : split_whitespace(stem)) add(piece);
    }
    // Still empty for a stem of one word, which is looked up as a whole below.
    if (!out.empty()) return out;
    if (stem.empty()) return std::nullopt;
    return std::string(lookup(STEMS, stem).value_or(stem));
}

std::optional<std::string> parse(std::string_view token) {
    std::string buffer;
    const std::string_view t = trim_whitespace(lower_latin_view(token, buffer));

    if (t.ends_with(kCentury)) {
        // A century with another ending stops here and does not reach the general endings.
        if (!t.ends_with(kCenturyEnding)) return std::nullopt;
        const std::string_view stem = stem_before(t, kCenturyEnding.size());
        if (stem.empty()) return std::nullopt;
        const auto words = ordinal_stem_to_cardinal(stem);
        if (!words) return std::nullopt;
        const auto value = cardinal::words_to_number(*words);
        if (!value || *value < 1 || *value > kLastCentury) return std::nullopt;
        return roman(*value) + "\u1D49 siècle";
    }

    if (t == "premier" || t == "premiers" || t == "première" || t == "premières") return written(1, t);
    if (t == "second" || t == "seconds" || t == "seconde" || t == "secondes") return written(2, t);

    for (std::string_view ending : ENDINGS) {
        if (!t.ends_with(ending)) continue;
        const std::string_view stem = stem_before(t, ending.size());
        std::optional<int128> value;
        if (ending.starts_with("prem") || ending.starts_with("sec")) {
            if (stem.empty())
                value = ending.starts_with("prem") ? 1 : 2;
            else if (stem == "premier" || stem == "première")
                value = 1;
            else if (stem == "second" || stem == "seconde")
                value = 2;
            // "vingt-premier" is no French ordinal: 21st is "vingt et unième".
        } else {
            // "vingt-cinquième" leaves "vingt-cinqu", which becomes "vingt cinq", then 25.
            const auto words = ordinal_stem_to_cardinal(stem);
            if (!words) return std::nullopt;
            value = cardinal::words_to_number(*words);
        }
        if (!value) return std::nullopt;
        return written(*value, ending);
    }
    return std::nullopt;
}

}  // namespace lexwright::itn::fr::ordinal
