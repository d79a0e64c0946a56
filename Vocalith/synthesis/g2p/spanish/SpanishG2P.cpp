/*
 * Turns Spanish text into a phoneme string by rule, consulting a lexicon for fully stressed words.
 * phonemize normalises and tokenizes the text, gives each word a stress level, takes its phonemes
 * from the lexicon, the letter-name speller or the word rules, then adapts sounds to their
 * neighbours within a phrase. The word rules run in a fixed order: clean letters, segments,
 * syllables, stressed syllable, nuclei. syllabify rewrites segment kinds in place, so the later
 * steps need the segments it has processed. Apart from constant tables, ICU's normalizers and a
 * per-thread break iterator, no state outlives a call.
 */
#include "Vocalith/synthesis/g2p/spanish/SpanishG2P.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"

namespace vocalith::SpanishG2P {

namespace {

using namespace std::string_view_literals;

// The marks ˈ, ˌ and ː. The two stress marks are not sounds, so searches for a neighbouring sound
// step over them; ː is not skipped.
constexpr char32_t kPrimary = U'\u02C8';
constexpr char32_t kSecondary = U'\u02CC';
constexpr char32_t kLength = U'\u02D0';

bool isStressMark(char32_t c) { return c == kPrimary || c == kSecondary; }

bool in(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// ---- constant tables ----------------------------------------------------------------------------

const std::unordered_set<std::string>& unstressedWords() {
    // Entries are matched against the lower-cased token with its accents kept, so "si" is
    // unstressed while "sí", which is not listed, gets full stress.
    static const std::unordered_set<std::string> words{
        "de", "la", "el", "en", "que", "y",   "los", "a",  "las", "se",  "del", "con",
        "su", "por", "o", "al", "sus", "si",  "lo",  "le", "sin", "tras", "e",  "quien",
        "u",  "nos", "mis", "me", "te", "mi", "tu",  "tus", "les", "os"};
    return words;
}

const std::unordered_set<std::string>& secondaryStressWords() {
    static const std::unordered_set<std::string> words{
        "para",  "como",   "entre", "pero",    "cuando",  "sobre",    "desde",
        "hacia", "hasta",  "quienes", "bajo",  "aunque",  "donde",    "mientras",
        "porque", "nuestros", "nuestra", "nuestro", "nuestras", "ante", "cuanto"};
    return words;
}

// Each of these ends a phrase: no sound is adapted across it, and a weak word directly before it
// regains full stress. "¿" and "¡" are absent, so they do not break a phrase.
constexpr std::array<std::string_view, 15> kPauseMarks{
    ","sv, "."sv, "!"sv, "?"sv, ";"sv, ":"sv, "—"sv, "…"sv, "("sv, ")"sv, "«"sv, "»"sv, "\""sv, "“"sv, "”"sv};
constexpr std::array<std::string_view, 10> kClosingMarks{
    ","sv, "."sv, "!"sv, "?"sv, ";"sv, ":"sv, "…"sv, ")"sv, "»"sv, "”"sv};
constexpr std::array<std::string_view, 5> kOpeningMarks{"¿"sv, "¡"sv, "("sv, "«"sv, "“"sv};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& marks, std::string_view mark) {
    return std::find(marks.begin(), marks.end(), mark) != marks.end();
}

constexpr std::u32string_view kAlphabet = U"abcdefghijklmnopqrstuvwxyzáéíóúüñ";
constexpr std::u32string_view kVowelLetters = U"aeiouáéíóúü";
constexpr std::u32string_view kNasalPhones = U"mnɲŋ";
constexpr std::u32string_view kVowelPhones = U"aeiouɛIAWOɪʊ";
constexpr std::u32string_view kLenitionFollowers = U"ɾlwjr";

const std::unordered_map<char32_t, std::string_view>& letterNames() {
    // The names are ordinary spellings that go through the word rules, so g is "ge" and comes out
    // as "xˈe". The keys also decide which letters an acronym may contain.
    static const std::unordered_map<char32_t, std::string_view> names{
        {U'a', "a"},   {U'b', "be"},  {U'c', "ce"},  {U'd', "de"},    {U'e', "e"},     {U'f', "efe"},
        {U'g', "ge"},  {U'h', "ache"}, {U'i', "i"},  {U'j', "jota"},  {U'k', "ka"},    {U'l', "ele"},
        {U'm', "eme"}, {U'n', "ene"}, {U'ñ', "eñe"}, {U'o', "o"},     {U'p', "pe"},    {U'q', "cu"},
        {U'r', "ere"}, {U's', "ese"}, {U't', "te"},  {U'u', "u"},     {U'v', "uve"},   {U'w', "uvedoble"},
        {U'x', "equis"}, {U'y', "igriega"}, {U'z', "zeta"}};
    return names;
}

// Pairs of phones, not letters: the c and l of "clase" would be looked up as "kl". The trill "r"
// is absent, so between two nuclei it does not pull the consonant before it into the onset.
constexpr std::array<std::u32string_view, 13> kOnsetClusters{
    U"pɾ", U"bɾ", U"tɾ", U"dɾ", U"kɾ", U"ɡɾ", U"fɾ", U"pl", U"bl", U"kl", U"ɡl", U"fl", U"tl"};

// Vowel plus glide, written with Kokoro's diphthong symbols.
std::optional<std::u32string_view> diphthong(std::u32string_view pair) {
    static constexpr std::array<std::pair<std::u32string_view, std::u32string_view>, 7> table{{
        {U"ai", U"I"}, {U"au", U"W"}, {U"ei", U"A"}, {U"oi", U"oɪ"},
        {U"eu", U"eʊ"}, {U"ui", U"uj"}, {U"ou", U"oʊ"}}};
    for (const auto& [from, to] : table)
        if (from == pair) return to;
    return std::nullopt;
}

// ---- Unicode helpers ----------------------------------------------------------------------------

icu::UnicodeString toIcu(std::u32string_view s) {
    return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(s.data()),
                                         static_cast<std::int32_t>(s.size()));
}

std::u32string fromIcu(const icu::UnicodeString& u) {
    std::u32string out;
    out.reserve(static_cast<std::size_t>(u.length()));
    for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(u.char32At(i)));
    return out;
}

