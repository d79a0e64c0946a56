// From French text to the phoneme string: clean-up, tokens, fixed phrases, acronyms, elision,
// stress classes, hyphenated compounds, liaison between words and the join.

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <array>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Vocalith/synthesis/g2p/french/FrenchPhonology.h"
#include "Vocalith/synthesis/g2p/french/FrenchText.h"
#include "Vocalith/synthesis/frontend/UnicodeText.h"

namespace vocalith::FrenchPhonology {

namespace {

using Set = std::unordered_set<std::string_view>;

// The words are whole lower-case tokens that must follow one another. The phonemes are finished,
// stress included, and go out without a lookup or adaptPhonemes.
struct FixedPhrase {
    std::vector<std::string_view> words;
    std::string_view phonemes;
};

// Tried in this order, and the first that fits wins. Spellings must look as they do after cleanUp
// and tokenize: a straight apostrophe, and "est-ce" as one word because inner hyphens do not split
// it.
const std::vector<FixedPhrase>& fixedPhrases() {
    static const std::vector<FixedPhrase> p{
        {{"tout", "le", "monde"}, "tulmˈɔ̃d"},
        {{"parce", "que"}, "paʁskˌə"},
        {{"est-ce", "que"}, "ɛs kə"},
        {{"c'est-à-dire"}, "sɛtadˈiʁ"},
        {{"etc"}, "ɛtseteʁˈa"},
    };
    return p;
}

// Keys are what stands before the apostrophe. The sounds are raw and pass through adaptPhonemes
// before use. Each begins with a consonant, so the word before an elided one never links to it.
const std::unordered_map<std::string_view, std::string_view>& elisionPrefixes() {
    static const std::unordered_map<std::string_view, std::string_view> t{
        {"jusqu", "ʒysk"}, {"lorsqu", "lɔʁsk"}, {"puisqu", "pɥisk"}, {"quoiqu", "kwak"}, {"qu", "k"},
        {"l", "l"},        {"d", "d"},          {"j", "ʒ"},          {"m", "m"},         {"n", "n"},
        {"s", "s"},        {"t", "t"},          {"c", "s"},
    };
    return t;
}

// After a hyphen these keep only their consonant and are not looked up.
const std::unordered_map<std::string_view, std::string_view>& invertedClitics() {
    static const std::unordered_map<std::string_view, std::string_view> t{{"je", "ʒ"}, {"ce", "s"}};
    return t;
}

const Set& encliticPronouns() {
    static const Set s{"il", "ils", "on", "vous", "nous", "tu", "le", "la", "les", "en", "y", "lui", "leur"};
    return s;
}

const Set& functionWords() {
    static const Set s{
        "de",     "les",    "la",     "et",     "le",     "des",    "à",      "un",     "est",    "du",
        "en",     "une",    "que",    "qui",    "a",      "il",     "pour",   "dans",   "plus",   "sur",
        "au",     "ce",     "ou",     "se",     "qu",     "leur",   "aux",    "par",    "comme",  "mais",
        "autres", "vous",   "ne",     "tout",   "y",      "ils",    "on",     "leurs",  "peu",    "tous",
        "son",    "elle",   "cette",  "car",    "ces",    "sa",     "autre",  "elles",  "toute",  "ses",
        "chaque", "sans",   "sous",   "nous",   "entre",  "très",   "nos",    "dont",   "où",     "vos",
        "tel",    "quand",  "lors",   "vers",   "eu",     "toutes", "tels",   "près",   "non",    "celles",
        "furent", "me",     "ceux",   "notre",  "quel",   "cet",    "telle",  "quelle", "je",     "ni",
        "mes",    "chez",   "ça",     "quant",  "dès",    "votre",  "faut",   "sommes", "l",      "d",
        "j",      "m",      "n",      "s",      "t",      "c",      "jusqu",  "lorsqu", "puisqu", "te",
        "tu",     "mon",    "ma",     "ton",    "ta",     "pas",    "contre",
    };
    return s;
}

// "lui" is secondary only as a word of its own; after a hyphen encliticPronouns makes it
// unstressed.
const Set& secondaryStressWords() {
    static const Set s{"avec",     "aussi",  "plusieurs", "cela",    "ainsi",  "beaucoup", "après",
                       "plupart",  "quelques", "encore",  "soit",    "assez",  "parmi",    "toujours",
                       "afin",     "presque", "alors",    "avant",   "mieux",  "durant",   "tandis",
                       "rien",     "depuis", "comment",   "quelque", "néanmoins", "jamais", "loin",
                       "autour",   "toutefois", "lorsque", "puisque", "lui"};
    return s;
}

const Set& punctuationMarks() {
    static const Set s{",", ".", "!", "?", ";", ":", "—", "…", "(", ")", "«", "»", "\"", "“", "”"};
    return s;
}

// One unit of the output between the two loops of phonemize. For punctuation `phonemes` holds the
// mark itself; for words `word` is the spelling that applyLiaison reads to choose the linking
// sound.
struct Item {
    bool isWord = false;
    std::string phonemes;
    std::string word;
    bool hAspire = false;
    bool spaceBefore = false;
};

bool isWhiteSpace(UChar32 c) { return u_isUWhiteSpace(c); }

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty text is found everywhere and the loop would not end.
std::string replaceText(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Composing first matters because the tables and spelling tests hold accented letters as single
// characters: an "e" followed by a combining accent would miss "très". If ICU fails, the text goes
// on as it came.
std::string cleanUp(std::string_view text) {
    auto u = synthesis::fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        auto composed = nfc->normalize(u, status);
        if (U_SUCCESS(status)) u = composed;
    }
    std::string out = synthesis::toUtf8(u);
    out = replaceText(std::move(out), "’", "'");
    out = replaceText(std::move(out), "«", "“");
    return replaceText(std::move(out), "»", "”");
}

// Function words are tested first, so a word put in both sets would be unstressed. An empty core,
// left by a lone "l'", falls through to primary.
Stress stressClass(const std::string& word) {
    if (functionWords().contains(word)) return Stress::unstressed;
    if (secondaryStressWords().contains(word)) return Stress::secondary;
    return Stress::primary;
}

// Example: "a--b" gives "a" and "b". With no separator left, `end` is the text's size and the next
// `start` lies beyond it, which ends the loop.
std::vector<std::string> splitDropEmpty(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(at, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Reads the parts one by one, then links neighbours as phonemize links words. Each part must add
// exactly one reading, since the second loop uses the same index for the spelling and the sound.
WordReading readCompound(const std::string& core, const Lookup& lookup) {
    const auto parts = splitDropEmpty(core, '-');
    std::vector<WordReading> readings;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        if (i == 0) {
            // Only the first part asks functionWords, and it is never given secondary stress:
            // "est" in "est-ce" is unstressed.
            readings.push_back(phonemizeWord(part, functionWords().contains(part) ? Stress::unstressed : Stress::primary, lookup));
        } else if (part == "t") {
            // The "t" of "a-t-il" is just its consonant, so it bypasses the lookup.
            readings.push_back({"t", false});
        } else if (const auto it = invertedClitics().find(part); it != invertedClitics().end()) {
            readings.push_back({std::string(it->second), false});
        } else if (encliticPronouns().contains(part)) {
            readings.push_back(phonemizeWord(part, Stress::unstressed, lookup));
        } else if (part == "moi" || part == "toi") {
            readings.push_back(phonemizeWord(part, Stress::secondary, lookup));
        } else {
            readings.push_back(phonemizeWord(part, Stress::primary, lookup));
        }
    }
    WordReading out;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const bool links = i + 1 < readings.size() && !readings[i + 1].hAspire &&
                           startsWithVowelSound(readings[i + 1].phonemes);
        out.phonemes += links ? applyLiaison(parts[i], readings[i].phonemes) : readings[i].phonemes;
    }
    // The word before meets only the start of the compound, so the first part alone decides
    // whether it may link.
    out.hAspire = !readings.empty() && readings.front().hAspire;
    return out;
}

}  // namespace

namespace {

// Extended grapheme clusters as [start, end) offsets. Making a break iterator costs more than
// tokenising a sentence, so each thread keeps one.
std::vector<std::pair<std::int32_t, std::int32_t>> clustersOf(const icu::UnicodeString& text) {
    // An iterator carries its text and position, so threads cannot share one. The initialiser runs
    // once per thread; if it fails, that thread keeps using synthesis::graphemes.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    if (!iterator) return synthesis::graphemes(text);
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    // The iterator outlives the string it is given, so each call has to set its own text before
    // reading a boundary.
    iterator->setText(text);
    std::int32_t start = iterator->first();
    for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        out.emplace_back(start, end);
    return out;
}

}  // namespace

// A word is a run of letters, with apostrophes and hyphens inside it when a letter follows; other
// clusters become single tokens. White space, digits and underscores give no token. "l'ami, 3
// fois" yields "l'ami", "," and "fois", the last with spaceBefore set.
std::vector<Token> tokenize(std::string_view text) {
    const auto u = synthesis::fromUtf8(text);
    const auto clusters = clustersOf(u);
    const auto first = [&](std::size_t i) { return u.char32At(clusters[i].first); };
    const auto isLetterAt = [&](std::size_t i) { return i < clusters.size() && synthesis::isLetter(first(i)); };
    const auto is = [&](std::size_t i, UChar32 c) {
        // The cluster must be one UTF-16 unit, so an apostrophe or hyphen carrying a combining
        // mark does not match.
        return i < clusters.size() && clusters[i].second - clusters[i].first == 1 && u.charAt(clusters[i].first) == c;
    };
    const auto textOf = [&](std::size_t from, std::size_t to) {
        return synthesis::toUtf8(icu::UnicodeString(u, clusters[from].first, clusters[to - 1].second - clusters[from].first));
    };

    std::vector<Token> tokens;
    bool pendingSpace = false;
    std::size_t i = 0;
    while (i < clusters.size()) {
        const UChar32 c = first(i);
        if (isWhiteSpace(c)) {
            pendingSpace = true;
            ++i;
        } else if (synthesis::isLetter(c)) {
            const std::size_t start = i;
            while (isLetterAt(i)) ++i;
            while ((is(i, '\'') || is(i, '-')) && isLetterAt(i + 1)) {
                // Skips the mark and the letter after it, already checked by the condition. The
                // hyphen of "mot-" has no letter behind it and is left to become its own token.
                i += 2;
                while (isLetterAt(i)) ++i;
            }
            // Keeps the apostrophe of a detached "l'" on the word, which is how phonemize
            // recognises an elision standing alone.
            if (is(i, '\'')) ++i;
            tokens.push_back({textOf(start, i), true, pendingSpace});
            pendingSpace = false;
        } else if (synthesis::isNumeric(c) || is(i, '_')) {
            // Dropped without clearing pendingSpace, so a space before a number still counts for
            // the token after it.
            ++i;
        } else {
            tokens.push_back({textOf(i, i + 1), false, pendingSpace});
            pendingSpace = false;
            ++i;
        }
    }
    return tokens;
}

std::string joinPieces(const std::vector<Piece>& pieces) {
    std::string out;
    bool pendingSpace = false;
    bool previousIsWord = false;
    for (const auto& piece : pieces) {
        // A space before an empty piece is carried to the next one with text, so a word without
        // sound does not swallow it.
        pendingSpace = pendingSpace || piece.spaceBefore;
        if (piece.text.empty()) continue;
        // Two neighbouring words are parted even without a space in the text, as with "a" and "b"
        // from "a4b".
        if (!out.empty() && (pendingSpace || (piece.isWord && previousIsWord))) out += ' ';
        out += piece.text;
        previousIsWord = piece.isWord;
        pendingSpace = false;
    }
    return out;
}

// Builds the items first and links them in a second loop, because liaison needs the next word's
// sound. FrenchG2P runs this twice, first only to collect unknown words. Which words are looked up
// should therefore not depend on the pronunciations found: one asked for only in the second run
// would never reach the fallback.
std::string phonemize(std::string_view text, const IsKnown& isKnown, const Lookup& lookup) {
    const auto tokens = tokenize(cleanUp(text));
    std::vector<std::string> lowered;
    lowered.reserve(tokens.size());
    for (const auto& t : tokens) lowered.push_back(t.isWord ? detail::lowercased(t.text) : t.text);

    std::vector<Item> items;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (!token.isWord) {
            items.push_back({false, token.text, "", false, token.spaceBefore});
            continue;
        }

        bool phrase = false;
        for (const auto& p : fixedPhrases()) {
            const std::size_t n = p.words.size();
            if (i + n > tokens.size()) continue;
            bool match = true;
            for (std::size_t j = 0; j < n && match; ++j)
                match = tokens[i + j].isWord && lowered[i + j] == p.words[j];
            if (!match) continue;
            // The phrase keeps its last word as spelling, because that word's ending is what may
            // link to the next item.
            items.push_back({true, std::string(p.phonemes), lowered[i + n - 1], false, token.spaceBefore});
            // The loop's own increment covers the remaining word of the phrase.
            i += n - 1;
            phrase = true;
            break;
        }
        if (phrase) continue;

        std::string lower = lowered[i];
        const bool endedWithApostrophe = lower.ends_with('\'');
        while (lower.ends_with('\'')) lower.pop_back();

        // Takes the token's original text, since `lower` has lost the capitals. It precedes
        // elision and stress, so a spelled acronym is not given a stress class here.
        if (isAcronym(token.text)) {
            items.push_back({true, spellLetters(lower), lower, false, token.spaceBefore});
            continue;
        }

        // Elision. A word the lexicon knows whole stays whole ("c'est" keeps its "s"); only an
        // unknown word is split at its apostrophe.
        std::string prefixSound;
        std::string core = lower;
        // A lone "qu'" leaves an empty core, which skips the word readings below, and the item is
        // just the sound "k".
        if (endedWithApostrophe && elisionPrefixes().contains(lower)) {
            prefixSound = elisionPrefixes().at(lower);
            core.clear();
        } else if (const auto at = lower.find('\''); at != std::string::npos && !isKnown(lower)) {
            // Only the part before the first apostrophe is tried: an unknown "l'ami" splits into
            // "l" and "ami", while "aujourd'hui" stays whole because "aujourd" is no prefix.
            if (const auto it = elisionPrefixes().find(std::string_view(lower).substr(0, at));
                it != elisionPrefixes().end()) {
                prefixSound = it->second;
                core = lower.substr(at + 1);
            }
        }

        // Classed by the core, not the whole word: "qu'il" split at its apostrophe is unstressed
        // because "il" is.
        Stress stress = stressClass(core);
        // The last word of the text or before a listed mark takes full stress whatever its class:
        // "avec" is secondary inside a sentence but primary in "avec."
        if (stress != Stress::primary && (i + 1 == tokens.size() || punctuationMarks().contains(tokens[i + 1].text)))
            stress = Stress::primary;

        WordReading reading;
        // Neither stress set holds a hyphenated word, so such a core arrives here as primary and
        // is read part by part.
        if (core.find('-') != std::string::npos && stress == Stress::primary)
            reading = readCompound(core, lookup);
        else if (!core.empty())
            reading = phonemizeWord(core, stress, lookup);

        // Added after the core was stressed, so the mark stays on the core's vowel and the prefix
        // has none.
        if (!prefixSound.empty()) reading.phonemes = adaptPhonemes(prefixSound, "") + reading.phonemes;
        items.push_back({true, std::move(reading.phonemes), std::move(core), reading.hAspire, token.spaceBefore});
    }

    std::vector<Piece> pieces;
    pieces.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (!item.isWord) {
            pieces.push_back({false, item.phonemes, item.spaceBefore});
            continue;
        }
        // Punctuation between two words prevents a link, as does an h aspiré or a next word that
        // starts with a consonant or has no sound.
        const bool links = i + 1 < items.size() && items[i + 1].isWord && !items[i + 1].hAspire &&
                           startsWithVowelSound(items[i + 1].phonemes);
        pieces.push_back({true, links ? applyLiaison(item.word, item.phonemes) : item.phonemes, item.spaceBefore});
    }
    return joinPieces(pieces);
}

}  // namespace vocalith::FrenchPhonology
