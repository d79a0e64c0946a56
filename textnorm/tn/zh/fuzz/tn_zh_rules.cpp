// Any bytes into every Mandarin written-to-spoken rule and the number words.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/zh/NumberWords.h"
#include "textnorm/tn/zh/Cardinal.h"
#include "textnorm/tn/zh/Ordinal.h"
#include "textnorm/tn/zh/Whitelist.h"
#include "textnorm/tn/zh/Telephone.h"
#include "textnorm/tn/zh/Money.h"
#include "textnorm/tn/zh/Date.h"
#include "textnorm/tn/zh/Decimal.h"
#include "textnorm/tn/zh/Electronic.h"
#include "textnorm/tn/zh/Measure.h"
#include "textnorm/tn/zh/Time.h"

// The rules all get the same bytes and their results are dropped, so only a crash, a hang or a
// sanitizer report counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace zh = lexwright::tn::zh;
    // The view has no terminating null and may hold null bytes or broken UTF-8, so a rule has to
    // keep to its size.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)zh::cardinal::parse(text);
    (void)zh::ordinal::parse(text);
    (void)zh::whitelist::parse(text);
    (void)zh::telephone::parse(text);
    (void)zh::money::parse(text);
    (void)zh::measure::parse(text);
    (void)zh::date::parse(text);
    (void)zh::time::parse(text);
    (void)zh::electronic::parse(text);
    (void)zh::decimal::parse(text);
    (void)zh::spell_digits(text);
    // number_to_words takes an integer, so only bytes that parse as one get this far.
    if (const auto value = lexwright::parse_i64(text)) (void)zh::number_to_words(*value);
    return 0;
}
