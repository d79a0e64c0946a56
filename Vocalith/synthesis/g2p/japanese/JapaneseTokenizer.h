#pragma once
// Segments Japanese text over a MeCab-format dictionary: a lattice of every dictionary word and
// every proposed unknown word at each character, and the path of least total cost through it
// (word costs plus connection costs). A value over an immutable dictionary: any thread may call it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Vocalith/synthesis/g2p/japanese/JapaneseMecabDictionary.h"

namespace vocalith {

class JapaneseTokenizer {
public:
    struct Word {
        std::string surface;
        std::string pron;  // a dictionary word's second feature column; empty for unknown words
        std::string kana;  // its third column; empty for unknown words
        std::int64_t charType = 0;  // the default category of the first character
        bool isUnknown = false;
        bool operator==(const Word&) const = default;
    };

    explicit JapaneseTokenizer(std::shared_ptr<const JapaneseMecabDictionary> dictionary);

    // Bounds that keep what any dictionary costs linear in the text. A dictionary may hold a word
    // at every length, each with hundreds of records; past a bound, tokenizing fails with
    // KokoroAneError.inputProcessingFailed naming it. A real dictionary stays far inside them.
    // Words (known and unknown) that may start at one character:
    static constexpr std::int64_t maxCandidatesPerCharacter = 4096;
    // Steps of the search (a node made or carried over white space, a predecessor weighed), per
    // character of the text, beyond a fixed allowance for short texts:
    static constexpr std::int64_t maxStepsPerCharacter = 2048;
    static constexpr std::int64_t stepAllowance = std::int64_t{1} << 18;
    // Nodes of the lattice (words placed), per character of the text beyond a fixed allowance:
    // steps alone let a dictionary place a word at every length from every character, each node
    // kept to the end of the text.
    static constexpr std::int64_t maxNodesPerCharacter = 48;
    static constexpr std::int64_t nodeAllowance = std::int64_t{1} << 16;
    // A dictionary word longer than this is never looked up:
    static constexpr std::size_t maxWordBytes = 1024;

    // The words of the least-cost path in text order; white space gets no word. Empty for empty
    // or blank text, when no path reaches the end, and for a text of 512 MiB or more (beyond the
    // lattice's 32-bit offsets and indexes). Malformed UTF-8 reads as U+FFFD.
    std::vector<Word> tokenize(std::string_view text) const;

    // The same words with the total cost of their path, end of text included (0 with no path):
    // what the tests and the bench compare with the reference segmenter.
    struct Path {
        std::vector<Word> words;
        std::int64_t cost = 0;
        std::int64_t steps = 0;  // the search's steps, as bounded above
        std::int64_t nodes = 0;  // the lattice's nodes, as bounded above
    };
    Path tokenizePath(std::string_view text) const;

    const JapaneseMecabDictionary& dictionary() const { return *dictionary_; }

    // The unknown-word templates of each of the 256 category ids a character can name.
    using Templates = std::vector<std::vector<JapaneseMecabDictionary::Entry>>;

private:
    std::shared_ptr<const JapaneseMecabDictionary> dictionary_;
    Templates templates_;  // looked up once, here, rather than for every text
};

}  // namespace vocalith
