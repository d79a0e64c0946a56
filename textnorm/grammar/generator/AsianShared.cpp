/*
 * Builds the transducers that the Hindi, Japanese and Chinese classes share. Digit pieces are
 * layered by composition: one grammar limits or cleans the written digits, and the caller's number
 * grammar reads what comes out. ordered_classes and ordered_verbalizer belong together and need
 * the same class list, because one writes the tokens under each class's name and the other speaks
 * them under that name.
 */
#include "textnorm/grammar/generator/AsianClasses.h"

namespace lexwright::grammargen {

// `words` needs at least ten entries, as it is indexed by the digit.
Grammar digit_words(const std::vector<std::string>& words) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int d = 0; d <= 9; ++d) pairs.push_back({std::string(1, static_cast<char>('0' + d)), sp(words[static_cast<std::size_t>(d)])});
    return string_map(pairs);
}

Grammar digits_up_to(int significant) {
    const auto digit = byte_class(is_digit);
    Grammar rest = accept("");
    // Built from the inside out, so a later digit needs the one before it: for 3, the tail is an
    // optional digit with another optional digit after it. Zeros alone and the empty text pass
    // too.
    for (int i = 1; i < significant; ++i) rest = optimize(optional(concat({digit, rest})));
    return optimize(concat({star(accept("0")), optional(concat({byte_class(is_nonzero_digit), rest}))}));
}

Grammar grouped_digits() {
    const auto digit = byte_class(is_digit);
    const auto mark = remove(unite({accept(","), accept(".")}));
    const auto blank = remove(unite({accept(" "), accept("\xC2\xA0"), accept("\xE2\x80\xAF")}));
    // A blank must have exactly three digits after it, a mark one or more: "12 345,6" gives
    // "123456", while "12 34" has no path.
    return optimize(concat({plus(digit), star(unite({concat({mark, plus(digit)}), concat({blank, digit, digit, digit})}))}));
}

Grammar value_map(int lo, int hi, const std::function<std::string(int)>& spoken) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Keys start at 1 because leading zeros are dropped separately: "007" loses "00" and "7" is
    // looked up. Zero needs its own branch, in which the last "0" is the one spoken.
    for (int v = std::max(lo, 1); v <= hi; ++v) pairs.push_back({std::to_string(v), spoken(v)});
    Grammar g = concat({remove(star(accept("0"))), string_map(pairs)});
    if (lo == 0) ::fst::Union(&g, concat({remove(star(accept("0"))), cross("0", spoken(0))}));
    return optimize(g);
}

Grammar number_reading(const Grammar& significant, const std::string& zeroWord) {
    const auto allZeros = concat({remove(plus(accept("0"))), insert(sp(zeroWord))});
    // Composing with digits_up_to(18) leaves a number of nineteen significant digits without a
    // path. `significant` can read "0042" as "42", and "000" takes the allZeros branch.
    return compact(compose(digits_up_to(18), unite({concat({remove(star(accept("0"))), optimize(significant)}), allZeros})));
}

Grammar grouped_cardinal(const std::string& minus, const Grammar& number) {
    return compact(concat({optional(minus_sign(minus, true)), compose(grouped_digits(), number)}));
}

Grammar point_decimal(const Grammar& number, const std::string& zeroWord, const std::string& minus, const std::string& point,
                      const std::vector<std::string>& digits, const std::vector<std::string>& scales) {
    const auto integer = unite({compose(plus(byte_class(is_digit)), number), insert(sp(zeroWord))});
    Grammar scale;
    // A start state that is not final accepts nothing, so an empty scale list adds no reading.
    scale.SetStart(scale.AddState());
    for (const auto& s : scales) ::fst::Union(&scale, concat({star(remove(" ")), cross(s, sp(s))}));
    return compact(concat({optional(minus_sign(minus, false)), integer, cross(".", sp(point)), plus(digit_words(digits)), optional(scale)}));
}

Grammar lone_comma_decimal(const Grammar& number, const std::string& zeroWord, const std::string& point,
                           const std::vector<std::string>& digits) {
    const auto digit = byte_class(is_digit);
    const auto fraction = plus(digit_words(digits));
    const auto mark = cross(",", sp(point));
    // Three digits after the comma could be a thousands group, so "1,234" fits no branch below.
    // They are allowed once the integer rules grouping out, by having four or more digits
    // ("1234,567") or by starting with "0" ("0,123").
    const auto notThree = unite({digit, concat({digit, digit}), concat({digit, digit, digit, plus(digit)})});
    return optimize(unite({
        concat({compose(concat({digit, digit, digit, plus(digit)}), number), mark, fraction}),
        concat({compose(concat({accept("0"), star(digit)}), number), mark, fraction}),
        concat({unite({compose(plus(digit), number), insert(sp(zeroWord))}), mark, compose(notThree, fraction)}),
    }));
}

