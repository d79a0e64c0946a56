#pragma once
// Lexwright's entry points under the readings snapshot, chosen by the corpus file's name:
// "<language>-written.txt" is read by lexw_tn_fst and lexw_tn_normalize_sentence_lang,
// "<language>-spoken.txt" by lexw_normalize_sentence_lang, and "en-spoken.txt" also by lexw_normalize.
#include "textnorm/readings/Snapshot.h"

#include <filesystem>
#include <vector>

namespace lexwright::readings {

std::vector<EntryPoint> lexwrightEntryPoints(const std::filesystem::path& corpus);

}  // namespace lexwright::readings
