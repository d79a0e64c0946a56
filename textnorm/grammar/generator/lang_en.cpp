#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

std::vector<Member> members_en() {
    std::vector<Member> out;
    out.push_back({"en_classify.fst", name_classifier(false)});
    out.push_back({"en_verbalize.fst", name_verbalizer()});
    out.push_back({"en_postprocess.fst", identity_post()});
    return out;
}

}  // namespace lexwright::grammargen
