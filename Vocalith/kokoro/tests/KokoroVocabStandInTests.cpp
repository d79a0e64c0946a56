#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Vocalith/kokoro/KokoroAneVocab.h"
#include "Vocalith/testkit/kokoro/KokoroVocabStandIns.h"
#include "platform/testsupport/TempDir.h"

using namespace vocalith;

// Every stand-in file loads whole through the vocabulary, with ids 1 to at most 177, and each of
// its symbols encodes alone to its own id.
TEST(KokoroVocabStandIns, EveryVariantLoadsAndEncodesEachSymbol) {
    testsupport::TempDir dir;
    for (KokoroAneVariant variant : KokoroAneVariant::allCases()) {
        const auto& symbols = test::kokoroStandInSymbols(variant);
        const auto vocab = KokoroAneVocab::load(test::writeKokoroStandInVocab(dir / std::string(variant.rawValue()), variant));
        EXPECT_EQ(vocab.map().size(), symbols.size()) << variant.rawValue();
        std::set<std::int32_t> ids;
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            // An id is the symbol's place counted from 1, as 0 marks both ends of an encoding: the
            // third symbol must give 0, 3, 0.
            const auto id = static_cast<std::int32_t>(i + 1);
            EXPECT_EQ(vocab.encode(symbols[i]), (std::vector<std::int32_t>{0, id, 0})) << variant.rawValue() << " " << symbols[i];
            ids.insert(id);
        }
        // The set is ordered, so its first and last elements are the lowest and highest ids.
        EXPECT_EQ(*ids.begin(), 1);
        EXPECT_LE(*ids.rbegin(), test::kokoroStandInMaxId) << variant.rawValue();
        for (const char* shared : {" ", "ˈ", "T", "t"})
            EXPECT_EQ(vocab.map().count(shared), 1u) << variant.rawValue() << " lacks " << shared;
    }
    // A few symbols the front ends write that a look-alike would miss.
    const auto english = KokoroAneVocab::load(test::writeKokoroStandInVocab(dir / "en", KokoroAneVariant::english));
    EXPECT_EQ(english.encode("ˈɡʊd, ˈwɝld").size(), 2u + 11u - 1u) << "only U+025D is missing";
    const auto french = KokoroAneVocab::load(test::writeKokoroStandInVocab(dir / "fr", KokoroAneVariant::french));
    // Eight symbols, because the combining tilde counts apart from the vowel under it.
    EXPECT_EQ(french.encode("tulmˈɔ̃d").size(), 2u + 8u);
    const auto mandarin = KokoroAneVocab::load(test::writeKokoroStandInVocab(dir / "zh", KokoroAneVariant::mandarin));
    EXPECT_EQ(mandarin.encode("ㄏ穵ㄦ1 我3").size(), 2u + 7u);
}
