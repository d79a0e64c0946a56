#pragma once
// The English classes of the grammar path. Each writes the spoken words of one written form; the
// words come from the rule path's tables, so both paths speak alike.

#include "textnorm/grammar/generator/Combinators.h"
#include "textnorm/grammar/generator/EnglishTables.h"

#include <string>

namespace lexwright::grammargen {

Grammar en_cardinal_words(const EnglishNumberWords& words);

// A class token: " tokens { <cls> { <field>: "<words>" } } " around what `words` writes.
Grammar class_token(const std::string& cls, const std::string& field, const Grammar& words);
// Reads the token text the driver writes for such a token and writes its words.
Grammar class_verbalizer(const std::string& cls, const std::string& field);

}  // namespace lexwright::grammargen
