#include "platform/language/LexicalTagger.h"

#include <link-grammar/link-includes.h>

#include <clocale>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::language {

namespace {

struct Word {
    std::size_t start;
    LexicalClass lexicalClass;
};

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

std::vector<Word> parseWords(Dictionary dictionary, Parse_Options options, const std::string& text) {
    std::vector<Word> words;
    if (dictionary == nullptr || !parsable(text) || text.find('\0') != std::string::npos) return words;
    std::unique_ptr<Sentence_s, void (*)(Sentence)> sentence(sentence_create(text.c_str(), dictionary),
                                                             sentence_delete);
    if (!sentence || sentence_split(sentence.get(), options) < 0) return words;
    parse_options_set_min_null_count(options, 0);
    parse_options_set_max_null_count(options, sentence_length(sentence.get()));
    if (sentence_parse(sentence.get(), options) <= 0) return words;
    std::unique_ptr<Linkage_s, void (*)(Linkage)> linkage(linkage_create(0, sentence.get(), options), linkage_delete);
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

// link-grammar keeps state per thread (its error handler among it): every call into it runs on one
// worker thread of the process, which also serialises the parses. The worker and its dictionary
// live until the process ends.
class Parser {
public:
    static Parser& instance() {
        static Parser* p = new Parser;
        return *p;
    }

    // The classes of the words at the offsets; the last text's words are kept.
    std::vector<LexicalClass> classesAt(std::string_view text, std::span<const std::size_t> offsets) {
        std::lock_guard caller(callLock_);
        if (!parsed_ || lastText_ != text) {
            std::unique_lock guard(lock_);
            request_.assign(text);
            pending_ = true;
            wake_.notify_all();
            done_.wait(guard, [&] { return !pending_; });
            lastText_ = request_;
            lastWords_ = std::move(answer_);
            parsed_ = true;
        }
        std::vector<LexicalClass> classes;
        classes.reserve(offsets.size());
        for (const std::size_t offset : offsets) {
            LexicalClass found = LexicalClass::none;
            for (const Word& word : lastWords_) {
                if (word.start == offset) {
                    found = word.lexicalClass;
                    break;
                }
            }
            classes.push_back(found);
        }
        return classes;
    }

private:
    Parser() { std::thread([this] { run(); }).detach(); }

    void run() {
        // The library's notes (locale, dictionary) are not the caller's business.
        lg_error_set_handler([](lg_errinfo*, void*) {}, nullptr);
        // Making the dictionary may set the program's locale: keep the caller's.
        const char* current = std::setlocale(LC_ALL, nullptr);
        const std::string saved = current != nullptr ? current : "C";
        Dictionary dictionary = dictionary_create_lang("en");
        std::setlocale(LC_ALL, saved.c_str());
        Parse_Options options = parse_options_create();
        parse_options_set_verbosity(options, 0);
        parse_options_set_linkage_limit(options, 1);
        parse_options_set_max_parse_time(options, 2);
        std::unique_lock guard(lock_);
        for (;;) {
            wake_.wait(guard, [&] { return pending_; });
            answer_ = parseWords(dictionary, options, request_);
            pending_ = false;
            done_.notify_all();
        }
    }

    std::mutex callLock_;  // one caller at a time
    std::mutex lock_;      // the request and the answer
    std::condition_variable wake_, done_;
    bool pending_ = false;
    std::string request_;
    std::vector<Word> answer_;
    bool parsed_ = false;
    std::string lastText_;
    std::vector<Word> lastWords_;
};

// Parse time grows steeply with the length of the text (a minute for 240 words): the tagger reads
// the word with at most kContextWords words on each side.
constexpr std::size_t kContextWords = (LinkGrammarTagger::kWindowWords - 1) / 2;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::size_t taggerWordCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!isSpace(text[i]) && (i == 0 || isSpace(text[i - 1]))) ++count;
    return count;
}

std::vector<LexicalClass> LinkGrammarTagger::lexicalClasses(std::string_view text,
                                                            std::span<const std::size_t> offsets) const {
    if (taggerWordCount(text) > kWindowWords) return LexicalTagger::lexicalClasses(text, offsets);
    return Parser::instance().classesAt(text, offsets);
}

LexicalClass LinkGrammarTagger::lexicalClass(std::string_view text, std::size_t offset) const {
    if (offset >= text.size() || isSpace(text[offset])) {
        return LexicalClass::none;
    }
    // The word starts of the text, up to the word at the offset and the context after it.
    std::vector<std::size_t> starts;
    std::size_t at = std::string_view::npos;  // index of the word that holds the offset
    std::size_t end = text.size();
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size()) break;
        if (at != std::string_view::npos && starts.size() > at + kContextWords) {
            end = i;
            break;
        }
        starts.push_back(i);
        std::size_t j = i;
        while (j < text.size() && !isSpace(text[j])) ++j;
        if (offset >= i && offset < j) at = starts.size() - 1;
        i = j;
    }
    if (at == std::string_view::npos) return LexicalClass::none;
    const std::size_t first = starts[at > kContextWords ? at - kContextWords : 0];
    const std::string_view window = text.substr(first, end - first);
    const std::size_t inWindow = offset - first;
    return Parser::instance().classesAt(window, std::span(&inWindow, 1)).front();
}

}  // namespace platform::language
