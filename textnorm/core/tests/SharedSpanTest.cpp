// The chains read the same with the span text lower-cased and split once for all their rules as
// each rule reading it alone: every rule of every chain, on every span of generated sentences.
#include "textnorm/core/ItnDispatch.h"
#include "textnorm/core/Pretokenize.h"
#include "textnorm/core/RuleOperations.h"
#include "textnorm/core/SentenceMode.h"
#include "textnorm/core/TnDispatch.h"
#include "textnorm/itn/de/Date.h"
#include "textnorm/itn/de/Decimal.h"
#include "textnorm/itn/de/Electronic.h"
#include "textnorm/itn/de/Fraction.h"
#include "textnorm/itn/de/Measure.h"
#include "textnorm/itn/de/Money.h"
#include "textnorm/itn/de/Ordinal.h"
#include "textnorm/itn/de/Time.h"
#include "textnorm/itn/de/Whitelist.h"
#include "textnorm/itn/en/Date.h"
#include "textnorm/itn/en/Measure.h"
#include "textnorm/itn/en/Time.h"
#include "textnorm/itn/en/Whitelist.h"
#include "textnorm/itn/es/Measure.h"
#include "textnorm/itn/es/Money.h"
#include "textnorm/itn/es/Whitelist.h"
#include "textnorm/itn/fr/Date.h"
#include "textnorm/itn/fr/Money.h"
#include "textnorm/itn/fr/Time.h"
#include "textnorm/text/SharedSpan.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright {
namespace {

struct Words {
    std::string_view language;
    std::vector<std::string_view> words;
};

// Plain words, the words the rules read, capitals, accents, punctuation and white space beyond ASCII.
const Words kWords[] = {
    {"en", {"the", "Meeting", "was", "five", "Dollars", "and", "twenty", "CENTS", "one", "hundred", "third", "of",
            "May", "ten", "thirty", "bob", "at", "gamma", "dot", "d", "half", "point", "two", "minus", "km",
            "kilometers", "o'clock", "p m", "Dr.", "$5.20", "3rd", "10:30", "2024", "b\u00E9b\u00E9", "\u00C0",
            "second", "x\u00A0y", ",", ".", "?", "quarter", "percent", "thousand", "million", "O", "oh", "SIX",
            "fivedollars", "twentycents", "past", "to", "o'clock", "cent", "won"}},
    {"de", {"die", "Sitzung", "war", "dreiundzwanzig", "Euro", "zwanzig", "anna", "at", "firma", "punkt", "de",
            "drei", "Uhr", "zehn", "der", "dritte", "und", "komma", "f\u00FCnf", "\u00DCBER", "Stra\u00DFe",
            "hundert", "tausend", "Prozent", "Kilometer", "minus", "halb", "Mai", "erste", "!", ",", ".", "5 \u20AC",
            "3.", "12,5", "elf\u00A0uhr", "Null", "eins", "zwei", "f\u00FCnfeuro", "dreiuhr", "uhrzehn", "zehnutc",
            "f\u00FCnfmorgens", "drittenmai", "hundertachtziger", "f\u00FCnfkilometer", "dreikomma", "f\u00FCnfcent",
            "zweistel", "hundertstel", "zwanzigste", "ten", "ersten", "viertel", "vor", "nach", "pro", "stunde",
            "quadrat", "minuten", "sekunden", "u", "t", "c", "zum", "beispiel", "beispiel,", "nummer", "doppelpunkt",
            "slash", "drei-hundert"}},
    {"es", {"la", "Reunion", "fue", "veinte", "Euros", "veintitres", "ana", "arroba", "casa", "punto", "com",
            "tres", "y", "media", "tercero", "de", "mayo", "mil", "millones", "CIEN", "coma", "cinco",
            "d\u00F3lares", "kil\u00F3metros", "menos", "por", "ciento", "\u00C9L", "uno", "dos", "con", "centavos",
            ",", ".", "\u00BF", "12,5", "seis\u00A0y", "cincoeuros", "dosmillonesde", "veintecentavos", "las",
            "cuarto", "para", "entre", "quintos", "kilos", "se\u00F1or", "unoeuros"}},
    {"fr", {"la", "R\u00E9union", "\u00E9tait", "vingt-trois", "cinq", "Euros", "trois", "heures", "deuxi\u00E8me",
            "douze", "virgule", "et", "un", "quatre-vingts", "mille", "cent", "moins", "pour", "cent", "mai",
            "premier", "\u00C0", "demi", "quart", "arobase", "point", "com", "z\u00E9ro", "Soixante", "dix", ",",
            ".", "3e", "10h30", "deux\u00A0mille", "cinqcentimes", "deux-millions", "vingt-et-un", "de", "d'euros",
            "milliards", "centimes", "heure", "zero"}},
    // The whitelist's phrases of single letters and words found inside a token, and quantities: unit
    // words, the words a number may begin with, units glued to a number or to the word after them.
    {"en", {"c", "u", "d", "n", "l", "g", "a", "eleven", "fifty", "p", "i", "e", "x", "eight", "v", "o", "z",
            "cat", "five", "s", "and", "hundred", "seven", "for", "example", "Doctor", "doctors", "misses", "Mister",
            "saint", "saintly", "doctor,", "(doctor)", "the", "minus", "negative", "point", "two", "ten", "kilometers",
            "meters", "per", "hour", "miles", "square", "cubic", "deci", "kilo", "watt", "hours", "watts", "byte",
            "bytes", "degrees", "celsius", "celsiu", "second", "fivekilometers", "metersper", "Meters", "c c"}},
};

std::string sentence(std::mt19937& rng, const std::vector<std::string_view>& words) {
    std::string out;
    const std::size_t count = 2 + rng() % 18;
    for (std::size_t i = 0; i < count; ++i) {
        if (!out.empty()) out += rng() % 8 == 0 ? "  " : " ";
        out += words[rng() % words.size()];
    }
    return out;
}

// Every span at every place of the text: the longest span text and the length of each prefix span.
template <class Check>
void each_span(std::string_view text, Check check) {
    const auto tokens = pretokenize(text);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::string longest(tokens[i].text);
        std::vector<std::size_t> ends{longest.size()};
        for (std::size_t j = i + 1; j < tokens.size() && j < i + 16; ++j) {
            longest += tokens[j].prefix;
            longest += tokens[j].text;
            ends.push_back(longest.size());
        }
        check(longest, ends);
    }
}

