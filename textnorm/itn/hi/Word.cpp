/*
 * Returns the text unchanged, as a string of its own.
 */
#include "textnorm/itn/hi/Word.h"

namespace lexwright::itn::hi::word {

std::string process(std::string_view text) { return std::string(text); }

}  // namespace lexwright::itn::hi::word
