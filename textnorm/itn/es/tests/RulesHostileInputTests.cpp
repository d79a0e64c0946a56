/*
 * Runs the Spanish rules other than the cardinal readers on hostile text. Related rules are
 * grouped into one test each, with samples that suit them, and a last test drives the whole list
 * with long runs of one word. Nothing here compares an answer with an expected text; the exact
 * outputs are checked in the tests of the single rules.
 */
#include "textnorm/itn/es/Date.h"
#include "textnorm/itn/es/Decimal.h"
#include "textnorm/itn/es/Electronic.h"
#include "textnorm/itn/es/Fraction.h"
#include "textnorm/itn/es/Measure.h"
#include "textnorm/itn/es/Money.h"
#include "textnorm/itn/es/Ordinal.h"
#include "textnorm/itn/es/Punctuation.h"
#include "textnorm/itn/es/Telephone.h"
#include "textnorm/itn/es/Time.h"
#include "textnorm/itn/es/Whitelist.h"
#include "textnorm/itn/testing/Hostile.h"

namespace lexwright::itn::es {
namespace {

// The list is built on the first call and shared by reference afterwards. Only the long-run test
// reads it; the family tests name their rules themselves, so a new rule must be added both here
// and to a family.
const std::vector<std::pair<std::string_view, testing::Rule>>& rules() {
    static const std::vector<std::pair<std::string_view, testing::Rule>> all{
        {"punctuation", punctuation::parse},
        {"fraction", fraction::parse},
        {"fraction words", fraction::fraction_words_to_text},
        {"ordinal", ordinal::parse},
        {"decimal", decimal::parse},
        {"measure", measure::parse},
        {"money", money::parse},
        {"date", date::parse},
        {"time", time::parse},
        {"telephone", telephone::parse},
        {"electronic", electronic::parse},
        {"whitelist", whitelist::parse},
    };
    return all;
}

// Each family of rules is fed mutations of its own samples, so that every rule's answering paths
// are reached.
TEST(SpanishRulesHostileInput, EveryRuleReturnsOnAnyInput) {
    // The fraction samples include built denominators such as "cientodosavo", so that altered
    // bytes also fall inside a long joined word and not only between words.
    testing::expect_rules_return(
        0xe564,
        {"Punto y coma", "punto", "Guión", "signo de interrogación", "tres cuartos", "cinco octavos", "un medio",
         "dos y tres cuartos", "menos dos y un medio", "once doceavos", "un cientodosavo", "un treintaiunavo"},
        {{"punctuation", punctuation::parse}, {"fraction", fraction::parse},
         {"fraction words", fraction::fraction_words_to_text}});
}

TEST(SpanishRulesHostileInput, NumberRulesReturnOnAnyInput) {
    // The samples cover the forms that take separate paths: a bracketed prefix, a short ending, a
    // hundred with tens and units, a leading sign, a missing whole part and a final scale word.
    testing::expect_rules_return(
        0xe565,
        {"vigésimo primero", "décima", "decimoprimer", "trigésima segunda", "(a) décimo", "centésimo vigésimo primero",
         "tres coma catorce", "menos uno coma cinco", "punto cinco", "dos coma cinco millones", "cinco millones",
         "doscientos cincuenta cuatrillones", "tres coma treinta y dos", "cero coma cero cinco"},
        {{"ordinal", ordinal::parse}, {"decimal", decimal::parse}});
}

TEST(SpanishRulesHostileInput, MeasureAndMoneyReturnOnAnyInput) {
    // Both rules receive all the samples, so each also meets phrases meant for the other, such as
    // a currency where a unit is expected.
    testing::expect_rules_return(
        0xe566,
        {"cinco kilómetros por hora", "veinte grados celsius", "menos cinco grados", "dos kilos y medio",
         "dos y medio kilos", "una hora y media", "dos coma cinco metros", "dos más dos es igual a cuatro",
         "cincuenta por ciento", "tres cuartos de kilo", "un metro", "cinco euros", "cinco dólares americanos",
         "dos mil pesos", "cinco millones de dólares", "uno punto cinco millones de euros",
         "cinco dólares con cincuenta centavos", "cinco euros cincuenta", "veinte euros con cinco", "diez chones",
         "cinco dólares y veinte dólares", "cincuenta céntimos"},
        {{"measure", measure::parse}, {"money", money::parse}});
}

TEST(SpanishRulesHostileInput, DateAndTimeReturnOnAnyInput) {
    // The time samples mix hours with minutes added or taken away, parts of the day, and
    // spelled-out "u t c" with an offset, the longest forms here and so the ones with the most
    // places to break.
    testing::expect_rules_return(
        0xe567,
        {"siglo veintiuno", "quinientos antes de cristo", "primero de enero de dos mil veinticuatro", "cinco de mayo",
         "el primero de mayo", "lunes cinco de mayo", "las tres y cuarto", "las cinco menos diez", "cuarto para las tres",
         "las tres veinte", "las diez y media de la mañana", "tres y media de la tarde", "las ocho y media u t c más dos",
         "las ocho pe eme u t c menos cinco"},
        {{"date", date::parse}, {"time", time::parse}});
}

TEST(SpanishRulesHostileInput, TelephoneAndElectronicReturnOnAnyInput) {
    // Complete numbers stand beside fragments: "cinco cinco" is very short, and "hache te te pe
    // dos puntos barra" breaks off in the middle of a web prefix.
    testing::expect_rules_return(
        0xe568,
        {"cinco cinco cinco uno dos tres cuatro", "cincuenta y cinco doce treinta y cuatro cero nueve",
         "triple cinco uno dos tres cuatro", "más uno cinco cinco cinco uno dos tres cuatro cinco seis siete",
         "más treinta y cuatro seis uno dos tres cuatro cinco seis siete ocho",
         "cinco cinco cinco uno dos tres cuatro extensión doce", "cinco cinco", "x arroba y punto z",
         "doble ve doble ve doble ve punto ejemplo punto com", "ejemplo punto com barra inicio", "ana dos arroba casa",
         "ana i griega bea arroba casa", "mi correo es ana arroba casa punto com", "hache te te pe dos puntos barra"},
        {{"telephone", telephone::parse}, {"electronic", electronic::parse}});
}

TEST(SpanishRulesHostileInput, WhitelistReturnsOnAnyInput) {
    // "İ" takes two bytes in UTF-8 but changes length in lower case, so positions found in a
    // lower-cased copy need not fit the original text. Placed before "Señor", it tests that the
    // replacement still lands on the right bytes.
    testing::expect_rules_return(
        0xe569, {"doctor", "Señora", "El Doctor García", "hola, señor", "estados unidos de américa", "İstanbul, Señor"},
        {{"whitelist", whitelist::parse}});
}

// Each of the five words is tried with three endings against all twelve rules, 180 calls. The
// answers are dropped, since returning at all on so long a text is what counts.
TEST(SpanishRulesHostileInput, LongRuns) {
    for (std::string_view word : {"y", "mil", "coma", "punto", "arroba"}) {
        // An ending such as " cuartos" or " euros" makes the run look like a numerator or an
        // amount, so a rule that recognises the last word still has the whole run to read.
        for (std::string_view tail : {"", " cuartos", " euros"}) {
            const std::string run = testing::repeated(word, testing::long_run_words) + std::string(tail);
            for (const auto& [name, rule] : rules()) (void)rule(run);
        }
    }
}

}  // namespace
}  // namespace lexwright::itn::es
