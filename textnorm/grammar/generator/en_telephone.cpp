// English telephone numbers, read as the rule path reads them: digit groups split by blanks, "(",
// ")", "-" or ".", at least seven digits, each group digit by digit and the groups joined by ", "
// ("(555) 123-4567", "+44 20 7946 0958"); and numbers between dashes with capital letters
// ("1-800-CALL-NOW"), each number as a number. The grammar's number ends with a digit: a mark after
// it is the sentence's. A "+" first is read as the word for it, one further in is passed over;
// digits with one "." between them are a decimal number; a signed number is no telephone number.
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

namespace {

// Numbers that are codes: a service number alone, a bare run of ten digits in a telephone
// number's groups and one of eleven or more digit by digit, a number after a code word ("ZIP",
// "code") digit by digit, a code after a pair word ("flight UA857") in pairs, its capitals one by
// one. The word keeps its case, matched in any.
Grammar en_code_words(const EnglishTelephoneWords& w) {
    std::vector<std::pair<std::string, std::string>> digitPairs, services, pairs;
    for (int d = 0; d <= 9; ++d) digitPairs.push_back({std::string(1, static_cast<char>('0' + d)), sp(w.digits[static_cast<std::size_t>(d)])});
    const auto spell = string_map(digitPairs);
    for (const auto& [number, spoken] : w.serviceNumbers) services.push_back({number, sp(spoken)});
    const auto three = concat({spell, spell, spell});
    const auto ten = concat({three, insert(","), three, insert(","), three, spell});
    Grammar eleven = accept("");
    for (int i = 0; i < 11; ++i) ::fst::Concat(&eleven, spell);
    ::fst::Concat(&eleven, star(spell));

    const auto anyCase = [](const std::string& word) {
        Grammar g = accept("");
        for (char c : word) {
            const bool letter = c >= 'a' && c <= 'z';
            ::fst::Concat(&g, letter ? unite({accept(std::string(1, c)), accept(std::string(1, static_cast<char>(c - 'a' + 'A')))})
                                     : accept(std::string(1, c)));
        }
        return g;
    };
    const auto words = [&](const std::vector<std::string>& list) {
        Grammar g;
        g.SetStart(g.AddState());
        for (const auto& word : list) ::fst::Union(&g, anyCase(word));
        return concat({insert(" "), g, accept(" ")});
    };
    const auto afterCodeWord = concat({words(w.codeWords), plus(spell)});

    for (const auto& [digits, spoken] : w.pairs) pairs.push_back({digits, sp(spoken)});
    Grammar fiveOrMore = accept("");
    for (int i = 0; i < 5; ++i) ::fst::Concat(&fiveOrMore, spell);
    ::fst::Concat(&fiveOrMore, star(spell));
    const auto run = unite({string_map(pairs), fiveOrMore});
    const auto capital = byte_class([](unsigned char b) { return b >= 'A' && b <= 'Z'; });
    const auto capitals = plus(concat({insert(" "), capital}));
    // Capitals and digit runs alternate; at least one run.
    const auto code = concat({optional(capitals), run, star(concat({capitals, run})), optional(capitals)});
    const auto afterPairWord = concat({words(w.pairWords), code});
    return compact(unite({string_map(services), ten,
                          eleven, afterCodeWord, afterPairWord}));
}

}  // namespace

Grammar en_telephone_words(const EnglishTelephoneWords& w, const EnglishNumberWords& numbers) {
    const auto digit = byte_class(is_digit);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int d = 0; d <= 9; ++d) pairs.push_back({std::string(1, static_cast<char>('0' + d)), sp(w.digits[static_cast<std::size_t>(d)])});
    // A "+" after the first byte is passed over: between digits it leaves their group whole
    // ("555+123" is one group), among separators it is one of them.
    const auto inner = star(remove("+"));
    const auto digitWord = string_map(pairs);
    const auto group = concat({digitWord, star(concat({inner, digitWord}))});
    const auto isSeparator = [](unsigned char b) { return b == ' ' || b == '(' || b == ')' || b == '-' || b == '.'; };
    const auto separator = remove(byte_class(isSeparator));
    const auto separators = concat({inner, separator, star(unite({separator, remove("+")}))});
    const auto spelledBody = concat({optional(remove("(")), group, star(concat({separators, insert(","), group}))});
    const auto spelled = concat({optional(concat({cross("+", sp(w.plus)), star(remove(" "))})), spelledBody});
    // At least seven digits, and a separator somewhere.
    const auto allowed = byte_class([&](unsigned char b) { return is_digit(b) || isSeparator(b) || b == '+'; });
    const auto other = byte_class([&](unsigned char b) { return isSeparator(b) || b == '+'; });
    Grammar sevenDigits = accept("");
    for (int i = 0; i < 7; ++i) ::fst::Concat(&sevenDigits, concat({star(other), digit}));
    ::fst::Concat(&sevenDigits, star(allowed));
    const auto withSeparator = concat({star(allowed), byte_class(isSeparator), star(allowed)});
    // Digits with one "." between them are a decimal number ("3.14159265"), though the rule path
    // tries telephone numbers first; a leading "-" is a number's sign.
    const auto byDigits = without(compose(compose(sevenDigits, withSeparator), spelled),
                                  unite({concat({plus(digit), accept("."), plus(digit)}), concat({accept("-"), sigma_star()})}));

    // Numbers and capital words between single dashes: three parts or more, a number among them and
    // a word. A number is followed by ", ", a word by a blank.
    const auto number = compose(plus(digit), en_number_words(numbers, NumberReading::Plain));
    const auto capitals = concat({insert(" "), plus(byte_class([](unsigned char b) { return b >= 'A' && b <= 'Z'; }))});
    const auto part = unite({concat({number, cross("-", ",")}), concat({capitals, remove("-")})});
    const auto parts = concat({part, plus(part), unite({number, capitals})});
    const auto capital = byte_class([](unsigned char b) { return b >= 'A' && b <= 'Z'; });
    const auto partByte = byte_class([&](unsigned char b) { return is_digit(b) || b == '-' || (b >= 'A' && b <= 'Z'); });
    const auto mixed = unite({concat({star(partByte), digit, star(partByte), capital, star(partByte)}),
                              concat({star(partByte), capital, star(partByte), digit, star(partByte)})});
    const auto byParts = compose(mixed, parts);
    return compact(unite({byDigits, byParts, en_code_words(w)}));
}

}  // namespace lexwright::grammargen
