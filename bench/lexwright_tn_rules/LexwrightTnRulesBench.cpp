// Each rule timed on a few thousand generated tokens of its category (every one answered), against
// the English rule of the same category on English tokens of the same lengths, timed in the same
// run; goal: at least half the English rate. Then each rule's time per byte on 1 KB and on 1 MB of
// its worst input (a long token that passes most of its checks); goal: 1 MB at most twice 1 KB.

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/tn/de/Cardinal.h"
#include "textnorm/tn/de/Date.h"
#include "textnorm/tn/de/Decimal.h"
#include "textnorm/tn/de/Electronic.h"
#include "textnorm/tn/de/Measure.h"
#include "textnorm/tn/de/Money.h"
#include "textnorm/tn/de/NumberWords.h"
#include "textnorm/tn/de/Ordinal.h"
#include "textnorm/tn/de/Telephone.h"
#include "textnorm/tn/de/Time.h"
#include "textnorm/tn/de/Whitelist.h"
#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/en/Electronic.h"
#include "textnorm/tn/en/Math.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/NumberWords.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/en/Range.h"
#include "textnorm/tn/en/Roman.h"
#include "textnorm/tn/en/Telephone.h"
#include "textnorm/tn/en/Time.h"
#include "textnorm/tn/en/Whitelist.h"
#include "textnorm/tn/en/Word.h"
#include "textnorm/tn/es/Cardinal.h"
#include "textnorm/tn/es/Date.h"
#include "textnorm/tn/es/Decimal.h"
#include "textnorm/tn/es/Electronic.h"
#include "textnorm/tn/es/Measure.h"
#include "textnorm/tn/es/Money.h"
#include "textnorm/tn/es/NumberWords.h"
#include "textnorm/tn/es/Ordinal.h"
#include "textnorm/tn/es/Telephone.h"
#include "textnorm/tn/es/Time.h"
#include "textnorm/tn/es/Whitelist.h"
#include "textnorm/tn/fr/Cardinal.h"
#include "textnorm/tn/fr/Date.h"
#include "textnorm/tn/fr/Decimal.h"
#include "textnorm/tn/fr/Electronic.h"
#include "textnorm/tn/fr/Measure.h"
#include "textnorm/tn/fr/Money.h"
#include "textnorm/tn/fr/NumberWords.h"
#include "textnorm/tn/fr/Ordinal.h"
#include "textnorm/tn/fr/Telephone.h"
#include "textnorm/tn/fr/Time.h"
#include "textnorm/tn/fr/Whitelist.h"
#include "textnorm/tn/hi/Cardinal.h"
#include "textnorm/tn/hi/Date.h"
#include "textnorm/tn/hi/Decimal.h"
#include "textnorm/tn/hi/Electronic.h"
#include "textnorm/tn/hi/Measure.h"
#include "textnorm/tn/hi/Money.h"
#include "textnorm/tn/hi/NumberWords.h"
#include "textnorm/tn/hi/Ordinal.h"
#include "textnorm/tn/hi/Telephone.h"
#include "textnorm/tn/hi/Time.h"
#include "textnorm/tn/hi/Whitelist.h"
#include "textnorm/tn/ja/Cardinal.h"
#include "textnorm/tn/ja/Date.h"
#include "textnorm/tn/ja/Decimal.h"
#include "textnorm/tn/ja/Electronic.h"
#include "textnorm/tn/ja/Measure.h"
#include "textnorm/tn/ja/Money.h"
#include "textnorm/tn/ja/NumberWords.h"
#include "textnorm/tn/ja/Ordinal.h"
#include "textnorm/tn/ja/Telephone.h"
#include "textnorm/tn/ja/Time.h"
#include "textnorm/tn/ja/Whitelist.h"
#include "textnorm/tn/zh/Cardinal.h"
#include "textnorm/tn/zh/Date.h"
#include "textnorm/tn/zh/Decimal.h"
#include "textnorm/tn/zh/Electronic.h"
#include "textnorm/tn/zh/Measure.h"
#include "textnorm/tn/zh/Money.h"
#include "textnorm/tn/zh/NumberWords.h"
#include "textnorm/tn/zh/Ordinal.h"
#include "textnorm/tn/zh/Telephone.h"
#include "textnorm/tn/zh/Time.h"
#include "textnorm/tn/zh/Whitelist.h"

namespace tn = lexwright::tn;

namespace {

using Rule = std::function<std::optional<std::string>(std::string_view)>;
using Clock = std::chrono::steady_clock;

// Both the rule's token list and the English pool have this length. It also sets the least work in
// a timing round, because rate() reads the clock only after a full pass over the list.
constexpr std::size_t kInputs = 4096;

// Source of random pieces for the token makers. Each draw goes through below() and advances the
// one engine, so a token list depends on the seed and on the order of the calls; adding a draw in
// the middle of a maker changes every later token.
class Gen {
public:
    explicit Gen(std::uint64_t seed) : engine_(seed) {}
    // Gives a value from 0 to n - 1. n must be at least 1: with 0 the upper bound wraps round to
    // the largest 64-bit value.
    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(engine_); }
    // Takes the array by reference so that its size N is deduced and the index stays in range; a
    // plain pointer would not compile here.
    template <class T, std::size_t N>
    const T& oneOf(const T (&items)[N]) { return items[below(N)]; }
    // Gives 1 to max, so neither zero nor a leading zero appears. max must be at least 1; the
    // callers that divide it use 1 + below(...) as the divisor, which is never zero and leaves a
    // quotient above zero.
    std::string num(std::uint64_t max) { return std::to_string(1 + below(max)); }
    // Digits grouped by three with `mark` half of the time.
    std::string grouped(std::uint64_t max, char mark) {
        // The number is drawn before the coin toss, so each call uses the engine in the same order
        // whether or not marks are added.
        const std::string digits = num(max);
        if (below(2) == 0) return digits;
        std::string out;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // A mark goes wherever a multiple of three digits is still to come. For 1234567 the
            // remaining counts at i = 1 and i = 4 are 6 and 3, giving 1.234.567 with a dot as
            // mark; the i > 0 test keeps 123 from starting with one.
            if (i > 0 && (digits.size() - i) % 3 == 0) out += mark;
            out += digits[i];
        }
        return out;
    }
    // Unlike num(), the result has a fixed length and may begin with zeros, which suits fractions
    // and telephone groups. With n = 0 it is empty, which some makers use for an optional number.
    std::string digits(std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('0' + below(10));
        return out;
    }

