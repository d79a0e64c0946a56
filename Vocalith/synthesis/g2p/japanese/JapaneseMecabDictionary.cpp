/*
 * Loads a MeCab-format dictionary into memory and answers lookups in it. JapaneseMappedFile holds
 * the bytes of a file as a copied region, a mapping or an owned string, and the validate functions
 * compare section sizes with the file size before offsets are derived from them. A Lexicon finds
 * keys by walking a double-array trie, turns the values found into token records and reads feature
 * strings on request. The dictionary joins two lexicons with the character table and the cost
 * matrix, and rejects a set whose context counts differ. Raw pointers lead into the files, so the
 * members that own these must be kept.
 */
#include "Vocalith/synthesis/g2p/japanese/JapaneseMecabDictionary.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "Vocalith/foundation/Utf8Scalars.h"
#include "Vocalith/synthesis/g2p/KokoroAneError.h"

namespace vocalith {

namespace {

constexpr std::int64_t kHeaderSize = 72;

// The files are little-endian, as is every machine this builds for.
static_assert(std::endian::native == std::endian::little);

// Copies the bytes out, so the offset need not be aligned. There is no range check here: the
// caller must know that the bytes exist.
std::uint32_t u32At(std::string_view bytes, std::int64_t offset) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

std::uint16_t u16At(std::string_view bytes, std::int64_t offset) {
    std::uint16_t v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Sign-extends the stored value, so 0xFFFF reads as -1.
std::int64_t s16At(std::string_view bytes, std::int64_t offset) {
    return static_cast<std::int16_t>(u16At(bytes, offset));
}

std::string fileNameOf(const std::filesystem::path& path) { return path.filename().string(); }

// Decodes UTF-8, putting U+FFFD in place of each malformed sequence.
std::string repairUtf8(std::string_view bytes) {
    if (allScalars(bytes, [](UChar32) { return true; })) return std::string(bytes);
    return utf8Of(decodeScalars(bytes));
}

[[noreturn]] void fail(const std::string& message) { throw KokoroAneError::modelNotLoaded(message); }

}  // namespace

// --- mapped files ---

std::shared_ptr<const JapaneseMappedFile> JapaneseMappedFile::open(const std::filesystem::path& path) {
    // Throws and does not return, so once the descriptor is open it has to be closed before this
    // is called.
    const auto error = [&](int code) {
        throw std::filesystem::filesystem_error("read", path, std::error_code(code, std::generic_category()));
    };
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer; the regular-file
    // test below then turns the pipe away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) error(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so the code is saved first.
        const int e = errno;
        ::close(fd);
        error(e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    std::shared_ptr<JapaneseMappedFile> file(new JapaneseMappedFile());
    file->size_ = static_cast<std::size_t>(st.st_size);
    // Returns an error code instead of throwing, which lets the caller close the descriptor first.
    // A read may return less than asked, hence the loop; a zero read before the expected size, as
    // when the file shrank, counts as EIO.
    const auto readInto = [&](char* to) {
        std::size_t done = 0;
        while (done < file->size_) {
            const ssize_t n = ::pread(fd, to + done, file->size_ - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? errno : EIO;
            done += static_cast<std::size_t>(n);
        }
        return 0;
    };
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // A file of 2 MiB or more is copied into anonymous memory; if that memory cannot be had,
    // control falls through to mapping the file itself.
    if (file->size_ >= kHugePage) {
        // Room for a region aligned to a huge page; the unaligned ends are given back.
        const std::size_t length = (file->size_ + kHugePage - 1) / kHugePage * kHugePage;
        void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw != MAP_FAILED) {
            const auto at = reinterpret_cast<std::uintptr_t>(raw);
            // In MiB: a file of 3 needs a length of 4, and 6 are reserved. If the block starts at
            // 3, the aligned region runs from 4 to 8 and 1 is given back at each end. The extra
            // huge page makes sure an aligned start fits.
            const std::uintptr_t aligned = (at + kHugePage - 1) / kHugePage * kHugePage;
            if (aligned > at) ::munmap(raw, aligned - at);
            if (aligned + length < at + length + kHugePage)
                ::munmap(reinterpret_cast<void*>(aligned + length), at + kHugePage - aligned);
            auto* region = reinterpret_cast<char*>(aligned);
            ::madvise(region, length, MADV_HUGEPAGE);  // advice only: small pages work the same
            // Recorded before the read, so that a failed read still leaves the destructor an
            // address and length to unmap.
            file->region_ = region;
            file->regionSize_ = length;
            if (const int e = readInto(region); e != 0) {
                ::close(fd);
                error(e);  // the file's destructor gives the region back
            }
            ::mprotect(region, length, PROT_READ);
            file->data_ = region;
            ::close(fd);
            return file;
        }
    }
    // mmap refuses a length of zero, so an empty file skips this and is left with no bytes.
    if (file->size_ > 0) {
        void* p = ::mmap(nullptr, file->size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            file->data_ = static_cast<const char*>(p);
            file->mapped_ = true;
        } else {
            // Not mappable here: read it whole instead.
            file->owned_.resize(file->size_);
            if (const int e = readInto(file->owned_.data()); e != 0) {
                ::close(fd);
                error(e);
            }
            file->data_ = file->owned_.data();
        }
    }
    ::close(fd);
    return file;
}

std::shared_ptr<const JapaneseMappedFile> JapaneseMappedFile::fromBytes(std::string bytes) {
    std::shared_ptr<JapaneseMappedFile> file(new JapaneseMappedFile());
    file->owned_ = std::move(bytes);
    // Taken after the move: a short string may keep its characters inside the object, so a pointer
    // into the argument would not follow them. The file object itself stays in place behind the
    // shared_ptr.
    file->data_ = file->owned_.data();
    file->size_ = file->owned_.size();
    return file;
}

JapaneseMappedFile::~JapaneseMappedFile() {
    // At most one of the two is set, since open returns or throws from the region branch before it
    // can map the file. Bytes in `owned_` free themselves.
    if (mapped_) ::munmap(const_cast<char*>(data_), size_);
    if (region_) ::munmap(region_, regionSize_);
}

// --- checks ---

void validateDictionaryHeader(std::string_view bytes, const std::string& name) {
    const std::string prefix = "MeCab dictionary " + name;
    if (static_cast<std::int64_t>(bytes.size()) < kHeaderSize) fail(prefix + " is truncated");
    const std::uint32_t version = u32At(bytes, 4);
    if (version != 102) fail(prefix + " has version " + std::to_string(version) + ", expected 102");
    // Widened to 64 bits so that the sum of the sections below cannot wrap around and match a
    // small file.
    const std::uint64_t lexSize = u32At(bytes, 12), left = u32At(bytes, 16), right = u32At(bytes, 20);
    const std::uint64_t d = u32At(bytes, 24), t = u32At(bytes, 28), f = u32At(bytes, 32);
    if (lexSize == 0 || left == 0 || right == 0 || d == 0 || t == 0 || f == 0 || d % 8 != 0 || t % 16 != 0)
        fail(prefix + " has an empty section");
    const std::uint64_t implied = 72 + d + t + f;
    if (implied != bytes.size())
        fail(prefix + " is " + std::to_string(bytes.size()) + " bytes, header implies " + std::to_string(implied));
}

void validateCharBin(std::string_view bytes) {
    if (bytes.size() < 4) fail("MeCab char.bin is truncated");
    const std::uint64_t c = u32At(bytes, 0);
    // Two categories need 64 + 262144 = 262208 bytes: a 4-byte count, two 32-byte names and 262140
    // bytes of character map.
    if (c == 0 || 32 * c + 262144 != bytes.size())
        fail("MeCab char.bin is " + std::to_string(bytes.size()) + " bytes with " + std::to_string(c) + " categories");
}

void validateMatrixBin(std::string_view bytes) {
    if (bytes.size() < 4) fail("MeCab matrix.bin is truncated");
    // Held in 64 bits because the doubled product of two 16-bit sizes can exceed 32 bits. Sizes 2
    // and 3 need 4 + 2 * 2 * 3 = 16 bytes.
    const std::uint64_t l = u16At(bytes, 0), r = u16At(bytes, 2);
    if (l == 0 || r == 0 || 4 + 2 * l * r != bytes.size())
        fail("MeCab matrix.bin is " + std::to_string(bytes.size()) + " bytes for " + std::to_string(l) + "\u00D7" +
             std::to_string(r) + " contexts");
}

// Checks one file and then lets it go: success is returning without an exception. A name other
// than the four dictionary files need only have some content.
void loadJapaneseAsset(const std::string& fileName, const std::filesystem::path& location) {
    const auto file = JapaneseMappedFile::open(location);
    const std::string_view bytes = file->bytes();
    if (fileName == "sys.dic" || fileName == "unk.dic")
        validateDictionaryHeader(bytes, fileName);
    else if (fileName == "char.bin")
        validateCharBin(bytes);
    else if (fileName == "matrix.bin")
        validateMatrixBin(bytes);
    else if (bytes.empty())
        fail("Japanese G2P asset " + fileName + " is empty");
}

// --- lexicon ---

JapaneseMecabDictionary::Lexicon::Lexicon(const std::filesystem::path& url)
    : Lexicon(JapaneseMappedFile::open(url), fileNameOf(url)) {}

JapaneseMecabDictionary::Lexicon::Lexicon(std::shared_ptr<const JapaneseMappedFile> file, const std::string& name)
    : data_(std::move(file)) {
    const std::string_view bytes = data_->bytes();
    validateDictionaryHeader(bytes, name);
    const std::int64_t d = u32At(bytes, 24), t = u32At(bytes, 28), f = u32At(bytes, 32);
    leftSize_ = u32At(bytes, 16);
    rightSize_ = u32At(bytes, 20);
    dartsUnits_ = d / 8;
    // The sections follow the header in order: with d = 800 and t = 160 there are 100 units, 10
    // token records starting at 872, and features starting at 1032.
    tokensOffset_ = kHeaderSize + d;
    tokenCount_ = t / 16;
    featuresOffset_ = kHeaderSize + d + t;
    featuresLength_ = f;
    darts_ = bytes.data() + dartsOffset_;
}

// Walks the double-array trie over the bytes from start to end and visits each key that is a
// prefix of them, shortest first, with its value and byte length. From state p, byte c leads to
// unit p + c + 1, which counts only if its check equals p; the added 1 keeps unit p itself free to
// mark a word end.
template <class Visit>
void JapaneseMecabDictionary::Lexicon::walk(std::string_view bytes, std::size_t start, std::size_t end,
                                            Visit&& visit) const {
    if (dartsUnits_ == 0) return;
    // Bases come from the file and may hold any 32-bit value: every step is done in 64 bits.
    std::int64_t p = base(0);
    const auto emitIfWord = [&](std::int64_t length) {
        if (p >= 0 && p < dartsUnits_ && check(p) == static_cast<std::uint32_t>(p)) {
            // A negative base marks a word end and holds -value - 1, which leaves room for value
            // 0: base -516 gives 515.
            const std::int64_t b = base(p);
            if (b < 0) visit(-b - 1, length);
        }
    };
    for (std::size_t i = start; i < end; ++i) {
        emitIfWord(static_cast<std::int64_t>(i - start));
        const std::int64_t n = p + static_cast<std::uint8_t>(bytes[i]) + 1;
        if (n < 0 || n >= dartsUnits_ || check(n) != static_cast<std::uint32_t>(p)) return;
        p = base(n);
    }
    // The loop tests only before each byte, so a key that reaches exactly to `end` needs this last
    // test.
    emitIfWord(static_cast<std::int64_t>(end - start));
}

std::vector<std::pair<std::int64_t, std::int64_t>> JapaneseMecabDictionary::Lexicon::commonPrefixSearch(
    std::string_view bytes, std::size_t start, std::size_t end) const {
    std::vector<std::pair<std::int64_t, std::int64_t>> found;
    walk(bytes, start, end, [&](std::int64_t value, std::int64_t length) { found.emplace_back(value, length); });
    return found;
}

void JapaneseMecabDictionary::Lexicon::appendTokens(std::int64_t value, std::int64_t length,
                                                    std::vector<Entry>& out, std::size_t maxEntries) const {
    const std::string_view data = data_->bytes();
    // The value packs a count in its low 8 bits and the first record index above them: 515 is 2 *
    // 256 + 3, so records 2, 3 and 4.
    const std::int64_t count = value & 0xFF;
    const std::int64_t first = value >> 8;
    // maxEntries limits the whole of `out`, entries already there included.
    for (std::int64_t k = 0; k < count && out.size() < maxEntries; ++k) {
        const std::int64_t index = first + k;
        // The index comes from the file and may lie past the token section; such records are
        // skipped.
        if (index >= tokenCount_) continue;
        const std::int64_t at = tokensOffset_ + 16 * index;
        out.push_back(Entry{length, u16At(data, at), u16At(data, at + 2), s16At(data, at + 6), u32At(data, at + 8)});
    }
}

void JapaneseMecabDictionary::Lexicon::lookup(std::string_view bytes, std::size_t start, std::size_t end,
                                              std::vector<Entry>& out) const {
    walk(bytes, start, end, [&](std::int64_t value, std::int64_t length) { appendTokens(value, length, out); });
}

// outs[i] receives the entries for starts[i], so `outs` must be at least as long as `starts`. Each
// list gets what lookup would append, in the same order, apart from the limits on match length and
// list size.
void JapaneseMecabDictionary::Lexicon::lookupMany(std::string_view bytes, std::span<const std::size_t> starts,
                                                  std::size_t end, std::span<std::vector<Entry>> outs,
                                                  std::size_t maxBytes, std::size_t maxEntries) const {
    // The same steps as walk(), taken for up to kLanes walks in turn: each step waits on a read
    // of the double array, and the reads of different walks are in flight together. The matches
    // are kept in the order found (each walk's shortest first) and their token records fetched
    // ahead, then read once every walk has ended.
    constexpr std::size_t kLanes = 48;
    struct Lane {
        std::int64_t p;
        std::size_t at;
    };
    struct Match {
        std::size_t lane;
        std::int64_t value, length;
    };
    thread_local std::vector<Match> matches;
    const std::string_view data = data_->bytes();
    for (std::size_t from = 0; from < starts.size() && dartsUnits_ > 0; from += kLanes) {
        const std::size_t count = std::min(kLanes, starts.size() - from);
        std::array<Lane, kLanes> lanes;
        std::array<std::size_t, kLanes> active;
        for (std::size_t g = 0; g < count; ++g) {
            lanes[g] = Lane{base(0), starts[from + g]};
            active[g] = g;
        }
        matches.clear();
        for (std::size_t n = count; n > 0;) {
            std::size_t kept = 0;
            // One pass gives each live lane one step. Surviving lanes are packed at the front of
            // `active`; `kept` never runs ahead of `a`, so no unread slot is overwritten.
            for (std::size_t a = 0; a < n; ++a) {
                const std::size_t g = active[a];
                Lane& lane = lanes[g];
                const std::int64_t p = lane.p;
                if (p >= 0 && p < dartsUnits_ && check(p) == static_cast<std::uint32_t>(p)) {
                    const std::int64_t b = base(p);
                    if (b < 0) {
                        const std::int64_t value = -b - 1;
                        matches.push_back(Match{g, value, static_cast<std::int64_t>(lane.at - starts[from + g])});
                        const std::int64_t first = value >> 8;
                        // Guards the pointer arithmetic below, since `first` comes from the file.
                        if (first < tokenCount_) {
                            const char* records = data.data() + tokensOffset_ + 16 * first;
                            __builtin_prefetch(records);
                            const std::int64_t last = std::min(first + (value & 0xFF), tokenCount_) - 1;
                            if (last > first) __builtin_prefetch(data.data() + tokensOffset_ + 16 * last);
                        }
                    }
                }
                // Comes after the match test, so a word of exactly maxBytes bytes is still found.
                if (lane.at >= end || lane.at - starts[from + g] >= maxBytes) continue;
                const std::int64_t next = p + static_cast<std::uint8_t>(bytes[lane.at]) + 1;
                if (next < 0 || next >= dartsUnits_ || check(next) != static_cast<std::uint32_t>(p)) continue;
                lane.p = base(next);
                ++lane.at;
                active[kept++] = g;
                // The lane's next turn reads these two units: fetched while the others step.
                if (lane.p >= 0 && lane.p < dartsUnits_) {
                    __builtin_prefetch(darts_ + 8 * lane.p);
                    if (lane.at < end) {
                        const std::int64_t ahead = lane.p + static_cast<std::uint8_t>(bytes[lane.at]) + 1;
                        if (ahead < dartsUnits_) __builtin_prefetch(darts_ + 8 * ahead);
                    }
                }
            }
            n = kept;
        }
        // Matches of different lanes are mixed, but those of one lane are in order of length,
        // which keeps each output list shortest first.
        for (const Match& m : matches) appendTokens(m.value, m.length, outs[from + m.lane], maxEntries);
    }
}

std::vector<JapaneseMecabDictionary::Entry> JapaneseMecabDictionary::Lexicon::lookup(std::string_view bytes,
                                                                                     std::size_t start,
                                                                                     std::size_t end) const {
    std::vector<Entry> out;
    lookup(bytes, start, end, out);
    return out;
}

std::vector<JapaneseMecabDictionary::Entry> JapaneseMecabDictionary::Lexicon::exactLookup(std::string_view key) const {
    std::vector<Entry> out;
    for (const Entry& e : lookup(key, 0, key.size()))
        if (e.byteLength == static_cast<std::int64_t>(key.size())) out.push_back(e);
    return out;
}

// Reads the first three comma-separated columns of the feature string at `offset`: "名詞,*,一般" gives
// "名詞", an empty string and "一般". Columns that are missing are empty as well, and an offset
// outside the section gives three empty ones.
std::array<std::string, 3> JapaneseMecabDictionary::Lexicon::features(std::int64_t offset) const {
    std::array<std::string, 3> columns;
    if (offset < 0 || offset >= featuresLength_) return columns;
    std::string_view section = data_->bytes().substr(static_cast<std::size_t>(featuresOffset_),
                                                     static_cast<std::size_t>(featuresLength_));
    section.remove_prefix(static_cast<std::size_t>(offset));
    // Only as far as the third column: the string ends at its NUL. A comma or NUL byte is never
    // part of a malformed sequence, so each column is repaired on its own.
    std::size_t from = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        std::size_t end = from;
        while (end < section.size() && section[end] != ',' && section[end] != '\0') ++end;
        std::string column = repairUtf8(section.substr(from, end - from));
        columns[k] = column == "*" ? std::string() : std::move(column);
        if (end == section.size() || section[end] != ',') break;
        from = end + 1;
    }
    return columns;
}

// --- dictionary ---

// Members are built in declaration order: "sys.dic", "unk.dic", then "char.bin"; the rest follows
// in the body, so the first failing file is the one reported.
JapaneseMecabDictionary::JapaneseMecabDictionary(const std::filesystem::path& directory)
    : system_(directory / "sys.dic"),
      unknown_(directory / "unk.dic"),
      charData_(JapaneseMappedFile::open(directory / "char.bin")) {
    readCharBin();
    matrix_ = JapaneseMappedFile::open(directory / "matrix.bin");
    readMatrix();
}

JapaneseMecabDictionary::JapaneseMecabDictionary(std::shared_ptr<const JapaneseMappedFile> sys,
                                                 std::shared_ptr<const JapaneseMappedFile> unk,
                                                 std::shared_ptr<const JapaneseMappedFile> charBin,
                                                 std::shared_ptr<const JapaneseMappedFile> matrixBin)
    : system_(std::move(sys), "sys.dic"), unknown_(std::move(unk), "unk.dic"), charData_(std::move(charBin)) {
    readCharBin();
    matrix_ = std::move(matrixBin);
    readMatrix();
}

void JapaneseMecabDictionary::readCharBin() {
    const std::string_view bytes = charData_->bytes();
    validateCharBin(bytes);
    const std::int64_t count = u32At(bytes, 0);
    categoryNames_.reserve(static_cast<std::size_t>(count));
    for (std::int64_t id = 0; id < count; ++id) {
        std::string_view field = bytes.substr(static_cast<std::size_t>(4 + 32 * id), 32);
        // A name shorter than its 32-byte field ends at the first NUL; without one, find returns
        // npos and the whole field is the name.
        field = field.substr(0, field.find('\0'));
        categoryNames_.push_back(repairUtf8(field));
    }
    charMapOffset_ = 4 + 32 * count;
    // A raw pointer into the bytes of charData_, so it depends on that member keeping the file.
    charMap_ = bytes.data() + charMapOffset_;
}

void JapaneseMecabDictionary::readMatrix() {
    const std::string_view bytes = matrix_->bytes();
    validateMatrixBin(bytes);
    leftSize_ = u16At(bytes, 0);
    rightSize_ = u16At(bytes, 2);
    costs_ = bytes.data() + 4;
    // Both lexicons must already be built here. Their context counts have to equal those of the
    // matrix, or their context ids would be used with a cost table of another shape.
    for (const Lexicon* lexicon : {&system_, &unknown_}) {
        if (lexicon->leftSize() != leftSize_ || lexicon->rightSize() != rightSize_)
            fail("MeCab dictionary contexts " + std::to_string(lexicon->leftSize()) + "\u00D7" +
                 std::to_string(lexicon->rightSize()) + " do not match matrix.bin " + std::to_string(leftSize_) +
                 "\u00D7" + std::to_string(rightSize_));
    }
}

std::string JapaneseMecabDictionary::categoryName(std::int64_t id) const {
    if (id >= 0 && id < static_cast<std::int64_t>(categoryNames_.size())) return categoryNames_[static_cast<std::size_t>(id)];
    return "DEFAULT";
}

}  // namespace vocalith
