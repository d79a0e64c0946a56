// Each rule family timed on its own generated inputs: a few thousand tokens of the family's shapes
// (every one answered by the rule), cycled. Items per second is inputs per second on one core.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "textnorm/tn/en/Address.h"
#include "textnorm/tn/en/Cardinal.h"
#include "textnorm/tn/en/Date.h"
#include "textnorm/tn/en/Decimal.h"
#include "textnorm/tn/en/Measure.h"
#include "textnorm/tn/en/Money.h"
#include "textnorm/tn/en/Ordinal.h"
#include "textnorm/tn/en/Time.h"

namespace en = lexwright::tn::en;

namespace {

// Builds 4096 texts for each rule family from a seeded generator, checks that the family's rule
// answers each one, and then times the rule over them with Google Benchmark. Each benchmark
// function keeps its texts in a static vector that generate fills, and hands them with a parse
// function to run. The library may enter such a function several times while it settles on an
// iteration count, so the static vector keeps the texts from being built again and keeps their
// making out of the timed loop.
constexpr std::size_t kInputs = 4096;

class Inputs {
public:
    explicit Inputs(std::uint64_t seed) : engine_(seed) {}
    // Gives 0 to n - 1. n must be at least 1, since for 0 the unsigned n - 1 wraps round to the
    // largest 64-bit value.
    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(engine_); }
    template <class T, std::size_t N>
    const T& oneOf(const T (&items)[N]) { return items[below(N)]; }

    // 1 to 10 digits, grouped with commas half of the time.
    std::string number() {
        // The quotient is 0 to 9999999998, so adding 1 rules out zero and stays within ten digits.
        // Dividing by a random 1 to 100000 brings in shorter numbers, which a plain uniform draw
        // would rarely give.
        std::string digits = std::to_string(1 + below(9999999999ULL) / (1 + below(100000)));
        if (below(2) == 0) return digits;
        std::string grouped;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            // A comma goes in where the digits left are a multiple of three: 1234567 gets one
            // before the 2 (six left) and one before the 5 (three left), giving 1,234,567. The
            // test i > 0 keeps 123456 from starting with a comma.
            if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
            grouped += digits[i];
        }
        return grouped;
    }

private:
    std::mt19937_64 engine_;
};

template <class Make>
std::vector<std::string> generate(Make make) {
    // The seed is fixed and every family starts its own generator, so adding or reordering
    // families does not change the inputs of the others.
    Inputs in(42);
    std::vector<std::string> out;
    out.reserve(kInputs);
    while (out.size() < kInputs) out.push_back(make(in));
    return out;
}

template <class Rule>
void run(benchmark::State& state, const std::vector<std::string>& inputs, Rule rule) {
    // Checked before the timing, because a rule that turns its input down may return early and
    // would then look fast. One refusal ends the benchmark with an error that names the input.
    for (const auto& input : inputs)
        if (!rule(input)) {
            std::string message = "not answered: ";
            state.SkipWithError(message.append(input).c_str());
            return;
        }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rule(inputs[i]));
        // Wraps by comparison, which spares the timed loop a division. The list must not be empty.
        if (++i == inputs.size()) i = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void Cardinals(benchmark::State& state) {
    static const auto inputs = generate([](Inputs& in) {
        std::string n = in.below(4) == 0 ? "-" : "";
        return n.append(in.number());
    });
    run(state, inputs, en::cardinal::parse);
}

void Decimals(benchmark::State& state) {
    static const auto inputs = generate([](Inputs& in) {
        static const char* const scales[] = {"", "", " million", " billion", " K", "thousand"};
        return std::to_string(in.below(100000)) + "." + std::to_string(in.below(1000)) + in.oneOf(scales);
    });
    run(state, inputs, en::decimal::parse);
}

void Ordinals(benchmark::State& state) {
    static const auto inputs = generate([](Inputs& in) {
        const std::uint64_t n = in.below(in.below(2) ? 100 : 10000000);
        // The last two digits are tested before the last one, so 111 becomes 111th while 121
        // becomes 121st.
        const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
        return std::to_string(n) + suffix;
    });
    run(state, inputs, en::ordinal::parse);
}

