#pragma once
// A lexicon file read in one pass that builds only what its reader keeps: the file's tree would
// cost tens of times its size, and a lexicon fetched from the hub may be hundreds of megabytes.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vocalith {

// The members of the top object that a reader takes: a table maps each word to an array of
// strings, a list is an array of strings. Other members are skipped.
struct LexiconJsonMember {
    enum class Shape { table, list };
    std::string_view name;
    Shape shape;
};

struct LexiconJsonFailure {
    enum class Kind {
        notJson,         // `detail` is the parser's description
        notAnObject,     // the top value
        tooDeep,         // a skipped member nests past the bound
        notAContainer,   // a member's value is not an object (table) or an array (list)
        entryNotArray,   // a table's entry is not an array
        entryNotString,  // an element of a table's entry or of a list is not a string
    };
    Kind kind;
    std::string member;
    std::string word;  // the table's entry, when there is one
    std::string detail;
};

struct LexiconJsonHandlers {
    // A member starts (again, when the file names it twice: what it held before is dropped).
    std::function<void(std::size_t member)> begin;
    // One entry of a table; the word and its pieces may be moved from.
    std::function<void(std::size_t member, std::string& word, std::vector<std::string>& pieces)> entry;
    // One string of a list.
    std::function<void(std::size_t member, std::string& item)> item;
};

struct LexiconJsonResult {
    enum class Presence { absent, null, read };
    std::vector<Presence> members;  // one per member asked for
    std::optional<LexiconJsonFailure> failure;
};

// Nesting past this in a skipped member is refused: nothing in a lexicon nests deeper.
inline constexpr int lexiconJsonMaximumDepth = 8;

// The failure in words, as a reader reports it: `entry` says what a table's entry must be ("an
// array"), `piece` names one element of it ("token").
std::string describeLexiconJsonFailure(const LexiconJsonFailure& failure, std::string_view entry,
                                       std::string_view piece);

LexiconJsonResult readLexiconJson(std::string_view bytes, std::span<const LexiconJsonMember> members,
                                  const LexiconJsonHandlers& handlers);

}  // namespace vocalith
