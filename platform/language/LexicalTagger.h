#pragma once
// The lexical class of a word at a position of a text, in place of the platform's natural-language
// tagger. The link-grammar tagger is the real one; the in-memory tagger answers from a table.

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::language {

enum class LexicalClass { noun, verb, adjective, adverb, other, none };

class LexicalTagger {
public:
    virtual ~LexicalTagger() = default;
    // The class of the word that begins at byte `offset` of `text`: none when no word begins there
    // or the tagger cannot place it. Any thread may call it.
    virtual LexicalClass lexicalClass(std::string_view text, std::size_t offset) const = 0;
    // The classes of the words that begin at each of `offsets`, in their order. Asks lexicalClass
    // once per offset; a tagger that reads whole sentences reads a short text once for all of them.
    virtual std::vector<LexicalClass> lexicalClasses(std::string_view text, std::span<const std::size_t> offsets) const {
        std::vector<LexicalClass> classes;
        classes.reserve(offsets.size());
        for (const std::size_t offset : offsets) classes.push_back(lexicalClass(text, offset));
        return classes;
    }
};

// The words of a text as the link-grammar tagger counts them: runs between ASCII white space.
std::size_t taggerWordCount(std::string_view text);

// English on link-grammar: parses the word with up to seven words on each side (allowing words
// without links; parse time grows steeply with length) and reads the first linkage. One dictionary
// serves the process, made on first use; parses are serialised.
// Without the dictionary every word is none, which leaves callers' protection off.
class LinkGrammarTagger : public LexicalTagger {
public:
    // Words read in one parse: a word and its context on both sides.
    static constexpr std::size_t kWindowWords = 15;

    LexicalClass lexicalClass(std::string_view text, std::size_t offset) const override;
    // A text of at most kWindowWords words (split at ASCII white space) is parsed once, as a whole,
    // for every offset; a longer one word by word, as lexicalClass reads it.
    std::vector<LexicalClass> lexicalClasses(std::string_view text, std::span<const std::size_t> offsets) const override;
};

// A table from word to class, looked up with the word's ASCII letters lower-cased; a word begins at
// the offset and runs to the next white space or ASCII punctuation. Other words are none.
class InMemoryTagger : public LexicalTagger {
public:
    explicit InMemoryTagger(std::map<std::string, LexicalClass, std::less<>> classes = {});
    LexicalClass lexicalClass(std::string_view text, std::size_t offset) const override;

private:
    std::map<std::string, LexicalClass, std::less<>> classes_;
};

}  // namespace platform::language
