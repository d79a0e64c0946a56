/*
 * Builds the Hindi grammar members from one ordered list of class grammars, which feeds both the
 * classifier and the verbalizer, and adds a post-processing member after them.
 */
#include "textnorm/grammar/generator/AsianClasses.h"
#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

std::vector<Member> members_hi() {
    const auto words = hindi_words();
    // Money brings token and verbalizer grammars of its own; the other classes give only their
    // words.
    const std::vector<ClassGrammar> classes = {
        {"money", hi_money_words(words), hi_money_point_grouped_tokens(words), hi_money_point_grouped_verbalizer(words)},
        {"measure", hi_measure_words(words)},
        {"date", hi_date_words(words)},           {"time", hi_time_words(words)},
        {"electronic", hi_electronic_words(words)}, {"telephone", hi_telephone_words(words)},
        {"ordinal", hi_ordinal_words(words)},     {"decimal", hi_decimal_words(words)},
        {"cardinal", hi_cardinal_words(words)},
    };
    const auto tokens = ordered_classes(classes);
    std::vector<Member> out;
    // The tokens are passed by address, so they must live until this call returns.
    out.push_back({"hi_classify.fst", name_classifier(false, &tokens)});
    out.push_back({"hi_verbalize.fst", ordered_verbalizer(classes)});
    out.push_back({"hi_postprocess.fst", identity_post()});
    return out;
}

}  // namespace lexwright::grammargen
