#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

std::vector<Member> members_en() {
    const auto words = english_number_words();
    const auto classes = optimize(unite({class_token("cardinal", "integer", en_cardinal_words(words)),
                                         class_token("ordinal", "integer", en_ordinal_words(words)),
                                         class_token("decimal", "integer", en_decimal_words(words)),
                                         class_token("time", "integer", en_time_words(words)),
                                         class_token("money", "integer", en_money_words(words)),
                                         class_token("date", "integer", en_date_words(words)),
                                         en_date_year_first(words),
                                         class_token("measure", "integer", en_measure_words(words))}));
    std::vector<Member> out;
    out.push_back({"en_classify.fst", name_classifier(false, &classes)});
    out.push_back({"en_verbalize.fst",
                   optimize(unite({name_verbalizer(), class_verbalizer("cardinal", "integer"),
                                   class_verbalizer("ordinal", "integer"), class_verbalizer("decimal", "integer"),
                                   class_verbalizer("time", "integer"), class_verbalizer("money", "integer"),
                                   class_verbalizer("date", "integer"), en_date_verbalizer(),
                                   class_verbalizer("measure", "integer")}))});
    out.push_back({"en_postprocess.fst", identity_post()});
    return out;
}

}  // namespace lexwright::grammargen
