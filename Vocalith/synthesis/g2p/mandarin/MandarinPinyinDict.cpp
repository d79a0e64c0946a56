/*
 * Parses two binary tables into hash maps and holds them behind one shared, read-only block. Bytes
 * flow from the file reader through a cursor into the record loops, which hand the reading lists
 * they share to one helper. The loops and the helper test the remaining length before they consume
 * anything, because the cursor itself does not. Any misfit throws out of the parse, so a
 * dictionary is built only after both tables have parsed in full.
 */
#include "Vocalith/synthesis/g2p/mandarin/MandarinPinyinDict.h"

#include <unicode/uchar.h>

#include <utility>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/mandarin/MandarinCharacters.h"
#include "platform/paths/WholeFile.h"

namespace vocalith {

namespace {

// Reads records front to back; every read is checked against the end first.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

    bool atEnd() const { return position_ >= bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - position_; }

    // Unchecked: callers must first establish that enough bytes remain. The cast keeps bytes from
    // 0x80 up from turning negative where char is signed.
    std::uint8_t byte() { return static_cast<std::uint8_t>(bytes_[position_++]); }
    std::uint16_t uint16() {
        // Read in its own statement because the operands of | have no fixed evaluation order;
        // bytes 03 01 give 0x0103, or 259.
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (std::uint16_t{byte()} << 8));
    }
    std::uint32_t uint32() {
        std::uint32_t value = 0;
        // Widening before the shift keeps a high top byte from overflowing int; 2D 4E 00 00 gives
        // 0x4E2D.
        for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{byte()} << shift;
        return value;
    }
    // The view points into the caller's buffer. A count above remaining() would push the position
    // past the end and make remaining() wrap around.
    std::string_view take(std::size_t count) {
        const auto piece = bytes_.substr(position_, count);
        position_ += count;
        return piece;
    }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

bool isValidUtf8(std::string_view bytes) {
    return allScalars(bytes, [](UChar32) { return true; });
}

// `count` readings, each a length byte and that many bytes of UTF-8; `item` names the record kind
// in errors ("singles", "phrases").
std::vector<std::string> readReadings(Cursor& cursor, unsigned count, const std::string& item) {
    std::vector<std::string> readings;
    readings.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        if (cursor.atEnd()) throw MandarinPinyinDict::LoadError::truncated(item + " pinyin");
        const std::size_t length = cursor.byte();
        // A length of 0 passes and yields an empty reading.
        if (length > cursor.remaining()) throw MandarinPinyinDict::LoadError::truncated(item + " pinyin payload");
        const auto reading = cursor.take(length);
        if (!isValidUtf8(reading)) throw MandarinPinyinDict::LoadError::truncated(item + " pinyin utf8");
        readings.emplace_back(reading);
    }
    return readings;
}

}  // namespace

// The base is initialised before item_, so the message is built while the item still holds its
// text.
MandarinPinyinDict::LoadError::LoadError(std::string item)
    : ErrorKind(domainName, 0, "Mandarin G2P dict " + item + " is truncated"), item_(std::move(item)) {}

MandarinPinyinDict::LoadError MandarinPinyinDict::LoadError::truncated(const std::string& item) { return LoadError(item); }

MandarinPinyinDict::MandarinPinyinDict(Phrases phrases, Singles singles) {
    auto tables = std::make_shared<Tables>();
    // Must run before the phrases are moved away below; with no keys the maximum stays at its
    // default of 1.
    for (const auto& entry : phrases)
        if (const auto count = static_cast<std::int64_t>(mandarin::characterCount(entry.first)); count > tables->maxPhraseCharCount)
            tables->maxPhraseCharCount = count;
    tables->phrases = std::move(phrases);
    tables->singles = std::move(singles);
    tables_ = std::move(tables);
}

bool MandarinPinyinDict::operator==(const MandarinPinyinDict& other) const {
    // Copies that share one block compare equal without walking the maps.
    return tables_ == other.tables_ ||
           (phrases() == other.phrases() && singles() == other.singles() &&
            maxPhraseCharCount() == other.maxPhraseCharCount());
}

MandarinPinyinDict::Singles MandarinPinyinDict::parseSingles(std::string_view bytes) {
    Singles singles;
    Cursor cursor(bytes);
    while (!cursor.atEnd()) {
        // Four code point bytes plus the count byte. A count of 0 is accepted and stores an empty
        // list, so a found entry may have no reading.
        if (cursor.remaining() < 5) throw LoadError::truncated("singles");
        const std::uint32_t codePoint = cursor.uint32();
        const unsigned count = cursor.byte();
        singles.insert_or_assign(codePoint, readReadings(cursor, count, "singles"));
    }
    return singles;
}

MandarinPinyinDict::Phrases MandarinPinyinDict::parsePhrases(std::string_view bytes) {
    Phrases phrases;
    Cursor cursor(bytes);
    while (!cursor.atEnd()) {
        // Two length bytes plus the count byte, the size of a record with an empty key and no
        // readings.
        if (cursor.remaining() < 3) throw LoadError::truncated("phrases");
        const std::size_t keyLength = cursor.uint16();
        // The key and the count byte after it must both fit.
        if (keyLength + 1 > cursor.remaining()) throw LoadError::truncated("phrases payload");
        const auto key = cursor.take(keyLength);
        if (!isValidUtf8(key)) throw LoadError::truncated("phrases utf8");
        const unsigned count = cursor.byte();
        phrases.insert_or_assign(std::string(key), readReadings(cursor, count, "phrases"));
    }
    return phrases;
}

MandarinPinyinDict MandarinPinyinDict::load(const std::filesystem::path& singlesURL,
                                            const std::filesystem::path& phrasesURL) {
    auto singles = parseSingles(
        platform::paths::readModelFolderFile(singlesURL, "load Mandarin pinyin singles", kMandarinPinyinFileCap));
    auto phrases = parsePhrases(
        platform::paths::readModelFolderFile(phrasesURL, "load Mandarin pinyin phrases", kMandarinPinyinFileCap));
    // The constructor takes phrases first, the reverse of this function's parameters.
    return MandarinPinyinDict(std::move(phrases), std::move(singles));
}

}  // namespace vocalith
