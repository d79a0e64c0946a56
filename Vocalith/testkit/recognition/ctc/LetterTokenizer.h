#pragma once
// A letter-level CTC vocabulary for spotting and rescoring tests: "▁" = 0, a..z = 1..26,
// "▁a".."▁z" = 27..52; the blank is 53. Its BPE tokenizer merges "▁" with the letter after it.

#include <string>
#include <vector>

namespace vocalith::testkit {

struct LetterTokenizer {
    static constexpr int blank = 53;
    static constexpr int width = 54;
    static std::vector<std::string> pieces() {
        std::vector<std::string> p{"\u2581"};
        for (char c = 'a'; c <= 'z'; ++c) p.push_back(std::string(1, c));
        for (char c = 'a'; c <= 'z'; ++c) p.push_back("\u2581" + std::string(1, c));
        return p;
    }
    static std::vector<std::string> merges() {
        std::vector<std::string> m;
        for (char c = 'a'; c <= 'z'; ++c) m.push_back("\u2581 " + std::string(1, c));
        return m;
    }
};

}  // namespace vocalith::testkit