private:
    std::mt19937_64 engine_;
};

// Starts a fresh Gen, so the list follows from the seed and the maker alone, not from lists made
// earlier. Duplicates are kept, as the makers with few forms repeat themselves many times in a
// list.
std::vector<std::string> generate(std::uint64_t seed, const std::function<std::string(Gen&)>& make) {
    Gen g(seed);
    std::vector<std::string> out;
    while (out.size() < kInputs) out.push_back(make(g));
    return out;
}

// The machine is shared: each figure is taken in several rounds, the rule and its reference
// alternating, and the best round of each side is kept.
constexpr int kRounds = 5;
// Minimum length of one timing. A row takes four timings in each of five rounds, so at least 4 * 5
// * 0.08 = 1.6 seconds, besides building its inputs.
constexpr double kRoundSeconds = 0.08;

// Inputs per second of `rule` over `inputs`, cycled for one round.
double rate(const Rule& rule, const std::vector<std::string>& inputs) {
    // sink adds up the answer sizes and is read after the loop, so the results count as used and
    // the compiler has no ground for dropping the calls.
    std::size_t count = 0, sink = 0;
    const auto start = Clock::now();
    std::chrono::duration<double> elapsed{};
    // The clock is read once per pass, not once per token, which keeps its cost out of the rate
    // and gives every token equal weight. A round can therefore overrun by up to one pass.
    do {
        for (const auto& input : inputs) {
            // The timed work includes building and destroying the returned string and the call
            // through std::function; both sides of the comparison pay this alike.
            const auto out = rule(input);
            sink += out ? out->size() : 0;
        }
        count += inputs.size();
        elapsed = Clock::now() - start;
    } while (elapsed.count() < kRoundSeconds);
    // Appears only if every call gave nothing or an empty string, in which case the rate describes
    // refusals rather than answers.
    if (sink == 0) std::printf("(no answers)\n");
    // Divides by the time really taken, not by kRoundSeconds, so the overrun of the last pass does
    // not distort the rate.
    return static_cast<double>(count) / elapsed.count();
}

// Nanoseconds per byte of one input, run repeatedly for one round (three runs at least).
double ns_per_byte(const Rule& rule, const std::string& input) {
    // A refused input adds 1 instead of a size: a worst input may be turned down after long
    // checking, and that time is what counts here.
    std::size_t runs = 0, sink = 0;
    const auto start = Clock::now();
    std::chrono::duration<double> elapsed{};
    // The clock is read after each run, since a single run on 1 MB may already fill the round. The
    // minimum of three runs keeps a slow input from being judged on one run.
    do {
        const auto out = rule(input);
        sink += out ? out->size() : 1;
        ++runs;
        elapsed = Clock::now() - start;
    } while (elapsed.count() < kRoundSeconds || runs < 3);
    // Seconds become nanoseconds, then are shared out over runs and bytes: 100 runs of 1024 bytes
    // in 0.08 s give 80,000,000 / 100 / 1024 = 781.25. The input must not be empty. The last term
    // is zero and only keeps sink in use.
    return elapsed.count() * 1e9 / static_cast<double>(runs) / static_cast<double>(input.size()) + 0 * sink;
}

// English tokens of the category, one per token of the rule, of the nearest length there is.
std::vector<std::string> same_lengths(const std::vector<std::string>& tokens, const std::vector<std::string>& english) {
    // Groups the English tokens by byte length. The map holds pointers into `english`, which must
    // stay alive and unchanged until the function returns; the result holds copies, so the caller
    // may pass a temporary list.
    std::map<std::size_t, std::vector<const std::string*>> byLength;
    for (const auto& e : english) byLength[e.size()].push_back(&e);
    std::vector<std::string> out;
    // One counter serves all lengths, so tokens of equal length get different partners in turn
    // instead of the first one of the group each time.
    std::size_t k = 0;
    for (const auto& t : tokens) {
        // Finds the first length not below the token's, then compares it with the one before. With
        // lengths 5 and 9, a token of 6 goes to 5 (distance 1 against 3), while one of 7 is a tie
        // and stays with 9.
        auto it = byLength.lower_bound(t.size());
        // A token longer than every English one takes the longest group. Stepping back from end()
        // needs at least one entry, so `english` must not be empty.
        if (it == byLength.end()) it = std::prev(it);
        else if (it != byLength.begin() && it->first != t.size() &&
                 t.size() - std::prev(it)->first < it->first - t.size())
            it = std::prev(it);
        // Exactly one English token is added per input token, in the same order, so both lists
        // have equal counts and similar length profiles.
        out.push_back(*it->second[k++ % it->second.size()]);
    }
    return out;
}

// The reference side of a comparison. Several rows point to the same object, so changing its maker
// shifts the ratio of every row that uses it.
struct English {
    const char* name;
    Rule rule;
    std::function<std::string(Gen&)> make;
};

// Capitalised and partly abbreviated, for the English reference dates only; rows() has its own
// lower-case lists.
const char* const kMonthsEn[] = {"January", "Feb.", "March", "Sept.", "December"};

// About a quarter of the tokens carry a minus sign, and about half of those with four or more
// digits have commas.
const English kCardinalEn{"cardinal", tn::en::cardinal::parse, [](Gen& g) {
                              std::string n = g.below(4) == 0 ? "-" : "";
                              // Dividing the limit by a random number spreads the lengths: it runs
                              // from 999,999,999,999 down to 9,999,999. With a fixed limit nearly
                              // all tokens would have 11 or 12 digits.
                              return n + g.grouped(999999999999ULL / (1 + g.below(100000)), ',');
                          }};
