/*
 * Converts Mandarin text into the symbol string the model reads. The text goes through number and
 * punctuation normalization, is cut into characters and sorted into segments: punctuation,
 * literals, custom words, phrases and single characters. Where a character has several readings,
 * the polyphone model may replace its segment; the segments are then joined, with erhua and tone
 * sandhi worked out over stretches of neighbouring syllables. Replacement finds its segments by
 * index, so nothing may insert or remove segments between building and replacing.
 */
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2P.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <exception>
#include <span>
#include <unordered_map>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinBopomofoMap.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinCharacters.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinErhua.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinNumberNormalizer.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinPolyphoneCatalog.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinToneSandhi.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith {

using Syllable = MandarinPinyinNormalizer::Syllable;

namespace {

const AppLogger& g2pLogger() {
    static const AppLogger instance("MandarinG2P");
    return instance;
}

// The first scalar of `character`; negative for a malformed byte.
UChar32 g2pFirstScalar(std::string_view character) {
    UChar32 first = -1;
    forEachScalar(character, [&](UChar32 c) {
        first = c;
        return false;
    });
    return first;
}

// The first scalar decides for the whole cluster, so CR LF, which is one character, counts as one
// blank.
bool g2pIsWhitespace(std::string_view character) {
    const UChar32 c = g2pFirstScalar(character);
    return c >= 0 && u_isUWhiteSpace(c);
}

// The plain Latin letters of a pinyin syllable the model's alphabet cannot write ("yo", "ê" → "e"),
// without its tone: a digit would be read as a tone of nothing. Text in Latin letters reaches the
// model as it is anyway, so the syllable is heard rather than lost.
std::string pinyinLetters(const std::string& base) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfd = icu::Normalizer2::getNFDInstance(status);
    // An empty result makes assemble drop the syllable with a warning.
    if (U_FAILURE(status)) return {};
    const auto decomposed = synthesis::toUtf8(nfd->normalize(synthesis::fromUtf8(base), status));
    if (U_FAILURE(status)) return {};
    // NFD splits an accented letter into its base letter and marks. The bytes of the marks lie
    // outside a to z, so the filter keeps "e" of "ê".
    std::string letters;
    for (const char c : decomposed)
        if (c >= 'a' && c <= 'z') letters += c;
    return letters;
}

// ---- standard bopomofo read back to pinyin ----------------------------------------------------------

// The initials, keyed by their symbol.
const std::unordered_map<std::string_view, std::string_view>& standardInitials() {
    static const std::unordered_map<std::string_view, std::string_view> table{
        {"ㄅ", "b"}, {"ㄆ", "p"}, {"ㄇ", "m"}, {"ㄈ", "f"}, {"ㄉ", "d"},  {"ㄊ", "t"},  {"ㄋ", "n"},
        {"ㄌ", "l"}, {"ㄍ", "g"}, {"ㄎ", "k"}, {"ㄏ", "h"}, {"ㄐ", "j"},  {"ㄑ", "q"},  {"ㄒ", "x"},
        {"ㄓ", "zh"}, {"ㄔ", "ch"}, {"ㄕ", "sh"}, {"ㄖ", "r"}, {"ㄗ", "z"}, {"ㄘ", "c"}, {"ㄙ", "s"},
    };
    return table;
}

