#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

// Tokens are joined without blanks here, so white space is a token of its own.
std::vector<Member> members_ja() {
    std::vector<Member> out;
    out.push_back({"ja_classify.fst", name_classifier(true)});
    out.push_back({"ja_verbalize.fst", name_verbalizer()});
    return out;
}

}  // namespace lexwright::grammargen
