/*
 * Pins how mail and web addresses are spelled out in French, one character at a time. A single
 * table holds the accepted addresses with their spelling and the texts to decline, and it feeds
 * both tests.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/fr/Electronic.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::fr {
namespace {

using namespace lexwright::tn::testing;

constexpr Case kElectronic[] = {
    {"contact.service@exemple.fr", "c o n t a c t point s e r v i c e arobase e x e m p l e point f r"},
    {"https://www.site.fr", "h t t p s deux-points barre oblique barre oblique w w w point s i t e point f r"},
    {"a@b", "a arobase b"},
    {"@b", nothing},
    {"a@", nothing},
    {"a@b@c", nothing},
    {"Info_2@x-y.fr", "i n f o tiret bas deux arobase x tiret y point f r"},
    {"a+b@x.fr", "a b arobase x point f r"},
    {"caf\u00E9@x.fr", "c a f arobase x point f r"},
    {"https://", "h t t p s deux-points barre oblique barre oblique"},
    {"HTTP://A.FR/x", "h t t p deux-points barre oblique barre oblique a point f r barre oblique x"},
    {"www.ab.fr", "w w w point a b point f r"},
    {"ftp://ab.fr", nothing},
    {"ab.fr", nothing},
    {"www", nothing},
    {"http://a:8080/~b",
     "h t t p deux-points barre oblique barre oblique a deux-points huit zero huit zero barre oblique tilde b"},
    {"x@a..b", "x arobase a point  point b"},
    {"a?b=1&c#d%e@x.fr", "a b un c d e arobase x point f r"},
    {"mon adresse a@b.fr", nothing},  // changed: an address holds no blank, so no word is spelled
    {"www.a b.fr", nothing},          // changed: likewise
    {"", nothing},
};

TEST(FrenchElectronic, Examples) { expect_cases(electronic::parse, kElectronic); }

TEST(FrenchElectronic, WholeToken) { expect_whole_tokens(electronic::parse, kElectronic, "adresse"); }

}  // namespace
}  // namespace lexwright::tn::fr