const English kOrdinalEn{"ordinal", tn::en::ordinal::parse, [](Gen& g) {
                             // The limit lies between 1,000 and 1,000,000, again to vary the
                             // length.
                             const std::string n = g.num(1000000 / (1 + g.below(1000)));
                             // The ending does not follow the number, so forms such as 1th and
                             // 22th occur too; main() prints any that the rule does not answer.
                             return n + "th";
                         }};
// The operands of + may be evaluated in either order, so the draws behind the two parts, and with
// them the exact tokens, can differ between compilers even for the same seed.
const English kDecimalEn{"decimal", tn::en::decimal::parse,
                         [](Gen& g) { return g.num(99999) + "." + g.digits(1 + g.below(4)); }};
const English kDateEn{"date", tn::en::date::parse, [](Gen& g) {
                          // Days stop at 28, which exists in every month, so no combination gives
                          // an impossible date. Years run from 1900 to 2099.
                          if (g.below(2) == 0) return std::string(g.oneOf(kMonthsEn)) + " " + g.num(28) + ", " + std::to_string(1900 + g.below(200));
                          // Month first here, with a limit of 12 on the first number; the numeric
                          // dates of the other languages put the day or the year first.
                          return g.num(12) + "/" + g.num(28) + "/" + std::to_string(1900 + g.below(200));
                      }};
// Minutes start at 10 so that they have two digits without padding; the hour is 1 to 12, which
// fits the optional pm.
const English kTimeEn{"time", tn::en::time::parse,
                      [](Gen& g) { return g.num(12) + ":" + std::to_string(10 + g.below(50)) + (g.below(2) ? " pm" : ""); }};
// The limit for the amount runs from 100 to 100,000, so short and long numbers both occur.
const English kMeasureEn{"measure", tn::en::measure::parse, [](Gen& g) {
                             static const char* const units[] = {"km", "kg", "mm", "km/h", "%", "MHz"};
                             return g.num(100000 / (1 + g.below(1000))) + " " + g.oneOf(units);
                         }};
// In a chain of append calls each argument is evaluated before the next call's, so the draws
// happen in the written order on every compiler.
const English kMoneyEn{"money", tn::en::money::parse,
                       [](Gen& g) { std::string out = "$";
                           return out.append(g.grouped(1000000 / (1 + g.below(1000)), ',')).append(".").append(g.digits(2)); }};
// These tokens all have 14 characters, as in (555) 123-4567. same_lengths() therefore has a single
// group to choose from, whatever the length of the other language's numbers.
const English kTelephoneEn{"telephone", tn::en::telephone::parse,
                           [](Gen& g) { std::string out = "(";
                               return out.append(g.digits(3)).append(") ").append(g.digits(3)).append("-").append(g.digits(4)); }};
// Draws keys from the rule's own table, so the tokens follow the table when entries are added or
// removed.
const English kWhitelistEn{"whitelist", tn::en::whitelist::parse, [](Gen& g) {
                               return std::string(tn::en::whitelist::WHITELIST[g.below(tn::en::whitelist::WHITELIST.size())].first);
                           }};
// The reference here is the step that turns a label into words, not a full parse, and wrapping it
// in an optional means it always counts as answered. Its tokens hold only letters and digits and
// have 11 to 16 characters, so longer addresses are paired with 16 at most.
const English kElectronicEn{"electronic words",
                            [](std::string_view t) { return std::optional<std::string>(tn::en::electronic::label_to_words(t, true, true)); },
                            [](Gen& g) { return "user" + g.digits(g.below(4)) + "example" + g.digits(g.below(3)); }};
// The conversion from text to a number is part of the timing, as it is in words_of() for the other
// languages, so neither side gains from it. The limit of 9,000,000,000,000,000,000 is below the
// signed 64-bit maximum, so std::stoll does not overflow.
const English kNumberWordsEn{"number words",
                             [](std::string_view t) { return std::optional<std::string>(tn::en::number_to_words(std::stoll(std::string(t)))); },
                             [](Gen& g) { return g.num(UINT64_C(9000000000000000000) / (1 + g.below(1000000000000))); }};

// One line of the report. `make` should yield only tokens that `rule` answers; main() prints the
// exceptions but still times them.
struct Row {
    const char* lang;
    const char* name;
    Rule rule;
    std::function<std::string(Gen&)> make;
    // Not owned: it points to one of the constants above, which live for the whole program.
    const English* english;
    // A worst input of about `bytes` bytes.
    std::function<std::string(std::size_t bytes)> worst;
};

// Adds whole pieces until head, pieces and tail reach `bytes`, so the result can be a little
// longer. For 1024 bytes, "1" + ",000"... + " km" takes 255 pieces and fits exactly, while
// "dud"... + "@x.com" takes 340 and gives 1026. An empty piece would never end the loop.
std::string repeat(std::string_view piece, std::size_t bytes, std::string_view head = "", std::string_view tail = "") {
    std::string out(head);
    while (out.size() + tail.size() < bytes) out += piece;
    return out += tail;
}

// Adapts a function from number to words to the Rule signature. The callable is copied into the
// lambda, so the Rule can outlive the argument.
template <class Words>
Rule words_of(Words words) {
    // std::stoll needs a std::string, hence the copy. It throws on text that is not a number or
    // does not fit, and nothing here catches that, so the tokens must be valid signed 64-bit
    // values; the worst input of these rows is the lowest such value.
    return [words](std::string_view t) { return std::optional<std::string>(words(std::stoll(std::string(t)))); };
}

// The table is captured by reference, so it must outlive the returned function; a temporary or
// local table would leave it dangling.
template <class Table>
std::function<std::string(Gen&)> keys_of(const Table& table) {
    return [&table](Gen& g) { return std::string(table[g.below(table.size())].first); };
}

