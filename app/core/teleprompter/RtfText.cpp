// Plain text of RTF. The reader keeps a stack of group states (whether the group's text is shown,
// how many fallback characters follow a \u escape) and turns the code page's bytes into UTF-8
// through ICU.
#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/teleprompter/DocumentText.h"

namespace ostrel {

namespace {

// Destinations whose content is not part of the text. A list item's number or bullet
// (\listtext, \pntext) is: this reader draws no lists of its own.
constexpr std::array<std::string_view, 32> hiddenDestinations{
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf",
    "footer", "footerl", "footerr", "footerf", "footnote", "object", "objdata", "themedata",
    "colorschememapping", "latentstyles", "datastore", "listtable", "listoverridetable", "rsidtbl",
    "generator", "xmlnstbl", "mmathPr", "filetbl", "revtbl", "pgdsctbl", "fldinst", "expandedcolortbl",
    "bkmkstart"};

// Limits the memory that nested braces can take. The stack starts with a base entry, so 4095 open
// groups are accepted and the next brace makes the reader give up on the document.
constexpr std::size_t maxDepth = 4096;

// Copied from the enclosing group at "{" and dropped at "}", so settings are inherited inwards and
// a change ends with its group.
struct Group {
    bool hidden = false;
    bool fontTable = false;  // inside the font table, where \fN names the font being described
    int unicodeSkip = 1;     // \ucN: characters of fallback after each \u escape
    long font = -1;          // \fN: the font of the text, whose character set may name its own code page
};

// The code page of a font's character set (\fcharsetN); empty for those that use the document's.
std::string codePageOfCharset(long charset) {
    switch (charset) {
    case 77: return "macintosh";
    case 128: return "windows-932";
    case 129: return "windows-949";
    case 130: return "windows-1361";
    case 134: return "windows-936";
    case 136: return "windows-950";
    case 161: return "windows-1253";
    case 162: return "windows-1254";
    case 163: return "windows-1258";
    case 177: return "windows-1255";
    case 178: return "windows-1256";
    case 186: return "windows-1257";
    case 204: return "windows-1251";
    case 222: return "windows-874";
    case 238: return "windows-1250";
    case 255: return "ibm-437";
    default: return {};
    }
}

// Owns one ICU converter and keeps it open between runs of text, reopening only when the code
// page's name changes.
class Converter {
public:
    Converter() { setCodePage("windows-1252"); }
    ~Converter() {
        if (conv_) ucnv_close(conv_);
    }
    // Keeps the current code page when the name is unknown.
    void setCodePage(const std::string& name) {
        if (name == name_) return;
        UErrorCode status = U_ZERO_ERROR;
        UConverter* next = ucnv_open(name.c_str(), &status);
        if (U_FAILURE(status) || !next) return;
        if (conv_) ucnv_close(conv_);
        conv_ = next;
        name_ = name;
    }
    void append(const std::string& bytes, std::string& out) {
        if (bytes.empty() || !conv_) return;
        // Two units per byte leave room for the decoded text. Should ICU still report an overflow
        // or another failure, the whole run is dropped.
        std::vector<UChar> units(bytes.size() * 2 + 4);
        UErrorCode status = U_ZERO_ERROR;
        // Each run is decoded from the initial state, so both bytes of a double-byte character
        // have to arrive in the same call.
        ucnv_reset(conv_);
        int32_t n = ucnv_toUChars(conv_, units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                  static_cast<int32_t>(bytes.size()), &status);
        if (U_FAILURE(status)) return;
        appendUTF16(units.data(), n, out);
    }
    static void appendCodePoint(UChar32 c, std::string& out) {
        // Surrogates and values past the last code point have no UTF-8 form and become U+FFFD.
        if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        char buffer[4];
        int32_t length = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, c, error);
        if (!error) out.append(buffer, static_cast<std::size_t>(length));
    }
    static void appendUTF16(const UChar* units, int32_t n, std::string& out) {
        for (int32_t i = 0; i < n;) {
            UChar32 c;
            // Joins surrogate pairs; a lone surrogate comes out as it is and is replaced in
            // appendCodePoint().
            U16_NEXT(units, i, n, c);
            appendCodePoint(c, out);
        }
    }

private:
    UConverter* conv_ = nullptr;
    std::string name_;
};

// Reads the input in one pass. Code page bytes gather in bytes_ and finished UTF-8 in out_, so
// whatever writes to out_ directly has to flush bytes_ first or the text would change order. An
// object serves for one read(), which moves out_ away.
class RtfReader {
public:
    explicit RtfReader(std::string_view in) : in_(in) {}

