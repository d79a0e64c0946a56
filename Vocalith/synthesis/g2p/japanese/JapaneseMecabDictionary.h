#pragma once
// The four files of a dictionary compiled into MeCab's formats ("sys.dic", "unk.dic", "char.bin",
// "matrix.bin"), mapped read-only and read in place. Immutable after construction: any thread
// may look words up at any time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vocalith {

// The bytes of one whole file, mapped when possible; released with the last reference.
class JapaneseMappedFile {
public:
    // Throws std::filesystem::filesystem_error when the file cannot be opened or read.
    static std::shared_ptr<const JapaneseMappedFile> open(const std::filesystem::path& path);
    // Over bytes already in memory (tests, fuzzing).
    static std::shared_ptr<const JapaneseMappedFile> fromBytes(std::string bytes);
    ~JapaneseMappedFile();
    JapaneseMappedFile(const JapaneseMappedFile&) = delete;
    JapaneseMappedFile& operator=(const JapaneseMappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }
    std::size_t size() const { return size_; }

private:
    JapaneseMappedFile() = default;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::string owned_;
    // A large file is copied into anonymous memory backed by huge pages where the system allows:
    // the walks read it at random, and with small pages nearly every step misses the TLB.
    void* region_ = nullptr;
    std::size_t regionSize_ = 0;
};

class JapaneseMecabDictionary {
public:
    struct Entry {
        std::int64_t byteLength = 0;
        std::int64_t leftID = 0;
        std::int64_t rightID = 0;
        std::int64_t cost = 0;
        std::int64_t featureOffset = 0;
        bool operator==(const Entry&) const = default;
    };

    // "sys.dic" or "unk.dic": a double array over the words' bytes, token records and features.
    class Lexicon {
    public:
        // Maps and checks the file; its last path component names it in messages.
        explicit Lexicon(const std::filesystem::path& url);
        Lexicon(std::shared_ptr<const JapaneseMappedFile> file, const std::string& name);

        // (value, length) of every prefix of bytes[start, end) the double array holds, shortest first.
        std::vector<std::pair<std::int64_t, std::int64_t>> commonPrefixSearch(std::string_view bytes, std::size_t start,
                                                                               std::size_t end) const;
        // Every word that is a prefix of bytes[start, end), shorter matches first.
        std::vector<Entry> lookup(std::string_view bytes, std::size_t start, std::size_t end) const;
        // The same, appended to `out` (the tokenizer reuses one list).
        void lookup(std::string_view bytes, std::size_t start, std::size_t end, std::vector<Entry>& out) const;
        // lookup() from each of `starts`, into the list of the same index: the walks advance
        // together, so that their waits on memory overlap. Each list receives what lookup() gives,
        // for words of at most `maxBytes` bytes, and at most `maxEntries` of them (a crafted
        // dictionary may hold a word at every length, each with hundreds of records).
        void lookupMany(std::string_view bytes, std::span<const std::size_t> starts, std::size_t end,
                        std::span<std::vector<Entry>> outs, std::size_t maxBytes = SIZE_MAX,
                        std::size_t maxEntries = SIZE_MAX) const;
        std::vector<Entry> exactLookup(std::string_view key) const;
        // The first three columns of the feature string at `offset`; "*" and missing columns are "".
        std::array<std::string, 3> features(std::int64_t offset) const;
        // Asks for the feature string at `offset` ahead of features() (a hint; any offset is safe).
        void prefetchFeatures(std::int64_t offset) const {
            if (offset >= 0 && offset < featuresLength_) __builtin_prefetch(data_->bytes().data() + featuresOffset_ + offset);
        }

        std::int64_t dartsUnits() const { return dartsUnits_; }
        std::int64_t tokenCount() const { return tokenCount_; }
        std::int64_t featuresLength() const { return featuresLength_; }
        std::int64_t leftSize() const { return leftSize_; }
        std::int64_t rightSize() const { return rightSize_; }

