// English addresses, read as the rule path reads them: words joined by "/" ("yes/no"), IPv4
// addresses, e-mail addresses, addresses after a scheme or "www." and bare domains
// ("example.de/docs"). Labels are spoken as words, digits and a few marks by name, other marks
// skipped; schemes, "www", brand words, country labels and known extensions in capitals as the
// rule writes them, and labels of full addresses split into known words ("VIDUZA developer").
// Addresses with characters beyond ASCII keep another reading.
#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/EuropeanClasses.h"

#include <algorithm>
#include <stdexcept>

namespace lexwright::grammargen {

namespace {

bool is_letter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool is_printable(unsigned char b) { return b >= 0x21 && b <= 0x7E; }

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool listed(const std::vector<std::string>& words, const std::string& w) {
    return std::find(words.begin(), words.end(), w) != words.end();
}

Grammar any_case(const std::vector<std::string>& words) {
    Grammar g;
    g.SetStart(g.AddState());
    for (const auto& w : words) ::fst::Union(&g, either_case(w));
    return g;
}

// Each letter lowered, or raised.
Grammar letters_as(bool capitals) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (char c = 'a'; c <= 'z'; ++c) {
        const std::string lower(1, c), up(1, static_cast<char>(c - 'a' + 'A'));
        pairs.push_back({lower, capitals ? up : lower});
        pairs.push_back({up, capitals ? up : lower});
    }
    return concat({insert(" "), plus(string_map(pairs))});
}

class Speakers {
public:
    explicit Speakers(const EnglishAddressWords& words) : w(words) {
        for (bool full : {false, true}) {
            for (bool last : {false, true}) words_[full][last] = make_word(full, last);
        }
        for (bool full : {false, true}) bodies_[full] = make_body(full);
    }

    const EnglishAddressWords& w;

    // A label or segment, made of the characters `inside` accepts: runs of letters as words, digits
    // and some marks by name, other marks skipped.
    Grammar segment(bool full, bool last, const std::function<bool(unsigned char)>& inside) const {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int d = 0; d <= 9; ++d) pairs.push_back({std::string(1, static_cast<char>('0' + d)), sp(w.digits[static_cast<std::size_t>(d)])});
        for (const auto& [mark, spoken] : w.symbols) {
            if (inside(static_cast<unsigned char>(mark))) pairs.push_back({std::string(1, mark), sp(spoken)});
        }
        const auto named = [&](unsigned char b) {
            return std::any_of(pairs.begin(), pairs.end(), [&](const auto& p) { return static_cast<unsigned char>(p.first[0]) == b; });
        };
        const Grammar item = unite({string_map(pairs), remove(byte_class([&](unsigned char b) {
                                                           return inside(b) && !is_letter(b) && !is_digit(b) && !named(b);
                                                       }))});
        const Grammar& run = words_[full][false];
        const Grammar items = plus(item);
        const Grammar mixed = concat({optional(run), items, star(concat({run, items})), optional(run)});
        return optimize(unite({accept(""), mixed, last ? words_[full][true] : run}));
    }

    const Grammar& body(bool full) const { return bodies_[full]; }

    // A host's labels joined by "dot", its last label as such, and a path after the first "/".
    Grammar domain(bool full) const {
        const auto inside = [](unsigned char b) { return is_printable(b) && b != '.' && b != '/' && b != '@'; };
        const Grammar label = segment(full, false, inside);
        const Grammar host = concat({star(concat({label, cross(".", sp(w.dot))})), segment(full, true, inside)});
        return optimize(concat({host, optional(concat({cross("/", sp(w.slash)), body(full)}))}));
    }

private:
    Grammar words_[2][2], bodies_[2];

    // A run of letters: `full` for e-mail addresses and addresses after a scheme or "www",
    // `last` for a host's last label.
    Grammar make_word(bool full, bool last) const {
        std::vector<std::string> known;
        Grammar spoken;
        spoken.SetStart(spoken.AddState());
        const auto add = [&](const std::string& written, std::string said) {
            if (listed(known, written)) return;
            known.push_back(written);
            ::fst::Union(&spoken, concat({remove(either_case(written)), insert(sp(said))}));
        };
        for (const auto& v : w.protocols) add(v, upper(v));
        if (full) {
            for (const auto& v : w.brands) add(v, upper(v));
        }
        for (const auto& v : w.cctlds) add(v, last || full ? upper(v) : v);
        // A renamed label is said in lower case wherever it stands.
        add(w.renamed.first, w.renamed.second);
        for (const auto& v : w.gtlds) add(v, v);
        for (const auto& v : w.brands) add(v, last && full ? upper(v) : v);
        const Grammar others = without(letters_as(last && full), any_case(known));
        Grammar one = unite({spoken, others});
        if (!full || last) return optimize(one);

        // Two or more of the split words, brand words in capitals. The rule takes the longest word at
        // each place; that is the only split when no word goes on where a shorter one stops.
        for (const auto& shorter : w.splitWords) {
            for (const auto& longer : w.splitWords) {
                if (longer.size() <= shorter.size() || longer.compare(0, shorter.size(), shorter) != 0) continue;
                const char next = longer[shorter.size()];
                if (std::any_of(w.splitWords.begin(), w.splitWords.end(), [&](const std::string& v) { return v[0] == next; })) {
                    throw std::runtime_error("the address rule's words no longer split one way: " + shorter + ", " + longer);
                }
            }
        }
        Grammar member;
        member.SetStart(member.AddState());
        for (const auto& v : w.splitWords) {
            ::fst::Union(&member, concat({remove(either_case(v)), insert(sp(listed(w.brands, v) ? upper(v) : v))}));
        }
        const Grammar split = concat({member, plus(member)});
        return optimize(unite({split, without(one, split)}));
    }

