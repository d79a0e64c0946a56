#include "textnorm/grammar/EmbeddedMembers.h"
#include "textnorm/grammar/GrammarImpl.h"

#include <fst/test-properties.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace lexwright::fst {

namespace {

constexpr const char* kDecompressFailed = "embedded grammar failed to decompress";
constexpr const char* kUnreadable = "embedded grammar is not a readable transducer";

// Ten times the largest member (English classification, 3.3 MB), far below what a test or
// fuzzing run may hold.
constexpr std::size_t kMaxMemberBytes = std::size_t{32} << 20;

// Reads the stored layout field by field.
class Cursor {
public:
    explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
    template <class T>
    bool read(T& value) {
        if (left() < sizeof(T)) return false;
        std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    bool skip(std::uint64_t n) {
        if (n > left()) return false;
        pos_ += static_cast<std::size_t>(n);
        return true;
    }
    std::size_t left() const { return bytes_.size() - pos_; }

private:
    const std::string& bytes_;
    std::size_t pos_ = 0;
};

// Walks the header and the states' sizes before OpenFst reads them: its reader trusts every
// length and count, looping over a string length of two billion or reserving room for as many
// states or transitions as a count claims.
bool layout_fits(const std::string& bytes) {
    constexpr std::int32_t kMaxTypeName = 64;
    constexpr std::uint64_t kStateBytes = 4 + 8, kArcBytes = 16;
    Cursor c(bytes);
    std::uint32_t magic = 0;
    if (!c.read(magic) || magic != 0x7EB2FDD6u) return false;
    for (int name = 0; name < 2; ++name) {
        std::int32_t length = 0;
        if (!c.read(length) || length < 0 || length > kMaxTypeName || !c.skip(static_cast<std::uint64_t>(length)))
            return false;
    }
    std::int32_t version = 0, flags = 0;
    std::uint64_t properties = 0;
    std::int64_t start = 0, states = 0, arcs = 0;
    // The members carry no symbol tables and no alignment: the flags are 0.
    if (!c.read(version) || !c.read(flags) || flags != 0) return false;
    if (!c.read(properties) || !c.read(start) || !c.read(states) || !c.read(arcs)) return false;
    if (states < 0 || static_cast<std::uint64_t>(states) > c.left() / kStateBytes) return false;
    // OpenFst keeps the start in 32 bits, and its property check indexes by state from the start:
    // a machine with states has a start among them.
    if (states == 0 ? start != -1 : start < 0 || start >= states) return false;
    for (std::int64_t s = 0; s < states; ++s) {
        float final = 0;
        std::int64_t count = 0;
        if (!c.read(final) || !c.read(count) || count < 0) return false;
        if (static_cast<std::uint64_t>(count) > c.left() / kArcBytes || !c.skip(static_cast<std::uint64_t>(count) * kArcBytes))
            return false;
    }
    return c.left() == 0;
}

// What the engine and OpenFst's algorithms take for granted of a loaded transducer: the start and
// every next state exist, labels are bytes or epsilon (never OpenFst's negative markers), weights
// are numbers, and the properties the header declares are true.
bool holds_together(const ::fst::StdVectorFst& f) {
    using ::fst::StdArc;
    if (f.Properties(::fst::kError, false)) return false;
    const StdArc::StateId n = f.NumStates();
    if (f.Start() != ::fst::kNoStateId && (f.Start() < 0 || f.Start() >= n)) return false;
    for (StdArc::StateId s = 0; s < n; ++s) {
        if (!f.Final(s).Member()) return false;
        for (::fst::ArcIterator<::fst::StdVectorFst> it(f, s); !it.Done(); it.Next()) {
            const auto& arc = it.Value();
            const bool bytes = arc.ilabel >= 0 && arc.ilabel <= 255 && arc.olabel >= 0 && arc.olabel <= 255;
            if (!bytes || arc.nextstate < 0 || arc.nextstate >= n || !arc.weight.Member()) return false;
        }
    }
    const std::uint64_t stored = f.Properties(::fst::kFstProperties, false);
    std::uint64_t known = 0;
    const std::uint64_t computed = ::fst::internal::ComputeProperties(f, ::fst::kFstProperties, &known);
    const std::uint64_t both = ::fst::internal::KnownProperties(stored) & ::fst::internal::KnownProperties(computed);
    return ((stored ^ computed) & both) == 0;
}

}  // namespace

std::optional<std::string> unpack_member(ByteView member) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(member.data);
    z.avail_in = static_cast<uInt>(member.size);
    std::string out;
    char chunk[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK && out.size() <= kMaxMemberBytes) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_OK || rc == Z_STREAM_END) out.append(chunk, sizeof chunk - z.avail_out);
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_DATA_ERROR;  // truncated
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && out.size() <= kMaxMemberBytes;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