const icu::Normalizer2& nfcNormalizer() {
    static const icu::Normalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFCInstance(status);
    }();
    return *n;
}

const icu::Normalizer2& nfdNormalizer() {
    static const icu::Normalizer2* n = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFDInstance(status);
    }();
    return *n;
}

icu::UnicodeString nfc(const icu::UnicodeString& s) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfcNormalizer().normalize(s, status);
    return U_SUCCESS(status) ? out : s;
}

// Composing matters because the alphabet and the letter rules look for single scalars: an n
// followed by a combining tilde has to become "ñ" before they see it.
std::u32string nfcLower(std::u32string_view s) {
    icu::UnicodeString u = nfc(toIcu(s));
    u.toLower(icu::Locale::getRoot());
    return fromIcu(u);
}

std::u32string lower(std::u32string_view s) {
    icu::UnicodeString u = toIcu(s);
    u.toLower(icu::Locale::getRoot());
    return fromIcu(u);
}

std::u32string upper(std::u32string_view s) {
    icu::UnicodeString u = toIcu(s);
    u.toUpper(icu::Locale::getRoot());
    return fromIcu(u);
}

bool isLetter(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0; }
bool isMark(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }

// The scalars of one character: a base and the marks that extend it.
template <class F>
void forEachCharacter(std::u32string_view s, F&& f) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t end = i + 1;
        while (end < s.size() && u_hasBinaryProperty(static_cast<UChar32>(s[end]), UCHAR_GRAPHEME_EXTEND)) ++end;
        f(s.substr(i, end - i));
        i = end;
    }
}

std::string utf8(std::u32string_view s) { return utf8Of(s); }

// ---- word rules ---------------------------------------------------------------------------------

std::u32string cleanLetters32(std::u32string_view word) {
    // Expects lower-case, composed text: a capital is dropped, and an n with a separate combining
    // tilde would come out as plain n. Other accented letters lose their marks, so "à" gives a and
    // "ç" gives c. A character whose base is not in the alphabet, such as "ß", vanishes.
    std::u32string out;
    out.reserve(word.size());
    forEachCharacter(word, [&](std::u32string_view character) {
        if (character.size() == 1 && in(kAlphabet, character[0])) {
            out.push_back(character[0]);
            return;
        }
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString decomposed = nfdNormalizer().normalize(toIcu(character), status);
        if (U_FAILURE(status)) return;
        std::u32string base;
        for (char32_t c : fromIcu(decomposed))
            if (!isMark(c)) base.push_back(c);
        if (base.empty() || !std::all_of(base.begin(), base.end(), [](char32_t c) { return in(kAlphabet, c); })) return;
        out += base;
    });
    return out;
}

