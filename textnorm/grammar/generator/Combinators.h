#pragma once
// The few grammar combinators the grammar sources are written with: byte-level transducers over the
// tropical semiring, labels 1 to 244 (UTF-8 bytes), 0 the empty label.

#include <fst/fstlib.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexwright::grammargen {

using Grammar = ::fst::StdVectorFst;

inline constexpr int kFirstByte = 1;
inline constexpr int kLastByte = 244;

// Accepts one byte for which `keep` holds.
Grammar byte_class(const std::function<bool(unsigned char)>& keep);
// Accepts exactly `text`.
Grammar accept(std::string_view text);
// Reads `in` and writes `out`.
Grammar cross(std::string_view in, std::string_view out);
Grammar insert(std::string_view out);
Grammar remove(std::string_view in);
// Reads a byte of `from` (an acceptor) and writes `out` in its place.
Grammar replace(const Grammar& from, std::string_view out);
// Reads `written` with each ASCII letter in either case, and writes nothing.
Grammar remove_any_case(std::string_view written);
// Reads what `g` reads and writes nothing.
Grammar remove(const Grammar& g);
// One of the pairs (written, spoken).
Grammar string_map(const std::vector<std::pair<std::string, std::string>>& pairs);

Grammar unite(std::initializer_list<Grammar> parts);
Grammar concat(std::initializer_list<Grammar> parts);
Grammar star(const Grammar& g);
Grammar plus(const Grammar& g);
Grammar optional(const Grammar& g);
Grammar compose(const Grammar& a, const Grammar& b);
// Adds `weight` to every path.
Grammar weighted(const Grammar& g, float weight);
// Without epsilon transitions and useless states, transitions sorted by input label.
Grammar optimize(Grammar g);

// The same paths (labels and weights as they stand) in as few states as the library finds:
// determinised and minimised with each (input, output, weight) triple encoded as one symbol.
Grammar compact(Grammar g);

// What `g` reads, as an unweighted acceptor in as few states as the library finds: a filter for
// composition, or a language to subtract.
Grammar language(const Grammar& g);
// What `keep` reads that `drop` does not, spoken as `keep` speaks it.
Grammar without(const Grammar& keep, const Grammar& drop);

// What `g` reads that starts and ends with a byte other than a blank: a class reads a token,
// never the blanks around it, so no text has two readings that differ only in who reads a blank.
Grammar without_outer_blanks(const Grammar& g);
// Every byte to itself, any number of times.
Grammar sigma_star();
// What the telephone classes leave to the numbers: a text with a sign ("-1234567"), and digits
// grouped in thousands by one blank or one "." throughout, not starting with "0" ("1 000 000",
// "1.000.000").
Grammar signed_or_thousands_grouped();
// A number's sign: "-" written as " " + `minus`, with the blanks after it passed over when `blanks`.
Grammar minus_sign(const std::string& minus, bool blanks);

}  // namespace lexwright::grammargen