// The rhymes (medial and final symbols) as full pinyin finals, "ü" written "v"; ㄨㄥ is "ong"
// after an initial and "ueng" on its own.
const std::unordered_map<std::string_view, std::string_view>& standardRhymes() {
    static const std::unordered_map<std::string_view, std::string_view> table{
        {"ㄚ", "a"},      {"ㄛ", "o"},      {"ㄜ", "e"},      {"ㄞ", "ai"},     {"ㄟ", "ei"},    {"ㄠ", "ao"},
        {"ㄡ", "ou"},     {"ㄢ", "an"},     {"ㄣ", "en"},     {"ㄤ", "ang"},    {"ㄥ", "eng"},   {"ㄦ", "er"},
        {"ㄧ", "i"},      {"ㄧㄚ", "ia"},   {"ㄧㄝ", "ie"},   {"ㄧㄠ", "iao"},  {"ㄧㄡ", "iou"}, {"ㄧㄢ", "ian"},
        {"ㄧㄣ", "in"},   {"ㄧㄤ", "iang"}, {"ㄧㄥ", "ing"},  {"ㄨ", "u"},      {"ㄨㄚ", "ua"},  {"ㄨㄛ", "uo"},
        {"ㄨㄞ", "uai"},  {"ㄨㄟ", "uei"},  {"ㄨㄢ", "uan"},  {"ㄨㄣ", "uen"},  {"ㄨㄤ", "uang"}, {"ㄨㄥ", "ong"},
        {"ㄩ", "v"},      {"ㄩㄝ", "ve"},   {"ㄩㄢ", "van"},  {"ㄩㄣ", "vn"},   {"ㄩㄥ", "iong"},
    };
    return table;
}

// Finals written as whole syllables when no initial comes before them.
const std::unordered_map<std::string_view, std::string_view>& zeroInitialSpellings() {
    static const std::unordered_map<std::string_view, std::string_view> table{
        {"i", "yi"},     {"ia", "ya"},    {"ie", "ye"},    {"iao", "yao"},   {"iou", "you"},   {"ian", "yan"},
        {"in", "yin"},   {"iang", "yang"}, {"ing", "ying"}, {"iong", "yong"}, {"u", "wu"},     {"ua", "wa"},
        {"uo", "wo"},    {"uai", "wai"},  {"uei", "wei"},  {"uan", "wan"},   {"uen", "wen"},   {"uang", "wang"},
        {"ong", "weng"}, {"v", "yu"},     {"ve", "yue"},   {"van", "yuan"},  {"vn", "yun"},
    };
    return table;
}

// The toneless pinyin of a toneless standard bopomofo syllable; none when it is not one.
std::optional<std::string> standardBopomofoPinyin(std::string_view symbols) {
    std::string_view initial;
    // The table has no fixed order, and needs none: every key is one distinct symbol, so at most
    // one can start the text.
    for (const auto& [symbol, letters] : standardInitials()) {
        if (symbols.starts_with(symbol)) {
            initial = letters;
            symbols.remove_prefix(symbol.size());
            break;
        }
    }
    // ㄓ alone is "zhi", while ㄅ alone is no syllable. Empty input also ends here with none.
    if (symbols.empty()) {
        // The apical vowels are written by the initial alone.
        if (initial == "zh" || initial == "ch" || initial == "sh" || initial == "r" || initial == "z" ||
            initial == "c" || initial == "s")
            return std::string(initial) + "i";
        return std::nullopt;
    }
    // The whole remainder must be one rhyme; a stray symbol after it makes the lookup fail.
    const auto rhyme = standardRhymes().find(symbols);
    if (rhyme == standardRhymes().end()) return std::nullopt;
    std::string final(rhyme->second);
    if (initial.empty()) {
        // ㄨㄥ alone arrives as "ong" and becomes "weng". Finals such as "an" or "er" are not in the
        // table and are whole syllables already.
        const auto whole = zeroInitialSpellings().find(final);
        return whole == zeroInitialSpellings().end() ? final : std::string(whole->second);
    }
    // After an initial, pinyin uses the short forms, which MandarinBopomofoMap::encode expands
    // again: ㄌㄧㄡ becomes "liu" here and "ㄌ又" there.
    if (final == "iou") final = "iu";
    else if (final == "uei") final = "ui";
    else if (final == "uen") final = "un";
    // After j, q and x "ü" is written "u".
    if ((initial == "j" || initial == "q" || initial == "x") && final.starts_with('v')) final[0] = 'u';
    return std::string(initial) + final;
}

// ---- the phrase table searched by prefix ------------------------------------------------------------

}  // namespace

