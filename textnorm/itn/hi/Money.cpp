#include "textnorm/itn/hi/Money.h"

#include <algorithm>
#include <vector>

#include "textnorm/itn/hi/Amounts.h"
#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/hi/NumberRuns.h"
#include "textnorm/itn/hi/Walk.h"
#include "textnorm/text/LentList.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::hi::money {

static_assert(filled(CURRENCIES));

namespace {

using Words = std::span<const std::string_view>;

// The currency name starts at most this many words after the amount's first word.
constexpr std::size_t kAmountWindow = 20;

constexpr std::string_view kRupee = "₹";
constexpr std::string_view kAnd = "और";

bool is_paise_word(std::string_view w) { return w == "पैसे" || w == "पैसा"; }

std::optional<std::pair<std::string, std::size_t>> paise_at(const NumberRuns& runs, Words words, std::size_t k) {
    const std::size_t e = amount_end(runs, words, k, NumberRuns::kLongestRun + 1);
    if (e == k || e >= words.size() || !is_paise_word(words[e])) return std::nullopt;
    // A hundredth of a rupee: "पाँच पैसे" after ten rupees is ₹१०.०५, and a hundred or more is no
    // part of the rupee amount.
    const auto v = runs.read(k, e);
    if (!v || *v < 0 || *v > 99) return std::nullopt;
    std::string paise = *v < 10 ? "०" : "";
    paise += cardinal::to_devanagari(*v);
    return std::make_pair(std::move(paise), e + 1 - k);
}

// The amount [i, j) in Devanagari digits, or nothing.
std::optional<std::string> amount_text(const NumberRuns& runs, Words words, std::size_t i, std::size_t j) {
    for (std::size_t k = i; k < j; ++k)
        if (words[k] == kPointWord) return point_amount(runs, words, i, k, j).text;
    const auto v = runs.read(i, j);
    if (!v) return std::nullopt;
    return cardinal::to_devanagari(*v);
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> paise_amount(Words words, std::size_t k) {
    return paise_at(NumberRuns(words), words, k);
}

std::string process(std::string_view text) {
    const LentWords words(text);
    const std::size_t n = words.size();
    const NumberRuns runs(words);
    return walk_words(text, words, [&](std::size_t i, std::string& out) -> std::optional<std::size_t> {
        // An amount never starts inside a spoken decimal: "पाँच दशमलव बीस यूरो" is no amount of
        // twenty.
        const bool after_point = i > 0 && words[i - 1] == kPointWord;
        // Every amount word is a number word or the decimal word.
        const std::size_t last = after_point ? i : amount_end(runs, words, i, kAmountWindow - 1);
        for (std::size_t j = i + 1; j <= last && j < n; ++j) {
            for (const auto& [form, symbol] : CURRENCIES) {
                const std::size_t f = form_at(words, j, form);
                if (f == 0) continue;
                const auto amount = amount_text(runs, words, i, j);
                if (!amount) continue;
                std::size_t e = j + f;
                std::string piece(symbol);
                piece += *amount;
                if (symbol == kRupee) {
                    auto paise = paise_at(runs, words, e);
                    std::size_t skip = 0;
                    if (!paise && e < n && words[e] == kAnd) {
                        paise = paise_at(runs, words, e + 1);
                        skip = 1;
                    }
                    if (paise) {
                        piece.append(".").append(paise->first);
                        e += skip + paise->second;
                    }
                }
                append_word(out, piece);
                return e;
            }
        }
        return std::nullopt;
    });
}

}  // namespace lexwright::itn::hi::money
