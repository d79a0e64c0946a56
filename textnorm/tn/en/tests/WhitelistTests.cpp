/*
 * Checks the fixed abbreviations, dotted initials and street names that whitelist::parse reads.
 * One table serves two tests, Examples and WholeToken, so a row added for one is also run by the
 * other, while Table looks at the keys of WHITELIST itself.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/en/Whitelist.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::en {
namespace {

using namespace lexwright::tn::testing;

// Case counts: "Dr." is read, "DR." and "dr." are not. "E.G." misses the entry that reads "e.g."
// and comes out as the initials "EG". Initials need at least two letters, so "A." is declined. A
// capitalized name in front changes the sense: "Oak Dr." is a drive, not a doctor.
constexpr Case kWhitelist[] = {
    {"Dr.", "doctor"},
    {" Dr. ", "doctor"},
    {"DR.", nothing},
    {"tv", "TV"},
    {"TV", nothing},
    {"ssn", "SSN"},
    {"SSN", nothing},
    {"401(k)", "four oh one k"},
    {"Prof", nothing},
    {"Jr", nothing},
    {"Sr", nothing},
    {"A.", nothing},
    {"Ph.D.", nothing},
    {"U.S.A.'s", nothing},
    {"U S A", nothing},
    {"A.\tB", nothing},
    {"\u00C9.U.", nothing},
    {"1.2", nothing},
    {"U.S.A.", "USA"},
    {"U. S. A.", "USA"},
    {"U.S", "US"},
    {"A.B.C", "ABC"},
    {"e.g.", "for example"},
    {"E.G.", "EG"},
    {"lbs.", "pounds"},
    {"", nothing},
    {" \t ", nothing},
    {"dr.", nothing},
    {"Mt.", "mount"},
    {"Rd.", "road"},
    // After a street's name or an ordinal, the abbreviation names the street.
    {"Main St.", "Main street"},
    {"Main St", "Main street"},
    {"5th St.", "fifth street"},
    {"Oak Dr.", "Oak drive"},
    {"Elm Rd", "Elm road"},
    {"42nd St", "forty second street"},
    {"main St.", nothing},
    {"MAIN St.", nothing},
    {"5 St.", nothing},
    {"Main Mt.", nothing},
    {"Main St. Louis", nothing},
};

TEST(EnglishWhitelist, Examples) { expect_cases(whitelist::parse, kWhitelist); }

TEST(EnglishWhitelist, Table) { expect_unique_keys(whitelist::WHITELIST, 43); }

TEST(EnglishWhitelist, WholeToken) { expect_whole_tokens(whitelist::parse, kWhitelist); }

}  // namespace
}  // namespace lexwright::tn::en