Grammar number_and_unit(const std::vector<UnitWords>& units, const Grammar& number, bool plural) {
    Grammar all;
    all.SetStart(all.AddState());
    for (const auto& u : units) {
        // A unit of one ASCII letter needs a blank: "5 m" is read, "5m" is not. The size counts
        // bytes, so a single sign outside ASCII may follow the number directly.
        const bool letter = u.written.size() == 1 && std::isalpha(static_cast<unsigned char>(u.written[0]));
        const auto gap = letter ? plus(remove(" ")) : star(remove(" "));
        ::fst::Union(&all, concat({gap, cross(u.written, sp(plural ? u.plural : u.singular))}));
    }
    return concat({number, optimize(all)});
}

// "local@domain" with one "@", or a text after "http://", "https://" or "www." (any case): ASCII
// letters in lower case, digits and the marks the rule speaks by their words, other marks passed
// over, "." by its word between the pieces.
Grammar address_words(const AddressWords& w) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (char c = 'a'; c <= 'z'; ++c) {
        pairs.push_back({std::string(1, c), sp(std::string(1, c))});
        pairs.push_back({std::string(1, static_cast<char>(c - 'a' + 'A')), sp(std::string(1, c))});
    }
    for (int d = 0; d <= 9; ++d) pairs.push_back({std::string(1, static_cast<char>('0' + d)), sp(w.digits[static_cast<std::size_t>(d)])});
    for (int c = 0x21; c <= 0x7E; ++c) {
        const char mark = static_cast<char>(c);
        const bool letterOrDigit = (mark >= '0' && mark <= '9') || (mark >= 'a' && mark <= 'z') || (mark >= 'A' && mark <= 'Z');
        if (letterOrDigit || mark == '.' || mark == '@') continue;
        std::string spoken;
        for (const auto& [m, words] : w.marks) {
            if (m == mark) spoken = sp(words);
        }
        // A mark missing from the table gets no words, so it is read silently and does not make
        // the whole address unreadable.
        pairs.push_back({std::string(1, mark), spoken});
    }
    // The blank after "." or "@" is dropped, since the next spoken character brings its own in
    // front.
    const auto trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    pairs.push_back({".", trim(w.dot)});
    const auto character = string_map(pairs);
    const auto text = plus(character);
    const auto email = concat({text, cross("@", trim(w.at)), text});
    const auto noAt = byte_class([](unsigned char b) { return b > 0x20 && b < 0x7F && b != '@'; });
    const auto spelledRest = compose(plus(noAt), text);
    const auto scheme = [&](const std::string& written, const std::string& spoken) {
        return concat({remove_any_case(written), insert(sp(spoken)), optional(spelledRest)});
    };
    const auto wwwSpelled = compose(concat({unite({accept("w"), accept("W")}), unite({accept("w"), accept("W")}),
                                            unite({accept("w"), accept("W")}), accept("."), star(noAt)}),
                                    spelledRest);
    return compact(unite({email, scheme("http://", w.http), scheme("https://", w.https), wwwSpelled}));
}

Grammar fraction_words(const FractionWords& fractions) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [written, spoken] : fractions) pairs.push_back({written, sp(spoken)});
    return compact(string_map(pairs));
}

Grammar date_fields(const Grammar& month, const Grammar& day, const Grammar& year) {
    return concat({insert("tokens { date { month: \""), month, insert("\" day: \""), day, insert("\" year: \""), year,
                   insert("\" } } ")});
}

Grammar year_first_date_verbalizer() {
    const auto value = sigma_star();
    // The literals must match the token text byte for byte, doubled blanks included. Only the
    // three values remain, joined without a separator, so each has to bring its own leading blank.
    return optimize(concat({remove(" tokens {  date { year: \""), value, remove("\" month: \""), value, remove("\" day: \""), value,
                            remove("\"  }  } ")}));
}

Grammar ordered_classes(const std::vector<ClassGrammar>& classes) {
    Grammar all;
    all.SetStart(all.AddState());
    float weight = 0.0f;
    for (const auto& c : classes) {
        ::fst::Union(&all, weighted(class_token(c.name, "integer", without_outer_blanks(c.words)), weight));
        // A default Grammar has no start state, which is how a class without tokens of its own is
        // recognised.
        if (c.tokens.Start() != ::fst::kNoStateId) ::fst::Union(&all, weighted(c.tokens, weight));
        // Classes cost 0, 0.01, 0.02 and so on. kUnmarkedDay is smaller than one step, so that
        // extra cost alone cannot push a date behind the next class.
        weight += 0.01f;
    }
    return optimize(all);
}

Grammar ordered_verbalizer(const std::vector<ClassGrammar>& classes) {
    Grammar all = name_verbalizer();
    for (const auto& c : classes) {
        ::fst::Union(&all, class_verbalizer(c.name, "integer"));
        if (c.verbalizer.Start() != ::fst::kNoStateId) ::fst::Union(&all, c.verbalizer);
    }
    return optimize(all);
}

}  // namespace lexwright::grammargen
