// The readings snapshot of the English synthesis front ends: what Kokoro's and LuxTTS's normalisers
// say for every line of their corpus of everyday sentences is what the committed outputs say. A
// change that alters a reading fails here until its author has read the difference and taken it
// with scripts/readings --update.
#include "Vocalith/synthesis/luxtts/readings/EnglishFrontEndReadings.h"
#include "textnorm/readings/Snapshot.h"

#include <gtest/gtest.h>

namespace vocalith::readings {
namespace {

TEST(EnglishReadingsSnapshot, BothFrontEndsSayWhatIsCommitted) {
    const auto corpora = lexwright::readings::corpusFiles(VOCALITH_READINGS_CORPUS);
    ASSERT_FALSE(corpora.empty()) << "no corpus in " << VOCALITH_READINGS_CORPUS;
    const auto differences = lexwright::readings::compare(corpora, englishFrontEndEntryPoints);
    if (!differences.empty())
        ADD_FAILURE() << lexwright::readings::describe(differences, 50)
                      << "scripts/readings --update takes the new readings, once each is one you want";
}

}  // namespace
}  // namespace vocalith::readings
