// Sentences over the generated French lexicon (espeak-ng's readings of words of Debian's French
// word list): the expected strings are made here from the entries by the rules, never copied from
// the output.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "Vocalith/synthesis/g2p/french/FrenchG2P.h"
#include "Vocalith/synthesis/g2p/lexicon/KokoroAneLexicon.h"

namespace vocalith {
namespace {

const KokoroAneLexicon& frLexicon() {
    static const KokoroAneLexicon l = loadLexiconCache(FR_LEXICON_CACHE);
    return l;
}

std::string withoutMarks(std::string p) {
    for (const std::string mark : {"ˈ", "ˌ"})
        for (auto at = p.find(mark); at != std::string::npos; at = p.find(mark)) p.erase(at, mark.size());
    return p;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Words whose reading is their entry as it stands: eight letters or more (longer than every word
// of the stress and fixed tables), a last letter that takes no liaison consonant, one primary mark.
std::vector<std::string> plainWords() {
    std::vector<std::string> words;
    for (const auto& [word, reading] : frLexicon().lower) {
        const char last = word.back();
        if (word.size() >= 8 && std::string_view("sxzntdfp").find(last) == std::string_view::npos &&
            (last >= 'a' && last <= 'z') && count(reading, "ˈ") == 1 && count(reading, "ˌ") == 0)
            words.push_back(word);
    }
    std::sort(words.begin(), words.end());
    return words;
}

FrenchG2P g2pWithoutFallback() {
    return FrenchG2P(frLexicon(), [](const std::string& word) -> std::optional<std::string> {
        throw std::logic_error("asked the fallback for " + word);
    });
}

TEST(FrenchLexiconSentences, ContentWordsReadAsTheirEntries) {
    const auto words = plainWords();
    ASSERT_GE(words.size(), 200u);
    auto g2p = g2pWithoutFallback();
    for (std::size_t s = 0; s + 6 <= 200; s += 6) {
        // "W1 w2 w3, w4 w5 w6."
        std::string text, expected;
        for (std::size_t i = 0; i < 6; ++i) {
            const auto& w = words[s + i];
            std::string written = w;
            if (i == 0) written[0] = static_cast<char>(written[0] - 'a' + 'A');  // a capital reads the same
            const std::string tail = i == 2 ? "," : i == 5 ? "." : "";
            text += (i ? " " : "") + written + tail;
            expected += (i ? " " : "") + frLexicon().lower.at(w) + tail;
        }
        EXPECT_EQ(g2p.phonemize(text), expected) << text;
    }
}

TEST(FrenchLexiconSentences, FunctionWordsLoseTheirStressAndLinkBeforeAVowel) {
    const auto words = plainWords();
    const auto& lower = frLexicon().lower;
    ASSERT_TRUE(lower.contains("les") && lower.contains("de"));
    const auto startsWith = [&](std::string_view letters) {
        return [&lower, letters](const std::string& w) {
            return letters.find(withoutMarks(lower.at(w))[0]) != std::string_view::npos;
        };
    };
    const auto vowelWord = std::find_if(words.begin(), words.end(), startsWith("aeiouy"));
    const auto consonantWord = std::find_if(words.begin(), words.end(), startsWith("bdfklmpstvz"));
    ASSERT_NE(vowelWord, words.end());
    ASSERT_NE(consonantWord, words.end());
    // "les" reads as its bare entry; before a vowel its last sound is a vowel, so it gains "z".
    const std::string les = withoutMarks(lower.at("les"));
    ASSERT_TRUE(les.back() == 'e' || les.back() == 'a');
    auto g2p = g2pWithoutFallback();
    EXPECT_EQ(g2p.phonemize("les " + *vowelWord), les + "z " + lower.at(*vowelWord));
    EXPECT_EQ(g2p.phonemize("les " + *consonantWord), les + " " + lower.at(*consonantWord));
    EXPECT_EQ(g2p.phonemize("de " + *consonantWord + " de"),
              withoutMarks(lower.at("de")) + " " + lower.at(*consonantWord) + " " + lower.at("de"));
}

}  // namespace
}  // namespace vocalith