void expect_alike(std::string_view name, std::string_view longest, const std::vector<std::size_t>& ends,
                  const std::function<std::optional<std::string>(std::string_view)>& read) {
    std::vector<std::optional<std::string>> alone;
    for (const std::size_t end : ends) alone.push_back(read(std::string_view(longest).substr(0, end)));
    const SharedSpan shared(longest);
    for (std::size_t k = 0; k < ends.size(); ++k) {
        const std::string_view span = std::string_view(longest).substr(0, ends[k]);
        ASSERT_EQ(read(span), alone[k]) << name << " on \"" << span << "\"";
    }
}

TEST(SharedSpanChains, EveryRuleReadsEverySpanAlikeSharedOrNot) {
    std::mt19937 rng(67);
    for (const auto& pool : kWords) {
        const std::string_view language = pool.language;
        SCOPED_TRACE(std::string(language));
        const Chain spoken = language == "en" ? itn_chain_en_rules() : itn_chain_rules(language);
        const Chain written = language == "en" ? tn_chain_en_span_rules() : tn_chain_rules(language);
        ASSERT_FALSE(spoken.empty());
        for (int n = 0; n < 60; ++n) {
            const std::string text = sentence(rng, pool.words);
            each_span(text, [&](const std::string& longest, const std::vector<std::size_t>& ends) {
                for (const auto& rule : spoken) expect_alike(rule.name, longest, ends, rule.parse);
                for (const auto& rule : written) expect_alike(rule.name, longest, ends, rule.parse);
                if (language == "en") {
                    for (const auto& span_rule : itn_chain_en_span_rules())
                        expect_alike(span_rule.rule.name, longest, ends, span_rule.rule.parse);
                    for (const bool aviation : {false, true}) {
                        for (const bool lone : {false, true}) {
                            expect_alike("itn_chain_en_span", longest, ends, [&](std::string_view s) {
                                return itn_chain_en_span(s, aviation, lone);
                            });
                        }
                    }
                    expect_alike("tn_chain_en_span", longest, ends, tn_chain_en_span);
                } else {
                    expect_alike("itn_chain", longest, ends,
                                 [&](std::string_view s) { return itn_chain(language, s); });
                    expect_alike("tn_chain", longest, ends, [&](std::string_view s) { return tn_chain(language, s); });
                }
            });
        }
    }
}