    std::optional<std::string> read() {
        if (in_.substr(0, 5) != "{\\rtf") return std::nullopt;
        // A base group beneath the document's own, never popped, so that groups_.back() is valid
        // even after surplus closing braces. pos_ is still 0: the loop reads the opening brace
        // like any other.
        groups_.push_back({});
        while (pos_ < in_.size()) {
            char c = in_[pos_];
            if (c == '{') {
                ++pos_;
                flushBytes();
                if (groups_.size() >= maxDepth) return std::nullopt;
                groups_.push_back(groups_.back());
                destinationStart_ = true;
            } else if (c == '}') {
                ++pos_;
                // Flushed before the pop, because the bytes are decoded with the font of the group
                // that is ending.
                flushBytes();
                if (groups_.size() > 1) groups_.pop_back();
                destinationStart_ = false;
            } else if (c == '\\') {
                ++pos_;
                controlSymbolOrWord();
                continue;  // a control word decides itself whether it starts a destination
            } else if (c == '\r' || c == '\n') {
                ++pos_;
                continue;
            } else {
                ++pos_;
                character(c);
            }
        }
        // Groups still open at the end of the input are accepted, and the text read so far is
        // returned.
        flushBytes();
        // The last paragraph's mark ends the text; it does not add an empty line.
        if (!out_.empty() && out_.back() == '\n') out_.pop_back();
        return std::move(out_);
    }

private:
    bool shown() const { return !groups_.back().hidden; }

    void text(std::string_view s) {
        // A symbol such as a dash or a tab counts as one fallback character, just like a plain
        // byte.
        if (skipFallback()) return;
        flushBytes();
        if (shown()) out_ += s;
    }
    void character(char c) {
        destinationStart_ = false;
        if (skipFallback()) return;
        if (shown()) bytes_ += c;
    }
    // A character of the fallback that follows a \u escape is dropped.
    bool skipFallback() {
        if (fallback_ <= 0) return false;
        --fallback_;
        return true;
    }
    // The bytes gathered so far are in the code page of their font's character set, or else the
    // document's.
    void flushBytes() {
        if (bytes_.empty()) return;
        // With \f1 declared as \fcharset204, for example, the byte CF is read as windows-1251 and
        // gives П, where windows-1252 would give Ï.
        auto charset = fontCharsets_.find(groups_.back().font);
        std::string page = charset == fontCharsets_.end() ? std::string() : codePageOfCharset(charset->second);
        converter_.setCodePage(page.empty() ? documentCodePage_ : page);
        converter_.append(bytes_, out_);
        bytes_.clear();
    }

    void controlSymbolOrWord() {
        if (pos_ >= in_.size()) return;
        char c = in_[pos_];
        if (!isAlpha(c)) {
            ++pos_;
            bool starting = destinationStart_;
            destinationStart_ = false;
            switch (c) {
            case '\\': case '{': case '}': character(c); break;
            case '~': text("\u00A0"); break;
            case '_': text("\u2011"); break;
            case '-': break;  // optional hyphen
            // \* marks a destination that a reader may ignore, so the whole group is hidden
            // whatever word follows. It counts only as the first thing in the group.
            case '*': if (starting) groups_.back().hidden = true; break;
            case '\'': hexByte(); break;
            case '\r': case '\n': text("\n"); break;
            default: break;
            }
            return;
        }
        std::size_t start = pos_;
        while (pos_ < in_.size() && isAlpha(in_[pos_]) && pos_ - start < 32) ++pos_;
        std::string_view word = in_.substr(start, pos_ - start);
        bool hasParameter = false;
        long parameter = 0;
        bool negative = false;
        if (pos_ < in_.size() && in_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        std::size_t digits = 0;
        while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
            // Digits past the tenth are consumed but leave the value as it is.
            if (digits++ < 10) parameter = parameter * 10 + (in_[pos_] - '0');
            hasParameter = true;
            ++pos_;
        }
        if (negative) parameter = -parameter;
        // One space after a control word belongs to the word; a second one is text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        bool starting = destinationStart_;
        destinationStart_ = false;
        controlWord(word, hasParameter, parameter, starting);
    }

