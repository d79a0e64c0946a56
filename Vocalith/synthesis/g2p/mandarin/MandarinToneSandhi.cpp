/*
 * Rewrites tones in two stages: first 一 and 不 take their tone from the syllable after them, then
 * runs of third tones are reduced. The first stage goes left to right and writes just the left
 * syllable of a pair, so the tone it reads on the right is still the one passed in. The word-aware
 * variant checks its ranges before the first write, then splits the third-tone stage into a pass
 * inside words and a pass across word borders.
 */
#include "Vocalith/synthesis/g2p/mandarin/MandarinToneSandhi.h"

#include <cstddef>

namespace vocalith {

namespace tone_sandhi_rules {
namespace {

using Syllable = MandarinPinyinNormalizer::Syllable;

bool isYi(const Syllable& s) { return s.base == "yi"; }
bool isBu(const Syllable& s) { return s.base == "bu"; }

// The tone of 一 (first tone) before a syllable of tone `next`.
int yiTone(int next) {
    switch (next) {
    case 1:
    case 2:
    case 3:
        return 4;
    case 4:
        return 2;
    default:
        return 1;
    }
}

// In every run of two or more third tones among [begin, end), all but the last become second.
void thirdToneRuns(std::vector<Syllable>& syllables, std::size_t begin, std::size_t end) {
    std::size_t i = begin;
    while (i < end) {
        if (syllables[i].tone != 3) {
            ++i;
            continue;
        }
        std::size_t runEnd = i;
        while (runEnd < end && syllables[runEnd].tone == 3) ++runEnd;
        // Tones 3 3 3 become 2 2 3; a run of one is left alone.
        for (std::size_t k = i; k + 1 < runEnd; ++k) syllables[k].tone = 2;
        i = runEnd;
    }
}

}  // namespace
}  // namespace tone_sandhi_rules


void MandarinToneSandhi::apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables) {
    using namespace tone_sandhi_rules;
    if (syllables.size() < 2) return;
    for (std::size_t i = 1; i < syllables.size(); ++i) {
        auto& previous = syllables[i - 1];
        const int next = syllables[i].tone;
        // In bu4 yi1 ding4, 不 sees tone 1 and stays 4; then 一 sees 4 and becomes 2.
        if (isBu(previous) && previous.tone == 4 && next == 4) previous.tone = 2;
        else if (isYi(previous) && previous.tone == 1) previous.tone = yiTone(next);
    }
    thirdToneRuns(syllables, 0, syllables.size());
}

void MandarinToneSandhiPOS::apply(std::vector<MandarinPinyinNormalizer::Syllable>& syllables,
                                  const std::vector<SyllableRange>& words, const std::vector<std::string>& tags) {
    using namespace tone_sandhi_rules;
    const std::size_t n = syllables.size();
    if (n < 2) return;
    // A caller that breaks the contract gets its tones back unchanged.
    if (words.size() != tags.size() || words.empty()) return;
    for (const auto& w : words)
        if (w.lowerBound < 0 || w.lowerBound > w.upperBound || w.upperBound > static_cast<std::int64_t>(n)) return;

    constexpr std::size_t kNoWord = static_cast<std::size_t>(-1);
    // Syllables outside every word keep kNoWord and so are never taken for a lone numeral.
    std::vector<std::size_t> wordOf(n, kNoWord);
    for (std::size_t w = 0; w < words.size(); ++w)
        for (auto i = words[w].lowerBound; i < words[w].upperBound; ++i) wordOf[static_cast<std::size_t>(i)] = w;
    const auto isLoneNumeral = [&](std::size_t i) {
        const std::size_t w = wordOf[i];
        return w != kNoWord && words[w].upperBound - words[w].lowerBound == 1 && tags[w] == "m";
    };

    for (std::size_t i = 0; i + 1 < n; ++i) {
        auto& current = syllables[i];
        const int next = syllables[i + 1].tone;
        if (isBu(current) && current.tone == 4 && next == 4) {
            // A不A, a yes-or-no question, keeps its 不.
            if (i > 0 && syllables[i - 1].base == syllables[i + 1].base) continue;
            current.tone = 2;
        } else if (isYi(current) && current.tone == 1) {
            if (isLoneNumeral(i)) continue;
            current.tone = yiTone(next);
        }
    }

    for (const auto& w : words)
        thirdToneRuns(syllables, static_cast<std::size_t>(w.lowerBound), static_cast<std::size_t>(w.upperBound));

    // Reads the results of the in-word pass: 3 | 3 3 is by now 3 | 2 3, so the first word keeps
    // its third tone, where the plain rules give 2 2 3. Three one-syllable words, 3 | 3 | 3, still
    // become 2 | 2 | 3.
    for (std::size_t w = 1; w < words.size(); ++w) {
        const auto& before = words[w - 1];
        const auto& after = words[w];
        // An empty range has no first or last syllable, and at position 0 its upperBound - 1 would
        // be negative.
        if (before.lowerBound == before.upperBound || after.lowerBound == after.upperBound) continue;
        auto& last = syllables[static_cast<std::size_t>(before.upperBound - 1)];
        if (last.tone == 3 && syllables[static_cast<std::size_t>(after.lowerBound)].tone == 3) last.tone = 2;
    }
}

}  // namespace vocalith
