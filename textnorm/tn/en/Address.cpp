/*
 * Reads United States street addresses in two forms that share the suffix table. The full form is
 * a single pass over blank-separated words: house number, optional direction, street words up to
 * the first suffix, then either the end or a comma and the rest. The short form takes just a name
 * and an abbreviation. Text that breaks the pattern gives nothing rather than a partial reading.
 */
#include "textnorm/tn/en/Address.h"

#include <algorithm>
#include <vector>

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/NumberWords.h"
#include "textnorm/tn/en/Ordinal.h"

namespace lexwright::tn::en::address {

static_assert(filled(SUFFIX) && filled(DIRECTIONAL) && filled(STATE));

namespace {

// A house number is read as a year, with "zero" for "oh": 105 is "one zero five".
std::string house_words(std::uint32_t number) {
    const std::string year = date::verbalize_year(number);
    auto words = split_whitespace(year);
    // Swapping whole words leaves the rest of the year reading alone: 1905 goes from "nineteen oh
    // five" to "nineteen zero five".
    for (auto& w : words)
        if (w == "oh") w = "zero";
    return join_words(words);
}

}  // namespace

bool is_capitalised_name(std::string_view word) {
    return word.size() >= 2 && is_ascii_upper(word[0]) &&
           std::all_of(word.begin() + 1, word.end(), [](char c) { return is_ascii_lower(c); });
}

std::optional<std::string> parse_street(std::string_view text) {
    const std::string_view t = trim_whitespace(text);
    const std::size_t blank = t.find(' ');
    // The split is at the first blank, so with a third word the abbreviation holds a blank and
    // matches no entry. As the text is trimmed, the name before the blank has at least one
    // character for name[0] below.
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view name = t.substr(0, blank);
    std::string_view abbreviation = t.substr(blank + 1);
    if (abbreviation.ends_with('.')) abbreviation.remove_suffix(1);
    if (!contains(STREET_ABBREVIATIONS, abbreviation)) return std::nullopt;
    std::string out;
    if (is_capitalised_name(name)) {
        out = name;
    } else if (auto ordinal = is_ascii_digit(name[0]) ? ordinal::parse(name) : std::nullopt) {
        out = std::move(*ordinal);
    } else {
        return std::nullopt;
    }
    // The lookup is dereferenced unchecked, so each entry of STREET_ABBREVIATIONS must, in lower
    // case, be a key of SUFFIX.
    return out + " " + ascii_lower(*lookup(SUFFIX, ascii_lower(abbreviation)));
}

std::optional<std::string> parse(std::string_view text) {
    std::string_view t = trim_whitespace(text);
    // "123 Main St.": the stop after the suffix is the abbreviation's.
    const bool stop = t.size() >= 2 && t.back() == '.' && is_ascii_letter(t[t.size() - 2]);
    if (stop) t.remove_suffix(1);
    // A stop after a digit was not removed above, so "62704." ends here.
    if (t.empty() || !(is_ascii_letter(t.back()) || is_ascii_digit(t.back()))) return std::nullopt;
    std::string spaced;
    spaced.reserve(t.size() + 8);
    for (char c : t) {
        // Blanks around the comma make it a word of its own: "St," becomes "St" and ",", and the
        // suffix can be looked up.
        if (c == ',') spaced += " , ";
        else spaced += c;
    }
    const auto words = split_whitespace(spaced);
    if (words.size() < 2) return std::nullopt;
    const auto house = parse_digits<std::uint32_t>(words[0]);
    if (!house) return std::nullopt;

    std::vector<std::string> items{house_words(*house)};
    std::size_t i = 1;
    if (const auto direction = lookup(DIRECTIONAL, words[1])) {
        items.emplace_back(*direction);
        i = 2;
    }
    // Reached when the direction was the last word, as in "123 N".
    if (i >= words.size()) return std::nullopt;
    bool suffixFound = false;
    for (; i < words.size() && !suffixFound; ++i) {
        if (words[i] == ",") return std::nullopt;
        if (const auto suffix = lookup(SUFFIX, ascii_lower(words[i]))) {
            items.emplace_back(*suffix);
            suffixFound = true;
        } else if (auto ordinal = ordinal::parse(words[i])) {
            items.push_back(std::move(*ordinal));
        } else {
            items.emplace_back(words[i]);
        }
    }
    // A removed stop is accepted only if the suffix was the last word; "123 Main St, Springfield."
    // gives nothing.
    if (!suffixFound || (stop && i < words.size())) return std::nullopt;
    if (i < words.size()) {
        if (words[i] != ",") return std::nullopt;
        for (; i < words.size(); ++i) {
            if (const auto state = lookup(STATE, words[i])) items.emplace_back(*state);
            else if (words[i].size() == 5 && is_ascii_digits(words[i])) items.push_back(spell_digits(words[i]));
            else items.emplace_back(words[i]);
        }
    }
    std::string out;
    for (const auto& item : items) {
        // No blank goes before a comma, which gives "Main Street, Springfield, Illinois".
        if (!out.empty() && item != ",") out += ' ';
        out += item;
    }
    return out;
}

}  // namespace lexwright::tn::en::address
