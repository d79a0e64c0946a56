/*
 * Turns token text into a tree of fields and writes such a tree back out as text. Parsing is
 * recursive descent over one shared position: a level reads named values until a closing brace,
 * the end or a character that starts no name, and each block opens a deeper level. Writing goes
 * the other way, combining the orderings of a level with the variants of its nested blocks, cut
 * off at a limit.
 */
#include "textnorm/grammar/TokenText.h"

#include "textnorm/text/TextHelpers.h"

#include <algorithm>
#include <numeric>

namespace lexwright::fst {

// Defined here because Field is still incomplete where the header declares Block.
bool Block::operator==(const Block& other) const { return fields == other.fields; }

namespace {

constexpr std::u32string_view kOrderMarker = U"preserve_order";

bool is_name_char(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

void skip_space(const std::u32string& t, std::size_t& pos) {
    while (pos < t.size() && is_unicode_whitespace(t[pos])) ++pos;
}

std::vector<Field> parse_level(const std::u32string& t, std::size_t& pos, std::size_t depth);

// Expects `pos` just past the opening brace, if there was one. A missing closing brace is
// accepted, so text cut short still yields the fields read so far.
Block parse_block(const std::u32string& t, std::size_t& pos, std::size_t depth) {
    Block block{parse_level(t, pos, depth + 1)};
    skip_space(t, pos);
    if (pos < t.size() && t[pos] == U'}') ++pos;
    return block;
}

std::vector<Field> parse_level(const std::u32string& t, std::size_t& pos, std::size_t depth) {
    std::vector<Field> fields;
    // Moving `pos` to the end makes each enclosing level stop as well, so the whole parse unwinds
    // instead of reading the remainder at the wrong depth.
    if (depth > kMaxNesting) {
        pos = t.size();
        return fields;
    }
    for (;;) {
        skip_space(t, pos);
        if (pos >= t.size() || t[pos] == U'}') return fields;
        const std::size_t nameStart = pos;
        while (pos < t.size() && is_name_char(t[pos])) ++pos;
        // Returning without advancing avoids looping forever on this character; the enclosing
        // levels meet it too and also stop.
        if (pos == nameStart) return fields;
        std::u32string name = t.substr(nameStart, pos - nameStart);
        skip_space(t, pos);
        if (name == kOrderMarker) {
            if (pos < t.size() && t[pos] == U':') ++pos;
            skip_space(t, pos);
            while (pos < t.size() && is_ascii_letter(t[pos])) ++pos;
            // The word after the colon is skipped, not kept: the name alone makes the marker.
            fields.push_back({std::move(name), OrderMarker{}});
        } else if (pos < t.size() && t[pos] == U':') {
            ++pos;
            skip_space(t, pos);
            if (pos < t.size() && t[pos] == U'"') ++pos;
            // A quote closes the value only when a blank or the end follows it.
            std::size_t end = pos;
            while (end < t.size() && !(t[end] == U'"' && (end + 1 == t.size() || t[end + 1] == U' '))) ++end;
            // With `"5"x" ` the quote before x is part of the value, giving 5"x. Without a closing
            // quote the value runs to the end of the text.
            Text value{t.substr(pos, end - pos)};
            pos = end < t.size() ? end + 1 : end;
            fields.push_back({std::move(name), std::move(value)});
        } else {
            // The brace is optional: `date month: "5"` gives date a block holding month.
            if (pos < t.size() && t[pos] == U'{') ++pos;
            fields.push_back({std::move(name), parse_block(t, pos, depth)});
        }
    }
}

}  // namespace

std::vector<Field> parse_fields(const std::u32string& text, std::size_t& pos) {
    return parse_level(text, pos, 0);
}

std::vector<std::vector<Field>> permute_fields(const std::vector<Field>& fields, std::size_t limit) {
    // Taking each field in turn and putting it before the orderings of the rest is the
    // lexicographic order of the index permutations.
    std::vector<std::vector<Field>> out;
    // Permuting indices needs no order on fields and treats equal fields as distinct, so two equal
    // ones still give two orderings. An empty list gives one empty ordering.
    std::vector<std::size_t> index(fields.size());
    std::iota(index.begin(), index.end(), 0);
    do {
        if (out.size() >= limit) break;
        std::vector<Field> ordering;
        ordering.reserve(fields.size());
        for (std::size_t i : index) ordering.push_back(fields[i]);
        out.push_back(std::move(ordering));
    } while (std::next_permutation(index.begin(), index.end()));
    return out;
}

std::vector<std::u32string> serialize_fields(const std::vector<Field>& fields, std::size_t limit) {
    std::vector<std::u32string> result;
    if (limit == 0) return result;
    // The variants of each nested block do not depend on the ordering: write them once.
    std::vector<std::vector<std::u32string>> nested(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (const auto* b = std::get_if<Block>(&fields[i].value)) nested[i] = serialize_fields(b->fields, limit);
    }
    // The marker counts wherever it stands in the list, but fixes this level only; nested blocks
    // look for their own.
    const bool ordered = std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.name == kOrderMarker; });
    std::vector<std::size_t> index(fields.size());
    std::iota(index.begin(), index.end(), 0);
    do {
        std::vector<std::u32string> prefixes{std::u32string()};
        for (std::size_t i : index) {
            const Field& f = fields[i];
            std::vector<std::u32string> next;
            for (const auto& p : prefixes) {
                if (const auto* text = std::get_if<Text>(&f.value)) {
                    next.push_back(p + f.name + U": \"" + text->value + U"\" ");
                } else if (std::holds_alternative<OrderMarker>(f.value)) {
                    next.push_back(p + f.name + U": true ");
                } else {
                    for (const auto& s : nested[i]) {
                        if (next.size() >= limit) break;
                        next.push_back(p + U" " + f.name + U" { " + s + U" } ");
                    }
                }
                // Cutting here loses none of the first `limit` results: prefixes are extended in
                // order and each has at least one continuation, since a nested list is never empty
                // when `limit` is above 0.
                if (next.size() >= limit) break;
            }
            prefixes = std::move(next);
        }
        for (auto& p : prefixes) {
            if (result.size() >= limit) return result;
            result.push_back(std::move(p));
        }
    } while (!ordered && result.size() < limit && std::next_permutation(index.begin(), index.end()));
    return result;
}

}  // namespace lexwright::fst
