#pragma once
// The English synthesis front ends under the readings snapshot, for the corpus "en.txt": what the
// Kokoro phonemizer reads (EnglishTextNormalizer::normalize) and what LuxTTS's G2P reads from its
// normaliser (LuxTtsEnglishNormalizer's abbreviations, then its normalize).
#include "textnorm/readings/Snapshot.h"

#include <filesystem>
#include <vector>

namespace vocalith::readings {

std::vector<lexwright::readings::EntryPoint> englishFrontEndEntryPoints(const std::filesystem::path& corpus);

}  // namespace vocalith::readings
