#include "Vocalith/synthesis/frontend/SSMLTagParser.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "Vocalith/synthesis/frontend/SayAsInterpreter.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith {

using namespace vocalith::synthesis;

namespace {

// The elements of `text` named `name` (lower-case ASCII): every match of
//   <name[ \t]+([^>]+)>([^<]*)</name>
// without regard to case, left to right and without overlap, as a regular-expression search gives
// them. White space inside the markup is spaces and tabs, never line breaks. A search with the
// expression itself rescans to the next ">" from every "<name " that fails, quadratic on text full
// of unclosed tags; here each candidate costs its own length, with the next "<" and ">" of every
// position found once.
class ElementScanner {
public:
    explicit ElementScanner(const icu::UnicodeString& text) : text_(text), length_(text.length()) {
        nextLess_.resize(static_cast<std::size_t>(length_) + 1, length_);
        nextGreater_.resize(static_cast<std::size_t>(length_) + 1, length_);
        for (std::int32_t i = length_ - 1; i >= 0; --i) {
            const auto at = static_cast<std::size_t>(i);
            nextLess_[at] = text_.charAt(i) == u'<' ? i : nextLess_[at + 1];
            nextGreater_[at] = text_.charAt(i) == u'>' ? i : nextGreater_[at + 1];
        }
    }

    std::vector<Match> find(std::string_view name) const {
        std::vector<Match> found;
        std::int32_t position = 0;
        while (position < length_) {
            const std::int32_t start = nextLess_[static_cast<std::size_t>(position)];
            if (start >= length_) break;
            if (auto m = matchAt(start, name)) {
                found.push_back(*m);
                position = m->end;
            } else {
                position = start + 1;
            }
        }
        return found;
    }

private:
    // The name's letters, compared by simple case folding (so the Kelvin sign reads as "k").
    bool nameAt(std::int32_t at, std::string_view name) const {
        if (at + static_cast<std::int32_t>(name.size()) > length_) return false;
        for (std::size_t i = 0; i < name.size(); ++i)
            if (u_foldCase(text_.charAt(at + static_cast<std::int32_t>(i)), U_FOLD_CASE_DEFAULT) !=
                static_cast<UChar32>(name[i]))
                return false;
        return true;
    }

    std::optional<Match> matchAt(std::int32_t start, std::string_view name) const {
        const auto nameLength = static_cast<std::int32_t>(name.size());
        if (!nameAt(start + 1, name)) return std::nullopt;
        const std::int32_t afterName = start + 1 + nameLength;
        std::int32_t blanks = 0;
        while (afterName + blanks < length_ && isBlank(text_.charAt(afterName + blanks))) ++blanks;
        if (blanks == 0) return std::nullopt;
        // [^>]+ runs to the first ">"; when only blanks come before it, [ \t]+ gives it the last one.
        const std::int32_t close = nextGreater_[static_cast<std::size_t>(afterName)];
        if (close >= length_) return std::nullopt;
        std::int32_t attributes = afterName + blanks;
        if (attributes == close) {
            if (blanks < 2) return std::nullopt;
            --attributes;
        }
        const std::int32_t content = close + 1;
        const std::int32_t closing = nextLess_[static_cast<std::size_t>(content)];
        if (closing + 3 + nameLength > length_ || text_.charAt(closing + 1) != u'/' || !nameAt(closing + 2, name) ||
            text_.charAt(closing + 2 + nameLength) != u'>')
            return std::nullopt;
        Match m;
        m.start = start;
        m.end = closing + 3 + nameLength;
        m.groups = {{m.start, m.end}, {attributes, close}, {content, closing}};
        return m;
    }

    const icu::UnicodeString& text_;
    std::int32_t length_;
    std::vector<std::int32_t> nextLess_, nextGreater_;
};
const Pattern& attributePattern(int which) {
    static const Pattern ph("\\bph[ \\t]*=[ \\t]*[\"']([^\"']*)[\"']", UREGEX_CASE_INSENSITIVE);
    static const Pattern alphabet("\\balphabet[ \\t]*=[ \\t]*[\"']([^\"']*)[\"']", UREGEX_CASE_INSENSITIVE);
    static const Pattern alias("\\balias[ \\t]*=[ \\t]*[\"']([^\"']*)[\"']", UREGEX_CASE_INSENSITIVE);
    static const Pattern interpretAs("\\binterpret-as[ \\t]*=[ \\t]*[\"']([^\"']*)[\"']", UREGEX_CASE_INSENSITIVE);
    static const Pattern format("\\bformat[ \\t]*=[ \\t]*[\"']([^\"']*)[\"']", UREGEX_CASE_INSENSITIVE);
    const Pattern* all[] = {&ph, &alphabet, &alias, &interpretAs, &format};
    return *all[which];
}
enum Attribute { ph, alphabet, alias, interpretAs, format };

std::optional<std::string> attribute(const icu::UnicodeString& attributes, Attribute which) {
    if (auto m = findFirst(attributePattern(which), attributes)) return m->groupUtf8(attributes, 1);
    return std::nullopt;
}

// A tag with its range in UTF-16 offsets, while the text is worked on.
struct Found {
    SSMLParsedTag::TagType type;
    std::int32_t start, end;
};

std::vector<Found> collect(const icu::UnicodeString& text) {
    std::vector<Found> found;
    const ElementScanner scanner(text);
    for (const auto& m : scanner.find("phoneme")) {
        const auto attributes = m.group(text, 1);
        auto phValue = attribute(attributes, ph);
        if (!phValue) continue;
        found.push_back({SSMLParsedTag::Phoneme{attribute(attributes, alphabet).value_or("ipa"), *phValue,
                                                m.groupUtf8(text, 2)},
                         m.start, m.end});
    }
    for (const auto& m : scanner.find("sub")) {
        auto aliasValue = attribute(m.group(text, 1), alias);
        if (!aliasValue) continue;
        found.push_back({SSMLParsedTag::Sub{*aliasValue, m.groupUtf8(text, 2)}, m.start, m.end});
    }
    for (const auto& m : scanner.find("say-as")) {
        const auto attributes = m.group(text, 1);
        auto kind = attribute(attributes, interpretAs);
        if (!kind) continue;
        found.push_back({SSMLParsedTag::SayAs{*kind, attribute(attributes, format), m.groupUtf8(text, 2)}, m.start,
                         m.end});
    }
    return found;
}

bool isWordCharacter(const icu::UnicodeString& text, std::int32_t start, std::int32_t end) {
    const UChar32 first = text.char32At(start);
    if (isLetter(first) || isNumeric(first)) return true;
    if (first == 0x27 || first == 0x2BC || first == 0x201B || first == 0x2035 || first == 0x2032) return true;
    for (std::int32_t i = start; i < end; i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (u_hasBinaryProperty(c, UCHAR_EMOJI) || u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return true;
    }
    return false;
}

std::vector<std::string> phonemeTokens(const std::string& phValue) {
    const auto trimmed = toUtf8(trimBlanks(fromUtf8(phValue)));
    if (trimmed.find(' ') == std::string::npos) return {trimmed};
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start <= trimmed.size()) {
        auto space = trimmed.find(' ', start);
        if (space == std::string::npos) space = trimmed.size();
        if (space > start) tokens.push_back(trimmed.substr(start, space - start));
        start = space + 1;
    }
    return tokens;
}

std::vector<std::string> scalars(const std::string& value) {
    std::vector<std::string> out;
    const auto u = fromUtf8(value);
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        out.push_back(toUtf8(icu::UnicodeString(u, i, u.moveIndex32(i, 1) - i)));
    return out;
}

}  // namespace

