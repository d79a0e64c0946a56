#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

std::vector<Member> members_hi() {
    std::vector<Member> out;
    out.push_back({"hi_classify.fst", name_classifier(false)});
    out.push_back({"hi_verbalize.fst", name_verbalizer()});
    out.push_back({"hi_postprocess.fst", identity_post()});
    return out;
}

}  // namespace lexwright::grammargen
