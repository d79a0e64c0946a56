#pragma once
// The English spoken whitelist: titles, a Latin abbreviation, and product and standard names
// spelled out by a recogniser ("doctor" gives "dr.", "c u d n n" gives "cuDNN").

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::itn::en::whitelist {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 12> REPLACEMENTS{{
    {"l g a eleven fifty", "LGA 1150"},
    {"p c i e x eight", "PCIe x8"},
    {"s and p five hundred", "S&P 500"},
    {"seven eleven", "7-eleven"},
    {"cat five e", "CAT5e"},
    {"c u d n n", "cuDNN"},
    {"v o z", "VOZ"},
    {"for example", "e.g."},
    {"doctor", "dr."},
    {"misses", "mrs."},
    {"mister", "mr."},
    {"saint", "st."},
}};

// The entries that match only the whole token; the others match anywhere in it.
inline constexpr std::array<std::string_view, 4> WHOLE_TOKEN{"p c i e x eight", "cat five e", "c u d n n", "v o z"};

std::optional<std::string> parse(std::string_view token);

}  // namespace lexwright::itn::en::whitelist
