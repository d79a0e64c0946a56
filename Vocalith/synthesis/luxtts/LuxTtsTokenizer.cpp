/*
 * Builds a map from token text to id out of tab-separated lines and turns phonemes into id
 * sequences with it. The path constructor reads the file, checks its encoding and leaves the rest
 * to parse, which rejects malformed lines, repeated tokens and a table without the pad token. Both
 * tokenIds overloads only read the finished map. They drop what it lacks, so a result can be
 * shorter than its input and its positions need not line up with it.
 */
#include "Vocalith/synthesis/luxtts/LuxTtsTokenizer.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/luxtts/LuxTtsError.h"
#include "Vocalith/synthesis/luxtts/LuxTtsFiles.h"
#include "platform/core/Error.h"

namespace vocalith {

namespace {

const AppLogger& logger() {
    static const AppLogger l("LuxTtsTokenizer");
    return l;
}

// A whole decimal number with an optional sign that fits 64 bits; nothing else.
bool parseId(std::string_view text, std::int64_t& out) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // Checking the digits after one sign refuses an empty number, a lone sign and doubled signs
    // such as "+-3".
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // from_chars accepts a leading minus but not a plus, so only the plus is removed.
    if (text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // A value beyond 64 bits sets ec, so it is refused and not clipped.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

LuxTtsTokenizer::LuxTtsTokenizer(const std::filesystem::path& tokensFileURL) {
    std::string contents;
    try {
        contents = luxtts::readWholeFile(tokensFileURL);
    } catch (const platform::Error& e) {
        throw LuxTtsError::tokenizerFailed("cannot read " + tokensFileURL.string() + ": " + e.description());
    }
    // The predicate accepts every scalar, so only text that does not decode as UTF-8 can fail
    // here.
    if (!allScalars(contents, [](UChar32) { return true; }))
        throw LuxTtsError::tokenizerFailed("cannot read " + tokensFileURL.string() + ": The file \u201c" +
                                           tokensFileURL.filename().string() +
                                           "\u201d couldn\u2019t be opened using text encoding Unicode (UTF-8).");
    *this = parse(contents);
}

LuxTtsTokenizer LuxTtsTokenizer::parse(std::string_view contents) {
    LuxTtsTokenizer t;
    luxtts::forEachLine(contents, [&](std::string_view line) {
        const std::size_t tab = line.find('\t');
        std::int64_t id = 0;
        // The split is at the first tab; a second tab would fall into the id text and make parseId
        // fail.
        if (tab == std::string_view::npos || !parseId(line.substr(tab + 1), id))
            throw LuxTtsError::tokenizerFailed("malformed tokens.txt line: " + std::string(line));
        std::string token(line.substr(0, tab));
        // emplace would silently keep the first id of a repeated token, so the repeat is caught
        // beforehand.
        if (t.tokenToId_.contains(token)) throw LuxTtsError::tokenizerFailed("duplicate token: " + token);
        t.tokenToId_.emplace(std::move(token), id);
    });
    // The pad token may stand on any line, so it is looked up once all lines are in.
    const auto pad = t.tokenToId_.find("_");
    if (pad == t.tokenToId_.end()) throw LuxTtsError::tokenizerFailed("tokens.txt has no pad token '_'");
    t.padId_ = pad->second;
    return t;
}

std::vector<std::int64_t> LuxTtsTokenizer::tokenIds(std::string_view phonemes) const {
    std::vector<std::int64_t> ids;
    // A scalar takes at least one byte, so the byte count is an upper bound for the ids.
    ids.reserve(phonemes.size());
    std::set<UChar32> unknown;  // ordered by scalar value, as UTF-8 strings of one scalar sort
    const auto* s = reinterpret_cast<const std::uint8_t*>(phonemes.data());
    const auto length = static_cast<std::int32_t>(phonemes.size());
    std::int32_t i = 0;
    std::string scalar;
    while (i < length) {
        const std::int32_t from = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            unknown.insert(0xFFFD);  // undecodable bytes read as the replacement character
            continue;
        }
        // The key is the scalar's own UTF-8 bytes, so a vocabulary entry of several scalars cannot
        // match here; the overload taking a vector can find it.
        scalar.assign(phonemes.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(i - from)));
        const auto it = tokenToId_.find(scalar);
        if (it != tokenToId_.end())
            ids.push_back(it->second);
        else
            unknown.insert(c);
    }
    // The set holds a scalar once however often it occurred, so a call logs at most one warning.
    if (!unknown.empty()) {
        std::string message = "Skipped OOV phoneme tokens:";
        for (const UChar32 c : unknown) {
            message += ' ';
            appendUtf8(message, static_cast<char32_t>(c));
        }
        logger().warning(message);
    }
    return ids;
}

std::vector<std::int64_t> LuxTtsTokenizer::tokenIds(const std::vector<std::string>& tokens) const {
    std::vector<std::int64_t> ids;
    ids.reserve(tokens.size());
    for (const auto& token : tokens) {
        // Each string is looked up whole, without being split into scalars.
        const auto it = tokenToId_.find(token);
        if (it != tokenToId_.end()) ids.push_back(it->second);
    }
    return ids;
}

}  // namespace vocalith
