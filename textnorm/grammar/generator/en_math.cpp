// English arithmetic, read as the rule path reads it: numbers and letter names joined by "+", "-",
// "*", "/" and "=", with at least one "=" ("2+3=5", "two plus three equals five"; "x = 1"). A
// letter name here is one letter: a longer word before an "=" ("id=5") is left to the other
// classes, and the search follows no arithmetic through every word of a text.
#include "textnorm/grammar/generator/EnglishClasses.h"

namespace lexwright::grammargen {

Grammar en_math_words(const EnglishNumberWords& w) {
    const auto digit = byte_class(is_digit);
    const auto letter = byte_class([](unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); });
    const auto blanks = star(remove(" "));
    std::vector<std::pair<std::string, std::string>> operators;
    for (const auto& [written, spoken] : w.mathOperators) operators.push_back({written, sp(spoken)});
    const auto op = string_map(operators);
    // An operand is a run of digits (the signed 64-bit reading) or one ASCII letter, as written.
    const auto operand = unite({compose(plus(digit), en_number_words(w, NumberReading::Plain)), concat({insert(" "), letter})});
    const auto ops = concat({op, star(concat({blanks, op}))});
    const auto between = concat({blanks, ops, blanks});
    // It starts with an operand or a sign before one: a mark before it ("<=") stays a mark.
    Grammar sign = accept("");
    for (const auto& [written, spoken] : w.mathOperators) {
        if (written == "-") sign = concat({cross(written, sp(spoken)), blanks});
    }
    const auto body = concat({optional(sign), operand, star(concat({between, operand})), optional(concat({blanks, ops}))});
    const auto withEquals = concat({sigma_star(), accept("="), sigma_star()});
    return compact(compose(withEquals, body));
}

}  // namespace lexwright::grammargen
