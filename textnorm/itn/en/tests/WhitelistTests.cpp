/*
 * Pairs spoken English with its expected written form in tables that are handed to expect_cases
 * together with whitelist::parse. A row ending in nothing expects no result, not the input handed
 * back. The rows separate phrases replaced inside a longer text from entries that count only as
 * the whole text.
 */
#include <gtest/gtest.h>

#include "textnorm/itn/en/Whitelist.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(EnglishWhitelist, ReplacesPhrases) {
    // A capital at the start of the phrase carries over: "Doctor" gives "Dr.". Different phrases
    // in one text are each replaced, but a repeated one only at its first place, so "doctor
    // doctor" keeps its second word.
    const TextCase cases[] = {
        {"doctor", "dr."},
        {"Doctor Smith", "Dr. Smith"},
        {"doctor who", "dr. who"},
        {"Mister Jones and Misses Jones", "Mr. Jones and Mrs. Jones"},
        {"for example", "e.g."},
        {"For example this", "E.g. this"},
        {"seven eleven", "7-eleven"},
        {"l g a eleven fifty socket", "LGA 1150 socket"},
        {"s and p five hundred index", "S&P 500 index"},
        {"v o z", "VOZ"},
        {"V O Z", "VOZ"},
        {"the v o z card", nothing},
        {"doctors", nothing},
        {"saint louis", "st. louis"},
        {"doctor doctor", "dr. doctor"},
        {"hello", nothing},
    };
    testing::expect_cases(whitelist::parse, cases);
}

TEST(EnglishWhitelist, WholeTokenEntriesAndUntrimmedText) {
    // Blanks around a whole-text entry are dropped, while a replaced phrase keeps those around it.
    const TextCase cases[] = {
        {"  c u d n n ", "cuDNN"},
        {"Cat Five E", "CAT5e"},
        {"p c i e x eight", "PCIe x8"},
        {"a cat five e cable", nothing},
        {" doctor ", " dr. "},
        {"Saint Mister", "St. Mr."},
    };
    testing::expect_cases(whitelist::parse, cases);
}

// Lower-casing changes the length of some characters: "İ" grows from 2 to 3 bytes, "ẞ" shrinks
// from 3 to 2. Only the phrase is replaced; every other character stays as written.
TEST(EnglishWhitelist, CutsTheTokenAsWritten) {
    // In "İstanbul doctor" the phrase starts at byte 10 as written but at byte 11 once
    // lower-cased, so an offset found in the lower-cased text would cut off the "d".
    const TextCase cases[] = {
        {"İstanbul doctor", "İstanbul dr."},
        {"ẞ doctor Smith", "ẞ dr. Smith"},
        {"İİ Mister Jones and İ Misses Jones", "İİ Mr. Jones and İ Mrs. Jones"},
        {"Doctor İnce", "Dr. İnce"},
        {"DOCTOR Smith", "Dr. Smith"},
        {"Ölçek doctor", "Ölçek dr."},
    };
    testing::expect_cases(whitelist::parse, cases);
}

TEST(EnglishWhitelist, MatchesWholeWordsOnly) {
    // A match inside a longer word must not end the search: "doctors and doctor" still changes its
    // last word.
    const TextCase cases[] = {
        {"doctors", nothing},
        {"saintly", nothing},
        {"the doctoral thesis", nothing},
        {"misterious", nothing},
        {"doctors and doctor", "doctors and dr."},
        {"saint louis", "st. louis"},
        {"ask the doctor.", "ask the dr.."},
        {"(doctor) Smith", "(dr.) Smith"},
        {"doctor,saint", "dr.,st."},
        {"Doctor\tSmith", "Dr.\tSmith"},
        {"seven elevens", nothing},
        {"at the seven eleven", "at the 7-eleven"},
        {"doctor doctor", "dr. doctor"},
        // Symbols are no word boundary; punctuation is.
        {"$doctor", nothing},
        {"doctor+", nothing},
        {"mister_smith", "mr._smith"},
        {"seven eleven-mister", "7-eleven-mr."},
    };
    testing::expect_cases(whitelist::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::en
