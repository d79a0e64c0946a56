#pragma once
// The Japanese front end of the Kokoro synthesiser: text preparation (digit runs read as kana, a
// few characters rewritten), segmentation over the MeCab-format dictionary, and the kana-to-phoneme
// conversion. Calls on one instance are serialised; the dictionary is read-only.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Vocalith/synthesis/g2p/japanese/JapaneseCutlet.h"
#include "Vocalith/synthesis/g2p/japanese/JapaneseTokenizer.h"

namespace vocalith {

class JapaneseG2P {
public:
    // Reads the dictionary ("sys.dic", "unk.dic", "char.bin", "matrix.bin") and then the word list
    // "ja_words.txt" from the asset folder. The dictionary's KokoroAneError, or the file error of a
    // file that cannot be read (a word list that is not UTF-8 included), passes through.
    explicit JapaneseG2P(const std::filesystem::path& directory);
    // Over a dictionary already built and the word list's text (tests, fuzzing).
    JapaneseG2P(std::shared_ptr<const JapaneseMecabDictionary> dictionary, std::string_view wordListText);

    // The phoneme string of `text`; throws KokoroAneError.inputProcessingFailed for blank text or
    // text that yields no phonemes.
    std::string phonemize(std::string_view text);

    const JapaneseCutlet::WordSet& dictionaryWords() const { return dictionaryWords_; }
    const JapaneseTokenizer& tokenizer() const { return tokenizer_; }

private:
    std::mutex mutex_;
    JapaneseTokenizer tokenizer_;
    JapaneseCutlet::WordSet dictionaryWords_;
};

// Halfwidth katakana to full-width (voicing marks combined) and a fullwidth tilde before a digit
// to the wave dash. Never fails.
std::string normalizeJapaneseText(std::string_view text);
// Digit runs replaced by a space and their kana reading; small katakana extensions enlarged;
// a wave dash before a digit read as "から"; NFKC. Never fails.
std::string prepareJapaneseText(std::string_view text);
// A string of ASCII digits to its hiragana reading.
std::string readJapaneseNumber(std::string_view digits);
// The word list's entries: its lines, trimmed of horizontal white space, empty ones dropped.
JapaneseCutlet::WordSet parseJapaneseWordList(std::string_view text);

}  // namespace vocalith
