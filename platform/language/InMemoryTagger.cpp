#include "platform/language/LexicalTagger.h"

#include <utility>

namespace platform::language {

namespace {

bool ends_word(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
           (c < 0x80 && (c >= '!' && c <= '/' ? true : c >= ':' && c <= '@' ? true : c >= '[' && c <= '`' ? true : c >= '{' && c <= '~'));
}

}  // namespace

InMemoryTagger::InMemoryTagger(std::map<std::string, LexicalClass, std::less<>> classes)
    : classes_(std::move(classes)) {}

LexicalClass InMemoryTagger::lexicalClass(std::string_view text, std::size_t offset) const {
    if (offset >= text.size()) return LexicalClass::none;
    std::size_t end = offset;
    while (end < text.size() && !ends_word(static_cast<unsigned char>(text[end]))) ++end;
    std::string word(text.substr(offset, end - offset));
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto it = classes_.find(word);
    return it == classes_.end() ? LexicalClass::none : it->second;
}

}  // namespace platform::language
