#pragma once
// Token text: the tagged form a classifier writes and a verbaliser reads.

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace lexwright::fst {

struct Field;

struct Text {
    std::u32string value;
    bool operator==(const Text&) const = default;
};
struct Block {
    std::vector<Field> fields;
    bool operator==(const Block&) const;
};
struct OrderMarker {
    bool operator==(const OrderMarker&) const = default;
};
using Val = std::variant<Text, Block, OrderMarker>;

struct Field {
    std::u32string name;
    Val value;
    bool operator==(const Field&) const = default;
};

// Limits that keep crafted text from exhausting time or memory: blocks nested deeper than
// kMaxNesting end the parse there (what remains is ignored, as after any other stop), and no list
// of fields is written in more than kMaxCandidates ways (the first ones in the fixed order).
inline constexpr std::size_t kMaxNesting = 32;
inline constexpr std::size_t kMaxCandidates = 256;

// Fields from `pos` on; advances `pos` past what was read.
std::vector<Field> parse_fields(const std::u32string& text, std::size_t& pos);

// Every token text the list can be written as, in the fixed order, at most `limit` of them.
std::vector<std::u32string> serialize_fields(const std::vector<Field>& fields,
                                             std::size_t limit = kMaxCandidates);

// The orderings of the list, in the fixed order, at most `limit` of them.
std::vector<std::vector<Field>> permute_fields(const std::vector<Field>& fields,
                                               std::size_t limit = kMaxCandidates);

}  // namespace lexwright::fst
