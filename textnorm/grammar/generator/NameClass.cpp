#include "textnorm/grammar/generator/EnglishClasses.h"
#include "textnorm/grammar/generator/Members.h"

namespace lexwright::grammargen {

namespace {

bool is_ascii_space(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

bool is_ascii_punct(unsigned char b) {
    return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
           (b >= 0x7B && b <= 0x7E);
}

constexpr std::string_view kOpen = "tokens { name: \"";
constexpr std::string_view kClose = "\" } ";

Grammar name_token(const Grammar& body) { return weighted(concat({insert(kOpen), body, insert(kClose)}), 1.0f); }

// Copies `g` into `out` between two of its states: entered from `from`, left into `to` with its final
// weights.
void splice(Grammar& out, Grammar::StateId from, Grammar::StateId to, const Grammar& g) {
    using ::fst::StdArc;
    const auto offset = out.NumStates();
    for (::fst::StateIterator<Grammar> s(g); !s.Done(); s.Next()) out.AddState();
    for (::fst::StateIterator<Grammar> s(g); !s.Done(); s.Next()) {
        const auto q = s.Value();
        for (::fst::ArcIterator<Grammar> a(g, q); !a.Done(); a.Next()) {
            const auto& arc = a.Value();
            out.AddArc(q + offset, StdArc(arc.ilabel, arc.olabel, arc.weight, arc.nextstate + offset));
        }
        if (g.Final(q) != StdArc::Weight::Zero()) out.AddArc(q + offset, StdArc(0, 0, g.Final(q), to));
    }
    out.AddArc(from, StdArc(0, 0, StdArc::Weight::One(), g.Start() + offset));
}

}  // namespace

// Within a piece of text between white space, words and marks alternate and a word is never
// followed directly by another word, so every text has one reading in name tokens. A class token
// costs nothing and a name token one, so the reading with the fewest name tokens wins.
//
// A number is read whole or not at all. A class never reads the part of a number after a lone "."
// or "," that follows digits a name keeps as written ("x12.34" stays as it is, not "x12." and a
// reading of 34), and after a class and a lone "." or "," no word starting with a digit follows
// ("12.34x" stays as well). In the languages written without blanks (`spaceTokens`), digits never
// stand inside a name: a number starts a token wherever digits start, with or without a word
// before it ("x12.5", "我有¥12.34"), and a class may stand right before or after a word of other
// characters (after it, not one that begins with a Latin letter); a run of digits no class reads is
// a name of its own.
Grammar name_classifier(bool spaceTokens, const Grammar* classes) {
    using ::fst::StdArc;
    const auto isDigit = [](unsigned char b) { return b >= '0' && b <= '9'; };
    const auto isWordByte = [](unsigned char b) { return !is_ascii_space(b) && !is_ascii_punct(b); };
    const auto wordByte = byte_class(isWordByte);
    const auto digit = byte_class(isDigit);
    const auto letterLike = byte_class([&](unsigned char b) { return isWordByte(b) && !isDigit(b); });
    const auto space = byte_class(is_ascii_space);

    // The marks between words: a lone "." or "," (which may stand inside a number), or any other run.
    const auto decimalMark = name_token(unite({accept("."), accept(",")}));
    const auto otherMarks = unite({name_token(byte_class([](unsigned char b) { return is_ascii_punct(b) && b != '.' && b != ','; })),
                                   concat({name_token(byte_class(is_ascii_punct)), plus(name_token(byte_class(is_ascii_punct)))})});
    const auto anyMarks = unite({decimalMark, otherMarks});

    // The states of a piece: `entry` (any word may come), `after*` (a word was read), `marked`
    // (marks followed a word, or the piece began with them), `afterDigitsMark` and `afterClassMark`
    // (a lone "." or "," after a name ending in a digit, or after a class).
    Grammar piece;
    const auto start = piece.AddState(), entry = piece.AddState(), marked = piece.AddState();
    const auto afterLetters = piece.AddState(), afterDigits = piece.AddState(), afterClass = piece.AddState();
    const auto afterDigitsMark = piece.AddState(), afterClassMark = piece.AddState();
    piece.SetStart(start);
    for (const auto q : {marked, afterLetters, afterDigits, afterClass, afterDigitsMark, afterClassMark}) {
        piece.SetFinal(q, StdArc::Weight::One());
    }
    piece.AddArc(start, StdArc(0, 0, StdArc::Weight::One(), entry));
    piece.AddArc(marked, StdArc(0, 0, StdArc::Weight::One(), entry));
    splice(piece, start, marked, anyMarks);
    splice(piece, afterLetters, marked, anyMarks);
    splice(piece, afterDigits, afterDigitsMark, decimalMark);
    splice(piece, afterDigits, marked, otherMarks);
    splice(piece, afterClass, afterClassMark, decimalMark);
    splice(piece, afterClass, marked, otherMarks);
    if (classes) splice(piece, entry, afterClass, *classes);

    if (!spaceTokens) {
        // Names of any word bytes, told apart by their first and last byte.
        const auto endsDigit = concat({star(wordByte), digit});
        const auto endsOther = concat({star(wordByte), letterLike});
        const auto startsOther = concat({letterLike, star(wordByte)});
        for (const auto from : {entry, afterDigitsMark}) {
            splice(piece, from, afterLetters, name_token(endsOther));
            splice(piece, from, afterDigits, name_token(endsDigit));
        }
        splice(piece, afterClassMark, afterLetters, name_token(compose(startsOther, endsOther)));
        splice(piece, afterClassMark, afterDigits, name_token(compose(startsOther, endsDigit)));
    } else {
        // Names of other characters, and runs of digits no class reads.
        const auto letters = name_token(plus(letterLike));
        const auto digits = name_token(plus(digit));
        for (const auto from : {entry, afterDigitsMark, afterClassMark, afterDigits}) splice(piece, from, afterLetters, letters);
        // After a class, a name that does not begin with an ASCII letter: "5TH" is not read as 5
        // and a name "TH".
        const auto notLetter = [](unsigned char b) { return !((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')); };
        splice(piece, afterClass, afterLetters, name_token(concat({byte_class([&](unsigned char b) {
                                                                       return notLetter(b) && b != ' ' && !(b >= '0' && b <= '9') &&
                                                                              !is_ascii_punct(b) && !is_ascii_space(b);
                                                                   }),
                                                                   star(letterLike)})));
        for (const auto from : {entry, afterDigitsMark, afterLetters}) splice(piece, from, afterDigits, digits);
        if (classes) {
            // After a name, a class that does not begin with an ASCII letter: "abc@d.e" after other
            // letters is not cut into a name "a" and an address "bc@d.e".
            const auto notLetterFirst = concat({byte_class([](unsigned char b) {
                                                    return !((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'));
                                                }),
                                                star(byte_class([](unsigned char) { return true; }))});
            splice(piece, afterLetters, afterClass, compose(notLetterFirst, *classes));
        }
    }
    const auto onePiece = optimize(std::move(piece));

    if (spaceTokens) {
        const auto blank = name_token(concat({replace(space, " "), star(remove(space))}));
        return compact(concat({optional(blank), star(concat({onePiece, blank})), optional(onePiece)}));
    }
    const auto gap = plus(remove(space));
    return compact(concat({star(remove(space)), optional(concat({onePiece, star(concat({gap, onePiece})), star(remove(space))}))}));
}

Grammar name_verbalizer() {
    // The driver writes a name token as: blank, "tokens { ", the field, " } ".
    return optimize(concat({remove(" tokens { name: \""), sigma_star(), remove("\"  } ")}));
}

Grammar identity_post() { return optimize(sigma_star()); }

}  // namespace lexwright::grammargen

namespace lexwright::grammargen {

Grammar class_token(const std::string& cls, const std::string& field, const Grammar& words) {
    return concat({insert("tokens { " + cls + " { " + field + ": \""), words, insert("\" } } ")});
}

Grammar class_verbalizer(const std::string& cls, const std::string& field) {
    return optimize(concat({remove(" tokens {  " + cls + " { " + field + ": \""), sigma_star(), remove("\"  }  } ")}));
}

}  // namespace lexwright::grammargen