// The phrase keys sorted by their bytes: the keys that start with a prefix form one range, which
// narrows character by character, so the longest phrase at a position is found without building a
// key per length tried.
struct MandarinG2P::PhraseIndex {
    // Key and readings refer into the phrase map the index was built from, so that map must
    // outlive the index and stay unchanged.
    struct Entry {
        std::string_view key;
        const std::vector<std::string>* readings;
    };
    std::vector<Entry> entries;
    // The range of `entries` whose keys start with a scalar, by that scalar's bytes.
    std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> byFirstScalar;

    explicit PhraseIndex(const MandarinPinyinDict::Phrases& phrases) {
        entries.reserve(phrases.size());
        for (const auto& [key, readings] : phrases) entries.push_back({key, &readings});
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        // After the sort, keys with the same first scalar lie side by side, so one pass finds
        // every range, stored as first index and end index.
        for (std::size_t i = 0; i < entries.size();) {
            const std::string_view first = firstScalarBytes(entries[i].key);
            std::size_t end = i + 1;
            while (end < entries.size() && entries[end].key.starts_with(first)) ++end;
            byFirstScalar.emplace(first, std::pair{i, end});
            i = end;
        }
    }

    // The bytes of the first scalar of `text` (one byte when it is malformed).
    static std::string_view firstScalarBytes(std::string_view text) {
        if (text.empty()) return text;
        std::int32_t length = 0;
        UChar32 c;
        // A UTF-8 sequence has at most four bytes. Limiting the length to that also keeps it
        // within 32 bits however long the text is.
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), length, static_cast<std::int32_t>(std::min<std::size_t>(text.size(), 4)), c);
        return text.substr(0, static_cast<std::size_t>(length));
    }

    const std::vector<std::string>* find(std::string_view key) const {
        const auto range = byFirstScalar.find(firstScalarBytes(key));
        if (range == byFirstScalar.end()) return nullptr;
        const auto end = entries.begin() + static_cast<std::ptrdiff_t>(range->second.second);
        // The search gives the first key not less than the one sought, so one comparison for
        // equality settles whether it exists.
        const auto it = std::lower_bound(entries.begin() + static_cast<std::ptrdiff_t>(range->second.first), end, key,
                                         [](const Entry& e, std::string_view k) { return e.key < k; });
        return it != end && it->key == key ? it->readings : nullptr;
    }

    struct Match {
        std::size_t length = 0;  // characters
        const std::vector<std::string>* readings = nullptr;
    };

    // The longest phrase of at least two and at most `longest` characters starting at character
    // `at`; `bounds` are the byte offsets of the characters of `text`, its end included.
    Match longestAt(std::string_view text, const std::vector<std::size_t>& bounds, std::size_t at,
                    std::size_t longest) const {
        // Readings stay null when no phrase fits, and that is what callers test.
        Match best;
        // The keys sharing the first scalar, then narrowed character by character.
        const auto range = byFirstScalar.find(firstScalarBytes(text.substr(bounds[at])));
        if (range == byFirstScalar.end()) return best;
        auto lo = entries.begin() + static_cast<std::ptrdiff_t>(range->second.first);
        auto hi = entries.begin() + static_cast<std::ptrdiff_t>(range->second.second);
        const std::size_t characters = bounds.size() - 1;
        for (std::size_t length = 1; length <= longest && at + length <= characters; ++length) {
            const std::string_view prefix = text.substr(bounds[at], bounds[at + length] - bounds[at]);
            // This holds when the first character is a single scalar. A character of several
            // scalars still has to narrow the range, which so far shares the first scalar alone.
            if (length == 1 && prefix.size() == range->first.size()) continue;  // the range already is
            lo = std::lower_bound(lo, hi, prefix, [](const Entry& e, std::string_view p) { return e.key < p; });
            // Keys are cut to the prefix length before comparing, so all that start with the
            // prefix count as equal to it. With keys 中国, 中国人 and 中文, the prefix 中国 keeps the first
            // two, and adding 人 leaves 中国人.
            hi = std::upper_bound(lo, hi, prefix, [](std::string_view p, const Entry& e) {
                return p < e.key.substr(0, p.size());
            });
            if (lo == hi) break;
            // A key equal to the prefix sorts before its longer extensions, so it can only be at
            // `lo`. A longer phrase found later overwrites this one; a single character is left to
            // the dictionary's single readings.
            if (length >= 2 && lo->key == prefix) best = {length, lo->readings};
        }
        return best;
    }
};

