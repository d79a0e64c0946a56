#include "textnorm/grammar/Driver.h"

#include "textnorm/grammar/Engine.h"
#include "textnorm/grammar/TokenText.h"
#include "textnorm/text/SentenceEnd.h"
#include "textnorm/text/TextHelpers.h"
#include "textnorm/unicode/Utf8.h"

#include <algorithm>
#include <vector>

namespace lexwright::fst {

namespace {

std::u32string to_u32(std::string_view s) {
    const auto v = unicode::decode(s);
    return {v.begin(), v.end()};
}

std::string collapse_blanks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

// Drops each blank that stands right before one of . , ! ? ; : in one pass over the bytes: in
// UTF-8 no byte of a longer character is a blank or a mark, and dropping a blank never puts
// another blank before a mark, so this is one replacement per mark applied in turn. Text that is
// not UTF-8 (never the grammars' answer) takes those replacements themselves, which also repair it.
std::string glue_marks(std::string_view s) {
    constexpr std::string_view kMarks = ".,!?;:";
    if (!unicode::is_valid_utf8(s)) {
        std::string out(s);
        for (char mark : kMarks) {
            out = replace_with_char(out, std::u32string{U' ', static_cast<char32_t>(mark)}, static_cast<char32_t>(mark));
        }
        return out;
    }
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' && i + 1 < s.size() && kMarks.find(s[i + 1]) != std::string_view::npos) continue;
        out += s[i];
    }
    return out;
}

// The text of a name token (a word kept as written), or null for a class token.
const std::u32string* name_text(const Field& token) {
    const auto* block = std::get_if<Block>(&token.value);
    if (!block || block->fields.size() != 1 || block->fields[0].name != U"name") return nullptr;
    const auto* text = std::get_if<Text>(&block->fields[0].value);
    return text ? &text->value : nullptr;
}

// The full stop a class read with its word ("etc.", "300 BC.") comes back after its words where the
// language's test says it ends the sentence. Names are the input's own words: they place each run
// of classes in the input, and the word after a run is the next name (none at the end).
void keep_sentence_stops(std::string_view language, std::string_view input, const std::vector<Field>& fields,
                         std::vector<std::string>& spoken) {
    const std::size_t none = fields.size();
    std::size_t cursor = 0;      // the input after the last name
    std::size_t lastClass = none;  // the last class of the run since that name
    // The run of classes ends before `runEnd`, followed by `next`.
    const auto close_run = [&](std::size_t runEnd, std::string_view next) {
        if (lastClass == none) return;
        const std::string_view run = trim_whitespace(input.substr(cursor, runEnd - cursor));
        std::string& said = spoken[lastClass];
        lastClass = none;
        if (run.size() < 2 || run.back() != '.' || trim_whitespace(said).empty() || trim_whitespace(said).back() == '.') return;
        const std::string_view before = run.substr(0, run.size() - 1);
        const std::size_t blank = before.find_last_of(' ');
        const std::string_view word = blank == std::string_view::npos ? before : before.substr(blank + 1);
        if (full_stop_ends_sentence(language, word, next)) said += '.';
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto* name = name_text(fields[i]);
        if (!name) {
            lastClass = i;
            continue;
        }
        const std::string word = unicode::encode(*name);
        const std::size_t at = input.find(word, cursor);
        if (at == std::string_view::npos) return;
        // A name glued to the run ("etc.)") leaves its stop alone.
        if (at > cursor && input[at - 1] == ' ') {
            close_run(at, word);
        } else {
            lastClass = none;
        }
        cursor = at + word.size();
    }
    // A text that is all classes ("Dr.", "9:05 a.m.") is no sentence.
    if (cursor > 0) close_run(input.size(), "");
}

}  // namespace

std::string normalize_with_grammars(const Grammar& classifier, const Grammar& verbalizer, const Grammar* post,
                                    std::string_view text, std::string_view joiner, std::string_view language) {
    if (text.size() > kMaxInputBytes) return std::string(text);
    const auto tagged = apply_grammar(classifier, text);
    if (!tagged) return std::string(text);

    const std::u32string tokenText = to_u32(*tagged);
    std::size_t pos = 0;
    const auto fields = parse_fields(tokenText, pos);

    std::vector<std::string> spoken(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (const auto& candidate : serialize_fields({fields[i]})) {
            if (auto words = apply_grammar(verbalizer, unicode::encode(candidate))) {
                spoken[i] = std::move(*words);
                break;
            }
        }
    }
    if (!language.empty()) keep_sentence_stops(language, text, fields, spoken);
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) joined += joiner;
        joined += spoken[i];
    }

    std::string result(trim_whitespace(collapse_blanks(joined)));
    if (post) {
        if (auto rewritten = apply_grammar(*post, result)) result = std::move(*rewritten);
    }
    result = glue_marks(result);
    return align_punctuation(text, result);
}

