#pragma once
// The sentence mode: running text cut into tokens, walked left to right, at each position the
// longest run of tokens (up to the maximum span) that a chain answers usefully.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "textnorm/core/Pretokenize.h"
#include "textnorm/core/RuleTables.h"

namespace lexwright {

using SpanFunction = std::function<std::optional<std::string>(std::string_view)>;

// True when the span of the tokens from `begin` to before `end` must not be read whatever the chain
// says of it: the token after it shows that its last word is no part of it.
using SpanEndCheck = std::function<bool(std::span<const Pretoken> tokens, std::size_t begin, std::size_t end)>;

// The span search over the tokens; a maximum span of 0 reads as 1, one above kMaxSpanCap as the cap.
std::string span_search(std::span<const Pretoken> tokens, std::uint32_t max_span, const SpanFunction& chain,
                        const SpanEndCheck& refused = {});

// When a rule of the English spoken-to-written span chain is tried.
enum class SpanCondition {
    Always,
    AviationOnly,         // only with aviation_numbers on
    UnlessLoneSecond,     // not for the lone word "second" under keep_lone_second
    PlainUpToFourWords,   // only with aviation_numbers off and at most four words
};

struct SpanRule {
    NamedRule rule;
    SpanCondition condition;
};

std::span<const SpanRule> itn_chain_en_span_rules();

// The English spoken-to-written span chain under the two flags.
std::optional<std::string> itn_chain_en_span(std::string_view span, bool aviation_numbers, bool keep_lone_second);

}  // namespace lexwright