Segment consonant(std::string_view phone) { return {std::string(phone), SegmentKind::consonant, false}; }

std::vector<Segment> segmentsOf(std::u32string_view letters) {
    std::vector<Segment> out;
    const std::size_t n = letters.size();
    auto next = [&](std::size_t i, std::size_t ahead = 1) -> char32_t {
        // Past the end this gives 0, which is in none of the letter sets, so the lookahead tests
        // need no bounds check of their own.
        return i + ahead < n ? letters[i + ahead] : U'\0';
    };
    auto frontVowel = [](char32_t c) { return c == U'e' || c == U'i' || c == U'é' || c == U'í'; };
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = letters[i];
        switch (c) {
            case U'a': case U'e': case U'o':
                out.push_back({utf8(std::u32string(1, c)), SegmentKind::vowel, false});
                break;
            case U'á': out.push_back({"a", SegmentKind::vowel, true}); break;
            case U'é': out.push_back({"e", SegmentKind::vowel, true}); break;
            case U'ó': out.push_back({"o", SegmentKind::vowel, true}); break;
            // Unaccented i and u start as glides, and syllabify later promotes those that must be
            // vowels. An accented "í" or "ú" is a vowel from the start, which is what divides
            // pa-ís but not the first syllable of ai-re.
            case U'i': out.push_back({"i", SegmentKind::glide, false}); break;
            case U'í': out.push_back({"i", SegmentKind::vowel, true}); break;
            case U'u': case U'ü': out.push_back({"u", SegmentKind::glide, false}); break;
            case U'ú': out.push_back({"u", SegmentKind::vowel, true}); break;
            case U'y':
                // Before a vowel y is a consonant. At the end after u it is one too and makes the
                // u a vowel, so "muy" gives m, u, j. Elsewhere it acts as an unaccented i, so
                // "rey" ends in the pair "ei".
                if (in(kVowelLetters, next(i))) {
                    out.push_back(consonant("ʝ"));
                } else if (i + 1 == n && !out.empty() && out.back().phone == "u") {
                    out.back().kind = SegmentKind::vowel;
                    out.push_back(consonant("j"));
                } else {
                    out.push_back({"i", SegmentKind::glide, false});
                }
                break;
            case U'c':
                // In "acción" the first c sees another c and gives k; the second sees i and gives
                // θ.
                if (next(i) == U'h') {
                    out.push_back(consonant("ʧ"));
                    ++i;
                } else if (frontVowel(next(i))) {
                    out.push_back(consonant("θ"));
                } else {
                    out.push_back(consonant("k"));
                }
                break;
            case U'q':
                out.push_back(consonant("k"));
                if (next(i) == U'u') ++i;
                break;
            case U'g':
                // A final "ng" merges into one ŋ. In "gue" and "gui" the u is silent and skipped,
                // whereas "ü" does not match that test and falls to the last branch, so "güe"
                // keeps its u as a glide.
                if (i + 1 == n && !out.empty() && out.back().phone == "n") {
                    out.back().phone = "ŋ";
                } else if (frontVowel(next(i))) {
                    out.push_back(consonant("x"));
                } else if (next(i) == U'u' && frontVowel(next(i, 2))) {
                    out.push_back(consonant("ɡ"));
                    ++i;
                } else {
                    out.push_back(consonant("ɡ"));
                }
                break;
            case U'j': out.push_back(consonant("x")); break;
            case U'h':
                // Silent, but inside a word it keeps the vowels around it in separate syllables.
                if (i != 0 && i + 1 != n) out.push_back(consonant(""));
                break;
            case U'l':
                if (next(i) == U'l') {
                    out.push_back(consonant("ʎ"));
                    ++i;
                } else {
                    out.push_back(consonant("l"));
                }
                break;
            case U'r':
                if (next(i) == U'r') {
                    out.push_back(consonant("r"));
                    ++i;
                } else if (i == 0 || (!out.empty() && (out.back().phone == "n" || out.back().phone == "l" ||
                                                       out.back().phone == "s"))) {
                    out.push_back(consonant("r"));
                } else {
                    out.push_back(consonant("ɾ"));
                }
                break;
            case U'ñ': out.push_back(consonant("ɲ")); break;
            case U'v': out.push_back(consonant("b")); break;
            case U'z': out.push_back(consonant("θ")); break;
            case U'x':
                // Two segments, so that a syllable border can fall between them: "taxi" divides as
                // tak-si.
                out.push_back(consonant("k"));
                out.push_back(consonant("s"));
                break;
            default: out.push_back(consonant(utf8(std::u32string(1, c)))); break;
        }
    }
    return out;
}

