#include <gtest/gtest.h>

#include "textnorm/itn/en/Electronic.h"
#include "textnorm/itn/testing/Cases.h"

namespace lexwright::itn::en {
namespace {

using testing::TextCase;
using testing::nothing;

TEST(EnglishElectronic, ReadsSpokenAddresses) {
    const TextCase cases[] = {
        {"alpha dot beta at gamma dot d", "alpha.beta@gamma.d"},
        {"Alpha dot Beta at Gamma dot two", "Alpha.Beta@Gamma.2"},
        {"alpha underscore beta at x ray dot d", "alpha_beta@xray.d"},
        {"meet me at noon", nothing},
        {"meet me at the station dot", nothing},
        {"h t t p s colon slash slash gamma dot delta slash docs", "https://gamma.delta/docs"},
        {"http colon slash slash gamma dot d", "http://gamma.d"},
        {"w w w dot gamma dot d", "www.gamma.d"},
        {"gamma dot d", "gamma.d"},
        {"gamma dot delta is great", "gamma.delta is great"},
        {"bob at gamma dot d is mine", "bob@gamma.d is mine"},  // a stop word is not glued to a letter
        {"gamma dot x ray", "gamma.x ray"},  // the domain ends at the label after its last "dot"
        {"tom at mail dot com i think", "tom@mail.com i think"},  // a lone letter after a word label
        {"gamma dot delta x", "gamma.delta x"},
        {"gamma dot d e", "gamma.de"},  // letters spelled one by one stay one label
        {"two dot twenty five dot double five", "2.twenty5.double5"},  // a digit word after a word label is no letter
        {"version two dot", nothing},
        {"alpha dash one at gamma dot d", "alpha-1@gamma.d"},
        {"dot net at gamma dot d", "dot net@gamma.d"},
        {"  W W W Dot Gamma Dot D  ", "www.Gamma.D"},
        {"gamma dot ! d", "gamma. ! d"},
    };
    testing::expect_cases(electronic::parse, cases);
}

// In the user part a lone "o" is the letter, as in the domain; "oh" and "zero" stay digits.
TEST(EnglishElectronic, LoneOIsALetterInTheUserPart) {
    const TextCase cases[] = {
        {"b o b at gamma dot d", "bob@gamma.d"},
        {"b oh b at gamma dot d", "b0b@gamma.d"},
        {"b zero b at gamma dot d", "b0b@gamma.d"},
        {"alpha at o dot d", "alpha@o.d"},
    };
    testing::expect_cases(electronic::parse, cases);
}

// The user part begins after the last stop word before "at"; the words before it stay as spoken.
TEST(EnglishElectronic, UserPartBeginsAfterTheLastStopWord) {
    const TextCase cases[] = {
        {"my email is bob at gamma dot d", "my email is bob@gamma.d"},
        {"My Email Is Bob at Gamma dot d", "My Email Is Bob@Gamma.d"},
        {"write to alpha dot beta at gamma dot d", "write to alpha.beta@gamma.d"},
        {"this is at gamma dot d", nothing},
        {"alpha dot beta at gamma dot d", "alpha.beta@gamma.d"},
        {"bob at gamma dot delta is mine", "bob@gamma.delta is mine"},
    };
    testing::expect_cases(electronic::parse, cases);
}

TEST(EnglishElectronic, CasePositionsFollowTheCharacters) {
    const TextCase cases[] = {
        // "İ" grows when lower-cased; the parts are still cut at the right characters.
        {"İx at gamma dot d", "İx@gamma.d"},
        {"İİ dot gamma dot d", nothing},
        {"gamma dot İİ", "gamma. İİ"},
    };
    testing::expect_cases(electronic::parse, cases);
}

}  // namespace
}  // namespace lexwright::itn::en
