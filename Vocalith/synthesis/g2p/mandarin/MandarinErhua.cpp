#include "Vocalith/synthesis/g2p/mandarin/MandarinErhua.h"

#include <string_view>
#include <unordered_set>

namespace vocalith::MandarinErhua {

namespace {

constexpr std::string_view kEr = "儿";
constexpr std::string_view kTraditionalEr = "兒";

using WordSet = std::unordered_set<std::string_view>;

// Words whose final 儿 is always a suffix.
const WordSet& mustErhuaWords() {
    static const WordSet words{"小院儿", "胡同儿", "范儿", "老汉儿", "撒欢儿", "寻老礼儿", "妥妥儿", "媳妇儿"};
    return words;
}

// Words whose final 儿 is always a syllable of its own.
const WordSet& notErhuaWords() {
    static const WordSet words{
        "虐儿", "为儿", "护儿", "瞒儿", "救儿", "替儿", "有儿", "一儿", "我儿", "俺儿", "妻儿",
        "拐儿", "聋儿", "乞儿", "患儿", "幼儿", "孤儿", "婴儿", "婴幼儿", "连体儿", "脑瘫儿", "流浪儿",
        "体弱儿", "混血儿", "蜜雪儿", "舫儿", "祖儿", "美儿", "应采儿", "可儿", "侄儿", "孙儿", "侄孙儿",
        "女儿", "男儿", "红孩儿", "花儿", "虫儿", "马儿", "鸟儿", "猪儿", "猫儿", "狗儿", "少儿",
    };
    return words;
}

bool isEr(std::string_view character) { return character == kEr || character == kTraditionalEr; }

// The characters from `from` to the end, joined, with 兒 folded to 儿.
std::string joined(const std::vector<std::string_view>& characters, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < characters.size(); ++i) out += characters[i] == kTraditionalEr ? kEr : characters[i];
    return out;
}

}  // namespace

bool isSuffix(std::span<const std::string> word, std::span<const std::string> preceding) {
    if (word.empty() || !isEr(word.back())) return false;
    std::vector<std::string_view> text;
    if (word.size() == 1) {
        // A lone 儿 is judged with the one or two characters before it.
        if (preceding.empty()) return false;
        const std::size_t context = preceding.size() < 2 ? preceding.size() : 2;
        for (std::size_t i = preceding.size() - context; i < preceding.size(); ++i) text.push_back(preceding[i]);
    }
    for (const auto& character : word) text.push_back(character);

    if (mustErhuaWords().contains(joined(text, 0))) return true;
    for (const std::size_t tail : {text.size(), std::size_t{2}, std::size_t{3}}) {
        if (tail > text.size()) continue;
        if (notErhuaWords().contains(joined(text, text.size() - tail))) return false;
    }
    return true;
}

void merge(std::vector<MandarinPinyinNormalizer::Syllable>& syllables) {
    if (syllables.size() < 2) return;
    // Walk down from the last position; the first syllable is never a suffix.
    std::size_t i = syllables.size() - 1;
    while (i >= 1) {
        const auto& current = syllables[i];
        if (current.base == "er" && current.isErhuaSuffix) {
            auto& before = syllables[i - 1];
            if (!before.base.empty() && before.base != "er") {
                before.erhua = true;
                syllables.erase(syllables.begin() + static_cast<std::ptrdiff_t>(i));
                // The syllable just marked is not looked at again.
                if (i < 2) break;
                i -= 2;
                continue;
            }
        }
        --i;
    }
}

}  // namespace vocalith::MandarinErhua
