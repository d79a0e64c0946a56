/*
 * Turns an ARPA text file into two hash maps and answers score queries from them. load pulls raw
 * lines through the reader, checks them as UTF-8, follows the section headers, splits 1-gram and
 * 2-gram lines into fields and stores the values as natural logs. score only looks things up in
 * those maps. A failure to open, read or decode ends the load with an exception, while a malformed
 * entry costs just its own line.
 */
#include "Vocalith/recognition/ctc/ARPALanguageModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "Vocalith/foundation/AppLogger.h"
#include "Vocalith/foundation/Utf8Scalars.h"

namespace vocalith {

namespace {

const AppLogger& arpaLogger() {
    static const AppLogger logger("ARPALanguageModel");
    return logger;
}

// Reads a file in chunks and hands out its lines, so a large model is never held as text.
class ARPALineReader {
public:
    static constexpr std::size_t chunkSize = 65536;

    explicit ARPALineReader(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        // Opening a folder read-only succeeds on POSIX systems, so it has to be refused here.
        // Resetting fd_ makes isOpen false and keeps the destructor from closing the descriptor
        // twice.
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ARPALineReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    ARPALineReader(const ARPALineReader&) = delete;
    ARPALineReader& operator=(const ARPALineReader&) = delete;

    bool isOpen() const noexcept { return fd_ >= 0; }

    // The next raw line without its line feed; false at the end. Read errors are thrown as
    // `failed`, so a model is never cut short silently.
    bool nextLine(std::string& line, const ARPAError& failed) {
        for (;;) {
            // Resumes at scanned_, so a line spanning several chunks is not searched from its
            // start after each read.
            const auto feed = buffer_.find('\n', scanned_);
            if (feed != std::string::npos) {
                line.assign(buffer_, 0, feed);
                buffer_.erase(0, feed + 1);
                scanned_ = 0;
                return true;
            }
            scanned_ = buffer_.size();
            // Text after the last line feed still counts as a line: "a\nb" yields a and then b,
            // while "a\n" yields a alone.
            if (eof_) {
                if (buffer_.empty()) return false;
                line.swap(buffer_);
                buffer_.clear();
                scanned_ = 0;
                return true;
            }
            const std::size_t had = buffer_.size();
            buffer_.resize(had + chunkSize);
            ssize_t n;
            // A read interrupted by a signal is retried; it is neither an error nor the end.
            do n = ::read(fd_, buffer_.data() + had, chunkSize);
            while (n < 0 && errno == EINTR);
            buffer_.resize(had + static_cast<std::size_t>(n > 0 ? n : 0));
            if (n < 0) throw failed;
            if (n == 0) eof_ = true;
        }
    }

private:
    int fd_;
    std::string buffer_;
    std::size_t scanned_ = 0;  // bytes of the buffer known to hold no line feed
    bool eof_ = false;
};

// Carriage return counts as space, so trimming also copes with CR LF line ends.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The whole field must be a number (C locale); a leading plus is allowed as strtof allows it.
std::optional<float> number(std::string_view field) {
    // from_chars takes no leading plus, so it is dropped first. In "+-1" it stays, which makes the
    // parse fail instead of reading -1.
    if (field.starts_with('+') && !(field.size() > 1 && field[1] == '-')) field.remove_prefix(1);
    float value = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
    return value;
}

// The fields are views into `line` and hold only while its text is unchanged; load uses them up
// before it reads the next line.
void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t begin = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > begin) fields.push_back(line.substr(begin, i - begin));
    }
}

}  // namespace

ARPAError::ARPAError(Case c, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)), case_(c) {}

ARPAError ARPAError::cannotOpen(const std::string& path) {
    return ARPAError(Case::cannotOpen, "Cannot open ARPA file: " + path);
}

ARPAError ARPAError::invalidText(const std::string& path, std::int64_t lineNumber) {
    return ARPAError(Case::invalidText,
                     "ARPA file is not valid UTF-8 at line " + std::to_string(lineNumber) + ": " + path);
}

ARPAError ARPAError::readFailed(const std::string& path) {
    return ARPAError(Case::readFailed, "Cannot read ARPA file: " + path);
}

ARPALanguageModel ARPALanguageModel::load(const std::filesystem::path& from) {
    ARPALineReader reader(from);
    if (!reader.isOpen()) throw ARPAError::cannotOpen(from.string());

    ARPALanguageModel model;
    std::string section, raw;
    std::vector<std::string_view> fields;
    std::int64_t lineNumber = 0;
    const auto readFailed = ARPAError::readFailed(from.string());
    while (reader.nextLine(raw, readFailed)) {
        ++lineNumber;
        if (!allScalars(raw, [](auto) { return true; })) throw ARPAError::invalidText(from.string(), lineNumber);
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.starts_with("\\data\\")) continue;
        if (line == "\\end\\") break;
        // Any other backslash line becomes the current section. One such as \3-grams: matches
        // neither test below, so its entries are passed over.
        if (line.starts_with('\\')) {
            section = std::string(line);
            continue;
        }
        if (line.starts_with("ngram ")) continue;

        const bool unigram = section == "\\1-grams:", bigram = section == "\\2-grams:";
        if (!unigram && !bigram) continue;
        splitFields(line, fields);
        if (fields.size() < (unigram ? 2u : 3u)) continue;
        const auto logProb = number(fields[0]);
        if (!logProb) {
            arpaLogger().warning("Skipping malformed ARPA line: " + std::string(line));
            continue;
        }
        // The backoff follows the words: index 2 in "-1.2 the -0.3", index 3 in "-0.5 of the
        // -0.1". If it is missing or unreadable it counts as 0 and the entry is kept.
        const std::size_t backoffField = unigram ? 2 : 3;
        const float backoff = fields.size() > backoffField ? number(fields[backoffField]).value_or(0.0f) : 0.0f;
        const Entry entry{*logProb * log10ToNat, backoff * log10ToNat};
        // A repeated entry replaces the earlier one.
        if (unigram)
            model.unigrams.insert_or_assign(std::string(fields[1]), entry);
        else
            model.bigrams[std::string(fields[1])].insert_or_assign(std::string(fields[2]), entry);
    }
    return model;
}

// A stored bigram is returned as it is. Otherwise the previous word's backoff, 0 if that word has
// no unigram, is added to the word's unigram score: -0.5 and -2 give -2.5, and an unknown word
// gives -0.5 - 23.026 = -23.526.
float ARPALanguageModel::score(std::string_view word, const std::optional<std::string>& prev) const {
    const std::string key(word);
    float backoff = 0;
    if (prev) {
        if (const auto b = bigrams.find(*prev); b != bigrams.end())
            if (const auto e = b->second.find(key); e != b->second.end()) return e->second.logProb;
        if (const auto u = unigrams.find(*prev); u != unigrams.end()) backoff = u->second.backoff;
    }
    const auto u = unigrams.find(key);
    return backoff + (u != unigrams.end() ? u->second.logProb : unkLogProb);
}

}  // namespace vocalith