bool isLiquid(const Segment& s) { return s.phone == "l" || s.phone == "r" || s.phone == "ɾ"; }

std::string joinedPhones(const std::vector<Segment>& segments, const std::vector<int>& positions) {
    std::string out;
    for (int p : positions) out += segments[static_cast<std::size_t>(p)].phone;
    return out;
}

std::string writtenSegment(const Segment& s) {
    if (s.kind != SegmentKind::glide) return s.phone;
    return s.phone == "i" ? "j" : "w";
}

// The rule-spelled phonemes of a word that is not an adverb in "-mente".
std::string spellWord(std::u32string_view word, Stress stress) {
    const std::string letters = utf8(cleanLetters32(word));
    std::vector<Segment> segments = letterToSegments(letters);
    const std::vector<Syllable> syllables = syllabify(segments);
    // Without a nucleus, as in "pst", nothing can carry stress, so the phones are joined unmarked.
    if (syllables.empty()) {
        std::string out;
        for (const Segment& s : segments) out += s.phone;
        return out;
    }
    const int k = stressedSyllableIndex(utf8(word), segments, syllables);
    std::string out;
    const int count = static_cast<int>(syllables.size());
    for (int i = 0; i < count; ++i) {
        const Syllable& syllable = syllables[static_cast<std::size_t>(i)];
        auto [before, rest] = renderNucleus(syllable, segments);
        std::string mark;
        if (i == k) {
            if (stress == Stress::primary) {
                mark = "ˈ";
                // A stressed e before n opens to ɛ when something follows the n, either in the
                // coda or as the next onset: "siento" gives "sjˈɛnto", while "tren" stays "tɾˈen".
                const bool codaStartsWithN =
                    !syllable.coda.empty() && segments[static_cast<std::size_t>(syllable.coda.front())].phone == "n";
                const bool closedBeyond = syllable.coda.size() > 1 ||
                                          (i + 1 < count && !syllables[static_cast<std::size_t>(i + 1)].onset.empty());
                if (rest == "e" && codaStartsWithN && closedBeyond) rest = "ɛ";
            } else if (stress == Stress::secondary) {
                mark = "ˌ";
            }
        } else if (stress == Stress::primary && i % 2 == 0 && i < k - 1) {
            // "responsabilidad" has its main stress at index 5, so syllables 0 and 2 get ˌ while
            // 4, right beside the stress, does not: "rˌesponsˌabilidˈad".
            mark = "ˌ";
        }
        // The mark stands directly before the vowel, after the onset and any leading glide, not at
        // the start of the syllable.
        out += joinedPhones(segments, syllable.onset);
        out += before;
        out += mark;
        out += rest;
        out += joinedPhones(segments, syllable.coda);
    }
    return out;
}

// The first scalar that is not a stress mark.
std::optional<char32_t> firstSound(std::u32string_view phonemes) {
    for (char32_t c : phonemes)
        if (!isStressMark(c)) return c;
    return std::nullopt;
}

std::optional<char32_t> lastSound(std::u32string_view phonemes) {
    for (auto it = phonemes.rbegin(); it != phonemes.rend(); ++it)
        if (!isStressMark(*it)) return *it;
    return std::nullopt;
}

// Character classes of the tokenizer, by a character's first scalar.
bool isNumber(char32_t c) { return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

// setText changes the iterator, so each thread has its own. If ICU cannot create one the result is
// null, the attempt is not repeated on that thread, and tokenizeIcu falls back to single code
// points.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(b) : nullptr;
    }();
    return breaks.get();
}

std::vector<Token> tokenizeIcu(const icu::UnicodeString& text) {
    std::vector<Token> tokens;
    std::string word;
    auto endWord = [&] {
        if (!word.empty()) tokens.push_back({std::move(word), true});
        word.clear();
    };
    auto character = [&](std::int32_t start, std::int32_t end) {
        const icu::UnicodeString piece(text, start, end - start);
        // The whole character is classed by its first scalar, so a combining accent stays with its
        // letter. Digits, white space and "_" end a word but leave no token: "ab1cd" gives "ab"
        // and "cd".
        const auto first = static_cast<char32_t>(piece.char32At(0));
        std::string bytes;
        piece.toUTF8String(bytes);
        if (isLetter(first)) {
            word += bytes;
            return;
        }
        endWord();
        if (u_isUWhiteSpace(static_cast<UChar32>(first)) || isNumber(first) || first == U'_') return;
        tokens.push_back({std::move(bytes), false});
    };
    icu::BreakIterator* breaks = characterBreaks();
    if (breaks) {
        breaks->setText(text);
        std::int32_t start = breaks->first();
        for (std::int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
            character(start, end);
        // Leave no pointer to the caller's text behind in the thread's iterator.
        breaks->setText(icu::UnicodeString());
    } else {
        for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) character(i, text.moveIndex32(i, 1));
    }
    endWord();
    return tokens;
}

}  // namespace

