// Each language's spoken number core on spoken numbers of everyday shapes, cycled. The words/s
// counter is words read per second on one core; Mandarin and Japanese have no spaces, so there
// each character counts as a word.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "textnorm/itn/de/Cardinal.h"
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/es/Cardinal.h"
#include "textnorm/itn/fr/Cardinal.h"
#include "textnorm/itn/hi/Cardinal.h"
#include "textnorm/itn/ja/Cardinal.h"
#include "textnorm/itn/zh/Cardinal.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/Utf8.h"

namespace itn = lexwright::itn;

namespace {

// Counts pieces between whitespace, so the German compound "dreihundertfünfundzwanzig" is one word
// while "drei hundert fünf und zwanzig", the same 325, is five. The words/s of two languages
// therefore do not compare directly.
std::size_t spaced_words(const std::vector<std::string_view>& inputs) {
    std::size_t n = 0;
    for (auto input : inputs) n += lexwright::split_whitespace(input).size();
    return n;
}

// Counts code points and not bytes: "二零二四年" adds 5, though it takes 15 bytes in UTF-8.
std::size_t characters(const std::vector<std::string_view>& inputs) {
    std::size_t n = 0;
    for (auto input : inputs) n += lexwright::code_point_count(input);
    return n;
}

// One iteration reads the whole table once, so the time reported per iteration covers all its
// inputs. The caller passes the word count ready made, which keeps the counting out of the timed
// loop.
template <class Read>
void run(benchmark::State& state, const std::vector<std::string_view>& inputs, std::size_t words, Read read) {
    for (auto _ : state)
        for (auto input : inputs) benchmark::DoNotOptimize(read(input));
    // kIsRate divides the total by the measured time. The English table holds 33 words, so 1,000
    // iterations in 1 ms give 33 million words/s.
    state.counters["words/s"] =
        benchmark::Counter(static_cast<double>(words) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const std::vector<std::string_view> kEnglish{
    "one hundred and twenty three", "nineteen hundred eighty four", "minus five", "two million three hundred thousand",
    "seventy five", "one two three four", "a thousand", "twenty twenty", "five lakh", "nine hundred ninety nine thousand"};
const std::vector<std::string_view> kGerman{
    "dreihundertfünfundzwanzig", "zweitausendvierundzwanzig", "minus zweiundzwanzig", "zwei millionen drei hundert tausend",
    "einundzwanzigtausend", "eine milliarde", "neunzehnhundertneunzig", "dreiunddreißig", "zehn", "drei hundert fünf und zwanzig"};
// Includes the forms counted in twenties: "quatre-vingt-dix-sept" is 4 × 20 + 10 + 7 = 97, and one
// word for the counter.
const std::vector<std::string_view> kFrench{
    "quatre-vingt-dix-sept", "deux mille trois cent quarante-cinq", "vingt et un", "moins vingt-deux", "un million deux cent mille",
    "soixante et onze", "trois cents mille", "deux cent quatre-vingt", "dix-sept", "un milliard"};
const std::vector<std::string_view> kSpanish{
    "mil novecientos noventa y nueve", "dos millones trescientos mil", "veintiún mil", "menos cinco", "entre veinte y treinta",
    "ciento uno", "dos mil millones", "cuatrocientos cincuenta y seis", "un millón", "setecientas veintidós"};
// Fraction words scale what follows them: "ढाई सौ" is 250, "सवा दो सौ" 225 and "पौने तीन हज़ार"
// 2,750.
const std::vector<std::string_view> kHindi{
    "दो करोड़ पचास लाख तीन हजार चार सौ बीस", "ढाई सौ", "पौने तीन हज़ार", "उन्नीस सौ सैंतालीस", "साढ़े तीन सौ",
    "सौ अरब", "पाँच लाख", "सवा दो सौ", "निन्यानवे हजार", "एक सौ"};
// Running text is mixed in, and characters outside a number count too: "我有一千五百块钱" adds 8 though
// only 4 form the number. In "我们一起去买了五万三的车" the 一 belongs to a word and is no quantity.
const std::vector<std::string_view> kMandarin{
    "我有一千五百块钱", "三亿五千万人口", "第一名是两个人", "一万二千三百四十五", "我们一起去买了五万三的车",
    "二零二四年", "十五个", "一百零五", "五万", "壹万贰仟叁佰肆拾伍"};
const std::vector<std::string_view> kJapanese{
    "三千五百円です", "一億二千万人", "二千三百四十五", "百人", "十二万三千",
    "二〇二四年", "三百五", "一緒に行く", "九千九百九十九万", "三兆"};

void BM_English(benchmark::State& state) {
    run(state, kEnglish, spaced_words(kEnglish), itn::en::cardinal::parse);
}
void BM_German(benchmark::State& state) {
    run(state, kGerman, spaced_words(kGerman), itn::de::cardinal::parse);
}
void BM_French(benchmark::State& state) {
    run(state, kFrench, spaced_words(kFrench), itn::fr::cardinal::parse);
}
void BM_Spanish(benchmark::State& state) {
    run(state, kSpanish, spaced_words(kSpanish), itn::es::cardinal::parse);
}
// words_to_number takes a list of words, so the split runs inside the timed read and is part of
// the Hindi figure.
void BM_Hindi(benchmark::State& state) {
    run(state, kHindi, spaced_words(kHindi),
        [](std::string_view t) { return itn::hi::cardinal::words_to_number(lexwright::split_whitespace(t)); });
}
void BM_Mandarin(benchmark::State& state) {
    run(state, kMandarin, characters(kMandarin), itn::zh::cardinal::replace_zh_numbers);
}
void BM_Japanese(benchmark::State& state) {
    run(state, kJapanese, characters(kJapanese), itn::ja::cardinal::replace_kanji_numbers);
}

}  // namespace

BENCHMARK(BM_English);
BENCHMARK(BM_German);
BENCHMARK(BM_French);
BENCHMARK(BM_Spanish);
BENCHMARK(BM_Hindi);
BENCHMARK(BM_Mandarin);
BENCHMARK(BM_Japanese);

// Defines main, so only one source linked into the program may hold this line.
BENCHMARK_MAIN();
