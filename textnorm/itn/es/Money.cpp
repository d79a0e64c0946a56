#include "textnorm/itn/es/Money.h"

#include "textnorm/itn/common/Written.h"
#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/text/SharedSpan.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::es::money {

static_assert(filled(US_DOLLAR_FORMS) && filled(MEXICAN_PESO_FORMS) && filled(DOLLAR_FORMS) && filled(EURO_FORMS) &&
              filled(PESO_FORMS) && filled(YEN_FORMS) && filled(PESETA_FORMS) && filled(COLON_FORMS) &&
              filled(WON_FORMS) && filled(QUETZAL_FORMS) && filled(CENTAVOS) && filled(CENTAVOS_AND_CENTIMOS) &&
              filled(CHONES));

namespace {

using Text = std::optional<std::string>;

constexpr bool forms_fit(std::size_t limit) {
    for (const Currency& c : CURRENCIES)
        for (std::string_view s : c.forms)
            if (s.size() > limit) return false;
    return true;
}

// A form with the words around it, built on the stack: the rule builds several per currency form.
class Pattern {
public:
    Pattern(std::string_view before, std::string_view form, std::string_view after) {
        for (std::string_view part : {before, form, after}) {
            part.copy(buffer_ + size_, part.size());
            size_ += part.size();
        }
    }
    operator std::string_view() const { return {buffer_, size_}; }
    std::size_t size() const { return size_; }

private:
    char buffer_[64];
    std::size_t size_ = 0;
};

// Every pattern is a form with at most 16 bytes around it.
static_assert(forms_fit(64 - 16));

constexpr std::string_view SCALES[] = {"millones", "millón", "billones", "billón"};

std::string cat(std::string_view a, std::string_view b, std::string_view c = {}, std::string_view d = {},
                std::string_view e = {}) {
    std::string out(a);
    out.append(b).append(c).append(d).append(e);
    return out;
}

std::optional<int128> number(std::string_view words) { return cardinal::words_to_number(trim_whitespace(words)); }

// Cents are 0 to 99: "ciento cincuenta centavos" are no cents.
std::optional<int128> cents(std::string_view words) {
    const auto value = number(words);
    if (!value || *value < 0 || *value > 99) return std::nullopt;
    return value;
}

Text with_cents(std::string_view symbol, int128 whole, int128 cent_value) {
    return cat(symbol, to_decimal(whole), ",", at_least_two_digits(cent_value));
}

// The amount before `at` and the cents after the `length` bytes there.
Text split_amount(std::string_view text, std::size_t at, std::size_t length, std::string_view symbol) {
    const auto a = number(text.substr(0, at));
    const auto b = cents(text.substr(at + length));
    if (!a || !b) return std::nullopt;
    return with_cents(symbol, *a, *b);
}

// The currency forms that occur in the text, found once: a step looks only for patterns around
// these, as a form that is nowhere in the text is in none of its patterns.
class Present {
public:
    explicit Present(std::string_view t) {
        for (std::size_t c = 0; c < CURRENCIES.size(); ++c)
            for (std::string_view form : CURRENCIES[c].forms)
                if (t.find(form) != std::string_view::npos) forms_[c][counts_[c]++] = form;
    }
    // The present forms of `c`, in table order.
    std::span<const std::string_view> forms_of(const Currency& c) const {
        const auto i = static_cast<std::size_t>(&c - CURRENCIES.data());
        return {forms_[i].data(), counts_[i]};
    }

private:
    static constexpr std::size_t kMostForms = 2;
    std::array<std::array<std::string_view, kMostForms>, CURRENCIES.size()> forms_{};
    std::array<std::size_t, CURRENCIES.size()> counts_{};
};

constexpr bool forms_per_currency_fit(std::size_t limit) {
    for (const Currency& c : CURRENCIES)
        if (c.forms.size() > limit) return false;
    return true;
}
static_assert(forms_per_currency_fit(2));

std::string_view before_end(std::string_view text, std::size_t ending) { return text.substr(0, text.size() - ending); }

Text two_amounts(std::string_view t, const Present& present) {
    for (const Currency& c : CURRENCIES) {
        for (std::string_view s : present.forms_of(c)) {
            const Pattern pattern(" ", s, " y ");
            const std::size_t at = t.find(pattern);
            if (at == std::string_view::npos) continue;
            const std::string_view after = t.substr(at + pattern.size());
            if (!after.ends_with(s)) continue;
            const auto a = number(t.substr(0, at));
            const auto b = number(before_end(after, s.size()));
            if (!a || !b) return std::nullopt;
            return cat(c.symbol, to_decimal(*a), " y ", c.symbol, to_decimal(*b));
        }
    }
    return std::nullopt;
}

// Each word after "punto" as its value: a digit word its digit, another number word its digits.
std::optional<std::string> point_digits(std::string_view words) {
    std::string out;
    for (std::string_view w : split_whitespace(words)) {
        const auto value = cardinal::words_to_number(w);
        if (!value) return std::nullopt;
        out += to_decimal(*value);
    }
    return out;
}

Text scaled_amount(std::string_view t, const Present& present) {
    for (const Currency& c : CURRENCIES) {
        for (std::string_view s : present.forms_of(c)) {
            if (!t.ends_with(s) || !before_end(t, s.size()).ends_with("de ")) continue;
            const std::string_view before = trim_whitespace(before_end(t, s.size() + 3));
            std::string_view scale;
            for (std::string_view candidate : SCALES) {
                if (before.ends_with(candidate)) {
                    scale = candidate;
                    break;
                }
            }
            if (scale.empty()) continue;
            const std::string_view n = trim_whitespace(before_end(before, scale.size()));
            if (const std::size_t point = n.find(" punto "); point != std::string_view::npos) {
                const auto whole = number(n.substr(0, point));
                const auto digits = point_digits(trim_whitespace(n.substr(point + 7)));
                if (!whole || !digits || digits->empty()) return std::nullopt;
                return cat(c.symbol, to_decimal(*whole), ".", *digits, cat(" ", scale));
            }
            const auto value = number(n);
            if (!value) return std::nullopt;
            return cat(c.symbol, to_decimal(*value), " ", scale);
        }
    }
    return std::nullopt;
}

Text thousands(std::string_view t, const Present& present) {
    for (const Currency& c : CURRENCIES) {
        for (std::string_view s : present.forms_of(c)) {
            if (!t.ends_with(s)) continue;
            const std::string_view before = trim_whitespace(before_end(t, s.size()));
            if (before.empty()) continue;
            bool large = false;
            for (std::string_view w : {"millones", "millón", "mil", "billones", "billón"})
                large = large || before.find(w) != std::string_view::npos;
            if (!large) continue;
            const auto n = number(before);
            if (!n) return std::nullopt;
            if (*n > 999) return cat(c.symbol, to_decimal(*n));
        }
    }
    return std::nullopt;
}

Text amount_with_cent_word(std::string_view t, const Present& present) {
    for (const Currency& c : CURRENCIES) {
        for (std::string_view cent : c.cent_forms) {
            if (!t.ends_with(cent)) continue;
            const std::string_view p = trim_whitespace(before_end(t, cent.size()));
            for (std::string_view s : present.forms_of(c)) {
                for (std::string_view joint : {" y ", " con ", " "}) {
                    const Pattern pattern("", s, joint);
                    const std::size_t at = p.find(pattern);
                    if (at == std::string_view::npos) continue;
                    return split_amount(p, at, pattern.size(), c.symbol);
                }
            }
        }
    }
    return std::nullopt;
}

// The first form of any currency found as " {form}{after_form}" whose rest `skip` does not refuse: the
// amount before it and the cents after it.
template <class Skip>
Text amount_around_form(std::string_view t, const Present& present, std::string_view after_form, Skip skip) {
    for (const Currency& c : CURRENCIES) {
        for (std::string_view s : present.forms_of(c)) {
            const Pattern pattern(" ", s, after_form);
            const std::size_t at = t.find(pattern);
            if (at == std::string_view::npos || skip(c, t.substr(at + pattern.size()))) continue;
            return split_amount(t, at, pattern.size(), c.symbol);
        }
    }
    return std::nullopt;
}

// Cents after the currency without a cent word: "cinco euros cincuenta".
Text amount_with_bare_cents(std::string_view t, const Present& present) {
    return amount_around_form(t, present, " ", [](const Currency& c, std::string_view after) {
        for (std::string_view cent : c.cent_forms)
            if (after.ends_with(cent)) return true;
        return false;
    });
}

// The last forms, each tried in turn; in each the first matching form decides.
Text amount_with_con(std::string_view t, const Present& present) {
    return amount_around_form(t, present, " con ", [](const Currency&, std::string_view) { return false; });
}

Text whole_amount(std::string_view t, const Present& present) {
    for (const Currency& c : CURRENCIES) {
        for (std::string_view s : present.forms_of(c)) {
            if (!t.ends_with(s)) continue;
            const std::string_view before = trim_whitespace(before_end(t, s.size()));
            if (before.empty()) continue;
            const auto n = number(before);
            if (!n) return std::nullopt;
            return cat(c.symbol, to_decimal(*n));
        }
    }
    return std::nullopt;
}

Text cents_alone(std::string_view symbol, std::string_view t, std::string_view cent) {
    const std::string_view before = trim_whitespace(before_end(t, cent.size()));
    const auto n = cents(before);
    if (!n) return std::nullopt;
    return cat(symbol, "0,", at_least_two_digits(*n));
}

Text common_cents(std::string_view t, const Present&) {
    for (auto [cent, symbol] : {std::pair<std::string_view, std::string_view>{"centavos", "$"}, {"centavo", "$"},
                                {"céntimos", "€"}, {"céntimo", "€"}}) {
        if (t.ends_with(cent) && !trim_whitespace(before_end(t, cent.size())).empty()) return cents_alone(symbol, t, cent);
    }
    return std::nullopt;
}

Text currency_cents(std::string_view t, const Present&) {
    for (const Currency& c : CURRENCIES) {
        for (std::string_view cent : c.cent_forms) {
            if (t.ends_with(cent) && !trim_whitespace(before_end(t, cent.size())).empty())
                return cents_alone(c.symbol, t, cent);
        }
    }
    return std::nullopt;
}

// Every step reads the text as number words around currency, cent and scale forms and the joining
// words. A form may be found glued to the words around it ("cincoeuros"), and "de" to the word before
// it, so a word holding any form or ending in "de" may be read.
bool holds_form(std::string_view w) {
    static const PieceSet forms = [] {
        std::vector<std::string_view> all(std::begin(SCALES), std::end(SCALES));
        for (const Currency& c : CURRENCIES) {
            all.insert(all.end(), c.forms.begin(), c.forms.end());
            all.insert(all.end(), c.cent_forms.begin(), c.cent_forms.end());
        }
        for (std::string_view cent : {"centavos", "centavo", "céntimos", "céntimo"}) all.push_back(cent);
        return PieceSet(all);
    }();
    return forms.found_in(w);
}

bool is_foreign(std::string_view w) {
    return !cardinal::is_reading_word(w) && w != "con" && w != "punto" && !w.ends_with("de") && !holds_form(w);
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    std::string lowered_buffer;
    const std::string_view lowered = lower_view(text, lowered_buffer);
    const std::string_view t = trim_whitespace(lowered);
    std::size_t pos = 0;
    const std::string_view first = next_word(t, pos);
    if (next_word(t, pos).empty()) return std::nullopt;  // one word or none
    // Every amount begins with its number; the words of a sentence around it are read by none.
    if (is_foreign(first) || shared_span_holds_word(t, &is_foreign)) return std::nullopt;
    const Present present(t);
    for (auto step : {two_amounts, scaled_amount, thousands, amount_with_cent_word, amount_with_bare_cents,
                      amount_with_con, whole_amount, common_cents, currency_cents})
        if (auto written = step(t, present)) return written;
    return std::nullopt;
}

}  // namespace lexwright::itn::es::money