    // A path or a whole address after its scheme: ".", "/" and ":" by name, the segments between
    // them never a host's last label; a known extension after the last "." in capitals.
    Grammar make_body(bool full) const {
        const auto inside = [](unsigned char b) { return is_printable(b) && b != '.' && b != '/' && b != ':' && b != '@'; };
        const Grammar seg = segment(full, false, inside);
        const Grammar dot = cross(".", sp(w.dot));
        const Grammar delimiter = unite({dot, cross("/", sp(w.slash)), cross(":", sp(w.colon))});
        const Grammar general = concat({star(concat({seg, delimiter})), seg});
        Grammar extension;
        extension.SetStart(extension.AddState());
        for (const auto& e : w.extensions) ::fst::Union(&extension, concat({remove(either_case(e)), insert(sp(upper(e)))}));
        const Grammar skipped = remove(byte_class([&](unsigned char b) {
            return inside(b) && !is_letter(b) && !is_digit(b) &&
                   std::none_of(w.symbols.begin(), w.symbols.end(), [&](const auto& s) { return static_cast<unsigned char>(s.first) == b; });
        }));
        const Grammar lastExtension = concat({star(concat({seg, delimiter})), seg, dot, star(skipped), extension});
        return optimize(unite({without(general, lastExtension), lastExtension}));
    }

};

}  // namespace

Grammar en_electronic_words(const EnglishAddressWords& w) {
    const Speakers s(w);
    const auto printable = byte_class(is_printable);
    const auto notAt = byte_class([](unsigned char b) { return is_printable(b) && b != '@'; });
    const auto digit = byte_class(is_digit);
    const auto lower = letters_as(false);

    // Words joined by "/", but not "and/or".
    const Grammar slash = without(concat({lower, plus(concat({cross("/", sp(w.slash)), lower}))}), either_case("and/or"));

    std::vector<std::pair<std::string, std::string>> digitPairs;
    for (int d = 0; d <= 9; ++d) digitPairs.push_back({std::string(1, static_cast<char>('0' + d)), sp(w.digits[static_cast<std::size_t>(d)])});
    const auto spelled = string_map(digitPairs);
    const auto piece = concat({spelled, optional(spelled), optional(spelled)});
    const auto dot = cross(".", sp(w.dot));
    const Grammar ipv4 = concat({piece, dot, piece, dot, piece, dot, piece});

    // The local part split at ".", each piece a label of a full address, and the domain after "@".
    const auto localInside = [](unsigned char b) { return is_printable(b) && b != '.' && b != '@'; };
    const Grammar localPiece = s.segment(true, false, localInside);
    const Grammar email = concat({localPiece, star(concat({dot, localPiece})), cross("@", sp(w.at)), s.domain(true)});

    Grammar schemes;
    schemes.SetStart(schemes.AddState());
    Grammar schemePrefixes;
    schemePrefixes.SetStart(schemePrefixes.AddState());
    for (const auto& [written, spoken] : w.schemes) {
        ::fst::Union(&schemes, concat({remove(either_case(written)), insert(sp(spoken))}));
        ::fst::Union(&schemePrefixes, concat({either_case(written + ":"), star(printable)}));
    }
    schemes = concat({schemes, compose(concat({accept(":"), star(notAt)}), s.body(true))});
    const Grammar wwwPrefix = concat({either_case("www."), star(printable)});
    const Grammar www = compose(concat({wwwPrefix}), s.body(true));

    // A bare domain: two labels or more, none empty, a last one of two to four letters and a
    // letter in another.
    const auto labelChar = byte_class([](unsigned char b) { return is_printable(b) && b != '.' && b != '/' && b != '@'; });
    const auto label = plus(labelChar);
    const auto letter = byte_class(is_letter);
    const auto withLetter = concat({star(labelChar), letter, star(labelChar)});
    const auto last = concat({letter, letter, optional(letter), optional(letter)});
    const Grammar isDomain = concat({star(concat({label, accept(".")})), withLetter, star(concat({accept("."), label})), accept("."), last,
                                     optional(concat({accept("/"), star(notAt)}))});
    const Grammar bare = without(compose(language(isDomain), s.domain(false)), unite({schemePrefixes, wwwPrefix}));

    // The whole token: no blank, no character beyond ASCII, a letter or digit first, and a letter,
    // digit or "/" last.
    const auto alnum = byte_class([](unsigned char b) { return is_letter(b) || is_digit(b); });
    const Grammar token = unite({alnum, concat({alnum, star(printable), unite({alnum, accept("/")})})});
    return compact(compose(language(token), unite({slash, ipv4, email, schemes, www, bare})));
}

}  // namespace lexwright::grammargen
