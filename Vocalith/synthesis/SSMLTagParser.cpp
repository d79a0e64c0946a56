/*
 * Finds phoneme, sub and say-as elements in a text and either lists them with their byte ranges or
 * replaces them with the words to be spoken. Both public calls share one collector, which works on
 * an ICU string in UTF-16 offsets, so byte ranges are worked out afterwards. Replacement builds
 * the output first and then counts words over that output, because aliases and interpreted content
 * can change how many words come before a phoneme element.
 */
#include "Vocalith/synthesis/SSMLTagParser.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "Vocalith/synthesis/SayAsInterpreter.h"
#include "Vocalith/synthesis/UnicodeText.h"

namespace vocalith {

using namespace vocalith::synthesis;

namespace {

// White space inside the markup is spaces and tabs, never line breaks.
const Pattern& phonemePattern() {
    // At least one attribute character is required, so a bare "<phoneme>x</phoneme>" stays in the
    // text as it is. The content may be empty but holds no "<", so an element wrapped around
    // another tag does not match.
    static const Pattern p("<phoneme[ \\t]+([^>]+)>([^<]*)</phoneme>", UREGEX_CASE_INSENSITIVE);
    return p;
}
const Pattern& subPattern() {
    static const Pattern p("<sub[ \\t]+([^>]+)>([^<]*)</sub>", UREGEX_CASE_INSENSITIVE);
    return p;
}
const Pattern& sayAsPattern() {
    static const Pattern p("<say-as[ \\t]+([^>]+)>([^<]*)</say-as>", UREGEX_CASE_INSENSITIVE);
    return p;
}
const Pattern& attributePattern(int which) {
    // The word boundary keeps "ph" from matching in the middle of another name such as "alphabet".
    static const Pattern ph("\\bph[ \\t]*=[ \\t]*[\"']([^\"']*)[\"']", UREGEX_CASE_INSENSITIVE);
    static const Pattern alphabet("\\balphabet[ \\t]*=[ \\t]*[\"']([^\"']*)[\"']", UREGEX_CASE_INSENSITIVE);
    static const Pattern alias("\\balias[ \\t]*=[ \\t]*[\"']([^\"']*)[\"']", UREGEX_CASE_INSENSITIVE);
    static const Pattern interpretAs("\\binterpret-as[ \\t]*=[ \\t]*[\"']([^\"']*)[\"']", UREGEX_CASE_INSENSITIVE);
    static const Pattern format("\\bformat[ \\t]*=[ \\t]*[\"']([^\"']*)[\"']", UREGEX_CASE_INSENSITIVE);
    const Pattern* all[] = {&ph, &alphabet, &alias, &interpretAs, &format};
    return *all[which];
}
// The values index the table in attributePattern, so both must keep the same order.
enum Attribute { ph, alphabet, alias, interpretAs, format };

// A missing attribute gives nullopt, but an empty quoted value gives an empty string; the
// collector drops an element only for the former.
std::optional<std::string> attribute(const icu::UnicodeString& attributes, Attribute which) {
    if (auto m = findFirst(attributePattern(which), attributes)) return m->groupUtf8(attributes, 1);
    return std::nullopt;
}

// A tag with its range in UTF-16 offsets, while the text is worked on.
struct Found {
    SSMLParsedTag::TagType type;
    // Half-open, and covering the whole element with its opening and closing tags.
    std::int32_t start, end;
};

// The result is grouped by kind (phoneme, sub, say-as), not by position. The listing keeps that
// order, while the replacement has to sort first.
std::vector<Found> collect(const icu::UnicodeString& text) {
    std::vector<Found> found;
    for (const auto& m : findAll(phonemePattern(), text)) {
        const auto attributes = m.group(text, 1);
        auto phValue = attribute(attributes, ph);
        // An element without its required attribute is not collected, so its markup stays in the
        // text.
        if (!phValue) continue;
        found.push_back({SSMLParsedTag::Phoneme{attribute(attributes, alphabet).value_or("ipa"), *phValue,
                                                m.groupUtf8(text, 2)},
                         m.start, m.end});
    }
    for (const auto& m : findAll(subPattern(), text)) {
        auto aliasValue = attribute(m.group(text, 1), alias);
        if (!aliasValue) continue;
        found.push_back({SSMLParsedTag::Sub{*aliasValue, m.groupUtf8(text, 2)}, m.start, m.end});
    }
    for (const auto& m : findAll(sayAsPattern(), text)) {
        const auto attributes = m.group(text, 1);
        auto kind = attribute(attributes, interpretAs);
        if (!kind) continue;
        found.push_back({SSMLParsedTag::SayAs{*kind, attribute(attributes, format), m.groupUtf8(text, 2)}, m.start,
                         m.end});
    }
    return found;
}

// Takes one grapheme cluster. Letters, numbers and apostrophes are judged by the first code point
// alone, emoji by each code point of the cluster.
bool isWordCharacter(const icu::UnicodeString& text, std::int32_t start, std::int32_t end) {
    const UChar32 first = text.char32At(start);
    if (isLetter(first) || isNumeric(first)) return true;
    // Counting the apostrophe as part of a word keeps "don't" one word instead of two, which would
    // shift all later word indices.
    if (first == 0x27 || first == 0x2BC || first == 0x201B || first == 0x2035 || first == 0x2032) return true;
    for (std::int32_t i = start; i < end; i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        if (u_hasBinaryProperty(c, UCHAR_EMOJI) || u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return true;
    }
    return false;
}

// Splits at spaces. A value without an inner space becomes a single token, even when it is empty.
std::vector<std::string> phonemeTokens(const std::string& phValue) {
    const auto trimmed = toUtf8(trimBlanks(fromUtf8(phValue)));
    if (trimmed.find(' ') == std::string::npos) return {trimmed};
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start <= trimmed.size()) {
        auto space = trimmed.find(' ', start);
        if (space == std::string::npos) space = trimmed.size();
        // Runs of spaces give no empty tokens: for "a  b" the second space is found at start
        // itself and nothing is pushed.
        if (space > start) tokens.push_back(trimmed.substr(start, space - start));
        start = space + 1;
    }
    return tokens;
}

// One string per code point, so a combining mark is separated from its base letter; moveIndex32
// steps over a surrogate pair as a whole.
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
    std::vector<SSMLParsedTag> tags;
    for (auto& f : collect(u)) {
        // The byte offset is the UTF-8 length of everything before the element: after "é" an
        // element starts at UTF-16 offset 1 but at byte 2.
        const auto start = toUtf8(icu::UnicodeString(u, 0, f.start)).size();
        const auto length = toUtf8(icu::UnicodeString(u, f.start, f.end - f.start)).size();
        tags.push_back({std::move(f.type), {start, start + length}});
    }
    return tags;
}

SSMLProcessingResult SSMLProcessor::process(std::string_view text) {
    // Without "<" there can be no element, so the bytes are returned without a trip through
    // UTF-16.
    if (text.find('<') == std::string_view::npos) return {std::string(text), {}};
    const auto u = fromUtf8(text);
    auto found = collect(u);
    // The elements never overlap (their content holds no "<" and a closing tag must name its own
    // element), so the text is rebuilt front to back: the same as replacing from the last element
    // to the first. A range overlapping an earlier one would be skipped.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.start < b.start; });

    icu::UnicodeString out;
    // Input offset up to which the text has been either copied or replaced.
    std::int32_t copied = 0;
    struct Pending {
        std::int32_t position;  // in the output
        // Points into "found", which must therefore not be sorted or resized once the first of
        // these is stored.
        const SSMLParsedTag::Phoneme* phoneme;
    };
    std::vector<Pending> phonemes;
    for (const auto& f : found) {
        if (f.start < copied) continue;
        out.append(u, copied, f.start - copied);
        if (const auto* p = std::get_if<SSMLParsedTag::Phoneme>(&f.type)) {
            // Taken before the content is appended, so it marks where the element's content begins
            // in the output.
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
        // Clusters and positions both ascend, so a single pass serves all the phonemes, with c,
        // count and previousWord carried from one to the next.
        const auto clusters = graphemes(out);
        std::size_t next = 0, c = 0;
        int count = 0;
        bool previousWord = false;
        for (; next < phonemes.size(); ++next) {
            while (c < clusters.size() && clusters[c].second <= phonemes[next].position) {
                const bool word = isWordCharacter(out, clusters[c].first, clusters[c].second);
                // A word counts as ended at the first non-word cluster after it. In "say hi" with
                // "hi" from a phoneme element at position 4, the space raises the count to 1, so
                // the index is 1. An element that directly follows letters gets the index of the
                // word it continues.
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
    // Going backwards matters for elements within one word: for two adjoining elements with index
    // 0, the second one's override comes first, and the stable sort keeps it there.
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
