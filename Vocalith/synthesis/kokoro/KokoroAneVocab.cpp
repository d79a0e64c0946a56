/*
 * Turns vocabulary JSON into a table from symbol to id, and phoneme strings into id sequences
 * framed by a start and an end token. Loading keeps entries whose key is a single user-perceived
 * character and whose value is an integral number, and stores the key in NFC. The constructor
 * derives a second index from that table for keys of one scalar. Encoding composes each input
 * scalar in the same way before the lookup, so both sides must keep using the same normal form or
 * canonically equivalent symbols stop matching.
 */
#include "Vocalith/synthesis/kokoro/KokoroAneVocab.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Vocalith/foundation/OutsideJson.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/KokoroAneConstants.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

// ICU owns the returned instance and keeps it for the life of the process, so callers hold a
// reference and must not delete it.
const icu::Normalizer2& nfc() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) throw std::runtime_error("ICU has no NFC normaliser");
    return *normalizer;
}

std::string composed(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString normalized = nfc().normalize(text, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU cannot normalise a vocabulary symbol");
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

// The id of an integral JSON number; none for anything else (strings, fractions, containers,
// null, booleans). An integral value outside 32 bits refuses the file.
std::optional<std::int32_t> integralId(const nlohmann::json& value, const std::string& symbol,
                                       const std::filesystem::path& location) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    bool fits = true;
    std::int64_t id = 0;
    // The unsigned test has to come first, because nlohmann's is_number_integer() is also true for
    // unsigned values. A number above the signed 64-bit range would otherwise change value in the
    // conversion before the range check saw it.
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        fits = n <= static_cast<std::uint64_t>(hi);
        id = fits ? static_cast<std::int64_t>(n) : 0;
    } else if (value.is_number_integer()) {
        id = value.get<std::int64_t>();
        fits = id >= lo && id <= hi;
    } else if (value.is_number_float()) {
        const double d = value.get<double>();
        // A float with no fractional part counts as an id: 5.0 becomes 5, while 5.5 returns none
        // and the caller skips that symbol.
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
        // Checked before the cast, since converting an out-of-range double to an integer is
        // undefined behaviour. Both 32-bit limits are exact as doubles.
        fits = d >= lo && d <= hi;
        id = fits ? static_cast<std::int64_t>(d) : 0;
    } else {
        return std::nullopt;
    }
    if (!fits)
        throw KokoroAneError::vocabParseFailed(
            location, "id " + value.dump() + " of symbol \"" + symbol + "\" does not fit in 32 bits");
    return static_cast<std::int32_t>(id);
}

}  // namespace

// The loop reads map_, because the parameter has already been moved from. Keys of several scalars
// stay out of scalarIds_ and can be found only through map_.
KokoroAneVocab::KokoroAneVocab(Map map) : map_(std::move(map)) {
    for (const auto& [symbol, id] : map_) {
        const std::u32string scalars = decodeScalars(symbol);
        if (scalars.size() == 1) scalarIds_[scalars.front()] = id;
    }
}

KokoroAneVocab KokoroAneVocab::load(const std::filesystem::path& location) { return KokoroAneVocab(loadJSON(location)); }

KokoroAneVocab::Map KokoroAneVocab::loadJSON(const std::filesystem::path& location) {
    std::error_code ec;
    // The error_code form does not throw: a path whose status cannot be determined is reported as
    // vocabMissing too.
    if (!std::filesystem::exists(location, ec)) throw KokoroAneError::vocabMissing(location);
    return parseJSON(platform::paths::readModelFolderFile(location, "read vocab.json"), location);
}

KokoroAneVocab::Map KokoroAneVocab::parseJSON(std::string_view text, const std::filesystem::path& location) {
    const nlohmann::json root = parseOutsideJson(text);
    if (!root.is_object()) throw KokoroAneError::vocabParseFailed(location, "expected top-level JSON object");

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU has no character break iterator");

    Map map;
    map.reserve(root.size());
    for (const auto& [name, value] : root.items()) {
        if (name.empty()) continue;
        const icu::UnicodeString symbol = icu::UnicodeString::fromUTF8(name);
        // The iterator keeps a reference to the string, so symbol must outlive its use; each pass
        // sets a new text before the iterator is used again.
        characters->setText(symbol);
        // next() gives the end of the first character in UTF-16 units. For "ab" that is 1 against
        // a length of 2, so the entry is skipped; "e" followed by U+0301 gives 2 of 2 and is kept.
        if (characters->next() != symbol.length()) continue;  // more than one character
        const auto id = integralId(value, name, location);
        if (!id) continue;
        // Keys that compose to the same form overwrite each other, and the later one in nlohmann's
        // sorted key order wins. With both U+00C5 and U+212B in the file, the id of U+212B stays,
        // under the key U+00C5.
        map.insert_or_assign(composed(symbol), *id);
    }
    return map;
}

std::int64_t KokoroAneVocab::phonemeLength(std::string_view phonemes) {
    return static_cast<std::int64_t>(decodeScalars(phonemes).size());
}

std::vector<std::int32_t> KokoroAneVocab::encode(std::string_view phonemes) const {
    const std::u32string scalars = decodeScalars(phonemes);
    const auto count = static_cast<std::int64_t>(scalars.size());
    // The limit counts input scalars without the two framing tokens, so a string exactly at the
    // limit passes and can give up to two more ids than the limit.
    if (count > KokoroAneConstants::maxPhonemeLength) throw KokoroAneError::phonemeSequenceTooLong(count);
    std::vector<std::int32_t> ids;
    ids.reserve(scalars.size() + 2);
    ids.push_back(KokoroAneConstants::bosTokenId);
    if (!map_.empty()) {
        const icu::Normalizer2& normalizer = nfc();
        for (const char32_t scalar : scalars) {
            // A scalar without a canonical decomposition is its own composed form; the others (such
            // as U+212B ANGSTROM SIGN, which composes to U+00C5) are looked up under that form,
            // which may be several scalars.
            char32_t key = scalar;
            icu::UnicodeString decomposition;
            // Being inert is a quick way out. A plain "a" is not inert, since a following mark can
            // combine with it, but it has no decomposition and so keeps itself as the key.
            if (!normalizer.isInert(static_cast<UChar32>(scalar)) &&
                normalizer.getDecomposition(static_cast<UChar32>(scalar), decomposition)) {
                UErrorCode status = U_ZERO_ERROR;
                const icu::UnicodeString form =
                    normalizer.normalize(icu::UnicodeString(static_cast<UChar32>(scalar)), status);
                if (U_FAILURE(status)) continue;
                // Some scalars never recompose: U+0958 becomes U+0915 U+093C. Such a form cannot
                // be in scalarIds_, so it is looked up in map_ as UTF-8 text.
                if (form.countChar32() != 1) {
                    std::string text;
                    form.toUTF8String(text);
                    if (auto hit = map_.find(text); hit != map_.end()) ids.push_back(hit->second);
                    continue;
                }
                key = static_cast<char32_t>(form.char32At(0));
            }
            // Unknown scalars are dropped without an error, so the result can be shorter than the
            // input. Neighbours are not joined: "e" followed by U+0301 gives two separate lookups,
            // not the id of U+00E9.
            if (auto hit = scalarIds_.find(key); hit != scalarIds_.end()) ids.push_back(hit->second);
        }
    }
    ids.push_back(KokoroAneConstants::eosTokenId);
    return ids;
}

}  // namespace vocalith
