#pragma once
// The members the generator writes: each language's classifier, verbaliser and post-processor.

#include "textnorm/grammar/generator/Combinators.h"

#include <string>
#include <vector>

namespace lexwright::grammargen {

struct Member {
    std::string file;  // name in the gzip header, e.g. "en_classify.fst"
    Grammar grammar;
};

// The "name" token: a plain word or one punctuation mark, written as the token's name field.
// With `spaceTokens`, a run of white space is a token of its own holding one blank (for languages
// whose joiner is empty, so that blanks between Latin words survive).
// `classes`, when given, are class tokens that may stand where a word stands; name tokens cost
// more, so a text that a class reads is read by it.
Grammar name_classifier(bool spaceTokens, const Grammar* classes = nullptr);
// Reads the token text the driver writes for a name token and writes its value.
Grammar name_verbalizer();
// Leaves the joined text as it is.
Grammar identity_post();

std::vector<Member> members_de();
std::vector<Member> members_en();
std::vector<Member> members_es();
std::vector<Member> members_fr();
std::vector<Member> members_hi();
std::vector<Member> members_ja();
std::vector<Member> members_zh();

}  // namespace lexwright::grammargen
