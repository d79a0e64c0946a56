// The French front end's neural fallback over the whole road: the multilingual stand-in published
// on a local hub, fetched into the synthesis models folder, loaded by the shared model and asked
// for every word the lexicon lacks.

#include <gtest/gtest.h>

#include <cstdlib>

#include "Vocalith/synthesis/g2p/french/FrenchG2P.h"
#include "Vocalith/synthesis/frontend/MultilingualG2PModel.h"
#include "Vocalith/testkit/synthesis/frontend/G2PRoadFixture.h"

using namespace vocalith;

// CI is cleared for the whole binary (KokoroAneEnglishRoadTest.cpp) and for each test by the
// fixture, so that a load failure is thrown and checked.
class FrenchFallbackRoad : public test::G2PRoadTest {
protected:
    FrenchFallbackRoad() : G2PRoadTest(G2P_STANDINS) {}
};

TEST_F(FrenchFallbackRoad, EveryUnknownWordGetsTheModelsPronunciation) {
    KokoroAneLexicon lexicon;
    lexicon.lower = {{"les", "le"}, {"amis", "ami"}};
    FrenchG2P g2p(lexicon, multilingualFrenchFallback());

    // Before the models are fetched the load fails, and the call says so.
    const auto e = testsupport::catchError<MultilingualG2PError>([&] { g2p.phonemize("les zorglub"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->errorCase(), MultilingualG2PError::Case::modelLoadFailed);

    fetchMultilingual();
    // The stand-in answers the word's own characters, one piece each; joined, they pass through
    // the adaptation ("g" becomes "ɡ") and take the stress.
    EXPECT_EQ(g2p.phonemize("Les amis zorglub, blip et hop"), "lez amˈi zorɡlˈub, blˈip et hˈop");
}