std::string replace_with_char(std::string_view text, std::u32string_view pattern, char32_t c) {
    const auto scalars = unicode::decode(text);
    std::u32string out;
    out.reserve(scalars.size());
    for (std::size_t i = 0; i < scalars.size();) {
        if (pattern.size() == 2 && i + 1 < scalars.size() && scalars[i] == pattern[0] && scalars[i + 1] == pattern[1]) {
            out += c;
            i += 2;
        } else {
            out += scalars[i++];
        }
    }
    return unicode::encode(out);
}

std::string align_punctuation(std::string_view inputText, std::string_view text) {
    std::u32string input = to_u32(inputText);
    const std::u32string spoken = to_u32(text);
    const auto has_pair = [](const std::u32string& s) { return s.find(U"``") != std::u32string::npos; };
    if (has_pair(input) && !has_pair(spoken)) {
        std::u32string replaced;
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (input[i] == U'`' && i + 1 < input.size() && input[i + 1] == U'`') {
                replaced += U'"';
                ++i;
            } else {
                replaced += input[i];
            }
        }
        input = std::move(replaced);
    }

    std::vector<std::u32string> elems;
    elems.reserve(spoken.size());
    for (char32_t c : spoken) elems.emplace_back(1, c);
    const std::u32string blank = U" ";

    for (char32_t mark = 0x21; mark <= 0x7E; ++mark) {
        const bool punct = (mark <= 0x2F) || (mark >= 0x3A && mark <= 0x40) || (mark >= 0x5B && mark <= 0x60) ||
                           (mark >= 0x7B);
        if (!punct || input.find(mark) == std::u32string::npos) continue;
        const std::u32string markText(1, mark);
        const auto inputCount = static_cast<std::size_t>(std::count(input.begin(), input.end(), mark));
        const auto textCount = static_cast<std::size_t>(std::count(elems.begin(), elems.end(), markText));
        const bool equalCounts = inputCount == textCount;
        std::size_t i = 0, j = 0;
        for (;;) {
            const std::size_t nextI = input.find(mark, i);
            if (nextI == std::u32string::npos) break;
            while (j < elems.size() && elems[j] != markText) ++j;
            if (j >= elems.size()) break;
            i = nextI;
            const bool lastI = i + 1 == input.size();
            const bool lastJ = j + 1 == elems.size();
            const bool anchored = (j > 0 && i > 0 && elems[j - 1] == std::u32string(1, input[i - 1])) ||
                                  (!lastJ && !lastI && elems[j + 1] == std::u32string(1, input[i + 1]));
            if (!equalCounts && !anchored) {
                ++i;
                continue;
            }
            // Any white space of the input stands for the blank the joiner wrote in its place: a
            // full stop before a line break keeps the blank after it ("eight. See", not "eight.See").
            if (i > 0 && j > 0) {
                if (elems[j - 1] == blank && !is_unicode_whitespace(input[i - 1])) {
                    elems[j - 1].clear();
                } else if (elems[j - 1] != blank && is_unicode_whitespace(input[i - 1])) {
                    elems[j - 1] += U' ';
                }
            }
            if (!lastI && !lastJ) {
                if (elems[j + 1] == blank && !is_unicode_whitespace(input[i + 1])) {
                    elems[j + 1].clear();
                } else if (elems[j + 1] != blank && is_unicode_whitespace(input[i + 1])) {
                    elems[j] += U' ';
                }
            }
            ++i;
            ++j;
        }
    }

    std::u32string joined;
    for (const auto& e : elems) joined += e;
    return collapse_blanks(unicode::encode(joined));
}

namespace {

// A language's own grammars, loaded on first use.
std::string normalize_in(const LazyGrammar& classifier, const LazyGrammar& verbalizer, const LazyGrammar* post,
                         std::string_view text, std::string_view joiner, std::string_view language = {}) {
    return normalize_with_grammars(*classifier, *verbalizer, post ? &**post : nullptr, text, joiner, language);
}

}  // namespace

namespace de {
std::string normalize(std::string_view text) { return normalize_in(CLASSIFY, VERBALIZE, nullptr, text, " ", "de"); }
}  // namespace de
namespace en {
std::string normalize(std::string_view text) { return normalize_in(CLASSIFY, VERBALIZE, &POST, text, " ", "en"); }
}  // namespace en
namespace es {
std::string normalize(std::string_view text) { return normalize_in(CLASSIFY, VERBALIZE, nullptr, text, " "); }
}  // namespace es
namespace fr {
std::string normalize(std::string_view text) { return normalize_in(CLASSIFY, VERBALIZE, nullptr, text, " "); }
}  // namespace fr
namespace hi {
std::string normalize(std::string_view text) { return normalize_in(CLASSIFY, VERBALIZE, &POST, text, " "); }
}  // namespace hi
namespace ja {
std::string normalize(std::string_view text) { return normalize_in(CLASSIFY, VERBALIZE, nullptr, text, ""); }
}  // namespace ja
namespace zh {
std::string normalize(std::string_view text) { return normalize_in(CLASSIFY, VERBALIZE, nullptr, text, ""); }
}  // namespace zh

}  // namespace lexwright::fst