// The phrase index is built from dict_ and not from the parameter, because its views must point
// into the map this object holds. Without a segmenter jiebaHmm_ is null, and buildSegments then
// cuts runs into single characters.
MandarinG2P::MandarinG2P(MandarinPinyinDict dict, std::optional<MandarinJiebaHmm> jiebaHmm,
                         std::shared_ptr<MandarinG2pwModel> g2pw)
    : dict_(std::move(dict)),
      jiebaHmm_(jiebaHmm ? std::make_shared<const MandarinJiebaHmm>(std::move(*jiebaHmm)) : nullptr),
      g2pw_(std::move(g2pw)),
      customLexicon_(MandarinCustomLexicon::empty()),
      phrases_(std::make_shared<const PhraseIndex>(dict_.phrases())) {}

// Sets up neither a segmenter nor a polyphone model, so a character with several readings keeps
// its first one.
MandarinG2P::MandarinG2P(MandarinPinyinDict dict, MandarinCustomLexicon customLexicon)
    : dict_(std::move(dict)),
      customLexicon_(std::move(customLexicon)),
      phrases_(std::make_shared<const PhraseIndex>(dict_.phrases())) {}

// ---- phonemize -----------------------------------------------------------------------------------

std::string MandarinG2P::phonemize(std::string_view text) const {
    // Numbers are handled first, while the punctuation around them is still as typed.
    const std::string normalized = normalizePunctuation(MandarinNumberNormalizer::normalize(text));
    if (normalized.empty()) throw KokoroAneError::inputProcessingFailed("(empty input)");
    const std::vector<std::string> chars = mandarin::characters(normalized);
    Segments built = buildSegments(chars);

    // The model is not run when no character has a choice of readings.
    if (g2pw_ && !built.targets.empty()) {
        std::vector<std::int64_t> positions;
        positions.reserve(built.targets.size());
        for (const auto& target : built.targets) positions.push_back(target.charPos);
        try {
            // A target without a label keeps the dictionary's reading. A failure is logged and not
            // passed on: segments not replaced by then keep their dictionary reading too, and the
            // text is still spoken.
            const auto labels = g2pw_->disambiguate(chars, positions);
            for (const auto& target : built.targets) {
                const auto label = labels.find(target.charPos);
                if (label != labels.end())
                    built.segments[static_cast<std::size_t>(target.segmentIdx)] =
                        BopomofoOverride{overrideSymbols(label->second)};
            }
        } catch (const std::exception& e) {
            g2pLogger().warning(std::string("g2pW disambiguation failed (") + e.what() +
                             ") \u2014 falling back to dict pick");
        }
    }

    std::string out = assemble(built.segments);
    // Reached, for example, when every syllable was dropped as untranslatable; the caller gets an
    // error rather than an empty string.
    if (out.empty())
        throw KokoroAneError::inputProcessingFailed("Mandarin G2P produced no phonemes for input '" +
                                                    std::string(text) + "'");
    return out;
}