void Times(benchmark::State& state) {
    static const auto inputs = generate([](Inputs& in) {
        static const char* const markers[] = {"", " am", " p.m.", "pm", " PM EST", " utc"};
        const std::uint64_t m = in.below(60);
        std::string t = std::to_string(in.below(13)) + ":" + (m < 10 ? "0" : "") + std::to_string(m);
        // Seconds run from 10 to 59, so they have two digits without padding.
        if (in.below(8) == 0) t.append(":").append(std::to_string(10 + in.below(50)));
        return t.append(in.oneOf(markers));
    });
    run(state, inputs, en::time::parse);
}

void Dates(benchmark::State& state) {
    static const auto inputs = generate([](Inputs& in) -> std::string {
        static const char* const months[] = {"Jan.", "February", "Mar", "April", "Sept", "Dec"};
        // Days stop at 28, so they exist in every month, and they carry no leading zero. Years run
        // from 1900 to 2099.
        const std::string day = std::to_string(1 + in.below(28)), year = std::to_string(1900 + in.below(200));
        switch (in.below(6)) {
            case 0: return std::string(in.oneOf(months)) + " " + day + ", " + year;
            case 1: return day + " " + in.oneOf(months) + " " + year;
            case 2: return std::to_string(1 + in.below(12)) + "/" + day + "/" + year;
            // The written zero allows only months 1 to 9; the day stays unpadded, as in 2024-03-5.
            case 3: return year + "-0" + std::to_string(1 + in.below(9)) + "-" + day;
            case 4: return std::to_string(1900 + 10 * in.below(20)) + "s";
            default: return std::to_string(1 + in.below(4)) + "Q " + year;
        }
    });
    run(state, inputs, en::date::parse);
}

void Measures(benchmark::State& state) {
    static const auto inputs = generate([](Inputs& in) -> std::string {
        static const char* const units[] = {" km", " kg", " lbs", "\u00B0C", " mph", " sq ft", "%", " GB", " km/h", " min"};
        switch (in.below(5)) {
            case 0: return std::to_string(in.below(1000)) + "." + std::to_string(in.below(10)) + in.oneOf(units);
            case 1: return std::to_string(1 + in.below(9)) + " million km";
            case 2: return std::to_string(1 + in.below(99)) + "x" + std::to_string(1 + in.below(99)) + " m2";
            case 3: return std::to_string(1 + in.below(500)) + " mg/ml";
            default: return in.number() + in.oneOf(units);
        }
    });
    run(state, inputs, en::measure::parse);
}

void Money(benchmark::State& state) {
    static const auto inputs = generate([](Inputs& in) -> std::string {
        static const char* const symbols[] = {"$", "US$", "\u20AC", "\u00A3", "\u00A5"};
        static const char* const scales[] = {"m", "k", " billion", "B"};
        const std::string amount = std::string(in.oneOf(symbols)) + in.number();
        switch (in.below(4)) {
            // Cents from 10 to 99 always fill two places, as in $1,234.56.
            case 0: return amount + "." + std::to_string(10 + in.below(90));
            case 1: return amount + in.oneOf(scales);
            case 2: return amount + "/hr";
            default: return amount;
        }
    });
    run(state, inputs, en::money::parse);
}

void Addresses(benchmark::State& state) {
    static const auto inputs = generate([](Inputs& in) {
        static const char* const streets[] = {"Main St", "N Oak Ave", "E 5th Ave", "Sunset Blvd", "SW Elm Ct", "42nd St"};
        static const char* const tails[] = {"", ", Springfield, IL 62704", ", Apt 4", ", Austin, TX 73301"};
        return std::to_string(1 + in.below(9999)) + " " + in.oneOf(streets) + in.oneOf(tails);
    });
    run(state, inputs, en::address::parse);
}

}  // namespace

BENCHMARK(Cardinals);
BENCHMARK(Decimals);
BENCHMARK(Ordinals);
BENCHMARK(Times);
BENCHMARK(Dates);
BENCHMARK(Measures);
BENCHMARK(Money);
BENCHMARK(Addresses);
BENCHMARK_MAIN();
