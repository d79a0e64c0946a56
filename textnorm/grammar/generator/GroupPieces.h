#pragma once
// Builds the pieces of a grouped number reading from a language's own number words: the piece a
// group adds after some words is what the whole number's words add to those words.

#include "textnorm/grammar/generator/EuropeanTables.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lexwright::grammargen {

inline std::uint64_t power_of_thousand(std::size_t p) {
    std::uint64_t v = 1;
    for (std::size_t i = 0; i < p; ++i) v *= 1000;
    return v;
}

// What `words(base + value)` adds to `prefix`, which it must start with.
inline std::string piece_after(const std::string& prefix, const std::string& whole) {
    if (whole.compare(0, prefix.size(), prefix) != 0) throw std::runtime_error("no common words: " + prefix + " / " + whole);
    return whole.substr(prefix.size());
}

template <class Words>
std::string piece(Words&& words, std::uint64_t base, std::uint64_t value) {
    return piece_after(words(base), words(base + value));
}

// The text between `first` at the start of `spoken` and `last` at its end ("a punkt b" gives
// " punkt ").
inline std::string between(const std::string& spoken, const std::string& first, const std::string& last) {
    return spoken.substr(first.size(), spoken.size() - first.size() - last.size());
}

// Every fraction of one digit over 2 to 10 ("1/2", "9/10") as the cardinal rule `parse` reads it.
template <class Parse>
std::vector<std::pair<std::string, std::string>> small_fractions(Parse parse) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int n = 1; n <= 9; ++n) {
        for (int d = 2; d <= 10; ++d) {
            const std::string written = std::to_string(n) + "/" + std::to_string(d);
            const auto spoken = parse(written);
            if (!spoken) throw std::runtime_error("the cardinal rule no longer reads \"" + written + "\"");
            out.emplace_back(written, *spoken);
        }
    }
    return out;
}

inline std::string without_suffix(std::string s, const std::string& suffix) {
    if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) s.resize(s.size() - suffix.size());
    return s;
}

// `groups` groups of three digits; `words` speaks a value below 1000^groups. `piece_of(k, base,
// value)` gives the piece of group k after the words of `base`, or nothing for the usual one.
template <class Words, class Piece>
GroupedNumberWords grouped_pieces(std::size_t groups, Words&& words, Piece&& piece_of) {
    const auto piece_at = [&](std::size_t k, std::uint64_t base, std::uint64_t value) {
        if (auto special = piece_of(k, base, value)) return *special;
        return piece(words, base, value);
    };
    GroupedNumberWords g;
    g.zero = words(0);
    g.lead.resize(groups);
    g.follow.resize(groups);
    g.gap.resize(groups);
    for (std::size_t k = 0; k < groups; ++k) {
        const std::size_t p = groups - 1 - k;
        const std::uint64_t unit = power_of_thousand(p);
        for (std::uint64_t v = 0; v < 1000; ++v) {
            g.lead[k].push_back(v == 0 ? std::string() : std::string(" ").append(words(v * unit)));
            if (k >= 1) g.follow[k].push_back(piece_at(k, power_of_thousand(p + 1), v * unit));
            if (k >= 2) g.gap[k].push_back(piece_at(k, power_of_thousand(p + 2), v * unit));
        }
    }
    return g;
}

template <class Words>
GroupedNumberWords grouped_pieces(std::size_t groups, Words&& words) {
    return grouped_pieces(groups, words, [](std::size_t, std::uint64_t, std::uint64_t) { return std::optional<std::string>(); });
}

// The last group's pieces, each rewritten by `rewrite`.
template <class Rewrite>
GroupedNumberWords with_last_group(GroupedNumberWords g, Rewrite&& rewrite) {
    const std::size_t last = g.lead.size() - 1;
    for (auto* pieces : {&g.lead[last], &g.follow[last], &g.gap[last]}) {
        for (std::size_t v = 0; v < pieces->size(); ++v) (*pieces)[v] = rewrite((*pieces)[v], v);
    }
    return g;
}

}  // namespace lexwright::grammargen
