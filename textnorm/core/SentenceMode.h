#pragma once
// The sentence mode: running text cut into tokens, walked left to right, at each position the
// longest run of tokens (up to the maximum span) that a chain answers usefully.

#include <cstdint>
#include <functional>
#include <limits>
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
// `refused` says which spans must not be read whatever the chain says of them. `carriers` are words
// (lower case) that carry a number on, its scales and currencies: a span followed by one of them is
// taken only when no other span at its place reads, since a number would then stop short of its own
// word ("two hundred and three | hundred" is 203 and 100 where the speaker said 200 and 300).
// A result longer than `max_result` bytes throws std::length_error. `stop_language` names the
// language whose test (full_stop_ends_sentence) says when the full stop a reading took ends the
// sentence, and so comes back after the reading; empty: never.
std::string span_search(std::span<const Pretoken> tokens, std::uint32_t max_span, const SpanFunction& chain,
                        const SpanEndCheck& refused = {}, std::span<const std::string_view> carriers = {},
                        std::size_t max_result = std::numeric_limits<std::size_t>::max(),
                        std::string_view stop_language = {});

// When a rule of the English spoken-to-written span chain is tried.
enum class SpanCondition {
    Always,
    AviationOnly,         // only with aviation_numbers on
    UnlessLoneSecond,     // not for the lone word "second" under keep_lone_second
    PlainOnly,            // only with aviation_numbers off
};

struct SpanRule {
    NamedRule rule;
    SpanCondition condition;
};

std::span<const SpanRule> itn_chain_en_span_rules();

// The English spoken-to-written span chain under the two flags.
std::optional<std::string> itn_chain_en_span(std::string_view span, bool aviation_numbers, bool keep_lone_second);

}  // namespace lexwright
