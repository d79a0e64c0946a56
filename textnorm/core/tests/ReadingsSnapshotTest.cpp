// The readings snapshot: what each entry point says for every line of the corpus of everyday
// inputs is what the committed outputs say. A change that alters a reading fails here until its
// author has read the difference and taken it with scripts/readings --update.
#include "textnorm/readings/LexwrightEntryPoints.h"
#include "textnorm/readings/Snapshot.h"

#include <gtest/gtest.h>

namespace lexwright::readings {
namespace {

TEST(ReadingsSnapshot, EveryEntryPointSaysWhatIsCommitted) {
    const auto corpora = corpusFiles(LEXWRIGHT_READINGS_CORPUS);
    ASSERT_FALSE(corpora.empty()) << "no corpus in " << LEXWRIGHT_READINGS_CORPUS;
    const auto differences = compare(corpora, lexwrightEntryPoints);
    if (!differences.empty())
        ADD_FAILURE() << describe(differences, 50)
                      << "scripts/readings --update takes the new readings, once each is one you want";
}

}  // namespace
}  // namespace lexwright::readings
