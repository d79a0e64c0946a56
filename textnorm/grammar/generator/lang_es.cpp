/*
 * Turns the Spanish words into one shared set of grammars, from which ten class grammars are built
 * and passed, each under its class name, to the common European assembly that returns the members.
 */
#include "textnorm/grammar/generator/EuropeanClasses.h"
#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

std::vector<Member> members_es() {
    const auto g = european_grammars(spanish_words());
    // The classes stand in the same relative order as in the English list, from money to fraction,
    // without range, roman, math and whitelist.
    return european_members("es", g, {{"money", es_money(g)},
                                      {"measure", es_measure(g)},
                                      {"date", es_date(g)},
                                      {"time", es_time(g)},
                                      {"electronic", es_electronic(g)},
                                      {"telephone", es_telephone(g)},
                                      {"ordinal", es_ordinal(g)},
                                      {"decimal", es_decimal(g)},
                                      {"cardinal", es_cardinal(g)},
                                      {"fraction", european_fraction(g)}});
}

}  // namespace lexwright::grammargen
