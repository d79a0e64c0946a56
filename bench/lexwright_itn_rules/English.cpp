// English spoken rules: times and the whitelist.

#include "RulesBench.h"
#include "textnorm/itn/en/Cardinal.h"
#include "textnorm/itn/en/Time.h"
#include "textnorm/itn/en/Whitelist.h"

namespace en = lexwright::itn::en;

// Named, not anonymous: the sources are built as one unit.
namespace english {

const std::vector<std::string_view> kTimes{
    "five thirty", "five thirty p m", "seven forty five in the evening", "quarter past three", "half past ten",
    "quarter to seven", "ten to five", "meet at ten to five pm", "five o'clock", "nine a m g m t"};
const std::vector<std::string_view> kWhitelist{
    "Doctor Smith", "Mister Jones and Misses Jones", "For example this", "seven eleven", "l g a eleven fifty socket",
    "v o z", "saint louis", "hello"};

void BM_EnglishTime(benchmark::State& state) {
    lexwright::bench::against_core(state, kTimes, en::time::parse, en::cardinal::words_to_number);
}
void BM_EnglishWhitelist(benchmark::State& state) {
    lexwright::bench::compare(state, kWhitelist, en::whitelist::parse, lexwright::bench::lower_and_trim(kWhitelist));
}

BENCHMARK(BM_EnglishTime);
BENCHMARK(BM_EnglishWhitelist);

}  // namespace english
