#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

// Tokens are joined without blanks here, so white space is a token of its own.
std::vector<Member> members_zh() {
    std::vector<Member> out;
    out.push_back({"zh_classify.fst", name_classifier(true)});
    out.push_back({"zh_verbalize.fst", name_verbalizer()});
    return out;
}

}  // namespace lexwright::grammargen
