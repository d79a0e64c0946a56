/*
 * Speaks French ordinals, written either as digits with an ending or as a monarch's name with a
 * roman numeral. The regnal form is tried first; otherwise the ending is cut off, the digits are
 * read as a number, and its cardinal words are reshaped to take "ieme". The values 1 and 2 have
 * forms of their own.
 */
#include "textnorm/tn/fr/Ordinal.h"

#include "textnorm/text/Numbers.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/tn/fr/NumberWords.h"

namespace lexwright::tn::fr::ordinal {

namespace {

struct Ending {
    std::size_t size = 0;
    bool feminine = false;
};

// Longer endings are tested before the shorter ones they contain. "1ere" also ends in "re", and
// cutting only that would leave "1e", which is no number; "ieme" and "eme" are ordered for the
// same reason. A bare "e" counts only after digits, so ordinary words ending in "e" are not taken.
std::optional<Ending> ending_of(std::string_view token) {
    if (token.ends_with("ere")) return Ending{3, true};
    if (token.ends_with("re")) return Ending{2, true};
    if (token.size() != 3 && token.ends_with("ieme")) return Ending{4, false};
    if (token.ends_with("eme")) return Ending{3, false};
    if (token.ends_with("er") || token.ends_with("nd")) return Ending{2, false};
    if (token.ends_with("nde")) return Ending{3, true};
    if (token.ends_with("e") && is_ascii_digits(token.substr(0, token.size() - 1))) return Ending{1, false};
    return std::nullopt;
}

// The last word without the plural "s" of "vingts", "cents" or a scale, which the ending replaces
// ("quatre-vingtieme", "deux centieme", "deux millionieme").
void drop_plural(std::string& words) {
    // Only these words lose their "s". "trois" ends in one that belongs to it and must keep it for
    // "troisieme".
    for (std::string_view plural : {"vingts", "cents", "millions", "milliards", "billions", "billiards", "trillions"}) {
        if (words.ends_with(plural) &&
            (words.size() == plural.size() || words[words.size() - plural.size() - 1] == ' ' ||
             words[words.size() - plural.size() - 1] == '-')) {
            words.pop_back();
            return;
        }
    }
}

std::string first_words(bool feminine) { return feminine ? "premiere" : "premier"; }

// "Louis XIV", "François Ier": the name, then the numeral.
std::optional<std::string> regnal(std::string_view token) {
    const std::size_t blank = token.rfind(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    // The numeral first: most spans end in another word.
    const std::string_view written = token.substr(blank + 1);
    const bool firstForm = written == "Ier" || written == "Ire";
    const auto value = regnal_value(firstForm ? "I" : written);
    if (!value) return std::nullopt;
    const auto* name = find_regnal_name(REGNAL_NAMES, trim_whitespace(token.substr(0, blank)));
    // "Ier" and "Ire" must agree with the name's gender, so "Marie Ier" is refused, while a plain
    // "I" fits either.
    if (!name || (firstForm && written != (name->feminine ? "Ire" : "Ier"))) return std::nullopt;
    return to_lower(name->name) + " " + regnal_words(*value, name->feminine);
}

}  // namespace

std::string regnal_words(std::uint32_t value, bool feminine) {
    return value > 1 ? number_to_words(value) : first_words(feminine);
}

std::optional<std::string> parse(std::string_view text) {
    const std::string_view token = trim_whitespace(text);
    if (token.empty()) return std::nullopt;
    // Comes before the endings because "François Ier" also ends in "er", and would fail below when
    // "François I" is read as digits.
    if (auto spoken = regnal(token)) return spoken;
    const auto ending = ending_of(token);
    if (!ending) return std::nullopt;
    const std::string_view digits = token.substr(0, token.size() - ending->size);
    const auto value = parse_i64_digits(digits);
    if (!value || *value < 1) return std::nullopt;
    // Only 1 itself is "premier" or "premiere"; 21 goes on to "vingt et unieme".
    if (*value == 1) return first_words(ending->feminine);
    // The ending chooses the word: "2nd" is "second", but "2e" becomes "deuxieme".
    if (*value == 2 && token.ends_with("nd")) return "second";
    if (*value == 2 && token.ends_with("nde")) return "seconde";
    std::string words = number_to_words(*value);
    drop_plural(words);
    if (words.ends_with("cinq")) return words + "uieme";
    if (words.ends_with("neuf")) {
        // The final "f" turns into "v": 9 gives "neuvieme", as 5 above gives "cinquieme".
        words.back() = 'v';
        return words + "ieme";
    }
    // A silent final "e" gives way to the ending: "quatre" becomes "quatrieme".
    if (words.back() == 'e') words.pop_back();
    return words + "ieme";
}

}  // namespace lexwright::tn::fr::ordinal