LoadResult try_load_grammar(ByteView member) {
    const auto bytes = unpack_member(member);
    if (!bytes) return {nullptr, kDecompressFailed};
    return try_read_grammar(*bytes);
}

LoadResult try_read_grammar(const std::string& bytes) {
    if (bytes.size() > kMaxMemberBytes || !layout_fits(bytes)) return {nullptr, kUnreadable};
    std::istringstream in(bytes);
    ::fst::FstReadOptions options("embedded grammar");
    std::unique_ptr<::fst::StdVectorFst> parsed;
    try {
        parsed.reset(::fst::StdVectorFst::Read(in, options));
    } catch (const std::exception&) {
        return {nullptr, kUnreadable};
    }
    // The reader stops after the last state; anything after it means the member is not what it says.
    if (!parsed || in.peek() != std::char_traits<char>::eof() || !holds_together(*parsed)) {
        return {nullptr, kUnreadable};
    }
    auto grammar = std::make_shared<Grammar>();
    grammar->fst = std::move(*parsed);
    grammar->search = search_layout(grammar->fst);
    return {std::move(grammar), {}};
}

std::shared_ptr<const Grammar> load_grammar(ByteView member) {
    auto result = try_load_grammar(member);
    if (!result.grammar) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        std::abort();
    }
    return std::move(result.grammar);
}

GrammarInfo grammar_info(const Grammar& grammar) {
    GrammarInfo info;
    const auto& f = grammar.fst;
    info.start = f.Start();
    info.states = f.NumStates();
    info.inputLabelsSorted = true;
    for (::fst::StdArc::StateId s = 0; s < f.NumStates(); ++s) {
        info.transitions += static_cast<std::int64_t>(f.NumArcs(s));
        if (f.Final(s) != ::fst::StdArc::Weight::Zero()) ++info.finalStates;
        ::fst::StdArc::Label last = 0;
        for (::fst::ArcIterator<::fst::StdVectorFst> it(f, s); !it.Done(); it.Next()) {
            if (it.Value().ilabel < last) info.inputLabelsSorted = false;
            last = it.Value().ilabel;
        }
    }
    return info;
}

namespace {

std::uint32_t read_size(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The members of the embedded files; a file cut short ends its language's list (the loader then
// finds those members missing).
std::vector<EmbeddedMember> split_member_files() {
    std::vector<EmbeddedMember> members;
    const auto files = embedded_member_files();
    for (const auto* f = files.begin; f != files.end; ++f) {
        std::size_t pos = 0;
        const auto take = [&](ByteView& out) {
            if (f->size - pos < 4) return false;
            const std::uint32_t n = read_size(f->data + pos);
            if (f->size - pos - 4 < n) return false;
            out = {f->data + pos + 4, n};
            pos += 4 + std::size_t{n};
            return true;
        };
        ByteView name, bytes;
        while (pos < f->size && take(name) && take(bytes)) {
            members.push_back({std::string_view(reinterpret_cast<const char*>(name.data), name.size), bytes});
        }
    }
    return members;
}

}  // namespace

EmbeddedMembers embedded_members() {
    static const std::vector<EmbeddedMember> members = split_member_files();
    return {members.data(), members.data() + members.size()};
}

ByteView embedded_member(std::string_view file) {
    const auto all = embedded_members();
    for (const auto* m = all.begin; m != all.end; ++m) {
        if (m->file == file) return m->bytes;
    }
    return {};
}

const Grammar& LazyGrammar::operator*() const {
    std::call_once(once_, [this] {
        grammar_ = load_grammar(embedded_member(file_));
        loaded_.store(true, std::memory_order_release);
    });
    return *grammar_;
}

namespace de {
const LazyGrammar CLASSIFY("de_classify.fst"), VERBALIZE("de_verbalize.fst");
}
namespace en {
const LazyGrammar CLASSIFY("en_classify.fst"), VERBALIZE("en_verbalize.fst"), POST("en_postprocess.fst");
}
namespace es {
const LazyGrammar CLASSIFY("es_classify.fst"), VERBALIZE("es_verbalize.fst");
}
namespace fr {
const LazyGrammar CLASSIFY("fr_classify.fst"), VERBALIZE("fr_verbalize.fst");
}
namespace hi {
const LazyGrammar CLASSIFY("hi_classify.fst"), VERBALIZE("hi_verbalize.fst"), POST("hi_postprocess.fst");
}
namespace ja {
const LazyGrammar CLASSIFY("ja_classify.fst"), VERBALIZE("ja_verbalize.fst");
}
namespace zh {
const LazyGrammar CLASSIFY("zh_classify.fst"), VERBALIZE("zh_verbalize.fst");
}

}  // namespace lexwright::fst
