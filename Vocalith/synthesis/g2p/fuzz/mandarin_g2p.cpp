// Text through the whole Mandarin pipeline over a small table with phrases, polyphones, erhua and
// a custom lexicon: numbers, punctuation, segmentation, sandhi and spelling. Failing with
// KokoroAneError (nothing to say) is an answer; anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinG2P.h"

namespace {

const vocalith::MandarinG2P& pipeline() {
    static const vocalith::MandarinG2P g2p = [] {
        vocalith::AppLogger::setMinimumLevel(vocalith::AppLogger::Level::fault);
        vocalith::MandarinPinyinDict dict(
            {{"银行", {"yín", "háng"}}, {"中华人民", {"zhōng", "huá", "rén", "mín"}}, {"哪儿", {"nǎ", "ér"}},
             {"一个", {"yí", "gè"}}},
            {{U'你', {"nǐ"}}, {U'好', {"hǎo", "hào"}}, {U'中', {"zhōng", "zhòng"}}, {U'行', {"xíng", "háng"}},
             {U'一', {"yī"}}, {U'不', {"bù"}}, {U'儿', {"ér"}}, {U'哪', {"nǎ", "na"}}, {U'月', {"yuè"}},
             {U'欸', {"ê"}}, {U'十', {"shí"}}, {U'零', {"líng"}}, {U'二', {"èr"}}});
        vocalith::MandarinG2P made(std::move(dict), std::nullopt, nullptr);
        made.setCustomLexicon(vocalith::MandarinCustomLexicon::fromTokenStrings(
            {{"你好", {"ni3", "@ㄏㄠ3"}}, {"中", {"zhong4"}}}));
        return made;
    }();
    return g2p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)pipeline().phonemize(text);
    } catch (const vocalith::KokoroAneError&) {
    }
    (void)vocalith::MandarinG2P::looksLikeHanzi(text);
    return 0;
}
