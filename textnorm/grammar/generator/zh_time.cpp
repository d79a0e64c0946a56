// Mandarin times, read as the rule path reads them: "8点30分", "8点 30 分", "14时" and "14:30", on
// the 24-hour clock; the full hour with "zheng", minutes below ten with "ling". A score after its
// words ("比分是2:1", "以3:1获胜"), with the characters around it as written.
#include "textnorm/grammar/generator/AsianClasses.h"

#include "textnorm/tn/zh/NumberWords.h"
#include "textnorm/tn/zh/Time.h"

namespace lexwright::grammargen {

Grammar zh_time_words(const ChineseWords& w) {
    const auto trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    const auto hour = value_map(0, 23, [&](int h) { return sp(trim(w.hourParts[static_cast<std::size_t>(h)])); });
    const auto minute = value_map(0, 59, [&](int m) { return sp(m == 0 ? w.oclock : w.minuteParts[static_cast<std::size_t>(m)]); });
    const auto blanks = star(remove(" "));
    const auto clock = concat({hour, blanks, remove(":"), blanks, minute});
    const auto marker = unite({remove("\u65F6"), remove("\u70B9")});
    const auto oclock = insert(sp(w.oclock));
    const auto kanji = concat({hour, marker, unite({concat({blanks, oclock}), concat({blanks, minute, blanks, star(remove("\u5206"))})})});
    // As the rule path: no white space, ASCII mark or digit around a score.
    const auto around = star(byte_class([](unsigned char b) { return b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }));
    const auto goals = compose(concat({byte_class(is_digit), optional(byte_class(is_digit))}),
                               value_map(0, 99, [](int v) { return sp(tn::zh::number_to_words(v)); }));
    const auto numbers = concat({goals, remove(":"), insert(sp(std::string(tn::zh::time::kScoreWord))), goals});
    const auto words = [](const auto& list) {
        Grammar g = accept(list[0]);
        for (const auto word : list) g = unite({g, accept(word)});
        return g;
    };
    const auto by = accept(tn::zh::time::kScoreBy);
    const auto before = words(tn::zh::time::SCORE_WORDS_BEFORE);
    const auto results = words(tn::zh::time::SCORE_RESULT_WORDS);
    const auto byInWord = words(tn::zh::time::WORDS_ENDING_WITH_BY);
    const auto longerResult = words(tn::zh::time::WORDS_STARTING_WITH_RESULT);
    const auto byScore = without(concat({around, by, numbers, results, around}),
                                 unite({concat({around, byInWord, language(numbers), sigma_star()}),
                                        concat({around, by, language(numbers), longerResult, sigma_star()})}));
    const auto score = unite({concat({around, before, numbers}), byScore});
    // The words that undo a score, read with the time they stand beside in one token, so that no
    // shorter score wins over them.
    const auto timeInWords = unite({concat({around, words(tn::zh::time::WON_OR_LOST), clock, accept(tn::zh::time::kOfNoun), around}),
                                    concat({around, byInWord, clock, around}),
                                    concat({around, by, clock, longerResult, around})});
    return compact(unite({clock, kanji, score, timeInWords}));
}

}  // namespace lexwright::grammargen