std::vector<SSMLParsedTag> SSMLProcessor::parseTags(std::string_view text) {
    const auto u = fromUtf8(text);
    // UTF-8 offset of every UTF-16 offset, in one pass (text that was not UTF-8 reads as U+FFFD).
    std::vector<std::size_t> utf8Offset(static_cast<std::size_t>(u.length()) + 1, 0);
    for (std::int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        const std::int32_t next = u.moveIndex32(i, 1);
        const std::size_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        for (std::int32_t j = i + 1; j <= next; ++j) utf8Offset[static_cast<std::size_t>(j)] = utf8Offset[static_cast<std::size_t>(i)] + bytes;
        i = next;
    }
    std::vector<SSMLParsedTag> tags;
    for (auto& f : collect(u))
        tags.push_back({std::move(f.type),
                        {utf8Offset[static_cast<std::size_t>(f.start)], utf8Offset[static_cast<std::size_t>(f.end)]}});
    return tags;
}

SSMLProcessingResult SSMLProcessor::process(std::string_view text) {
    if (text.find('<') == std::string_view::npos) return {std::string(text), {}};
    const auto u = fromUtf8(text);
    auto found = collect(u);
    // The elements never overlap (their content holds no "<" and a closing tag must name its own
    // element), so the text is rebuilt front to back: the same as replacing from the last element
    // to the first. A range overlapping an earlier one would be skipped.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.start < b.start; });

    icu::UnicodeString out;
    std::int32_t copied = 0;
    struct Pending {
        std::int32_t position;  // in the output
        const SSMLParsedTag::Phoneme* phoneme;
    };
    std::vector<Pending> phonemes;
    for (const auto& f : found) {
        if (f.start < copied) continue;
        out.append(u, copied, f.start - copied);
        if (const auto* p = std::get_if<SSMLParsedTag::Phoneme>(&f.type)) {
            phonemes.push_back({out.length(), p});
            out.append(fromUtf8(p->content));
        } else if (const auto* s = std::get_if<SSMLParsedTag::Sub>(&f.type)) {
            out.append(fromUtf8(s->alias));
        } else {
            const auto& a = std::get<SSMLParsedTag::SayAs>(f.type);
            out.append(fromUtf8(SayAsInterpreter::interpret(a.content, a.interpretAs, a.format)));
        }
        copied = f.end;
    }
    out.append(u, copied, u.length() - copied);

    // Word indices over the returned text: the number of words that have ended before the element.
    std::vector<int> indices(phonemes.size(), 0);
    if (!phonemes.empty()) {
        const auto clusters = graphemes(out);
        std::size_t next = 0, c = 0;
        int count = 0;
        bool previousWord = false;
        for (; next < phonemes.size(); ++next) {
            while (c < clusters.size() && clusters[c].second <= phonemes[next].position) {
                const bool word = isWordCharacter(out, clusters[c].first, clusters[c].second);
                if (previousWord && !word) ++count;
                previousWord = word;
                ++c;
            }
            indices[next] = count;
        }
    }
    // Overrides in the order elements are replaced (last first), then stably by word index.
    SSMLProcessingResult result;
    result.text = toUtf8(out);
    for (std::size_t i = phonemes.size(); i > 0; --i) {
        const auto& p = *phonemes[i - 1].phoneme;
        result.phoneticOverrides.push_back({indices[i - 1], phonemeTokens(p.ph), scalars(p.ph), p.ph,
                                            toUtf8(trimBlanks(fromUtf8(p.content)))});
    }
    std::stable_sort(result.phoneticOverrides.begin(), result.phoneticOverrides.end(),
                     [](const TtsPhoneticOverride& a, const TtsPhoneticOverride& b) { return a.wordIndex < b.wordIndex; });
    return result;
}

}  // namespace vocalith