    private:
        // Calls visit(value, length) for each prefix match, shortest first.
        template <class Visit>
        void walk(std::string_view bytes, std::size_t start, std::size_t end, Visit&& visit) const;
        // Appends the words of the token records `value` names, each `length` bytes long.
        void appendTokens(std::int64_t value, std::int64_t length, std::vector<Entry>& out,
                          std::size_t maxEntries = SIZE_MAX) const;
        std::int64_t base(std::int64_t unit) const {
            std::int32_t v;
            std::memcpy(&v, darts_ + 8 * unit, 4);
            return v;
        }
        std::uint32_t check(std::int64_t unit) const {
            std::uint32_t v;
            std::memcpy(&v, darts_ + 8 * unit + 4, 4);
            return v;
        }

        std::shared_ptr<const JapaneseMappedFile> data_;
        const char* darts_ = nullptr;  // the double array inside data_
        std::int64_t dartsOffset_ = 72;
        std::int64_t dartsUnits_ = 0;
        std::int64_t tokensOffset_ = 0;
        std::int64_t tokenCount_ = 0;
        std::int64_t featuresOffset_ = 0;
        std::int64_t featuresLength_ = 0;
        std::int64_t leftSize_ = 0;
        std::int64_t rightSize_ = 0;
    };

    // Reads and checks "sys.dic", "unk.dic", "char.bin" and "matrix.bin" from `directory`, in that
    // order. Throws KokoroAneError.modelNotLoaded, or the file error of a file that cannot be read.
    explicit JapaneseMecabDictionary(const std::filesystem::path& directory);
    // Over files already opened, checked the same way (tests, fuzzing).
    JapaneseMecabDictionary(std::shared_ptr<const JapaneseMappedFile> sys, std::shared_ptr<const JapaneseMappedFile> unk,
                            std::shared_ptr<const JapaneseMappedFile> charBin,
                            std::shared_ptr<const JapaneseMappedFile> matrixBin);

    const Lexicon& system() const { return system_; }
    const Lexicon& unknown() const { return unknown_; }
    const std::vector<std::string>& categoryNames() const { return categoryNames_; }
    std::int64_t leftSize() const { return leftSize_; }
    std::int64_t rightSize() const { return rightSize_; }

    // The character-information word of `scalar`; scalars above U+FFFE read as U+0000.
    std::uint32_t charInfo(char32_t scalar) const {
        std::uint32_t v;
        std::memcpy(&v, charMap_ + 4 * (scalar > 0xFFFE ? 0 : scalar), 4);
        return v;
    }
    // The category's name; "DEFAULT" for an id without one.
    std::string categoryName(std::int64_t id) const;
    // The costs into `nextLeft` from every previous right id below leftSize(), as 16-bit values in
    // the file's order; null when `nextLeft` is outside the matrix (every cost into it is 0).
    const char* connectionCostsInto(std::int64_t nextLeft) const {
        if (nextLeft < 0 || nextLeft >= rightSize_) return nullptr;
        return costs_ + 2 * leftSize_ * nextLeft;
    }
    // 0 outside the matrix.
    std::int64_t connectionCost(std::int64_t previousRight, std::int64_t nextLeft) const {
        if (previousRight < 0 || nextLeft < 0 || previousRight >= leftSize_ || nextLeft >= rightSize_) return 0;
        std::int16_t v;
        std::memcpy(&v, costs_ + 2 * (previousRight + leftSize_ * nextLeft), 2);
        return v;
    }

private:
    void readCharBin();
    void readMatrix();

    Lexicon system_;
    Lexicon unknown_;
    std::shared_ptr<const JapaneseMappedFile> charData_;
    std::vector<std::string> categoryNames_;
    std::int64_t charMapOffset_ = 0;
    const char* charMap_ = nullptr;  // the character information inside charData_
    std::shared_ptr<const JapaneseMappedFile> matrix_;
    const char* costs_ = nullptr;  // the connection costs inside matrix_
    std::int64_t leftSize_ = 0;
    std::int64_t rightSize_ = 0;
};

// The checks of the dictionary's files, shared with the resource downloader. Each throws
// KokoroAneError.modelNotLoaded with the fault.
void validateDictionaryHeader(std::string_view bytes, const std::string& name);
void validateCharBin(std::string_view bytes);
void validateMatrixBin(std::string_view bytes);

// Reads the asset `fileName` at `location` and checks it by its name: the four dictionary files
// as the dictionary does, any other file only for not being empty. A read error passes through.
void loadJapaneseAsset(const std::string& fileName, const std::filesystem::path& location);

}  // namespace vocalith
