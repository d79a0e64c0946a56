#pragma once
// The Kokoro engine's fixed values: voices, audio and model limits, and the names of the front
// ends' asset files. A local file name and its remote counterpart are separate constants: the name
// the cache keeps and the name the repository publishes.

#include <cstdint>
#include <string>
#include <vector>

namespace vocalith::KokoroAneConstants {

inline const std::string defaultVoice = "af_heart";
inline const std::string defaultVoiceMandarin = "zf_001";
inline const std::string defaultVoiceJapanese = "jf_alpha";
inline const std::string defaultVoiceSpanish = "ef_dora";
inline const std::string defaultVoiceFrench = "ff_siwis";

// Each list in ascending order. The English model's list carries the voices of all its languages.
const std::vector<std::string>& englishVoices();
const std::vector<std::string>& mandarinVoices();
const std::vector<std::string>& japaneseVoices();
const std::vector<std::string>& spanishVoices();
const std::vector<std::string>& frenchVoices();

inline constexpr int sampleRate = 24000;
inline constexpr int maxInputTokens = 512;    // token ids per model call, boundary tokens included
inline constexpr int maxPhonemeLength = 510;  // phoneme symbols per call: 512 less the two boundaries
inline constexpr int maxAcousticFrames = 2000;
inline constexpr int voicePackRows = 510;  // one per phoneme count
inline constexpr int voicePackCols = 256;  // two style vectors of 128
inline constexpr std::int32_t bosTokenId = 0;
inline constexpr std::int32_t eosTokenId = 0;
inline constexpr float defaultSpeed = 1.0f;

inline const std::string g2pSubdir = "g2p";
inline const std::string g2pRemoteRepo = "Quenmar/kokoro-82m-coreml";
inline const std::string g2pRemoteSubdir = "ANE-zh/assets";
inline const std::string g2pPinyinSingleFile = "pinyin_single.bin";
inline const std::string g2pPinyinSingleRemoteFile = "pinyin_single.bin";
inline const std::string g2pPinyinPhrasesFile = "pinyin_phrases.bin";
inline const std::string g2pPinyinPhrasesRemoteFile = "pinyin_phrases.bin";
inline const std::string jiebaHmmStartFile = "jieba_hmm_start.bin";
inline const std::string jiebaHmmStartRemoteFile = "jieba_hmm_start.bin";
inline const std::string jiebaHmmTransFile = "jieba_hmm_trans.bin";
inline const std::string jiebaHmmTransRemoteFile = "jieba_hmm_trans.bin";
inline const std::string jiebaHmmEmitFile = "jieba_hmm_emit.bin";
inline const std::string jiebaHmmEmitRemoteFile = "jieba_hmm_emit.bin";
inline const std::string g2pwSubdir = "g2pw";
inline const std::string g2pwRemoteSubdir = "ANE-zh/g2pw";
inline const std::string g2pwModelBundle = "g2pw.mlmodelc";
inline const std::string g2pwVocabFile = "vocab.txt";
inline const std::string g2pwVocabRemoteFile = "vocab.txt";
inline const std::string g2pwPolyphonicCharsFile = "POLYPHONIC_CHARS.txt";
inline const std::string g2pwPolyphonicCharsRemoteFile = "POLYPHONIC_CHARS.txt";
inline const std::string japaneseG2PRemoteSubdir = "ANE-ja/assets";
inline const std::string japaneseSystemDictionaryFile = "sys.dic";
inline const std::string japaneseUnknownDictionaryFile = "unk.dic";
inline const std::string japaneseCharCategoryFile = "char.bin";
inline const std::string japaneseConnectionMatrixFile = "matrix.bin";
inline const std::string japaneseWordListFile = "ja_words.txt";
// "sys.dic", "unk.dic", "char.bin", "matrix.bin", "ja_words.txt", in this order.
const std::vector<std::string>& japaneseG2PFiles();
inline const std::string frenchLexiconCacheFile = "fr_lexicon_cache.json";
inline const std::string spanishLexiconCacheFile = "es_lexicon_cache.json";

}  // namespace vocalith::KokoroAneConstants
