#pragma once
// Scripted twins of the grapheme-to-phoneme models for the faults a trained model cannot be made
// to show on demand: a failing prediction, a missing output, "logits" smaller than [1, L, V] and a
// decoder that never answers the end id. The TorchScript stand-ins of the working models are made
// at build time by make_g2p_standins.py.

#include <filesystem>

namespace vocalith::test {

enum class G2PTwin {
    encoderFails,        // the encoder's prediction throws
    encoderLacksOutput,  // the encoder's hidden states are missing
    decoderFails,        // every decoder prediction throws
    decoderLacksLogits,  // the decoder's "logits" are missing
    logitsRowsShort,     // "logits" [1, L - 1, V]
    logitsRankTwo,       // "logits" [1, V]
    endless,             // the decoder answers the same non-end id forever
};

// The encoder and decoder folders of the English ("G2PEncoder.mlmodelc", "G2PDecoder.mlmodelc")
// or multilingual ("MultilingualG2P…") model in `folder`, running `twin`; the working half copies
// its input ids into the hidden states. Registers the scripts on first use.
void writeG2PTwin(const std::filesystem::path& folder, bool multilingual, G2PTwin twin);

// The Kokoro repository's English front-end files, written into `folder` for a fake hub to serve:
// G2P models whose decoder fails (the texts of the tests using it are all in the lexicon), a small
// "g2p_vocab.json", and the CMU-derived "us_lexicon_cache.json" copied from `lexiconFolder`.
void writeEnglishFrontEnd(const std::filesystem::path& folder, const std::filesystem::path& lexiconFolder);

// The id the endless decoder answers: a letter's phoneme id in the English stand-in vocabulary
// (made by make_g2p_standins.py), the byte "a" in the multilingual one.
inline constexpr int endlessEnglishId = 50;
inline constexpr int endlessMultilingualId = 'a' + 3;

}  // namespace vocalith::test
