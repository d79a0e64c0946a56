#pragma once
// The lexical class of a word at a position of a text, in place of the platform's natural-language
// tagger. The link-grammar tagger is the real one; the in-memory tagger answers from a table.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace platform::language {

enum class LexicalClass { noun, verb, adjective, adverb, other, none };

class LexicalTagger {
public:
    virtual ~LexicalTagger() = default;
    // The class of the word that begins at byte `offset` of `text`: none when no word begins there
    // or the tagger cannot place it. Any thread may call it.
    virtual LexicalClass lexicalClass(std::string_view text, std::size_t offset) const = 0;
};

// English on link-grammar: parses the word with up to seven words on each side (allowing words
// without links; parse time grows steeply with length) and reads the first linkage. One dictionary
// serves the process, made on first use; parses are serialised.
// Without the dictionary every word is none, which leaves callers' protection off.
class LinkGrammarTagger : public LexicalTagger {
public:
    LexicalClass lexicalClass(std::string_view text, std::size_t offset) const override;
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