// ---- operations ---------------------------------------------------------------------------------

std::vector<Token> tokenize(std::string_view text) {
    return tokenizeIcu(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))));
}

bool isAcronym(std::string_view word) {
    const std::u32string w = decodeScalars(word);
    const std::u32string lowered = lower(w);
    // The second test rejects text without case, which upper-casing also leaves unchanged. "DVD"
    // passes; "ONU" contains vowels and is read as a word; a lone capital counts unless it is a
    // vowel or Y; six letters are too many.
    if (upper(w) != w || lowered == w) return false;
    const auto& names = letterNames();
    if (!std::all_of(lowered.begin(), lowered.end(), [&](char32_t c) { return names.count(c) != 0; })) return false;
    if (lowered.size() == 1) return !in(U"aeiouy", lowered[0]);
    if (lowered.size() < 2 || lowered.size() > 5) return false;
    return std::none_of(lowered.begin(), lowered.end(), [](char32_t c) { return in(kVowelLetters, c) || c == U'y'; });
}

std::string spellAcronym(std::string_view word) {
    const auto& names = letterNames();
    std::vector<std::string> spelled;
    for (char32_t c : lower(decodeScalars(word))) {
        const auto it = names.find(c);
        if (it != names.end()) spelled.push_back(wordToPhonemes(it->second, Stress::primary));
    }
    std::string out;
    for (std::size_t i = 0; i < spelled.size(); ++i) {
        // Names before the last have their main stress lowered to secondary, which leaves one main
        // stress for the whole: "DVD" gives "dˌeˌubedˈe" before sounds are adapted.
        if (i + 1 < spelled.size()) {
            std::u32string name = decodeScalars(spelled[i]);
            std::replace(name.begin(), name.end(), kPrimary, kSecondary);
            out += utf8(name);
        } else {
            out += spelled[i];
        }
    }
    return out;
}

std::string wordToPhonemes(std::string_view word, Stress stress) {
    std::u32string w = nfcLower(decodeScalars(word));
    // Adverbs read as their adjective followed by a stressed "mente". A loop, not recursion: a
    // long run of "mente" must not exhaust the stack.
    constexpr std::u32string_view kMente = U"mente";
    std::size_t adverbs = 0;
    // Seven letters leave at least two for the adjective, so "mente" on its own is spelled as a
    // plain word. "rápidamente" is cut to "rápida" and gives "rˈapida" plus "mˈente".
    while (stress == Stress::primary && w.size() >= 7 && w.ends_with(kMente)) {
        w.resize(w.size() - kMente.size());
        ++adverbs;
    }
    std::string out = spellWord(w, stress);
    for (std::size_t i = 0; i < adverbs; ++i) out += "mˈente";
    return out;
}

std::string cleanLetters(std::string_view word) { return utf8(cleanLetters32(decodeScalars(word))); }

std::vector<Segment> letterToSegments(std::string_view letters) { return segmentsOf(decodeScalars(letters)); }

