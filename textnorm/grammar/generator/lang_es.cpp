#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

std::vector<Member> members_es() {
    std::vector<Member> out;
    out.push_back({"es_classify.fst", name_classifier(false)});
    out.push_back({"es_verbalize.fst", name_verbalizer()});
    return out;
}

}  // namespace lexwright::grammargen
