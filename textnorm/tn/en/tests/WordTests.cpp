/*
 * Checks how word::parse speaks tokens that mix letters, digits and symbols, with one table shared
 * by the example and whole-token tests.
 */
#include <gtest/gtest.h>

#include "textnorm/tn/en/Word.h"
#include "textnorm/tn/testing/RuleCases.h"
#include "textnorm/tn/testing/WholeToken.h"

namespace lexwright::tn::en {
namespace {

using namespace lexwright::tn::testing;

// Digits are spelled singly, so "50%" is "five zero percent". Plain words, bare numbers and
// capitals with digits such as "MP3" are declined, though "mp3" is read.
constexpr Case kWord[] = {
    {"R&D", "R and D"},
    {"A+B", "A plus B"},
    {"#1", "hash one"},
    {"mp3", "mp three"},
    {"50%", "five zero percent"},
    {"hello", nothing},
    {"HELLO", nothing},
    {"123", nothing},
    {"MP3", nothing},
    {"B2B", nothing},
    {"abc123", "abc one two three"},
    {"a-b", nothing},
    {"e.g.", nothing},
    {"x,y", nothing},
    {"caf\u00E9", nothing},
    {"@home", "at home"},
    {"A/B", "A slash B"},
    {"and/or", nothing},
    {"AND/OR", nothing},
    {"++", "plus plus"},
    {"50\u00B0", "five zero degree"},
    {"\u00A92024", "copyright two zero two four"},
    {"\u20AC5", "euro five"},
    {"R&D\u00A0lab", nothing},
};

TEST(EnglishWord, Examples) { expect_cases(word::parse, kWord); }

TEST(EnglishWord, WholeToken) { expect_whole_tokens(word::parse, kWord); }

}  // namespace
}  // namespace lexwright::tn::en
