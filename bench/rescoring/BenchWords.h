/*
 * Builds pronounceable words and garbles them with random letter edits, all drawn from the
 * caller's generator, so a seed repeats its words only while the order of calls stays the same.
 */
#pragma once
// Made-up words for the rescoring benchmarks: terms, filler and misheard terms.

#include <random>
#include <string>

namespace vocalith::bench {

// Both length bounds are inclusive, and minLength must not exceed maxLength.
inline std::string madeUpWord(std::mt19937& random, int minLength, int maxLength) {
    static const std::string consonants = "bcdfghjklmnprstvwz", vowels = "aeiou";
    std::uniform_int_distribution<int> length(minLength, maxLength);
    std::string w;
    for (int n = length(random), i = 0; i < n; ++i) {
        const std::string& from = i % 2 ? vowels : consonants;
        w += from[random() % from.size()];
    }
    return w;
}

// The result can equal the input, as a replacement may draw the same letter. In a two-word term an
// edit can also hit the space and join the words.
inline std::string mishear(std::mt19937& random, std::string w) {
    // The size check also keeps the modulo below from dividing by zero on an empty word.
    for (int edits = 1 + static_cast<int>(random() % 2); edits > 0 && w.size() > 2; --edits) {
        const std::size_t at = random() % w.size();
        switch (random() % 3) {
            case 0: w[at] = static_cast<char>('a' + random() % 26); break;
            case 1: w.erase(at, 1); break;
            default: w.insert(at, 1, static_cast<char>('a' + random() % 26));
        }
    }
    return w;
}

}  // namespace vocalith::bench