// The rules stop at once on a word that no reading can use; these readings use words that look like
// none: a form glued to a number, words joined once a period of the day is taken out, words after a
// scale or before a count, read alone and as the first span of a sentence.
TEST(SharedSpanChains, ReadingsOfGluedFormsAndFreeWordsStay) {
    const struct {
        RuleFunction rule;
        std::string_view text, written;
    } cases[] = {
        {&itn::es::money::parse, "dosmillones de euros", "\u20AC2 millones"},
        {&itn::es::money::parse, "cincoeuros y veinte centavos", "\u20AC5,20"},
        {&itn::es::money::parse, "cinco euros y veintecentavos", "\u20AC5,20"},
        {&itn::es::money::parse, "cincod\u00F3lares estadounidenses", "US$5"},
        {&itn::es::measure::parse, "dosKil\u00F3metros por hora", "2 kph"},
        {&itn::fr::time::parse, "dou du matinze heures", "12 h"},
        {&itn::fr::time::parse, "dou du s du matinoirze heures", "12 h"},
        {&itn::fr::date::parse, "deuxmai", "2 mai"},
        {&itn::fr::money::parse, "deux millions de personnes", "2 millions de personnes"},
        {&itn::en::date::parse, "nineteennineties", "1990s"},
        {&itn::en::time::parse, "meet at ten to five pm", "meet at 04:50 p.m."},
        {&itn::de::money::parse, "zwei hundert und f\u00FCnfeuro", "\u20AC205"},
        {&itn::de::money::parse, "zehn euro f\u00FCnfcent", "\u20AC10,05"},
        {&itn::de::money::parse, "zwei hundert und dreikomma f\u00FCnf euro", "\u20AC203,5"},
        {&itn::de::time::parse, "zwei und zwanzig uhrzehn", "22:10 Uhr"},
        {&itn::de::time::parse, "zwei und zwanzig uhr f\u00FCnfmorgens", "22:05 Uhr morgens"},
        {&itn::de::time::parse, "dreiuhr zehnutc", "03:10 Uhr utc"},
        {&itn::de::time::parse, "drei uhr zehn u t c", "03:10 Uhr utc"},
        {&itn::de::date::parse, "ein tausend neun hundertachtziger", "1900 achtziger"},
        {&itn::de::date::parse, "ein und zwanzig ten mai", "21. Mai"},
        {&itn::de::date::parse, "drittenmai zweitausend", "3. Mai 2000"},
        {&itn::de::measure::parse, "zwei hundert und f\u00FCnfkilometer", "205 km"},
        {&itn::de::measure::parse, "f\u00FCnfquadrat meter", "5 m\u00B2"},
        {&itn::de::measure::parse, "zwei kilometer pro stunde", "2 km/h"},
        {&itn::de::decimal::parse, "zwei hundert und dreikomma f\u00FCnf", "203,5"},
        {&itn::de::fraction::parse, "drei zwei tausend f\u00FCnf hundertstel", "3/2500"},
        {&itn::de::fraction::parse, "drei ein hundert zwei tausendstel", "3/102000"},
        {&itn::de::ordinal::parse, "am ein und zwanzigste", "am 21."},
        {&itn::de::ordinal::parse, "ein tausend zwei hundert ein und zwanzigste", "1221."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rule(c.text), c.written) << c.text;
        const std::string sentence = std::string(c.text) + " y la reunion fue corta";
        const SharedSpan shared(sentence);
        EXPECT_EQ(c.rule(std::string_view(sentence).substr(0, c.text.size())), c.written) << c.text << ", shared";
    }
}