std::vector<Row> rows() {
    // The arrays are static so that the lambdas below can use them without a capture and still
    // find them after rows() has returned. The spellings are plain ASCII: maerz, aout and decembre
    // have no umlaut or accent.
    static const char* const monthsDe[] = {"januar", "maerz", "mai", "dezember"};
    static const char* const monthsFr[] = {"janvier", "mars", "aout", "decembre"};
    // Used by the German, Spanish and Hindi date rows, whose makers also produce dates with
    // English month names.
    static const char* const monthsEn[] = {"march", "may", "june", "december"};
    // Despite the suffix, the measure rows of Spanish, Hindi, Japanese and Chinese draw from this
    // list as well as the French one.
    static const char* const unitsFr[] = {"km", "kg", "mm", "km/h", "%", "MHz", "\u00B0C"};
    // Each scale brings its own leading space, so it can be appended directly, and the empty entry
    // leaves about a quarter of the tokens without a scale.
    static const char* const scalesDe[] = {"", " millionen", " milliarden", " tausend"};
    static const char* const unitsDe[] = {"km", "kg", "mm", "km/h", "%", "GB", "\u00B0C"};
    // Starts at 0, whereas the English maker starts at 1, so the word for zero can come up. The
    // value stays below 9,000,000,000,000,000,000, so the cast keeps it intact.
    auto numberWords = [](Gen& g) { return std::to_string(static_cast<std::int64_t>(g.below(UINT64_C(9000000000000000000) / (1 + g.below(1000000000000))))); };
    // Each entry gives language, rule name, rule, token maker, English reference and worst input,
    // in the order of the fields of Row. main() hands out seeds in this order, so inserting an
    // entry changes the tokens of the entries after it.
    return {
        {"en", "math", tn::en::math::parse,
         [](Gen& g) { std::string out = g.num(999);
             // The right-hand side is drawn on its own and need not be the true sum; 1998 is
             // merely the largest sum of two numbers up to 999.
             return out.append("+").append(g.num(999)).append("=").append(g.num(1998)); },
         &kCardinalEn, [](std::size_t n) { return repeat("1+", n, "", "=2"); }},
        {"en", "roman", tn::en::roman::parse,
         [](Gen& g) { static const char* const numerals[] = {"IV", "XIV", "MCMXC", "VIII", "XL"};
             // The numeral always follows a word and a space, both here and in the worst input,
             // which puts a long run of M after "Part ".
             return std::string(g.below(2) ? "Chapter " : "Stage ") + g.oneOf(numerals); },
         &kOrdinalEn, [](std::size_t n) { return repeat("M", n, "Part "); }},
        {"en", "range", tn::en::range::parse,
         [](Gen& g) { std::string out = std::to_string(1900 + g.below(100));
             // The first year lies in 1900 to 1999 and the second in 2000 to 2019, so the range
             // always rises and every token has nine characters.
             return out.append("-").append(std::to_string(2000 + g.below(20))); },
         &kDateEn, [](std::size_t n) { return repeat("0", n, "1990-1"); }},
        {"en", "word", tn::en::word::parse,
         [](Gen& g) { static const char* const words[] = {"R&D", "A+B", "#1", "mp3", "@home", "\u00A92024"};
             return std::string(g.oneOf(words)); },
         &kWhitelistEn, [](std::size_t n) { return repeat("a1&", n); }},
        {"en", "electronic", tn::en::electronic::parse,
         [](Gen& g) { return g.below(2) ? "user" + g.digits(2) + ".x@example.co.uk" : "https://www.example" + g.digits(2) + ".com/a.html"; },
         &kElectronicEn, [](std::size_t n) { return repeat("dud", n, "", "@x.com"); }},
        {"es", "electronic", tn::es::electronic::parse,
         [](Gen& g) { return g.below(2) ? "nombre" + g.digits(2) + ".x@correo.es" : "https://www.sitio" + g.digits(2) + ".es/a-b"; },
         &kElectronicEn, [](std::size_t n) { return repeat("a.", n, "", "@b.c"); }},
        {"fr", "electronic", tn::fr::electronic::parse,
         [](Gen& g) { return g.below(2) ? "nom" + g.digits(2) + ".x@exemple.fr" : "https://www.site" + g.digits(2) + ".fr/a-b"; },
         &kElectronicEn, [](std::size_t n) { return repeat("a.", n, "", "@b.c"); }},
        {"ja", "measure", tn::ja::measure::parse, [](Gen& g) { return g.grouped(99999, ',') + " " + g.oneOf(unitsFr); }, &kMeasureEn,
         [](std::size_t n) { return repeat(",000", n, "1", " km"); }},
        {"ja", "ordinal", tn::ja::ordinal::parse,
         [](Gen& g) { return g.below(2) ? "\u7B2C" + g.num(9999) : g.num(9999) + "th"; }, &kOrdinalEn,
         [](std::size_t n) { return repeat("0", n, "1", "th"); }},
        {"ja", "money", tn::ja::money::parse,
         [](Gen& g) { return g.below(2) ? g.grouped(99999, ',') + "\u5186" : std::string("$").append(g.grouped(9999, ',')).append(".").append(g.digits(2)); },
         &kMoneyEn, [](std::size_t n) { return repeat(",000", n, "1", "man\u5186"); }},
        {"hi", "money", tn::hi::money::parse,
         [](Gen& g) { return g.below(2) ? g.grouped(99999, ',') + " INR" : std::string("\u20B9").append(g.grouped(9999, ',')).append(".").append(g.digits(2)); },
         &kMoneyEn, [](std::size_t n) { return repeat(",00", n, "\u20B91", " lakh"); }},
        {"hi", "measure", tn::hi::measure::parse, [](Gen& g) { return g.grouped(99999, ',') + " " + g.oneOf(unitsFr); }, &kMeasureEn,
         [](std::size_t n) { return repeat(",000", n, "1", " km"); }},
        {"de", "number words", words_of([](std::int64_t n) { return tn::de::number_to_words(n); }), numberWords, &kNumberWordsEn,
         [](std::size_t) { return std::string("-9223372036854775808"); }},
        {"de", "ordinal", tn::de::ordinal::parse, [](Gen& g) { return g.num(1000000 / (1 + g.below(1000))) + "."; }, &kOrdinalEn,
         [](std::size_t n) { return repeat("0", n, "", "1."); }},
        {"de", "date", tn::de::date::parse,
         [](Gen& g) {
             // Mixes three forms at equal odds: German with a month name, English with the month
             // first, and numeric with dots. The rate is thus an average over them.
             switch (g.below(3)) {
                 case 0: return g.num(28) + ". " + g.oneOf(monthsDe) + " " + std::to_string(1900 + g.below(200));
                 case 1: return std::string(g.oneOf(monthsEn)) + " " + g.num(28) + "th, " + std::to_string(1900 + g.below(200));
                 // Day first: the limit of 28 belongs to the first number and 12 to the second.
                 default: return g.num(28) + "." + g.num(12) + "." + std::to_string(1900 + g.below(200));
             }
         },
         &kDateEn, [](std::size_t n) { return repeat("st", n, "march 1", " 2024"); }},
        {"de", "telephone", tn::de::telephone::parse, [](Gen& g) { return "+49 " + g.num(99) + " " + g.digits(7); }, &kTelephoneEn,
         [](std::size_t n) { return repeat("12 ", n, "+"); }},
        {"de", "electronic", tn::de::electronic::parse,
         [](Gen& g) { return g.below(2) ? "name" + g.digits(2) + ".x@firma.de" : "https://www.firma" + g.digits(2) + ".de/a-b"; },
         &kElectronicEn, [](std::size_t n) { return repeat("a.", n, "", "@b.c"); }},
        {"de", "decimal", tn::de::decimal::parse,
         [](Gen& g) { return g.grouped(99999, '.') + "," + g.digits(1 + g.below(4)) + g.oneOf(scalesDe); }, &kDecimalEn,
         [](std::size_t n) { return repeat(".000", n, "1", ",5 millionen"); }},
        {"de", "cardinal", tn::de::cardinal::parse, [](Gen& g) { return g.grouped(999999999999ULL / (1 + g.below(100000)), '.'); },
         &kCardinalEn, [](std::size_t n) { return repeat(".000", n, "1"); }},
        {"de", "measure", tn::de::measure::parse, [](Gen& g) { return g.grouped(99999, '.') + " " + g.oneOf(unitsDe); }, &kMeasureEn,
         [](std::size_t n) { return repeat(".000", n, "1", " km"); }},
        {"de", "time", tn::de::time::parse,
         [](Gen& g) {
             std::string out = std::to_string(g.below(24));
             // Gives forms such as 9:45 and 9 Uhr 45. The hour runs from 0 to 23 without padding.
             return out.append(g.below(2) ? ":" : " Uhr ").append(std::to_string(10 + g.below(50)));
         },
         &kTimeEn, [](std::size_t n) { return repeat("0", n, "1 uhr "); }},
        {"de", "money", tn::de::money::parse,
         [](Gen& g) { return g.below(2) ? g.grouped(99999, '.') + " \u20AC" : std::string("$").append(g.num(9999)).append(".").append(g.digits(2)); }, &kMoneyEn,
         [](std::size_t n) { return repeat(".000", n, "1", " \u20AC"); }},
        {"de", "whitelist", tn::de::whitelist::parse, keys_of(tn::de::whitelist::WHITELIST), &kWhitelistEn,
         [](std::size_t n) { return repeat("z.B.", n); }},
        {"fr", "number words", words_of([](std::int64_t n) { return tn::fr::number_to_words(n); }), numberWords, &kNumberWordsEn,
         [](std::size_t) { return std::string("-9223372036854775808"); }},
        {"fr", "cardinal", tn::fr::cardinal::parse, [](Gen& g) { return g.grouped(999999999999ULL / (1 + g.below(100000)), ' '); },
         &kCardinalEn, [](std::size_t n) { return repeat(" 000", n, "1"); }},
        {"fr", "ordinal", tn::fr::ordinal::parse, [](Gen& g) { return g.num(1000000 / (1 + g.below(1000))) + (g.below(2) ? "e" : "eme"); },
         &kOrdinalEn, [](std::size_t n) { return repeat("0", n, "", "1eme"); }},
        {"fr", "date", tn::fr::date::parse,
         [](Gen& g) {
             // The numeric form below also puts the day first, so only the separator and the month
             // differ between the two.
             if (g.below(2)) return g.num(28) + " " + g.oneOf(monthsFr) + " " + std::to_string(1900 + g.below(200));
             return g.num(28) + "/" + g.num(12) + "/" + std::to_string(1900 + g.below(200));
         },
         &kDateEn, [](std::size_t n) { return repeat("er", n, "1", " mai 2024"); }},
        {"fr", "time", tn::fr::time::parse, [](Gen& g) { return std::to_string(g.below(24)) + (g.below(2) ? "h" : ":") + std::to_string(10 + g.below(50)); },
         &kTimeEn, [](std::size_t n) { return repeat("0", n, "1h"); }},
        {"fr", "measure", tn::fr::measure::parse, [](Gen& g) { return g.grouped(99999, ' ') + " " + g.oneOf(unitsFr); }, &kMeasureEn,
         [](std::size_t n) { return repeat(" 000", n, "1", " km"); }},
        {"fr", "decimal", tn::fr::decimal::parse, [](Gen& g) { return g.grouped(99999, '.') + "," + g.digits(1 + g.below(4)); },
         &kDecimalEn, [](std::size_t n) { return repeat(".000", n, "1", ",5 millions"); }},
        {"fr", "money", tn::fr::money::parse,
         [](Gen& g) { return g.below(2) ? g.grouped(99999, ' ') + " \u20AC" : std::string("$").append(g.num(9999)).append(",").append(g.digits(2)); }, &kMoneyEn,
         [](std::size_t n) { return repeat(" 000", n, "1", " \u20AC"); }},
        {"fr", "telephone", tn::fr::telephone::parse, [](Gen& g) { std::string out = "+33 ";
             // Groups of 1, 2, 2 and 4 digits, as in +33 1 23 45 6789. The first comes from num()
             // and is never 0; the others may start with one.
             return out.append(g.num(9)).append(" ").append(g.digits(2)).append(" ").append(g.digits(2)).append(" ").append(g.digits(4)); },
         &kTelephoneEn, [](std::size_t n) { return repeat("12 ", n, "+"); }},
        {"fr", "whitelist", tn::fr::whitelist::parse, keys_of(tn::fr::whitelist::WHITELIST), &kWhitelistEn,
         [](std::size_t n) { return repeat("M.", n); }},
        {"es", "number words", words_of([](std::int64_t n) { return tn::es::number_to_words(n); }), numberWords, &kNumberWordsEn,
         [](std::size_t) { return std::string("-9223372036854775808"); }},
        {"es", "cardinal", tn::es::cardinal::parse, [](Gen& g) { return g.grouped(999999999999ULL / (1 + g.below(100000)), '.'); },
         &kCardinalEn, [](std::size_t n) { return repeat(".000", n, "1"); }},
        {"es", "measure", tn::es::measure::parse, [](Gen& g) { return g.grouped(99999, '.') + " " + g.oneOf(unitsFr); }, &kMeasureEn,
         [](std::size_t n) { return repeat(".000", n, "1", " km"); }},
        {"es", "date", tn::es::date::parse,
         [](Gen& g) {
             switch (g.below(3)) {
                 // The month comes from the rule's own table, which must have at least 12 entries
                 // for this index.
                 case 0: return g.num(28) + " de " + std::string(tn::es::date::MONTHS_ES[g.below(12)]) + " de " + std::to_string(1900 + g.below(200));
                 case 1: return std::string(g.oneOf(monthsEn)) + " " + g.num(28) + "th, " + std::to_string(1900 + g.below(200));
                 default: return g.num(28) + "/" + g.num(12) + "/" + std::to_string(1900 + g.below(200));
             }
         },
         &kDateEn, [](std::size_t n) { return repeat("th", n, "march 1", " 2024"); }},
        {"es", "whitelist", tn::es::whitelist::parse, keys_of(tn::es::whitelist::WHITELIST), &kWhitelistEn,
         [](std::size_t n) { return repeat("Dr.", n); }},
        {"hi", "number words", words_of([](std::int64_t n) { return tn::hi::number_to_words(n); }), numberWords, &kNumberWordsEn,
         [](std::size_t) { return std::string("-9223372036854775808"); }},
        {"hi", "cardinal", tn::hi::cardinal::parse, [](Gen& g) { return g.grouped(999999999999ULL / (1 + g.below(100000)), ','); },
         &kCardinalEn, [](std::size_t n) { return repeat(",00", n, "1"); }},
        {"hi", "whitelist", tn::hi::whitelist::parse, keys_of(tn::hi::whitelist::WHITELIST), &kWhitelistEn,
         [](std::size_t n) { return repeat("Dr.", n); }},
        {"ja", "number words", words_of([](std::int64_t n) { return tn::ja::number_to_words(n); }), numberWords, &kNumberWordsEn,
         [](std::size_t) { return std::string("-9223372036854775808"); }},
        {"ja", "telephone", tn::ja::telephone::parse, [](Gen& g) { std::string out = "0";
             // Gives 12 characters, as in 03-1234-5678; the English partners still have 14, the
             // only length there is.
             return out.append(g.digits(1)).append("-").append(g.digits(4)).append("-").append(g.digits(4)); },
         &kTelephoneEn, [](std::size_t n) { return repeat("12 ", n, "+"); }},
        {"ja", "whitelist", tn::ja::whitelist::parse, keys_of(tn::ja::whitelist::WHITELIST), &kWhitelistEn,
         [](std::size_t n) { return repeat("Dr.", n); }},
        {"zh", "number words", words_of([](std::int64_t n) { return tn::zh::number_to_words(n); }), numberWords, &kNumberWordsEn,
         [](std::size_t) { return std::string("-9223372036854775808"); }},
        {"zh", "cardinal", tn::zh::cardinal::parse, [](Gen& g) { return g.grouped(999999999999ULL / (1 + g.below(100000)), ','); },
         &kCardinalEn, [](std::size_t n) { return repeat(",000", n, "1"); }},
        {"zh", "ordinal", tn::zh::ordinal::parse, [](Gen& g) { return g.below(2) ? "\u7B2C" + g.num(9999) : g.num(9999) + "th"; },
         &kOrdinalEn, [](std::size_t n) { return repeat("0", n, "1", "th"); }},
        {"zh", "telephone", tn::zh::telephone::parse, [](Gen& g) { std::string out = "+86 ";
             return out.append(g.digits(3)).append(" ").append(g.digits(4)).append(" ").append(g.digits(4)); },
         &kTelephoneEn, [](std::size_t n) { return repeat("12 ", n, "+"); }},
        {"zh", "money", tn::zh::money::parse,
         [](Gen& g) { std::string out = g.below(2) ? "\u00A5" : "$";
             // The amount always has two decimals, and the currency sign is drawn first, before
             // the digits.
             return out.append(g.grouped(99999, ',')).append(".").append(g.digits(2)); }, &kMoneyEn,
         [](std::size_t n) { return repeat(",000", n, "\u00A51", "wan"); }},
        {"zh", "whitelist", tn::zh::whitelist::parse, keys_of(tn::zh::whitelist::WHITELIST), &kWhitelistEn,
         [](std::size_t n) { return repeat("Dr.", n); }},
        {"es", "money", tn::es::money::parse,
         [](Gen& g) { return g.below(2) ? "$" + g.grouped(99999, '.') + "," + g.digits(2) : g.grouped(99999, '.') + " \u20AC"; },
         &kMoneyEn, [](std::size_t n) { return repeat(".000", n, "$1"); }},
        {"es", "decimal", tn::es::decimal::parse,
         [](Gen& g) { return g.grouped(99999, '.') + "," + g.digits(1 + g.below(4)) + (g.below(2) ? " millones" : ""); },
         &kDecimalEn, [](std::size_t n) { return repeat(".000", n, "1", ",5 millones"); }},
        {"es", "ordinal", tn::es::ordinal::parse,
         [](Gen& g) { static const char* const endings[] = {"o", "a", ".o", ".as", "er"};
             // The ending is chosen without regard to the number, so every number can meet every
             // ending, including those that begin with a dot.
             return g.num(1000000 / (1 + g.below(1000))) + g.oneOf(endings); },
         &kOrdinalEn, [](std::size_t n) { return repeat("0", n, "", "1o"); }},
        {"es", "time", tn::es::time::parse, [](Gen& g) { return std::to_string(g.below(24)) + ":" + std::to_string(10 + g.below(50)); },
         &kTimeEn, [](std::size_t n) { return repeat("0", n, "1:"); }},
        {"es", "telephone", tn::es::telephone::parse,
         [](Gen& g) { std::string out = "+34 ";
             return out.append(g.digits(3)).append(" ").append(g.digits(3)).append(" ").append(g.digits(3)); },
         &kTelephoneEn, [](std::size_t n) { return repeat("12 ", n, "+"); }},
        {"hi", "decimal", tn::hi::decimal::parse,
         [](Gen& g) { static const char* const scales[] = {"", " lakh", " crore", "hazaar"};
             // "hazaar" has no leading space, unlike the other scales, so tokens with the scale
             // attached, such as 12.5hazaar, are timed too.
             return g.num(99999) + "." + g.digits(1 + g.below(4)) + g.oneOf(scales); },
         &kDecimalEn, [](std::size_t n) { return repeat("0", n, "1.", " crore"); }},
        {"hi", "ordinal", tn::hi::ordinal::parse, [](Gen& g) { return g.num(1000000 / (1 + g.below(1000))) + (g.below(2) ? "th" : "vaan"); },
         &kOrdinalEn, [](std::size_t n) { return repeat("0", n, "", "1th"); }},
        {"hi", "date", tn::hi::date::parse,
         [](Gen& g) {
             // Here the English month names come without an ordinal ending on the day, either
             // after the day or before it.
             switch (g.below(3)) {
                 case 0: return g.num(28) + " " + g.oneOf(monthsEn) + " " + std::to_string(1900 + g.below(200));
                 case 1: return std::string(g.oneOf(monthsEn)) + " " + g.num(28) + ", " + std::to_string(1900 + g.below(200));
                 default: return g.num(28) + "/" + g.num(12) + "/" + std::to_string(1900 + g.below(200));
             }
         },
         &kDateEn, [](std::size_t n) { return repeat("st", n, "march 1", " 2024"); }},
        {"hi", "time", tn::hi::time::parse,
         [](Gen& g) { return std::to_string(g.below(24)) + (g.below(2) ? ":" : " baj kar ") + std::to_string(10 + g.below(50)); },
         &kTimeEn, [](std::size_t n) { return repeat("0", n, "5 baj kar ", " minat"); }},
        {"hi", "telephone", tn::hi::telephone::parse, [](Gen& g) { return "+91 " + g.digits(5) + " " + g.digits(5); },
         &kTelephoneEn, [](std::size_t n) { return repeat("12 ", n, "+"); }},
        {"hi", "electronic", tn::hi::electronic::parse,
         [](Gen& g) { return g.below(2) ? "naam" + g.digits(2) + ".x@site.in" : "https://www.site" + g.digits(2) + ".in/a-b"; },
         &kElectronicEn, [](std::size_t n) { return repeat("a.", n, "", "@b.c"); }},
        {"ja", "date", tn::ja::date::parse,
         [](Gen& g) {
             // The year is drawn in its own statement, which fixes its place in the sequence of
             // draws for both forms below.
             const std::string year = std::to_string(1900 + g.below(200));
             // Lengths are counted in bytes. With UTF-8 literals each of the three characters
             // takes 3, so a date with one-digit month and day has 4 + 3 + 1 + 3 + 1 + 3 = 15 and
             // is paired with English dates of about that size.
             if (g.below(2)) return year + "\u5E74" + g.num(12) + "\u6708" + g.num(28) + "\u65E5";
             return year + "/" + g.num(12) + "/" + g.num(28);
         },
         &kDateEn, [](std::size_t n) { return repeat("th", n, "march 1", " 2024"); }},
        {"ja", "time", tn::ja::time::parse,
         [](Gen& g) { return std::to_string(g.below(24)) + (g.below(2) ? ":" + std::to_string(10 + g.below(50)) : "\u6642" + std::to_string(10 + g.below(50)) + "\u5206"); },
         &kTimeEn, [](std::size_t n) { return repeat("0", n, "3\u6642", "\u5206"); }},
        {"ja", "cardinal", tn::ja::cardinal::parse, [](Gen& g) { return g.grouped(999999999999ULL / (1 + g.below(100000)), ','); },
         &kCardinalEn, [](std::size_t n) { return repeat(",000", n, "1"); }},
        {"ja", "decimal", tn::ja::decimal::parse,
         [](Gen& g) { return g.grouped(99999, ',') + "." + g.digits(1 + g.below(4)) + (g.below(2) ? " man" : ""); },
         &kDecimalEn, [](std::size_t n) { return repeat(",000", n, "1", ".5 man"); }},
        {"ja", "electronic", tn::ja::electronic::parse,
         [](Gen& g) { return g.below(2) ? "namae" + g.digits(2) + ".x@site.jp" : "https://www.site" + g.digits(2) + ".jp/a_b"; },
         &kElectronicEn, [](std::size_t n) { return repeat("a.", n, "", "@b.c"); }},
        {"zh", "decimal", tn::zh::decimal::parse,
         [](Gen& g) { return g.num(99999) + "." + g.digits(1 + g.below(4)) + (g.below(2) ? "wan" : ""); },
         &kDecimalEn, [](std::size_t n) { return repeat("0", n, "1.", " wan"); }},
        {"zh", "date", tn::zh::date::parse,
         [](Gen& g) {
             const std::string year = std::to_string(1900 + g.below(200));
             if (g.below(2)) return year + "\u5E74" + g.num(12) + "\u6708" + g.num(28) + "\u65E5";
             // The numeric form uses hyphens, where the Japanese maker uses slashes.
             return year + "-" + g.num(12) + "-" + g.num(28);
         },
         &kDateEn, [](std::size_t n) { return repeat("th", n, "march 1", " 2024"); }},
        {"zh", "time", tn::zh::time::parse,
         [](Gen& g) { return std::to_string(g.below(24)) + (g.below(2) ? ":" + std::to_string(10 + g.below(50)) : "\u70B9" + std::to_string(10 + g.below(50)) + "\u5206"); },
         &kTimeEn, [](std::size_t n) { return repeat("0", n, "3\u70B9", "\u5206"); }},
        {"zh", "measure", tn::zh::measure::parse, [](Gen& g) { return g.num(100000 / (1 + g.below(1000))) + " " + g.oneOf(unitsFr); },
         &kMeasureEn, [](std::size_t n) { return repeat(" 000", n, "1", " km"); }},
        {"zh", "electronic", tn::zh::electronic::parse,
         [](Gen& g) { return g.below(2) ? "ming" + g.digits(2) + ".x@site.cn" : "https://www.site" + g.digits(2) + ".cn/a-b"; },
         &kElectronicEn, [](std::size_t n) { return repeat("a.", n, "", "@b.c"); }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    // An optional argument keeps the rows whose language or rule name contains it ("de", "money").
    const std::string_view only = argc > 1 ? argv[1] : "";
    // getloadavg returns the number of samples it filled in, or -1 on failure, in which case the
    // line is left out. It comes from the system's C library, not from standard C++.
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) std::printf("load average %.2f; best of %d alternating rounds\n", load[0], kRounds);
    std::printf("%-4s %-14s %12s %-18s %12s %7s  %9s %9s %7s\n", "lang", "rule", "inputs/s", "english rule", "english/s",
                "ratio", "ns/B 1KB", "ns/B 1MB", "ratio");
    // Becomes false at the first row that misses a goal and stays so; with a filter that matches
    // no row it remains true.
    bool met = true;
    // Each row that runs takes two seeds, one for its own tokens and one for the English ones: 1
    // and 2, then 3 and 4. The fixed start makes repeated runs with the same argument use the same
    // tokens.
    std::uint64_t seed = 1;
    for (const Row& row : rows()) {
        // The match is on any part of either name, so "de" also keeps every "decimal" row and "hi"
        // every "whitelist" row. Skipped rows take no seeds, so a filtered run can time other
        // tokens than a full one.
        if (!only.empty() && std::string_view(row.lang).find(only) == std::string_view::npos &&
            std::string_view(row.name).find(only) == std::string_view::npos)
            continue;
        const auto tokens = generate(seed++, row.make);
        // Runs before the timing, so whatever a rule sets up on its first call is already paid
        // for. A token without an answer is reported but stays in the list and does not affect the
        // verdict.
        for (const auto& t : tokens)
            if (!row.rule(t)) std::printf("not answered by %s %s: %s\n", row.lang, row.name, t.c_str());
        // The generated pool is a temporary that lives until the end of this statement, long
        // enough for same_lengths() to copy what it picks.
        const auto english = same_lengths(tokens, generate(seed++, row.english->make));
        for (const auto& t : english)
            if (!row.english->rule(t)) std::printf("not answered by English %s: %s\n", row.english->name, t.c_str());
        // The sizes are 1,024 and 1,048,576 bytes, a factor of 1,024. Rules with linear cost keep
        // their time per byte about level, while quadratic ones would grow far beyond the limit of
        // 2. The "number words" rows return the same 20 characters for both sizes, so their growth
        // stays near 1.
        const std::string smallInput = row.worst(1024), largeInput = row.worst(1 << 20);
        // The rates start at 0 and the times at a huge value, so the first round replaces all
        // four.
        double own = 0, theirs = 0, small = 1e300, large = 1e300;
        // All four timings are taken in every round, so a spell of load from other programs tends
        // to hit each of them instead of only one side of a ratio.
        for (int round = 0; round < kRounds; ++round) {
            // The best round is the highest rate here but the lowest time per byte further down,
            // hence max for one pair and min for the other.
            own = std::max(own, rate(row.rule, tokens));
            theirs = std::max(theirs, rate(row.english->rule, english));
            small = std::min(small, ns_per_byte(row.rule, smallInput));
            large = std::min(large, ns_per_byte(row.rule, largeInput));
        }
        // For example, 2,000,000 against 3,000,000 inputs per second gives 0.67 and passes, while
        // 3.3 ns against 1.5 ns per byte gives 2.2 and misses the second goal.
        const double speed = own / theirs, growth = large / small;
        met = met && speed >= 0.5 && growth <= 2.0;
        std::printf("%-4s %-14s %12.0f %-18s %12.0f %6.2fx  %9.2f %9.2f %6.2fx\n", row.lang, row.name, own,
                    row.english->name, theirs, speed, small, large, growth);
    }
    // The verdict exists only as text: the exit status is 0 either way, so a script has to read
    // this line.
    std::printf("goals (>= 0.5x English, 1 MB per byte <= 2x 1 KB): %s\n", met ? "met" : "NOT met");
    return 0;
}
