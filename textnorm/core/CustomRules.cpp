#include "textnorm/core/CustomRules.h"

#include "textnorm/core/Pretokenize.h"
#include "textnorm/core/RuleOperations.h"
#include "textnorm/text/TextHelpers.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace lexwright::custom_rules {

namespace {

// Looked up by spoken form: every span the sentence mode tries is one lookup, however many rules
// there are.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Table {
    std::shared_mutex lock;
    std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> rules;  // spoken -> written
};

Table& table() {
    static Table t;
    return t;
}

std::string key(std::string_view spoken) { return std::string(trim_whitespace(to_lower(spoken))); }

}  // namespace

void add_rule(std::string_view spoken, std::string_view written) {
    // Both strings are made before the lock, so a failed allocation leaves the table untouched.
    std::string k = key(spoken);
    // The sentence mode never tries a span longer than kMaxSpokenTokens, so a longer form could
    // never be found there.
    if (pretokenize(k).size() > kMaxSpokenTokens) {
        throw std::length_error("a custom rule's spoken form may hold at most 64 tokens");
    }
    if (written.size() > kMaxResultBytes) {
        throw std::length_error("a custom rule's written form may hold at most " + std::to_string(kMaxResultBytes) +
                                " bytes");
    }
    std::string w(written);
    auto& t = table();
    std::unique_lock guard(t.lock);
    const auto it = t.rules.find(k);
    if (it != t.rules.end()) {
        it->second.swap(w);
    } else {
        t.rules.emplace(std::move(k), std::move(w));
    }
}

bool remove_rule(std::string_view spoken) {
    const std::string k = key(spoken);
    auto& t = table();
    std::unique_lock guard(t.lock);
    return t.rules.erase(k) > 0;
}

void clear_rules() {
    auto& t = table();
    std::unique_lock guard(t.lock);
    t.rules.clear();
}

std::size_t rule_count() {
    auto& t = table();
    std::shared_lock guard(t.lock);
    return t.rules.size();
}

std::optional<std::string> parse(std::string_view text) {
    auto& t = table();
    std::shared_lock guard(t.lock);
    // Every chain of the sentence mode tries this first on every span: with no rules, skip the key.
    if (t.rules.empty()) return std::nullopt;
    const auto it = t.rules.find(key(text));
    if (it == t.rules.end()) return std::nullopt;
    return it->second;
}

}  // namespace lexwright::custom_rules
