#include "textnorm/itn/es/Ordinal.h"

#include <algorithm>
#include <cstddef>

#include "textnorm/itn/common/LowerCased.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::ordinal {

static_assert(filled(PASSTHROUGH) && filled(ORDINALS) && filled(ORDINAL_UNITS));

namespace {

// Each word of the tables once, with what the rule reads in it: its row of ORDINALS, else of
// ORDINAL_UNITS; whether it is an ordinal alone (a row of ORDINALS); whether it is left as a word.
struct Reading {
    std::string_view first;
    const OrdinalWord* row = nullptr;
    bool alone = false;
    bool passthrough = false;
};

constexpr auto kTableWords = [] {
    std::array<std::string_view, ORDINALS.size() + ORDINAL_UNITS.size() + PASSTHROUGH.size()> out{};
    std::size_t i = 0;
    for (const auto& entry : ORDINALS) out[i++] = entry.first;
    for (const auto& entry : ORDINAL_UNITS) out[i++] = entry.first;
    for (std::string_view w : PASSTHROUGH) out[i++] = w;
    return out;
}();

constexpr std::size_t kWordCount = [] {
    std::size_t count = 0;
    for (auto it = kTableWords.begin(); it != kTableWords.end(); ++it)
        if (std::find(kTableWords.begin(), it, *it) == it) ++count;
    return count;
}();

constexpr std::array<Reading, kWordCount> kReadings = [] {
    std::array<Reading, kWordCount> out{};
    std::size_t used = 0;
    const auto at = [&](std::string_view w) -> Reading& {
        for (std::size_t i = 0; i < used; ++i)
            if (out[i].first == w) return out[i];
        out[used].first = w;
        return out[used++];
    };
    for (const auto& entry : ORDINALS) {
        Reading& r = at(entry.first);
        if (!r.row) r.row = &entry;
        r.alone = true;
    }
    for (const auto& entry : ORDINAL_UNITS) {
        Reading& r = at(entry.first);
        if (!r.row) r.row = &entry;
    }
    for (std::string_view w : PASSTHROUGH) at(w).passthrough = true;
    return out;
}();

// The words of the tables share their first bytes ("décimo", "decimoprimero"): grouped by length.
constexpr RowsByLength kByLength(kReadings);

// A table word has no blank, so a text of several words finds nothing.
const Reading* reading(std::string_view word) { return kByLength.find(word); }

// The place a word fills: 100 for the hundreds, 10 for the tens, 1 for the units; 0 for a value such
// as 11 or 22, which no further word may follow.
std::int64_t place(std::int64_t value) {
    if (value == 100) return 100;
    if (value >= 10 && value % 10 == 0) return 10;
    if (value < 10) return 1;
    return 0;
}

std::string written(std::int64_t value, Form form) { return std::to_string(value).append(indicator(form)); }

}  // namespace

std::string_view indicator(Form form) {
    switch (form) {
        case Form::feminine: return ".ª";
        case Form::shortened: return ".ᵉʳ";
        case Form::masculine: break;
    }
    return ".º";
}

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    std::string_view t = trim_whitespace(lower_latin_view(text, lowered_buffer));
    // Every reading begins with a bracket or a word of the tables.
    std::size_t pos = 0;
    if (!t.starts_with("(") && !reading(next_word(t, pos))) return std::nullopt;
    std::string_view prefix;
    if (t.starts_with("(") && t.find(')') != std::string_view::npos) {
        prefix = t.substr(0, t.find(')') + 1);
        t = trim_whitespace(t.substr(prefix.size()));
    } else if (const Reading* whole = reading(t); whole && whole->passthrough) {
        return std::string(t);
    }
    std::optional<std::string> ordinal;
    if (const Reading* whole = reading(t); whole && whole->alone) {
        ordinal = written(whole->row->value, whole->row->form);
    } else {
        // The words name one number from the largest place down: "centésimo vigésimo primero".
        std::int64_t sum = 0;
        std::int64_t room = 1000;
        Form form = Form::masculine;
        std::size_t count = 0;
        pos = 0;
        for (std::string_view w = next_word(t, pos); !w.empty(); w = next_word(t, pos), ++count) {
            const Reading* r = reading(w);
            if (!r || !r->row || r->row->value >= room) return std::nullopt;
            sum += r->row->value;
            room = place(r->row->value);
            form = r->row->form;
        }
        if (count < 2 || sum < 1) return std::nullopt;
        ordinal = written(sum, form);
    }
    if (prefix.empty()) return ordinal;
    std::string out(prefix);
    out.append(" ").append(*ordinal);
    return out;
}

}  // namespace lexwright::itn::es::ordinal