    void controlWord(std::string_view word, bool hasParameter, long parameter, bool starting) {
        if (starting) {
            for (auto d : hiddenDestinations)
                if (word == d) {
                    groups_.back().hidden = true;
                    // Hidden groups are still parsed, which is how the \f and \fcharset words in
                    // the font table reach fontCharsets_. Groups inside it inherit both flags.
                    groups_.back().fontTable = word == "fonttbl";
                    return;
                }
        }
        if (word == "f" && hasParameter) {
            // The bytes so far belong to the previous font and have to be decoded before it
            // changes.
            flushBytes();
            if (groups_.back().fontTable) describedFont_ = parameter;
            else groups_.back().font = parameter;
            return;
        }
        if (word == "fcharset" && hasParameter && groups_.back().fontTable) {
            // Belongs to the font last named by \f in the table; a repeated entry replaces the
            // earlier one.
            fontCharsets_[describedFont_] = parameter;
            return;
        }
        // Table cells end in a tab and rows in a line feed: "A\cell B\cell\row" gives "A\tB\t\n".
        // Further down, \bin jumps over its raw data, at most to the end of the input, so that
        // braces in it are not taken for groups.
        if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") text("\n");
        else if (word == "tab" || word == "cell") text("\t");
        else if (word == "emdash") text("\u2014");
        else if (word == "endash") text("\u2013");
        else if (word == "bullet") text("\u2022");
        else if (word == "lquote") text("\u2018");
        else if (word == "rquote") text("\u2019");
        else if (word == "ldblquote") text("\u201C");
        else if (word == "rdblquote") text("\u201D");
        else if (word == "emspace") text("\u2003");
        else if (word == "enspace") text("\u2002");
        else if (word == "bin" && hasParameter) pos_ += std::min(in_.size() - pos_, std::size_t(std::max(0L, parameter)));
        else if (word == "uc" && hasParameter) groups_.back().unicodeSkip = static_cast<int>(std::max(0L, std::min(parameter, 16L)));
        else if (word == "u" && hasParameter) unicodeEscape(parameter);
        else if (word == "ansicpg" && hasParameter) {
            // Flushed first, since the bytes gathered so far are in the old code page.
            // \ansicpg1251 then selects "windows-1251".
            flushBytes();
            documentCodePage_ = parameter == 65001 ? std::string("UTF-8") : "windows-" + std::to_string(parameter);
        } else if (word == "mac") {
            flushBytes();
            documentCodePage_ = "macintosh";
        } else if (word == "pc") {
            flushBytes();
            documentCodePage_ = "ibm-437";
        }
    }

    void unicodeEscape(long value) {
        if (value < 0) value += 65536;  // RTF writes code units above 32767 as negative numbers
        // A new escape ends the fallback of the one before it, even when fewer characters followed
        // than were announced.
        fallback_ = 0;
        flushBytes();
        auto unit = static_cast<UChar>(value & 0xFFFF);
        if (U16_IS_LEAD(unit)) {
            pendingLead_ = unit;
        } else if (U16_IS_TRAIL(unit) && pendingLead_) {
            if (shown()) Converter::appendCodePoint(U16_GET_SUPPLEMENTARY(*pendingLead_, unit), out_);
            pendingLead_.reset();
        } else {
            pendingLead_.reset();
            if (shown()) Converter::appendCodePoint(unit, out_);
        }
        fallback_ = groups_.back().unicodeSkip;
    }

    void hexByte() {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            if (pos_ >= in_.size()) return;
            int digit = hexDigit(in_[pos_]);
            // A broken escape gives no character, but a valid first digit is already consumed: in
            // "\'4g" only the g is left as text.
            if (digit < 0) return;
            value = value * 16 + digit;
            ++pos_;
        }
        // Goes through bytes_ like plain text, so the two halves of a double-byte character are
        // decoded together: \'82\'a0 in windows-932 gives あ.
        character(static_cast<char>(value));
    }

    static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<Group> groups_;
    bool destinationStart_ = false;
    int fallback_ = 0;
    std::optional<UChar> pendingLead_;
    // Holds shown text only, all of it in one font and one code page, because each change of
    // either flushes it first.
    std::string bytes_;
    std::string out_;
    std::string documentCodePage_ = "windows-1252";
    std::map<long, long> fontCharsets_;  // font number to its \fcharset
    long describedFont_ = -1;
    Converter converter_;
};

}  // namespace

// Gives none when the input does not begin with "{\rtf" or nests too deeply, and an empty string
// when the document shows no text.
std::optional<std::string> plainTextOfRtf(std::string_view rtf) { return RtfReader(rtf).read(); }

}  // namespace ostrel
