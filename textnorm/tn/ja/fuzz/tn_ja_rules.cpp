// Any bytes into every Japanese written-to-spoken rule and the number words.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textnorm/text/Numbers.h"
#include "textnorm/tn/ja/NumberWords.h"
#include "textnorm/tn/ja/Whitelist.h"
#include "textnorm/tn/ja/Telephone.h"
#include "textnorm/tn/ja/Cardinal.h"
#include "textnorm/tn/ja/Date.h"
#include "textnorm/tn/ja/Decimal.h"
#include "textnorm/tn/ja/Electronic.h"
#include "textnorm/tn/ja/Time.h"

// The results are thrown away, since a run fails only by crashing, hanging or setting off a
// sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace ja = lexwright::tn::ja;
    // The view covers the input without a copy and has no closing zero byte, so the rules must
    // keep to its size.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)ja::whitelist::parse(text);
    (void)ja::telephone::parse(text);
    (void)ja::date::parse(text);
    (void)ja::time::parse(text);
    (void)ja::electronic::parse(text);
    (void)ja::decimal::parse(text);
    (void)ja::cardinal::parse(text);
    (void)ja::spell_digits(text);
    // number_to_words takes an integer, so only input that reads as one gets this far.
    if (const auto value = lexwright::parse_i64(text)) (void)ja::number_to_words(*value);
    return 0;
}
