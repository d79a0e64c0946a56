// Any bytes into the label reader and the address-piece builders of the English electronic rule.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textnorm/tn/en/Electronic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace e = lexwright::tn::en::electronic;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte is both the source of the flags and the first character of the text: 'a'
    // (0x61) sets `full` and clears `last`. The size test keeps an empty input from being read.
    const bool full = size > 0 && (data[0] & 1), last = size > 0 && (data[0] & 2);
    (void)e::label_to_words(text, full, last);
    (void)e::local_part_label_words(text);
    std::vector<std::string_view> labels;
    // Empty labels are kept: "a..b" gives three, and an empty input one.
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        labels.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    (void)e::host_label_words(labels, full);
    (void)e::spell_digit_groups({std::string(text)});
    return 0;
}