// Readings inside a longer text, which each place's stores search once: a phrase or unit that the
// longer text continues, whole-token phrases, and quantities that begin with a sign or "point" or end in
// a unit named without its final s or only as a bare unit.
TEST(SharedSpanChains, PhrasesAndQuantitiesReadAsTheFirstSpanOfALongerText) {
    const struct {
        RuleFunction rule;
        std::string_view text, rest, written;
    } cases[] = {
        {&itn::en::whitelist::parse, "c u d n n", " and more", "cuDNN"},
        {&itn::en::whitelist::parse, "V O Z", " card", "VOZ"},
        {&itn::en::whitelist::parse, "the saint", "ly one", "the st."},
        {&itn::en::whitelist::parse, "Doctor", "s say", "Dr."},
        {&itn::en::whitelist::parse, "see the doctor", ",s", "see the dr."},
        {&itn::en::whitelist::parse, "for example", " this", "e.g."},
        {&itn::es::whitelist::parse, "el doctor", "ado de ana", "el Dr."},
        {&itn::es::whitelist::parse, "Usted", "es dos", "Ud."},
        {&itn::es::whitelist::parse, "los estados unidos", ",y", "los EE. UU."},
        {&itn::en::measure::parse, "minus ten degrees celsius", " today", "-10 \u00B0C"},
        {&itn::en::measure::parse, "negative two point five meters", " away", "-2.5 m"},
        {&itn::en::measure::parse, "point five liters", " of milk", ".5 l"},
        {&itn::en::measure::parse, "ten watts per byte", " at most", "10 W/b"},
        {&itn::en::measure::parse, "five liters per minute", " or so", "5 l/min"},
        {&itn::en::measure::parse, "three cubic deci meters", "x", "3 dm\u00B3"},
        {&itn::en::measure::parse, "sixty miles per hour", "ly", "60 mph"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rule(c.text), c.written) << c.text;
        const std::string longer = std::string(c.text) + std::string(c.rest);
        const SharedSpan shared(longer);
        EXPECT_EQ(c.rule(std::string_view(longer).substr(0, c.text.size())), c.written) << c.text << ", shared";
    }
}

// A rule that needs a phrase or an address mark among the words still reads it where the text it is
// given is cut from a longer word of the shared text at either end: the phrase's last word before a
// comma in a sentence, or a mark at the start of a piece that begins inside a word.
TEST(SharedSpanChains, PhrasesAndMarksAtTheCutEdgesOfAPieceAreRead) {
    EXPECT_EQ(normalize_sentence_lang("wir sagen zum beispiel, heute", "de"), "wir sagen z.B., heute");
    EXPECT_EQ(normalize_sentence_lang("das ist nummer, f\u00FCnf", "de"), "das ist Nr., f\u00FCnf");
    const struct {
        RuleFunction rule;
        std::string_view shared, piece_of_it, written;
    } cases[] = {
        {&itn::de::whitelist::parse, "zum beispielhaft", "zum beispiel", "z.B."},
        {&itn::de::whitelist::parse, "xdoktor hilft", "doktor hilft", "Dr. hilft"},
        {&itn::de::electronic::parse, "xdoppelpunkt slash slash web", "doppelpunkt slash slash web", "://web"},
    };
    for (const auto& c : cases) {
        const std::string_view piece = c.shared.substr(c.shared.find(c.piece_of_it), c.piece_of_it.size());
        EXPECT_EQ(c.rule(piece), c.written) << c.piece_of_it;
        const SharedSpan shared(c.shared);
        EXPECT_EQ(c.rule(piece), c.written) << c.piece_of_it << ", shared";
    }
}

}  // namespace
}  // namespace lexwright
