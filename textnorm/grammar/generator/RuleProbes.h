#pragma once
// Reading back the words a rule writes as literals: the rule speaks a probe text and the word is
// cut out of its answer. A rule whose answer no longer has the expected shape stops the generator,
// so the grammars never drift from the rules unnoticed. Included by the table sources only
// (C++20, next to the rule path's headers).

#include "textnorm/grammar/generator/AsianTables.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lexwright::grammargen {

inline std::string answer(const std::optional<std::string>& spoken, std::string_view probe) {
    if (!spoken) throw std::runtime_error("a rule no longer reads \"" + std::string(probe) + "\"");
    return *spoken;
}

// `text` without `prefix` and `suffix`, which it must have.
inline std::string between(const std::string& text, std::string_view prefix, std::string_view suffix) {
    if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) || !text.ends_with(suffix)) {
        throw std::runtime_error("a rule's answer \"" + text + "\" lost its expected shape");
    }
    return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

// The words of the address rule `parse`, probed mark by mark.
template <class Parse, class Digits>
AddressWords probe_address(Parse parse, const Digits& digits) {
    AddressWords w;
    for (auto d : digits) w.digits.emplace_back(d);
    const std::string plain = answer(parse("a@b"), "a@b");
    w.at = between(plain, "a", "b");
    w.dot = between(answer(parse("a.a@b"), "a.a@b"), "a", "a" + w.at + "b");
    w.http = answer(parse("http://"), "http://");
    w.https = answer(parse("https://"), "https://");
    for (int c = 0x21; c <= 0x7E; ++c) {
        const char mark = static_cast<char>(c);
        if ((mark >= '0' && mark <= '9') || (mark >= 'a' && mark <= 'z') || (mark >= 'A' && mark <= 'Z') || mark == '.' ||
            mark == '@') {
            continue;
        }
        const std::string probe = std::string("a") + mark + "a@b";
        const std::string spoken = answer(parse(probe), probe);
        const std::string words = between(spoken, "a", "a" + w.at + "b");
        if (words == " ") continue;  // skipped
        w.marks.emplace_back(mark, between(words, " ", " "));
    }
    return w;
}

template <class Parse, class Digits>
TelephoneWords probe_telephone(Parse parse, const Digits& digits) {
    TelephoneWords w;
    for (auto d : digits) w.digits.emplace_back(d);
    const std::string spoken = answer(parse("+0 000000"), "+0 000000");
    std::string rest = w.digits[0] + ",";
    for (int i = 0; i < 6; ++i) rest += " " + w.digits[0];
    w.plus = between(spoken, "", " " + rest);
    for (std::size_t n = 7; n <= 24; ++n) {
        if (!parse(std::string(n, '0'))) continue;
        if (w.bareRunFewest == 0) w.bareRunFewest = n;
        w.bareRunMost = n;
    }
    return w;
}

// Every fraction the cardinal rule `parse` reads, numerators and denominators of 1 to 199 tried
// (twice the largest the rules read).
template <class Parse>
FractionWords probe_fractions(Parse parse) {
    FractionWords out;
    for (int n = 1; n < 200; ++n) {
        for (int d = 1; d < 200; ++d) {
            const std::string written = std::to_string(n) + "/" + std::to_string(d);
            if (auto spoken = parse(written)) out.emplace_back(written, *spoken);
        }
    }
    return out;
}

}  // namespace lexwright::grammargen