std::vector<Syllable> syllabify(std::vector<Segment>& s) {
    // Signed positions: the ranges below are empty, not wrapped, for words of one or two segments.
    const int n = static_cast<int>(s.size());
    auto at = [&](int j) -> Segment& { return s[static_cast<std::size_t>(j)]; };
    auto is = [&](int j, SegmentKind kind) { return at(j).kind == kind; };
    using K = SegmentKind;
    // The passes from here to the nuclei turn some glides into vowels, and their order matters.
    // This one takes a glide that opens the word, alone or before a consonant, as in "isla".
    if (n >= 1 && is(0, K::glide) && (n == 1 || is(1, K::consonant))) at(0).kind = K::vowel;
    // A glide between consonants, or after a consonant at the end, has no vowel to lean on: the i
    // of "casi".
    for (int j = 1; j < n; ++j)
        if (is(j, K::glide) && is(j - 1, K::consonant) && (j == n - 1 || is(j + 1, K::consonant))) at(j).kind = K::vowel;
    // A liquid that opens the word splits the glide from the vowel after it: "liar" is li-ar.
    if (n > 2 && is(1, K::glide) && is(2, K::vowel) && isLiquid(at(0))) at(1).kind = K::vowel;
    // The same split after a consonant plus liquid, or after the trill: "cliente" is cli-en-te.
    // The range stops at n - 2 because j + 1 is read.
    for (int j = 2; j <= n - 2; ++j)
        if (is(j, K::glide) && is(j + 1, K::vowel) && isLiquid(at(j - 1)) &&
            (is(j - 2, K::consonant) || at(j - 1).phone == "r"))
            at(j).kind = K::vowel;
    // Of two glides in a row the second becomes the vowel, as in "ciudad"; in a run of three the
    // third then follows a vowel and stays a glide. This must come after the liquid rule: in
    // "triunfo" the u is still a glide when that rule looks at the i, so the i stays a glide and
    // the syllable is "tɾjun".
    for (int j = 1; j <= n - 1; ++j)
        if (is(j, K::glide) && is(j - 1, K::glide)) at(j).kind = K::vowel;

    std::vector<std::vector<int>> nuclei;
    bool open = false, holdsVowel = false;
    for (int j = 0; j < n; ++j) {
        if (is(j, K::consonant)) {
            open = false;
            continue;
        }
        const bool vowel = is(j, K::vowel);
        // A nucleus holds at most one vowel together with its glides. A second vowel starts a new
        // one, so "país" has two nuclei, while the a and i of "aire" share one. A consonant, even
        // the empty one left by h, closes it.
        if (!open || (vowel && holdsVowel)) {
            nuclei.emplace_back();
            open = true;
            holdsVowel = false;
        }
        nuclei.back().push_back(j);
        holdsVowel = holdsVowel || vowel;
    }
    if (nuclei.empty()) return {};

    std::vector<Syllable> syllables(nuclei.size());
    for (std::size_t i = 0; i < nuclei.size(); ++i) syllables[i].nucleus = nuclei[i];
    // Consonants before the first nucleus all go to its onset, just as those after the last all go
    // to its coda, whether or not they form a listed cluster.
    for (int j = 0; j < nuclei.front().front(); ++j) syllables.front().onset.push_back(j);
    for (std::size_t i = 0; i + 1 < nuclei.size(); ++i) {
        std::vector<int> between;
        for (int j = nuclei[i].back() + 1; j < nuclei[i + 1].front(); ++j) between.push_back(j);
        // A single consonant between nuclei goes to the right. Of several, the last two go right
        // if they form a listed cluster, otherwise just the last: "hombre" divides as om-bɾe,
        // "instante" as ins-tan-te.
        std::size_t onsetSize = between.empty() ? 0 : 1;
        if (between.size() >= 2) {
            const std::u32string pair = decodeScalars(at(between[between.size() - 2]).phone + at(between.back()).phone);
            if (std::find(kOnsetClusters.begin(), kOnsetClusters.end(), pair) != kOnsetClusters.end()) onsetSize = 2;
        }
        const std::size_t split = between.size() - onsetSize;
        syllables[i].coda.assign(between.begin(), between.begin() + static_cast<std::ptrdiff_t>(split));
        syllables[i + 1].onset.assign(between.begin() + static_cast<std::ptrdiff_t>(split), between.end());
    }
    for (int j = nuclei.back().back() + 1; j < n; ++j) syllables.back().coda.push_back(j);
    return syllables;
}

int stressedSyllableIndex(std::string_view word, const std::vector<Segment>& segments,
                          const std::vector<Syllable>& syllables) {
    // A written accent decides, wherever it is. Otherwise a final unaccented vowel, n or s puts
    // the stress on the last syllable but one, as in "casa", and other endings on the last, as in
    // "papel". The written letter counts, not the phone: "relax" ends in the phone s but the
    // letter x, so its last syllable is stressed. With no syllables the result is -1.
    const int count = static_cast<int>(syllables.size());
    for (int i = 0; i < count; ++i)
        for (int p : syllables[static_cast<std::size_t>(i)].nucleus)
            if (segments[static_cast<std::size_t>(p)].accented) return i;
    if (count <= 1 || word.empty()) return count - 1;
    const std::u32string w = decodeScalars(word);
    return in(U"aeiouns", w.back()) ? count - 2 : count - 1;
}

