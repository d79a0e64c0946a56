/*
 * Wraps OpenFst in small functions that build, join and shrink transducers over bytes, where label
 * 0 stands for no byte. Arguments are copied before they are changed, so a caller can reuse one
 * grammar in several places. Joining leaves empty arcs behind: optimize removes them, and compact
 * also merges equivalent states. language reduces a grammar to the texts it reads, which `without`
 * needs for its subtraction.
 */
#include "textnorm/grammar/generator/Combinators.h"

namespace lexwright::grammargen {

using ::fst::StdArc;
using Weight = StdArc::Weight;

Grammar byte_class(const std::function<bool(unsigned char)>& keep) {
    Grammar g;
    const auto s = g.AddState();
    const auto f = g.AddState();
    g.SetStart(s);
    g.SetFinal(f, Weight::One());
    for (int b = kFirstByte; b <= kLastByte; ++b) {
        if (keep(static_cast<unsigned char>(b))) g.AddArc(s, StdArc(b, b, Weight::One(), f));
    }
    return g;
}

Grammar cross(std::string_view in, std::string_view out) {
    Grammar g;
    auto s = g.AddState();
    g.SetStart(s);
    const std::size_t n = std::max(in.size(), out.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The shorter side is padded with 0: cross("abc", "x") reads three bytes and writes "x" on
        // the first arc. The cast keeps bytes from 0x80 up from becoming negative labels.
        const int il = i < in.size() ? static_cast<unsigned char>(in[i]) : 0;
        const int ol = i < out.size() ? static_cast<unsigned char>(out[i]) : 0;
        const auto t = g.AddState();
        g.AddArc(s, StdArc(il, ol, Weight::One(), t));
        s = t;
    }
    // If both texts are empty, the start state itself becomes final, so accept("") reads just the
    // empty text.
    g.SetFinal(s, Weight::One());
    return g;
}

Grammar accept(std::string_view text) { return cross(text, text); }
Grammar insert(std::string_view out) { return cross("", out); }
Grammar remove(std::string_view in) { return cross(in, ""); }

Grammar remove(const Grammar& g) {
    Grammar out = g;
    for (::fst::StateIterator<Grammar> s(out); !s.Done(); s.Next()) {
        for (::fst::MutableArcIterator<Grammar> a(&out, s.Value()); !a.Done(); a.Next()) {
            auto arc = a.Value();
            // Only the output goes; the arc keeps its weight, so costs inside `g` survive.
            arc.olabel = 0;
            a.SetValue(arc);
        }
    }
    return out;
}

Grammar remove_any_case(std::string_view written) {
    Grammar g = accept("");
    for (char c : written) {
        // Only lower-case letters get both forms; a capital in `written` matches only itself.
        if (c >= 'a' && c <= 'z') {
            ::fst::Concat(&g, unite({accept(std::string(1, c)), accept(std::string(1, static_cast<char>(c - 'a' + 'A')))}));
        } else {
            ::fst::Concat(&g, accept(std::string(1, c)));
        }
    }
    return remove(g);
}

Grammar replace(const Grammar& from, std::string_view out) {
    return concat({remove(from), insert(out)});
}

Grammar string_map(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Grammar g;
    g.SetStart(g.AddState());
    // An input listed twice keeps both outputs; nothing here chooses between them.
    for (const auto& [in, out] : pairs) ::fst::Union(&g, cross(in, out));
    return optimize(std::move(g));
}

Grammar unite(std::initializer_list<Grammar> parts) {
    Grammar g;
    // This start state is not final, so an empty list accepts nothing, whereas concat of an empty
    // list accepts the empty text.
    g.SetStart(g.AddState());
    for (const auto& p : parts) ::fst::Union(&g, p);
    return g;
}

Grammar concat(std::initializer_list<Grammar> parts) {
    Grammar g = accept("");
    for (const auto& p : parts) ::fst::Concat(&g, p);
    return g;
}

Grammar star(const Grammar& g) {
    Grammar out = g;
    ::fst::Closure(&out, ::fst::CLOSURE_STAR);
    return out;
}

Grammar plus(const Grammar& g) {
    Grammar out = g;
    ::fst::Closure(&out, ::fst::CLOSURE_PLUS);
    return out;
}

Grammar optional(const Grammar& g) { return unite({accept(""), g}); }

Grammar compose(const Grammar& a, const Grammar& b) {
    // Composition matches the left outputs with the right inputs and needs sorted arcs to look
    // them up, hence the two sorted copies.
    Grammar left = a, right = b;
    ::fst::ArcSort(&left, ::fst::OLabelCompare<StdArc>());
    ::fst::ArcSort(&right, ::fst::ILabelCompare<StdArc>());
    Grammar out;
    ::fst::Compose(left, right, &out);
    return out;
}

Grammar weighted(const Grammar& g, float weight) {
    return concat({g, [&] {
                       Grammar w = accept("");
                       // The cost sits on an empty piece appended to `g`, so a path pays it once,
                       // whichever final state of `g` it goes through.
                       w.SetFinal(w.Start(), Weight(weight));
                       return w;
                   }()});
}

// Only arcs empty on both sides are removed; one that reads nothing but writes a byte stays.
Grammar optimize(Grammar g) {
    ::fst::RmEpsilon(&g);
    ::fst::Connect(&g);
    ::fst::ArcSort(&g, ::fst::ILabelCompare<StdArc>());
    return g;
}

Grammar compact(Grammar g) {
    // Empty arcs must go first, because determinization would treat them as ordinary symbols once
    // encoded. Encoding makes input, output and weight one symbol, so even a text with several
    // outputs can be determinized.
    g = optimize(std::move(g));
    ::fst::EncodeMapper<StdArc> encoder(::fst::kEncodeLabels | ::fst::kEncodeWeights, ::fst::ENCODE);
    ::fst::Encode(&g, &encoder);
    Grammar det;
    ::fst::Determinize(g, &det);
    ::fst::Minimize(&det);
    ::fst::Decode(&det, encoder);
    return optimize(std::move(det));
}

Grammar language(const Grammar& g) {
    Grammar in = g;
    ::fst::Project(&in, ::fst::ProjectType::INPUT);
    ::fst::RmEpsilon(&in);
    Grammar det;
    ::fst::Determinize(in, &det);
    ::fst::Minimize(&det);
    ::fst::ArcSort(&det, ::fst::ILabelCompare<StdArc>());
    return det;
}

Grammar without(const Grammar& keep, const Grammar& drop) {
    // Difference needs a right side that is deterministic, unweighted and free of empty arcs, so
    // `drop` must carry no weights. Its result holds input texts only; composing with `keep`
    // brings the outputs back.
    const Grammar a = language(keep);
    Grammar left;
    ::fst::Difference(a, language(drop), &left);
    return compose(left, keep);
}

Grammar without_outer_blanks(const Grammar& g) {
    const auto any = byte_class([](unsigned char) { return true; });
    const auto edge = byte_class([](unsigned char b) { return b != ' '; });
    // The first branch serves one-byte texts, which cannot supply two edges. The empty text is
    // rejected, and blanks inside are kept.
    return compose(unite({edge, concat({edge, star(any), edge})}), g);
}

Grammar sigma_star() {
    Grammar g;
    const auto s = g.AddState();
    g.SetStart(s);
    g.SetFinal(s, Weight::One());
    for (int b = kFirstByte; b <= kLastByte; ++b) g.AddArc(s, StdArc(b, b, Weight::One(), s));
    return g;
}

Grammar signed_or_thousands_grouped() {
    const auto digit = byte_class([](unsigned char b) { return b >= '0' && b <= '9'; });
    const auto leading = byte_class([](unsigned char b) { return b >= '1' && b <= '9'; });
    const auto three = concat({digit, digit, digit});
    const auto first = concat({leading, optional(digit), optional(digit)});
    const auto grouped = [&](std::string_view mark) { return concat({first, plus(concat({accept(mark), three}))}); };
    // One mark must serve throughout: "1.234.567" matches, but "1 234.567", "0.123" and "1.5" do
    // not.
    return optimize(unite({concat({accept("-"), sigma_star()}), grouped(" "), grouped(".")}));
}

Grammar minus_sign(const std::string& minus, bool blanks) {
    const Grammar sign = cross("-", " " + minus);
    // With `blanks` set, "- 5" loses its blank too, so a number grammar can follow directly.
    return blanks ? concat({sign, star(remove(" "))}) : sign;
}

}  // namespace lexwright::grammargen
