#pragma once
// A custom vocabulary whose terms carry the CTC token ids of a model set, loaded with that set.

#include <string>

#include "Vocalith/recognition/ctc/CtcModels.h"
#include "Vocalith/recognition/vocabulary/CustomVocabulary.h"

namespace vocalith {

struct CustomVocabularyWithCtcModels {
    CustomVocabularyContext vocab;
    CtcModels models;
};

// Fetches (or finds in the cache) and loads the variant's model set, reads the vocabulary file in
// either format, and encodes every term's text with the set's tokenizer: terms that encode to
// nothing are dropped, kept terms get the encoding as `ctcTokenIds` and lose their `tokenIds`.
// Errors of each step pass unchanged.
CustomVocabularyWithCtcModels loadWithCtcTokens(const std::string& from, CtcModelVariant ctcVariant);

}  // namespace vocalith