std::string MandarinG2P::normalizePunctuation(std::string_view text) {
    // Every replacement is among MandarinBopomofoMap::allowedPunctuation, which is how
    // buildSegments recognises it. A mark missing from both would be treated as a character to
    // look up.
    static const std::unordered_map<std::string_view, std::string_view> folded{
        {"\uFF0C", ","}, {"\u3001", ","}, {"\u3002", "."}, {"\uFF01", "!"}, {"\uFF1F", "?"},
        {"\uFF1B", ";"}, {"\uFF1A", ":"}, {"\uFF08", "("}, {"\uFF09", ")"}, {"\uFF0F", "/"},
        {"\u300C", "\u201C"}, {"\u300E", "\u201C"}, {"\u300D", "\u201D"}, {"\u300F", "\u201D"},
    };
    std::string out;
    out.reserve(text.size());
    bool inWhitespace = false;
    mandarin::forEachCharacter(text, [&](std::size_t begin, std::size_t end) {
        const std::string_view character = text.substr(begin, end - begin);
        if (g2pIsWhitespace(character)) {
            // A run of blanks becomes one space, and blanks before the first character write
            // nothing. The space a trailing run leaves is removed after the loop, so "  你 \n 好 "
            // becomes "你 好".
            if (!inWhitespace && !out.empty()) out += ' ';
            inWhitespace = true;
            return;
        }
        inWhitespace = false;
        const auto it = folded.find(character);
        out += it == folded.end() ? character : it->second;
    });
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// ---- segments --------------------------------------------------------------------------------------

MandarinG2P::Segments MandarinG2P::buildSegments(const std::vector<std::string>& chars) const {
    Segments built;
    auto& segments = built.segments;
    // The characters side by side, so that a run of them is one view.
    std::string text;
    // Character i occupies bytes bounds[i] to bounds[i + 1], which is why there is one offset more
    // than there are characters.
    std::vector<std::size_t> bounds{0};
    bounds.reserve(chars.size() + 1);
    for (const auto& c : chars) {
        text += c;
        bounds.push_back(text.size());
    }
    const auto& punctuation = MandarinBopomofoMap::allowedPunctuation();
    // At least 2, the shortest phrase longestAt reports, even when the dictionary gives a smaller
    // maximum.
    const std::size_t longest = static_cast<std::size_t>(std::max<std::int64_t>(dict_.maxPhraseCharCount(), 2));
    std::string literal;
    std::size_t runStart = 0, runEnd = 0;  // the pending characters, runStart ..< runEnd

    auto flushLiteral = [&] {
        if (!literal.empty()) segments.emplace_back(Literal{std::move(literal)});
        literal.clear();
    };
    auto appendPinyin = [&](const std::vector<std::string>& readings, std::string_view word) {
        segments.emplace_back(Pinyin{readings, std::string(word)});
    };
    auto flushRun = [&] {
        if (runStart == runEnd) return;
        // A literal still pending was written before the run, so it must go out first: in "ab中cd"
        // the run 中 is flushed when "c" arrives, and "ab" has to precede it.
        flushLiteral();
        const std::string_view run = std::string_view(text).substr(bounds[runStart], bounds[runEnd] - bounds[runStart]);
        std::vector<std::string> words;
        if (jiebaHmm_) words = jiebaHmm_->segment(run);
        else
            for (std::size_t i = runStart; i < runEnd; ++i) words.push_back(chars[i]);
        // Counts the characters of the words already handled, so that a position within a word can
        // be turned into an index into `chars`. This relies on the words covering the run in
        // order.
        std::size_t offset = 0;
        for (const auto& word : words) {
            const auto wordChars = mandarin::characters(word);
            const std::vector<std::string>* phrase = wordChars.size() >= 2 ? phrases_->find(word) : nullptr;
            if (phrase) {
                appendPinyin(*phrase, word);
            } else {
                for (std::size_t j = 0; j < wordChars.size(); ++j) {
                    const UChar32 scalar = g2pFirstScalar(wordChars[j]);
                    const auto found = scalar < 0 ? dict_.singles().end()
                                                  : dict_.singles().find(static_cast<std::uint32_t>(scalar));
                    // A character without a reading passes through as itself. As a literal it also
                    // ends the stretch of syllables in assemble.
                    if (found == dict_.singles().end() || found->second.empty()) {
                        segments.emplace_back(Literal{wordChars[j]});
                        continue;
                    }
                    // The segment index is taken before the segment is appended, so it names the
                    // one about to be added. The character position counts from the start of the
                    // text: for a run starting at 4, after a word of two characters, the first
                    // character of the next word is 6.
                    if (found->second.size() >= 2)
                        built.targets.push_back({static_cast<std::int64_t>(segments.size()),
                                                 static_cast<std::int64_t>(runStart + offset + j)});
                    // The first reading is the default, used unless the polyphone model replaces
                    // the segment.
                    appendPinyin({found->second.front()}, wordChars[j]);
                }
            }
            offset += wordChars.size();
        }
        runStart = runEnd = 0;
    };

    // The order of the tests sets the priority: punctuation, ASCII, custom word, dictionary
    // phrase, and last the run of single characters. A custom word therefore wins over a phrase
    // starting at the same character, even a longer one.
    for (std::size_t i = 0; i < chars.size();) {
        const std::string& c = chars[i];
        // Must come before the ASCII test, since the comma, the space and other ASCII marks would
        // otherwise be collected into a literal.
        if (punctuation.contains(c)) {
            flushRun();
            flushLiteral();
            segments.emplace_back(Punctuation{c});
            ++i;
            continue;
        }
        const UChar32 first = g2pFirstScalar(c);
        if (first >= 0 && first <= 0x7F) {
            flushRun();
            literal += c;
            ++i;
            continue;
        }
        // Looked up at the positions the loop reaches, so a custom word that begins inside a
        // phrase already taken is passed over.
        if (const auto entry = customLexicon_.longestMatch(chars, static_cast<std::int64_t>(i))) {
            flushRun();
            flushLiteral();
            // Pinyin tokens in a row make one stretch of syllables, symbol runs one literal.
            std::vector<Syllable> syllables;
            std::string symbols;
            // A change of kind closes the stretch, so at most one of the two holds anything here.
            // Tokens "zi4", "mu3", "@ㄋㄧ3" give one segment of two syllables and one literal "ㄋㄧ3".
            auto close = [&] {
                if (!syllables.empty()) segments.emplace_back(Syllables{std::move(syllables)});
                if (!symbols.empty()) segments.emplace_back(Literal{std::move(symbols)});
                syllables.clear();
                symbols.clear();
            };
            for (const auto& token : *entry->tokens) {
                if (const auto* s = std::get_if<MandarinCustomLexicon::Syllable>(&token)) {
                    if (!symbols.empty()) close();
                    syllables.push_back(*s);
                } else {
                    if (!syllables.empty()) close();
                    symbols += std::get<MandarinCustomLexicon::Bopomofo>(token).symbols;
                }
            }
            close();
            i += static_cast<std::size_t>(entry->length);
            continue;
        }
        if (const auto phrase = phrases_->longestAt(text, bounds, i, longest); phrase.readings) {
            flushRun();
            flushLiteral();
            appendPinyin(*phrase.readings,
                         std::string_view(text).substr(bounds[i], bounds[i + phrase.length] - bounds[i]));
            i += phrase.length;
            continue;
        }
        // Equal ends mean no run is pending, so the run starts at this character. It waits to be
        // flushed whole, because the segmenter needs the neighbouring characters to find words.
        if (runStart == runEnd) runStart = runEnd = i;
        ++runEnd;
        ++i;
    }
    flushRun();
    flushLiteral();
    return built;
}

// ---- assembly --------------------------------------------------------------------------------------

std::string MandarinG2P::assemble(const std::vector<Segment>& segments) {
    std::string out;
    // Syllables wait here until something other than a syllable follows, because erhua and tone
    // sandhi depend on neighbours. pendingChars holds the characters written for them, the context
    // for judging a lone 儿.
    std::vector<Syllable> pending;
    std::vector<std::string> pendingChars;

    auto flushSyllables = [&] {
        if (!pending.empty()) {
            // Merging comes first, so that sandhi works on the list without the folded "er"
            // syllables. Encoding comes last because it writes the tone and the erhua mark these
            // two steps settle.
            MandarinErhua::merge(pending);
            MandarinToneSandhi::apply(pending);
            for (const auto& s : pending) {
                // Three outcomes in order of preference: the model's symbols, the plain letters,
                // or nothing but a warning in the log.
                if (const auto symbols = MandarinBopomofoMap::encode(s.base, s.tone, s.erhua)) {
                    out += *symbols;
                } else if (const auto letters = pinyinLetters(s.base); !letters.empty()) {
                    g2pLogger().warning("Mandarin G2P wrote untranslatable syllable '" + s.base +
                                        std::to_string(s.tone) + "' as its letters '" + letters + "'");
                    out += letters;
                } else {
                    g2pLogger().warning("Mandarin G2P dropped untranslatable syllable '" + s.base + std::to_string(s.tone) +
                                        "'");
                }
            }
        }
        pending.clear();
        pendingChars.clear();
    };

    for (const auto& segment : segments) {
        if (const auto* pinyin = std::get_if<Pinyin>(&segment)) {
            std::vector<Syllable> syllables;
            syllables.reserve(pinyin->readings.size());
            for (const auto& reading : pinyin->readings) syllables.push_back(MandarinPinyinNormalizer::normalize(reading));
            auto wordChars = mandarin::characters(pinyin->word);
            // The last character can be matched to the last syllable only when there is one
            // syllable per character. In 哪儿 the "er" is marked as a suffix and later folded into
            // the syllable before it; in 女儿 it stays a syllable.
            if (!syllables.empty() && wordChars.size() == syllables.size() && syllables.back().base == "er" &&
                MandarinErhua::isSuffix(std::span<const std::string>(wordChars),
                                        std::span<const std::string>(pendingChars)))
                syllables.back().isErhuaSuffix = true;
            // Added after the suffix test, which expects the characters before this word and not
            // the word itself.
            pending.insert(pending.end(), syllables.begin(), syllables.end());
            pendingChars.insert(pendingChars.end(), std::make_move_iterator(wordChars.begin()),
                                std::make_move_iterator(wordChars.end()));
        } else if (const auto* lexicon = std::get_if<Syllables>(&segment)) {
            pending.insert(pending.end(), lexicon->syllables.begin(), lexicon->syllables.end());
            // Custom syllables come without their characters, so older context would no longer be
            // adjacent. A lone 儿 right after them therefore has nothing before it and is kept as a
            // syllable.
            pendingChars.clear();
        } else {
            // Whatever is not a syllable ends the stretch, so erhua and sandhi do not reach across
            // punctuation, literals or replaced characters. The waiting syllables must be written
            // before it to keep the text in order.
            flushSyllables();
            std::visit(
                [&](const auto& passed) {
                    using T = std::decay_t<decltype(passed)>;
                    if constexpr (std::is_same_v<T, Punctuation>) out += passed.character;
                    else if constexpr (std::is_same_v<T, Literal>) out += passed.text;
                    else if constexpr (std::is_same_v<T, BopomofoOverride>) out += passed.symbols;
                },
                segment);
        }
    }
    flushSyllables();
    return out;
}

// Respells a label in the model's symbols by way of pinyin, because the model has one character
// where standard bopomofo writes a compound rhyme. From the digit form "ㄓㄨㄥ4" come the symbols ㄓㄨㄥ
// and tone 4; they read back as "zhong", which is encoded as "ㄓ中4".
std::string MandarinG2P::overrideSymbols(std::string_view label) {
    const std::string digitForm = MandarinPolyphoneCatalog::toneDigitForm(label);
    if (digitForm.empty()) return digitForm;
    const int tone = digitForm.back() - '0';
    const std::string_view symbols = std::string_view(digitForm).substr(0, digitForm.size() - 1);
    if (const auto pinyin = standardBopomofoPinyin(symbols))
        if (const auto spelled = MandarinBopomofoMap::encode(*pinyin, tone, false)) return *spelled;
    // Symbols that cannot be read back as a syllable go to the output in their digit form.
    return digitForm;
}

// ---- Chinese text ------------------------------------------------------------------------------------

bool MandarinG2P::containsHanziScalar(std::string_view text) {
    bool found = false;
    forEachScalar(text, [&](UChar32 c) {
        // The ranges are the CJK ideograph blocks, the compatibility ideographs and the
        // supplementary planes; U+3007, the character 〇, lies outside them and is tested by
        // itself. The scan stops at the first hit, so one such character is enough, and empty text
        // gives false.
        found = (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
                (c >= 0x20000 && c <= 0x2FA1F) || c == 0x3007 || (c >= 0x30000 && c <= 0x3134F);
        return !found;
    });
    return found;
}

bool MandarinG2P::looksLikeHanzi(std::string_view text) { return containsHanziScalar(text); }

}  // namespace vocalith