std::pair<std::string, std::string> renderNucleus(const Syllable& syllable, const std::vector<Segment>& segments) {
    // The returned pair divides where the stress mark belongs: leading glides first, then the
    // vowel and what follows it. In "buey" the nucleus is u, e, i; the last two match "ei", so the
    // pair is "w" and "A" and the word becomes "bwˈA".
    const auto& nucleus = syllable.nucleus;
    const std::size_t size = nucleus.size();
    auto segment = [&](std::size_t i) -> const Segment& { return segments[static_cast<std::size_t>(nucleus[i])]; };
    auto written = [&](std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t i = from; i < to; ++i) out += writtenSegment(segment(i));
        return out;
    };
    if (size >= 2 && segment(size - 1).kind == SegmentKind::glide && segment(size - 2).kind == SegmentKind::vowel) {
        if (const auto value = diphthong(decodeScalars(segment(size - 2).phone + segment(size - 1).phone)))
            return {written(0, size - 2), utf8(*value)};
    }
    // A nucleus without a vowel splits before its last segment, and an empty one gives two empty
    // strings.
    std::size_t split = size == 0 ? 0 : size - 1;
    for (std::size_t i = 0; i < size; ++i)
        if (segment(i).kind == SegmentKind::vowel) {
            split = i;
            break;
        }
    return {written(0, split), written(split, size)};
}

std::string applyAllophones(std::string_view phonemes, std::optional<char32_t> previous, bool fromLexicon) {
    const std::u32string p = decodeScalars(phonemes);
    std::u32string out;
    out.reserve(p.size() + 1);
    bool firstDone = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        // A lexicon pronunciation is kept as it stands, except that its first sound is adapted to
        // the word before it.
        if (isStressMark(c) || (fromLexicon && firstDone)) {
            out.push_back(c);
            continue;
        }
        std::optional<char32_t> next;
        for (std::size_t j = i + 1; j < p.size(); ++j)
            if (!isStressMark(p[j])) {
                next = p[j];
                break;
            }
        // Inside the word the left neighbour is the sound already written; for the first sound it
        // is the end of the previous word. With no neighbour, or after a nasal, b, d and ɡ stay
        // stops: in "invierno" n has become m, and the b after it stays b, giving "imbjˈeɾno".
        const std::optional<char32_t> before = firstDone ? std::optional<char32_t>(out.back()) : previous;
        const bool stopContext = !before || in(kNasalPhones, *before);
        firstDone = true;
        const bool lenites = next && (in(kVowelPhones, *next) || in(kLenitionFollowers, *next)) && !stopContext;
        switch (c) {
            // b softens to β whatever follows it, except t, while d and ɡ also need a vowel, glide
            // or liquid on their right. At the start of a phrase "dedo" gives "dˈeðo".
            case U'b': out.push_back((next == U't' || stopContext) ? U'b' : U'β'); break;
            case U'd': out.push_back(lenites ? U'ð' : U'd'); break;
            case U'ɡ': out.push_back(lenites ? U'ɣ' : U'ɡ'); break;
            case U'n':
                if (next && in(U"bpf", *next)) out.push_back(U'm');
                else if (next && in(U"ɡx", *next)) out.push_back(U'ŋ');
                else out.push_back(U'n');
                break;
            case U'p':
                out.push_back(U'p');
                if (next == U't') out.push_back(kLength);
                break;
            default: out.push_back(c); break;
        }
    }
    return utf8(out);
}

std::string renderOutput(const std::vector<Piece>& pieces) {
    std::string out;
    // A word leaves a space behind it; a closing mark first removes that space, and an opening
    // mark adds none after itself. The pieces "¿", "kˈe" and "?" give "¿kˈe?" plus a trailing
    // space that the trim below removes.
    for (const Piece& piece : pieces) {
        if (piece.isWord) {
            out += piece.text;
            out += ' ';
        } else if (among(kClosingMarks, piece.text)) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += piece.text;
            out += ' ';
        } else if (among(kOpeningMarks, piece.text)) {
            out += piece.text;
        } else {
            out += piece.text;
            out += ' ';
        }
    }
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto first = std::find_if_not(out.begin(), out.end(), blank);
    const auto last = std::find_if_not(out.rbegin(), out.rend(), blank).base();
    // When out holds nothing but blanks, first is the end and last the beginning, so the
    // comparison guards against a reversed range.
    return first < last ? std::string(first, last) : std::string();
}

