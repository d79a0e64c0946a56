// Any bytes into every Japanese rewriting pass, each alone and one after the other as the
// dispatcher runs them; valid UTF-8 in must give valid UTF-8 out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textnorm/itn/ja/Cardinal.h"
#include "textnorm/itn/ja/Date.h"
#include "textnorm/itn/ja/Decimal.h"
#include "textnorm/itn/ja/Fraction.h"
#include "textnorm/itn/ja/Ordinal.h"
#include "textnorm/itn/ja/Time.h"
#include "textnorm/unicode/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexwright::itn::ja;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = lexwright::unicode::is_valid_utf8(text);
    (void)decimal::parse_ja_decimal_at(text);
    std::string out(text);
    for (auto pass : {date::process, time::process, fraction::process, decimal::process, ordinal::process,
                      cardinal::replace_kanji_numbers}) {
        if (valid && !lexwright::unicode::is_valid_utf8(pass(text))) __builtin_trap();
        out = pass(out);
    }
    if (valid && !lexwright::unicode::is_valid_utf8(out)) __builtin_trap();
    return 0;
}
