#pragma once
// What the Mandarin and Japanese rewriting passes share: a text read as characters, with the bytes
// behind each stretch of them, and the rewriting of the numeral run right before a marker. The
// passes copy every byte they do not rewrite, malformed ones included.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "textnorm/itn/cjk/NumeralRuns.h"

namespace lexwright::itn::cjk {

// No numeral string of the Mandarin or Japanese core longer than this has a value: a value below
// 10^16 is written in fewer than fifty characters. A pass that reads a number from each position of
// a run looks no further.
inline constexpr std::size_t kLongestNumeral = 64;

class CharText {
public:
    explicit CharText(std::string_view text) : text_(text), decoded_(decode(text)) {}

    std::u32string_view chars() const { return decoded_.chars; }
    std::size_t size() const { return decoded_.chars.size(); }
    char32_t at(std::size_t i) const { return i < size() ? decoded_.chars[i] : U'\0'; }

    // The bytes of the characters [begin, end).
    std::string_view bytes(std::size_t begin, std::size_t end) const {
        return text_.substr(decoded_.starts[begin], decoded_.starts[end] - decoded_.starts[begin]);
    }
    void copy(std::string& out, std::size_t begin, std::size_t end) const { out += bytes(begin, end); }

    std::size_t find(std::u32string_view what, std::size_t from) const { return chars().find(what, from); }
    bool has_at(std::size_t i, std::u32string_view what) const { return chars().substr(std::min(i, size())).starts_with(what); }
    // True when `what` ends right before `end`, no earlier than `floor`.
    bool ends_at(std::size_t end, std::size_t floor, std::u32string_view what) const {
        return end >= floor + what.size() && chars().substr(end - what.size(), what.size()) == what;
    }

    // Where the run of characters passing `pred` that ends right before `end` starts, no earlier
    // than `floor`; and where the run that starts at `begin` ends.
    template <class Pred>
    std::size_t run_before(std::size_t end, std::size_t floor, Pred pred) const {
        while (end > floor && pred(decoded_.chars[end - 1])) --end;
        return end;
    }
    template <class Pred>
    std::size_t run_after(std::size_t begin, Pred pred) const {
        while (begin < size() && pred(decoded_.chars[begin])) ++begin;
        return begin;
    }

private:
    std::string_view text_;
    DecodedText decoded_;
};

// The text with the run of `is_numeral` characters right before each occurrence of `marker` given
// to `write` (the run's bytes): its answer replaces the run, nothing leaves the run as it stood.
// `keep(text, run, at)` copies the occurrence at `at`, whose run starts at `run`, as it stands.
// Each occurrence looks back no further than the end of the one before.
template <class IsNumeral, class Write, class Keep>
std::string rewrite_before_marker(std::string_view text, std::u32string_view marker, IsNumeral is_numeral, Write write,
                                  Keep keep) {
    const CharText t(text);
    std::string out;
    out.reserve(text.size());
    std::size_t stop = 0;
    for (std::size_t at; (at = t.find(marker, stop)) != std::u32string_view::npos; stop = at + marker.size()) {
        const std::size_t run = t.run_before(at, stop, is_numeral);
        std::optional<std::string> written;
        if (run < at && !keep(t, run, at)) written = write(t.bytes(run, at));
        t.copy(out, stop, run);
        if (written)
            out += *written;
        else
            t.copy(out, run, at);
        t.copy(out, at, at + marker.size());
    }
    t.copy(out, stop, t.size());
    return out;
}

}  // namespace lexwright::itn::cjk
