/*
 * Produces the French members in two steps: the French words become one shared set of grammars,
 * then ten named class grammars built from it go to the common European assembly.
 */
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

std::vector<Member> members_fr() {
    // Made once and kept in a local, since the ten class builders and the assembly call below all
    // take this same set.
    const auto g = european_grammars(french_words());
    return european_members("fr", g, {{"money", fr_money(g)},
                                      {"measure", fr_measure(g)},
                                      {"date", fr_date(g)},
                                      {"time", fr_time(g)},
                                      {"electronic", fr_electronic(g)},
                                      {"telephone", fr_telephone(g)},
                                      {"ordinal", fr_ordinal(g)},
                                      {"decimal", fr_decimal(g)},
                                      {"cardinal", fr_cardinal(g)},
                                      {"fraction", european_fraction(g)}});
}

}  // namespace lexwright::grammargen
