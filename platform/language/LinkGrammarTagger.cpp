#include "platform/language/LexicalTagger.h"

#include <link-grammar/link-includes.h>

#include <clocale>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::language {

namespace {

struct Word {
    std::size_t start;
    LexicalClass lexicalClass;
};

// The dictionary and options of the process, made once; link-grammar's parse state is not shared
// between threads here: every parse holds `lock`, which also guards the last parse kept.
struct Parser {
    Dictionary dictionary = nullptr;
    Parse_Options options = nullptr;
    std::mutex lock;
    std::string lastText;
    std::vector<Word> lastWords;

    Parser() {
        // The library's notes (locale, dictionary) are not the caller's business.
        lg_error_set_handler([](lg_errinfo*, void*) {}, nullptr);
        // Making the dictionary may set the program's locale: keep the caller's.
        const char* current = std::setlocale(LC_ALL, nullptr);
        const std::string saved = current != nullptr ? current : "C";
        dictionary = dictionary_create_lang("en");
        std::setlocale(LC_ALL, saved.c_str());
        options = parse_options_create();
        parse_options_set_verbosity(options, 0);
        parse_options_set_linkage_limit(options, 1);
        parse_options_set_max_parse_time(options, 10);
    }
};

Parser& parser() {
    static Parser* p = new Parser;  // lives until the process ends: link-grammar keeps it
    return *p;
}

// n, s, p or u: noun; v, w or q: verb; a: adjective; e: adverb; any other subscript: other.
LexicalClass classOfSubscript(char c) {
    switch (c) {
        case 'n': case 's': case 'p': case 'u': return LexicalClass::noun;
        case 'v': case 'w': case 'q': return LexicalClass::verb;
        case 'a': return LexicalClass::adjective;
        case 'e': return LexicalClass::adverb;
        default: return LexicalClass::other;
    }
}

// Well-formed UTF-8 with at least one character that is not ASCII white space or a control:
// link-grammar stops the process on an empty sentence.
bool parsable(std::string_view text) {
    bool visible = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp > 0x20 && cp != 0x7F) visible = true;
        i += n;
    }
    return visible;
}

std::vector<Word> parseWords(Parser& p, const std::string& text) {
    std::vector<Word> words;
    if (p.dictionary == nullptr || !parsable(text) || text.find('\0') != std::string::npos) return words;
    std::unique_ptr<Sentence_s, void (*)(Sentence)> sentence(sentence_create(text.c_str(), p.dictionary),
                                                             sentence_delete);
    if (!sentence || sentence_split(sentence.get(), p.options) < 0) return words;
    parse_options_set_min_null_count(p.options, 0);
    parse_options_set_max_null_count(p.options, sentence_length(sentence.get()));
    if (sentence_parse(sentence.get(), p.options) <= 0) return words;
    std::unique_ptr<Linkage_s, void (*)(Linkage)> linkage(linkage_create(0, sentence.get(), p.options), linkage_delete);
    if (!linkage) return words;
    const int count = linkage_get_num_words(linkage.get());
    for (int w = 0; w < count; ++w) {
        const int start = linkage_get_word_byte_start(linkage.get(), w);
        const int end = linkage_get_word_byte_end(linkage.get(), w);
        const char* shown = linkage_get_word(linkage.get(), w);
        if (shown == nullptr || start < 0 || end <= start) continue;  // the walls
        const std::string_view s(shown);
        LexicalClass c = LexicalClass::none;  // an unlinked word is shown in brackets
        if (!s.starts_with('[')) {
            const std::size_t dot = s.rfind('.');
            c = dot == std::string_view::npos || dot == 0 || dot + 1 >= s.size() ? LexicalClass::other
                                                                                 : classOfSubscript(s[dot + 1]);
        }
        words.push_back({static_cast<std::size_t>(start), c});
    }
    return words;
}

}  // namespace

LexicalClass LinkGrammarTagger::lexicalClass(std::string_view text, std::size_t offset) const {
    Parser& p = parser();
    std::lock_guard guard(p.lock);
    if (p.lastText != text) {
        p.lastText.assign(text);
        p.lastWords = parseWords(p, p.lastText);
    }
    for (const Word& word : p.lastWords) {
        if (word.start == offset) return word.lexicalClass;
    }
    return LexicalClass::none;
}

}  // namespace platform::language
