/*
 * Splits UTF-8 text into characters and their byte offsets in one pass, next_code_point moving the
 * position on.
 */
#include "textnorm/itn/cjk/NumeralRuns.h"

#include "textnorm/text/Utf8.h"

namespace lexwright::itn::cjk {

DecodedText decode(std::string_view text) {
    DecodedText decoded;
    decoded.chars.reserve(text.size());
    decoded.starts.reserve(text.size() + 1);
    for (std::size_t pos = 0; pos < text.size();) {
        decoded.starts.push_back(pos);
        decoded.chars.push_back(next_code_point(text, pos));
    }
    // Lets starts[i + 1] end the last character too.
    decoded.starts.push_back(text.size());
    return decoded;
}

}  // namespace lexwright::itn::cjk
