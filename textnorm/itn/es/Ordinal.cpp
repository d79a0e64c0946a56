#include "textnorm/itn/es/Ordinal.h"

#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::ordinal {

static_assert(filled(PASSTHROUGH) && filled(ORDINALS) && filled(ORDINAL_UNITS));

namespace {

template <class Table>
const OrdinalWord* find_in(const Table& table, std::string_view word) {
    for (const auto& entry : table)
        if (same_word(entry.first, word)) return &entry;
    return nullptr;
}

const OrdinalWord* find(std::string_view word) {
    if (const auto* entry = find_in(ORDINALS, word)) return entry;
    return find_in(ORDINAL_UNITS, word);
}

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
    const std::string_view lowered = lower_view(text, lowered_buffer);
    std::string_view t = trim_whitespace(lowered);
    // Every reading begins with a bracket or a word of the tables.
    static const WordSet words = [] {
        std::vector<std::string_view> pieces;
        const auto add = [&](std::string_view phrase) {
            for (std::size_t pos = 0;;) {
                const std::string_view piece = next_word(phrase, pos);
                if (piece.empty()) return;
                pieces.push_back(piece);
            }
        };
        for (std::string_view w : PASSTHROUGH) add(w);
        for (const auto& entry : ORDINALS) add(entry.first);
        for (const auto& entry : ORDINAL_UNITS) add(entry.first);
        return WordSet(pieces);
    }();
    std::size_t pos = 0;
    if (!t.starts_with("(") && !words.contains(next_word(t, pos))) return std::nullopt;
    std::string_view prefix;
    if (t.starts_with("(") && t.find(')') != std::string_view::npos) {
        prefix = t.substr(0, t.find(')') + 1);
        t = trim_whitespace(t.substr(prefix.size()));
    } else if (contains(PASSTHROUGH, t)) {
        return std::string(t);
    }
    std::optional<std::string> ordinal;
    if (const auto* entry = find_in(ORDINALS, t)) {
        ordinal = written(entry->value, entry->form);
    } else {
        const auto words = split_whitespace(t);
        if (words.size() < 2) return std::nullopt;
        // The words name one number from the largest place down: "centésimo vigésimo primero".
        std::int64_t sum = 0;
        std::int64_t room = 1000;
        Form form = Form::masculine;
        for (std::string_view w : words) {
            const auto* entry = find(w);
            if (!entry || entry->value >= room) return std::nullopt;
            sum += entry->value;
            room = place(entry->value);
            form = entry->form;
        }
        if (sum < 1) return std::nullopt;
        ordinal = written(sum, form);
    }
    if (prefix.empty()) return ordinal;
    std::string out(prefix);
    out.append(" ").append(*ordinal);
    return out;
}

}  // namespace lexwright::itn::es::ordinal
