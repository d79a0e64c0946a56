#pragma once
// A rule chain is one constant table of (rule name, function), tried in order, first answer wins.
// The names let tests compare each table with its documented order.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lexwright {

using RuleFunction = std::optional<std::string> (*)(std::string_view);
using StageFunction = std::string (*)(std::string_view);

struct NamedRule {
    std::string_view name;
    RuleFunction parse;
};

// A stage of a pipeline: every stage runs, on the output of the one before.
struct NamedStage {
    std::string_view name;
    StageFunction process;
};

using Chain = std::span<const NamedRule>;
using Pipeline = std::span<const NamedStage>;

// The first answer of the chain, or nothing.
inline std::optional<std::string> first_answer(Chain chain, std::string_view text) {
    for (const auto& rule : chain) {
        if (auto answer = rule.parse(text)) return answer;
    }
    return std::nullopt;
}

inline std::string run_pipeline(Pipeline pipeline, std::string_view text) {
    std::string out(text);
    for (const auto& stage : pipeline) out = stage.process(out);
    return out;
}

}  // namespace lexwright
