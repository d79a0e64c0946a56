/*
 * Copies the input into an owned string and changes nothing.
 */
#include "textnorm/itn/zh/Word.h"

namespace lexwright::itn::zh::word {

std::string process(std::string_view text) { return std::string(text); }

}  // namespace lexwright::itn::zh::word
