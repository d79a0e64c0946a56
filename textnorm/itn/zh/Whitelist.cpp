/*
 * Replaces each listed term throughout the text, one term at a time, on the output of the term
 * before. The table keeps its own order; longest_first sorts row numbers at compile time, and
 * process follows them.
 */
#include "textnorm/itn/zh/Whitelist.h"

#include "textnorm/text/TextHelpers.h"
#include "textnorm/text/WordTable.h"

namespace lexwright::itn::zh::whitelist {

static_assert(filled(ZH_WHITELIST));

namespace {

// A stable sort by length, longest first, done once when the library is built.
constexpr std::array<std::size_t, ZH_WHITELIST.size()> longest_first() {
    std::array<std::size_t, ZH_WHITELIST.size()> order{};
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::size_t at = k;
        // The strict comparison keeps terms of equal length in table order.
        while (at > 0 && ZH_WHITELIST[order[at - 1]].first.size() < ZH_WHITELIST[k].first.size()) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = k;
    }
    return order;
}

constexpr auto kOrder = longest_first();
// Adding a new longest or shortest term means updating this check.
static_assert(ZH_WHITELIST[kOrder.front()].second == "GMAT" && ZH_WHITELIST[kOrder.back()].second == "PhD");

}  // namespace

std::string process(std::string_view text) {
    std::string out(text);
    for (std::size_t row : kOrder) {
        const auto& [spoken, written] = ZH_WHITELIST[row];
        if (out.find(spoken) != std::string::npos) out = replace_all(out, spoken, written);
    }
    return out;
}

}  // namespace lexwright::itn::zh::whitelist
