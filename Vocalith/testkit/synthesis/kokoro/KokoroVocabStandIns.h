#pragma once
// Stand-in "vocab.json" files for the Kokoro variants. Each holds, one scalar per entry, the
// symbols its front end writes: the phonemes of its rules and tables (for English those of the
// CMU-derived test lexicon and the possessive "ᵻ"), the stress and length marks, the variant's
// punctuation and the space, and "T" and "t". Ids run from 1 in the order of
// kokoroStandInSymbols(), at most 177 of them (the second-generation models' limit).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Vocalith/synthesis/g2p/KokoroAneVariant.h"

namespace vocalith::test {

inline constexpr std::int32_t kokoroStandInMaxId = 177;

// The variant's symbols, each one Unicode scalar, without repeats; symbol i has id i + 1.
const std::vector<std::string>& kokoroStandInSymbols(KokoroAneVariant variant);

// The variant's "vocab.json" text.
std::string kokoroStandInVocabJson(KokoroAneVariant variant);

// Writes "vocab.json" into `folder` (created when missing) and returns its path.
std::filesystem::path writeKokoroStandInVocab(const std::filesystem::path& folder, KokoroAneVariant variant);

}  // namespace vocalith::test
