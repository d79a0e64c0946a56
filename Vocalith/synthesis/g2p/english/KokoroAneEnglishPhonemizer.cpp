/*
 * Turns English text into a string of phoneme symbols. The phonemize method trims and folds the
 * text, cuts it into words and single punctuation characters, and joins the readings with spaces.
 * Each word is tried against the custom lexicon, letter spelling, the bundled lexicons, its
 * hyphenated parts, its possessive stem and its digit runs, and the neural model comes last.
 * Compound words send their pieces back through phonemizeWord, with the fallback flag saying
 * whether those pieces may reach the model. Model answers are shared through a thread-local map
 * that lives for one phonemize call.
 */
#include "Vocalith/synthesis/g2p/english/KokoroAneEnglishPhonemizer.h"

#include <unordered_map>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/frontend/EnglishTextNormalizer.h"
#include "Vocalith/synthesis/frontend/G2PModel.h"
#include "Vocalith/synthesis/frontend/TtsTypes.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"
#include "platform/core/Error.h"

namespace vocalith {

namespace {

// Built on first use, which the language makes thread-safe for a function's static object.
const AppLogger& logger() {
    static const AppLogger instance("KokoroAneEnglishPhonemizer");
    return instance;
}

// One character: a grapheme cluster and its first scalar, by which it is classed.
struct Character {
    std::string text;
    UChar32 first = 0;
};

// Either a whole word or one character that is not part of a word. The count is in grapheme
// clusters, not bytes, and phonemize uses it with the first scalar to tell the two kinds apart.
struct Token {
    std::string text;
    std::size_t characters = 0;
    UChar32 first = 0;
};

// Decides between the fast byte paths and the ICU paths below. Empty text counts as ASCII.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Valid UTF-8: malformed bytes become U+FFFD, as everywhere in the front end.
std::string repaired(std::string_view text) {
    return isAscii(text) ? std::string(text) : synthesis::toUtf8(synthesis::fromUtf8(text));
}

// For ASCII each byte is a character, except in CR LF; other text is cut by grapheme boundaries,
// so a letter and its combining accent stay together and are classed by the letter.
std::vector<Character> characters(std::string_view text) {
    std::vector<Character> out;
    if (isAscii(text)) {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // CR LF is the one cluster of two ASCII characters.
            const std::size_t n = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            out.push_back({std::string(text.substr(i, n)), static_cast<UChar32>(text[i])});
            // Skips the line feed of a CR LF pair; for a single character this adds 0.
            i += n - 1;
        }
        return out;
    }
    const auto u = synthesis::fromUtf8(text);
    for (const auto& [start, end] : synthesis::graphemes(u))
        out.push_back({synthesis::toUtf8(u.tempSubStringBetween(start, end)), u.char32At(start)});
    return out;
}

// Gives the same count as characters() without building the list for ASCII: "a\r\nb" has 4 bytes
// and one pair, so 3 characters.
std::size_t characterCount(std::string_view text) {
    if (!isAscii(text)) return characters(text).size();
    std::size_t pairs = 0;
    for (auto at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++pairs;
    return text.size() - pairs;
}

bool isLetter(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }
// Wider than isDecimalDigit below: fractions and superscript digits count here too, so they join
// words in tokenize without being read as digit runs.
bool isNumber(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }
bool isWhiteSpace(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    auto u = synthesis::fromUtf8(text);
    // The root locale keeps the lexicon keys the same on every machine; under a Turkish locale "I"
    // would become a dotless i.
    u.toLower(icu::Locale::getRoot());
    return synthesis::toUtf8(u);
}

// Empty pieces still get their separator, so callers that want none must leave such pieces out.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator = {}) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The word without its last two characters when its lower-cased form ends with "'s" (and has at
// least `minimumCharacters`); none when that leaves nothing or ends with "'".
std::optional<std::string> possessiveStem(const std::string& word, std::size_t minimumCharacters) {
    const auto lower = lowercased(word);
    // The minimum counts the "'s" as well: with 3, "a's" passes and a bare "'s" does not.
    if (!endsWith(lower, "'s") || characterCount(lower) < minimumCharacters) return std::nullopt;
    if (isAscii(word)) {
        // Neither "'" nor "s" joins the character before it.
        auto stem = word.substr(0, word.size() - 2);
        // Refuses "x''s", whose stem would be "x'".
        if (stem.empty() || stem.back() == '\'') return std::nullopt;
        return stem;
    }
    auto chars = characters(word);
    if (chars.size() < 2) return std::nullopt;
    chars.resize(chars.size() - 2);
    std::string stem;
    for (const auto& c : chars) stem += c.text;
    // The emptiness test must come first: a word of exactly two characters leaves no element for
    // back() to read.
    if (stem.empty() || chars.back().text == "'") return std::nullopt;
    return stem;
}

// The members of both sets are single scalars, and such a scalar is the last character exactly when
// it is the last scalar and does not follow a prepended mark: looking at the tail alone keeps a
// long chain of possessives linear.
std::string possessiveSuffix(const std::string& pronunciation) {
    // Picks the ending by the last symbol: a reading that ends in "t" takes "s", one in "ʃ" takes
    // "ᵻz", and anything else, the empty reading included, takes "z".
    if (pronunciation.empty()) return "z";
    auto start = static_cast<std::int32_t>(pronunciation.size());
    UChar32 c;
    // Steps back over one whole scalar, since symbols such as "θ" take more than one byte; start
    // then marks where that symbol begins.
    U8_PREV(pronunciation.data(), 0, start, c);
    const auto lastText = pronunciation.substr(static_cast<std::size_t>(start));
    if (start > 0) {
        U8_PREV(pronunciation.data(), 0, start, c);
        // After a prepended mark the last symbol is only part of a larger character, which neither
        // set holds.
        if (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND) return "z";
    }
    const auto& voiceless = KokoroAneEnglishPhonemizer::voicelessFinals();
    const auto& sibilant = KokoroAneEnglishPhonemizer::sibilantFinals();
    if (std::find(voiceless.begin(), voiceless.end(), lastText) != voiceless.end()) return "s";
    if (std::find(sibilant.begin(), sibilant.end(), lastText) != sibilant.end()) return "ᵻz";
    return "z";
}

// Compares the apostrophe and the full run of letters after it, in lower case: "'Twas" matches,
// while "'twasn" does not, because the run must equal an entry.
bool isLeadingApostropheWord(const std::vector<Character>& chars, std::size_t at) {
    if (at + 1 >= chars.size() || !isLetter(chars[at + 1].first)) return false;
    std::string run = "'";
    for (std::size_t i = at + 1; i < chars.size() && isLetter(chars[i].first); ++i) run += chars[i].text;
    const auto& words = KokoroAneEnglishPhonemizer::leadingApostropheWords();
    return std::find(words.begin(), words.end(), lowercased(run)) != words.end();
}

// White space ends a word and is dropped; letters, numbers and hyphens extend it; any other
// character ends it and becomes a token of its own. Apostrophes go either way, by what surrounds
// them.
std::vector<Token> tokenize(std::string_view text) {
    auto chars = characters(text);
    const auto& variants = KokoroAneEnglishPhonemizer::apostropheVariants();
    // Done before the scan, so that the code after it has to know only the plain apostrophe.
    for (auto& c : chars)
        if (std::find(variants.begin(), variants.end(), c.text) != variants.end()) c = {"'", '\''};

    std::vector<Token> tokens;
    Token word;
    const auto emitWord = [&] {
        if (word.characters > 0) tokens.push_back(std::move(word));
        // The reset is needed after the move, which leaves the old character count in place;
        // without it the next word would not set its first scalar.
        word = {};
    };
    const auto append = [&](const Character& c) {
        if (word.characters++ == 0) word.first = c.first;
        word.text += c.text;
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const auto& c = chars[i];
        if (isWhiteSpace(c.first)) {
            emitWord();
        } else if (isLetter(c.first) || isNumber(c.first) || c.text == "-") {
            append(c);
        } else if (c.text == "'") {
            // Inside a word the apostrophe stays only if a letter or number follows: "don't" is
            // one token, but "dogs'" gives "dogs" and "'". With no word open, only the listed
            // words such as "'em" may begin with it.
            const bool wordFollows = i + 1 < chars.size() && (isLetter(chars[i + 1].first) || isNumber(chars[i + 1].first));
            if (word.characters > 0 ? wordFollows : isLeadingApostropheWord(chars, i)) {
                append(c);
            } else {
                emitWord();
                tokens.push_back({"'", 1, '\''});
            }
        } else {
            emitWord();
            tokens.push_back({c.text, 1, c.first});
        }
    }
    // The text may end inside a word, with no later character to close it.
    emitWord();
    return tokens;
}

// Compatibility forms read as their plain letters and digits ("ﬁ", full-width words), while the
// punctuation the model takes stays as it is: NFKC would turn "…" into three full stops.
std::string compatibilityFolded(const std::string& text, const KokoroAneEnglishPhonemizer::CharacterSet& kept) {
    // NFKC leaves ASCII unchanged, so such text needs no work.
    if (isAscii(text)) return text;
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return text;
    const auto u = synthesis::fromUtf8(text);
    icu::UnicodeString out, run;
    // Normalises the pending run as a whole, so that a letter and the marks after it can combine.
    // If ICU fails, the run is added unfolded rather than lost.
    const auto flush = [&] {
        if (run.isEmpty()) return;
        UErrorCode s = U_ZERO_ERROR;
        const auto folded = nfkc->normalize(run, s);
        out.append(U_SUCCESS(s) ? folded : run);
        run.remove();
    };
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const auto c = u.char32At(i);
        if (kept.count(synthesis::toUtf8(icu::UnicodeString(c))) != 0) {
            // The pending run must go out first, or the kept character would land ahead of the
            // text before it.
            flush();
            out.append(c);
        } else {
            run.append(c);
        }
    }
    flush();
    return synthesis::toUtf8(out);
}

bool isDecimalDigit(UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

// Platform errors carry their own description; for other exceptions only what() is available.
std::string describe(const std::exception& e) {
    if (const auto* error = dynamic_cast<const platform::Error*>(&e)) return error->description();
    return e.what();
}

}  // namespace

const std::vector<std::string>& KokoroAneEnglishPhonemizer::apostropheVariants() {
    static const std::vector<std::string> table{"\u2019", "\u2018", "\u02BC"};
    return table;
}

// Entries must be lower case and start with the plain apostrophe, the form that
// isLeadingApostropheWord builds.
const std::vector<std::string>& KokoroAneEnglishPhonemizer::leadingApostropheWords() {
    static const std::vector<std::string> table{"'cause", "'em", "'til", "'tis", "'twas", "'twere"};
    return table;
}

const std::vector<std::string>& KokoroAneEnglishPhonemizer::voicelessFinals() {
    static const std::vector<std::string> table{"p", "t", "k", "f", "θ"};
    return table;
}

const std::vector<std::string>& KokoroAneEnglishPhonemizer::sibilantFinals() {
    static const std::vector<std::string> table{"s", "z", "ʃ", "ʒ", "ʧ", "ʤ"};
    return table;
}

// The tables move into one shared, constant object, so lookups need no lock against later changes
// to them.
KokoroAneEnglishPhonemizer::KokoroAneEnglishPhonemizer(Lexicon wordToPhonemes, Lexicon caseSensitiveWordToPhonemes,
                                                       CustomLexicon customLexicon, CharacterSet allowedPunctuation)
    : fields_(std::make_shared<const Fields>(Fields{std::move(wordToPhonemes), std::move(caseSensitiveWordToPhonemes),
                                                    std::move(customLexicon), std::move(allowedPunctuation)})) {}

// Makes the key for lexicon and model lookups: lower case, keeping letters, marks, decimal digits
// and the plain apostrophe. "Mother-in-Law" becomes "motherinlaw", and "--" becomes empty, which
// callers must allow for.
std::string KokoroAneEnglishPhonemizer::normalizeWordCharacters(std::string_view word) {
    const auto lower = lowercased(repaired(word));
    std::string out;
    out.reserve(lower.size());
    for (std::int32_t i = 0, n = static_cast<std::int32_t>(lower.size()); i < n;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(lower.data(), i, n, c);
        const auto mask = U_GET_GC_MASK(c);
        if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0 || c == '\'')
            out.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
    return out;
}

// Cuts the text without the compatibility folding that phonemize applies first, so the tokens can
// differ for text such as "ﬁ".
std::vector<std::string> KokoroAneEnglishPhonemizer::tokenizeEnglish(std::string_view text) {
    std::vector<std::string> out;
    for (auto& token : tokenize(repaired(text))) out.push_back(std::move(token.text));
    return out;
}

namespace {

// The neural model's answers during the call to phonemize under way on this thread, by normalised
// word: a word the lexicon lacks costs one run of the model however often it stands in the text.
using NeuralAnswers = std::unordered_map<std::string, std::optional<std::vector<std::string>>>;
// Null outside a call to phonemize; phonemizeWord called by itself then asks the model every time.
thread_local NeuralAnswers* neuralAnswers = nullptr;

// Points the thread's pointer at its own map and puts the former pointer back on leaving, also
// when an exception ends the call. Copying is barred because the pointer refers to this very
// object.
class ScopedNeuralAnswers {
public:
    ScopedNeuralAnswers() : previous_(neuralAnswers) { neuralAnswers = &answers_; }
    ~ScopedNeuralAnswers() { neuralAnswers = previous_; }
    ScopedNeuralAnswers(const ScopedNeuralAnswers&) = delete;
    ScopedNeuralAnswers& operator=(const ScopedNeuralAnswers&) = delete;

private:
    NeuralAnswers answers_;
    NeuralAnswers* previous_;
};

}  // namespace

// Throws for blank input, for input that gives no phonemes, and on cancellation; errors from the
// model pass through as well. A word without a reading is left out, not treated as an error.
std::string KokoroAneEnglishPhonemizer::phonemize(std::string_view text, std::stop_token stop) const {
    const auto trimmed = synthesis::toUtf8(synthesis::trimWhiteSpace(synthesis::fromUtf8(text)));
    if (trimmed.empty()) throw KokoroAneError::inputProcessingFailed("(empty input)");
    const ScopedNeuralAnswers answers;

    std::vector<std::string> out;
    for (const auto& token : tokenize(compatibilityFolded(trimmed, fields_->allowedPunctuation))) {
        if (token.characters == 0) continue;
        // A token of several characters is always a word, even if it starts with a hyphen. A lone
        // "-" is not, and goes to the punctuation test.
        if (token.characters > 1 || isLetter(token.first) || isNumber(token.first)) {
            // Checked before each word, so a stop takes effect between words and not during a run
            // of the model.
            if (stop.stop_requested()) throw platform::CancellationError();
            if (auto pronunciation = phonemizeWord(token.text, true)) out.push_back(std::move(*pronunciation));
        } else if (fields_->allowedPunctuation.count(token.text) != 0) {
            // Punctuation sticks to the reading before it: words read as A and B in "A, B!" give
            // "A, B!" again. At the very start there is nothing to attach to, so it becomes a
            // piece of its own, followed by a space. Punctuation that is not allowed is dropped.
            if (out.empty())
                out.push_back(token.text);
            else
                out.back() += token.text;
        }
    }
    auto result = joined(out, " ");
    if (result.empty()) throw KokoroAneError::inputProcessingFailed("produced no phonemes for input '" + trimmed + "'");
    return result;
}

std::optional<std::string> KokoroAneEnglishPhonemizer::phonemizeWord(std::string_view word,
                                                                     bool allowNeuralFallback) const {
    const auto whole = repaired(word);
    // A possessive reads its stem without the neural model, and the stem may itself be a
    // possessive: the chain is walked in a loop rather than by recursion, so that a long run of
    // "'s" cannot exhaust the stack. Each level appends its own suffix on the way back.
    std::optional<std::string> found;
    std::size_t levels = 0;
    for (std::string current = whole;;) {
        // Only the word as written may use the model for its parts. A stem may not, so a
        // possessive with an unknown stem reaches the model whole, further down.
        found = coveredWithoutPossessive(current, levels == 0 && allowNeuralFallback);
        if (found) break;
        auto stem = possessiveStem(current, 3);
        if (!stem) break;
        current = std::move(*stem);
        ++levels;
    }
    // Returned even when empty, so an empty custom entry keeps the word from reaching the model.
    if (found && levels == 0) return found;
    if (found && !found->empty()) {
        std::string pronunciation = std::move(*found);
        // Each suffix depends on the reading so far. For "boss's's" with only "boss" covered,
        // levels is 2: the final "s" adds "ᵻz", and the "z" now at the end adds "ᵻz" again.
        for (std::size_t i = 0; i < levels; ++i) pronunciation += possessiveSuffix(pronunciation);
        return pronunciation;
    }

    // Tried before the model and on the whole word, not on the last stem from the loop.
    if (auto read = phonemizeDigitRuns(whole, allowNeuralFallback)) return read;

    const auto normalized = normalizeWordCharacters(whole);
    if (!allowNeuralFallback || normalized.empty()) return std::nullopt;
    std::optional<std::vector<std::string>> pieces;
    // With no map the iterator is only a placeholder; the pointer is tested before it is compared.
    if (const auto known = neuralAnswers ? neuralAnswers->find(normalized) : NeuralAnswers::iterator{};
        neuralAnswers && known != neuralAnswers->end()) {
        pieces = known->second;
    } else {
        try {
            pieces = G2PModel::shared().phonemize(normalized);
        } catch (const std::exception& e) {
            logger().warning("G2P failed on word '" + normalized + "': " + describe(e));
            // Rethrown, so a failing model ends the whole call, and nothing is stored for the
            // word.
            throw;
        }
        // An answer of none is stored too, so a word the model cannot read is not asked again in
        // this call.
        if (neuralAnswers) neuralAnswers->emplace(normalized, pieces);
    }
    if (!pieces || pieces->empty()) {
        logger().warning("G2P returned nil for word '" + normalized + "' — skipping");
        return std::nullopt;
    }
    return joined(*pieces);
}

// Every source but the possessive rule and the neural model, in order.
std::optional<std::string> KokoroAneEnglishPhonemizer::coveredWithoutPossessive(const std::string& word,
                                                                                bool allowNeuralFallback) const {
    // Custom entries come first, so they override even the special acronyms.
    if (const auto* custom = customEntry(word)) return *custom;
    if (EnglishTextNormalizer::specialAcronymSet().count(word) != 0) {
        if (auto spelled = spellLetterNames(word)) return spelled;
        logger().warning("Letter-name override '" + word +
                         "' unspellable (missing per-letter lexicon entries); falling back to the bundled pronunciation");
    }
    if (auto entry = lookupLexicon(word)) return entry;
    // Two to five plain capitals that no lexicon holds are spelled out, so "XQJ" is read as three
    // letter names. The test for A to Z makes the byte size equal the number of letters.
    if (word.size() >= 2 && word.size() <= 5 &&
        std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        if (auto spelled = spellLetterNames(word)) return spelled;
    }
    // Must precede the split at hyphens: "mother-in-law's" can then use the entry for
    // "mother-in-law" instead of three separate readings.
    if (auto entry = phonemizeHyphenatedPossessive(word)) return entry;
    if (word.find('-') != std::string::npos) {
        if (auto parts = phonemizeHyphenated(word, allowNeuralFallback)) return parts;
    }
    return std::nullopt;
}

// A word with decimal digits that nothing covers as a whole ("3D", "747s", "Q4"): its digit runs are
// read as numbers and its other runs as words, so that no digit is dropped or handed to the neural
// model, which reads letters only. Runs that give nothing are left out.
std::optional<std::string> KokoroAneEnglishPhonemizer::phonemizeDigitRuns(const std::string& word,
                                                                          bool allowNeuralFallback) const {
    const auto u = synthesis::fromUtf8(word);
    std::vector<std::string> words;
    bool hasDigit = false;
    for (std::int32_t i = 0; i < u.length();) {
        const bool digits = isDecimalDigit(u.char32At(i));
        std::string run;
        std::int32_t j = i;
        for (; j < u.length() && isDecimalDigit(u.char32At(j)) == digits; j = u.moveIndex32(j, 1)) {
            // Digits of other scripts become ASCII here: an Arabic-Indic three is added as "3".
            if (digits) run += static_cast<char>('0' + u_charDigitValue(u.char32At(j)));
        }
        if (digits) {
            hasDigit = true;
            // The words never hold digits again, so reading them cannot come back here.
            for (const auto& w : splitOnWhitespace(EnglishTextNormalizer::digitRunWords(run)))
                if (w.find_first_of("0123456789") == std::string::npos) words.push_back(w);
        } else {
            words.push_back(synthesis::toUtf8(u.tempSubStringBetween(i, j)));
        }
        i = j;
    }
    // Leaves words without digits to the model step in phonemizeWord and keeps this method from
    // calling itself on them for ever.
    if (!hasDigit) return std::nullopt;
    std::vector<std::string> pronunciations;
    for (const auto& w : words)
        if (auto pronunciation = phonemizeWord(w, allowNeuralFallback); pronunciation && !pronunciation->empty())
            pronunciations.push_back(std::move(*pronunciation));
    if (pronunciations.empty()) return std::nullopt;
    return joined(pronunciations, " ");
}

// The exact spelling wins over the normalised one. The pointer leads into the shared tables; null
// means there is no entry, while an empty string is an entry.
const std::string* KokoroAneEnglishPhonemizer::customEntry(const std::string& word) const {
    const auto& custom = fields_->customLexicon;
    if (custom.empty()) return nullptr;
    auto it = custom.find(word);
    if (it == custom.end()) it = custom.find(normalizeWordCharacters(word));
    return it == custom.end() ? nullptr : &it->second;
}

// Tries up to four keys: the exact and then the normalised word in the case-sensitive table, then
// the lower-cased and the normalised word in the general one. The first hit ends the search.
std::optional<std::string> KokoroAneEnglishPhonemizer::lookupLexicon(const std::string& word) const {
    const std::vector<std::string>* hit = nullptr;
    std::optional<std::string> normalized;
    const auto normal = [&]() -> const std::string& {
        // Worked out at most once, and only if an earlier key has missed.
        if (!normalized) normalized = normalizeWordCharacters(word);
        return *normalized;
    };
    const auto probe = [&](const Lexicon& map, const std::string& key) {
        if (hit) return;
        const auto it = map.find(key);
        if (it != map.end()) hit = &it->second;
    };
    if (const auto& map = fields_->caseSensitiveWordToPhonemes; !map.empty()) {
        probe(map, word);
        if (!hit) probe(map, normal());
    }
    if (const auto& map = fields_->wordToPhonemes; !map.empty() && !hit) {
        probe(map, lowercased(word));
        if (!hit) probe(map, normal());
    }
    // A hit without phonemes counts as a miss, yet it has already stopped the search, so later
    // keys are not tried.
    if (!hit || hit->empty()) return std::nullopt;
    return joined(*hit);
}

// All or nothing: one character without an entry gives none, so a word is never half spelled. Keys
// are matched in the case written, and "TTS" gives three names with spaces between them.
std::optional<std::string> KokoroAneEnglishPhonemizer::spellLetterNames(const std::string& word) const {
    const auto& map = fields_->caseSensitiveWordToPhonemes;
    if (map.empty()) return std::nullopt;
    std::vector<std::string> letters;
    for (const auto& c : characters(word)) {
        const auto it = map.find(c.text);
        if (it == map.end() || it->second.empty()) return std::nullopt;
        letters.push_back(joined(it->second));
    }
    return joined(letters, " ");
}

std::optional<std::string> KokoroAneEnglishPhonemizer::phonemizeHyphenatedPossessive(const std::string& word) const {
    if (word.find('-') == std::string::npos) return std::nullopt;
    const auto stem = possessiveStem(word, 0);
    if (!stem) return std::nullopt;
    std::optional<std::string> pronunciation;
    // Same precedence as for whole words: the custom entry, then the lexicons. The model is not
    // used here.
    if (const auto* custom = customEntry(*stem)) pronunciation = *custom;
    if (!pronunciation) pronunciation = lookupLexicon(*stem);
    if (!pronunciation || pronunciation->empty()) return std::nullopt;
    return *pronunciation + possessiveSuffix(*pronunciation);
}

std::optional<std::string> KokoroAneEnglishPhonemizer::phonemizeHyphenated(const std::string& word,
                                                                           bool allowNeuralFallback) const {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= word.size();) {
        // The last part has no hyphen after it, so the end is cut to the word's size; start then
        // passes that size and the loop stops.
        const auto end = std::min(word.find('-', start), word.size());
        if (end > start) parts.push_back(word.substr(start, end - start));
        start = end + 1;
    }
    // Empty parts were skipped, so "-5" has a single part and is refused here, leaving it to the
    // digit runs.
    if (parts.size() < 2) return std::nullopt;
    std::vector<std::string> pronunciations;
    for (const auto& part : parts) {
        auto pronunciation = phonemizeWord(part, allowNeuralFallback);
        // One unreadable part refuses the whole split, and phonemizeWord goes on with the word as
        // a unit. The parts hold no hyphens, so reading them cannot lead back to this method.
        if (!pronunciation || pronunciation->empty()) return std::nullopt;
        pronunciations.push_back(std::move(*pronunciation));
    }
    return joined(pronunciations, " ");
}

}  // namespace vocalith