std::string phonemize(std::string_view text, const KokoroAneLexicon& lexicon) {
    // ICU lengths are signed 32-bit, so input beyond INT32_MAX bytes is cut off here.
    icu::UnicodeString u = nfc(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(
                                                                                          std::min<std::size_t>(text.size(), INT32_MAX)))));
    u.findAndReplace(icu::UnicodeString(u'«'), icu::UnicodeString(u'“'));
    u.findAndReplace(icu::UnicodeString(u'»'), icu::UnicodeString(u'”'));
    // As a space, an apostrophe just separates words; left in place it would become a punctuation
    // token and show up in the output.
    u.findAndReplace(icu::UnicodeString(u'\''), icu::UnicodeString(u' '));
    const std::vector<Token> tokens = tokenizeIcu(u);

    std::vector<Item> items;
    items.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (!token.isWord) {
            items.push_back({ItemKind::punctuation, token.text, Stress::primary});
            continue;
        }
        const std::string lowered = utf8(lower(decodeScalars(token.text)));
        Stress stress = unstressedWords().count(lowered)        ? Stress::none
                        : secondaryStressWords().count(lowered) ? Stress::secondary
                                                                : Stress::primary;
        // A weak word at the end of the text or before a pause is fully stressed, which also opens
        // the lexicon to it below.
        if (stress != Stress::primary && (i + 1 == tokens.size() || among(kPauseMarks, tokens[i + 1].text)))
            stress = Stress::primary;
        // The acronym test needs the capitals of the original token, while the item carries the
        // lower-cased form that the lookups below use.
        items.push_back({isAcronym(token.text) ? ItemKind::acronym : ItemKind::word, lowered, stress});
    }

    std::vector<Piece> pieces;
    // inPhrase says that a sound has already been heard in the current phrase, and phraseSound is
    // the latest one; its value has meaning only while inPhrase is true.
    bool inPhrase = false;
    char32_t phraseSound = 0;
    for (const Item& item : items) {
        if (item.kind == ItemKind::punctuation) {
            pieces.push_back({item.text, false});
            if (among(kPauseMarks, item.text)) inPhrase = false;
            continue;
        }
        std::string phonemes;
        bool fromLexicon = false;
        if (item.kind == ItemKind::acronym) {
            phonemes = spellAcronym(item.text);
        } else {
            // Words with reduced stress skip the lexicon, and the rules spell them with the stress
            // asked for. If the lexicon does not supply "y", it becomes a bare "i", without the
            // mark the rules would add under full stress.
            if (item.stress == Stress::primary) {
                if (auto it = lexicon.caseSensitive.find(item.text); it != lexicon.caseSensitive.end()) {
                    phonemes = it->second;
                    fromLexicon = true;
                } else if (auto hit = lexicon.lower.find(item.text); hit != lexicon.lower.end()) {
                    phonemes = hit->second;
                    fromLexicon = true;
                }
            }
            if (!fromLexicon) phonemes = item.text == "y" ? "i" : wordToPhonemes(item.text, item.stress);
        }
        const std::u32string sounds = decodeScalars(
            applyAllophones(phonemes, inPhrase ? std::optional<char32_t>(phraseSound) : std::nullopt, fromLexicon));
        // A word that spells to nothing (letters outside the alphabet) leaves no piece: an empty
        // piece would put two spaces between its neighbours.
        if (sounds.empty()) continue;
        // The end of the previous word adapts too: spelled by rule, "con pan" gives "kom pˈan".
        // After a mark that is not a pause, such as a hyphen, the phrase goes on but the last
        // piece is not a word, so just the new word is adapted.
        if (inPhrase && !pieces.empty() && pieces.back().isWord) {
            std::u32string last = decodeScalars(pieces.back().text);
            if (const auto f = firstSound(sounds); f && !last.empty()) {
                if (last.back() == U'n' && (*f == U'p' || *f == U'b')) last.back() = U'm';
                else if (last.back() == U'n' && (*f == U'ɡ' || *f == U'x')) last.back() = U'ŋ';
                else if (last.back() == U'd' && in(U"aeiou", *f)) last.back() = U'ð';
                pieces.back().text = utf8(last);
            }
        }
        pieces.push_back({utf8(sounds), true});
        // Read from the adapted phonemes, so the next word meets the sound actually produced. If
        // there are only stress marks, the phrase state stays as it was.
        if (const auto s = lastSound(sounds)) {
            phraseSound = *s;
            inPhrase = true;
        }
    }
    return renderOutput(pieces);
}

}  // namespace vocalith::SpanishG2P
