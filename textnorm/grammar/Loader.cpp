#include "textnorm/grammar/EmbeddedMembers.h"
#include "textnorm/grammar/GrammarImpl.h"

#include <fst/test-properties.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

namespace lexwright::fst {

namespace {

constexpr const char* kDecompressFailed = "embedded grammar failed to decompress";
constexpr const char* kUnreadable = "embedded grammar is not a readable transducer";

// Ten times the largest member (English classification, 3.3 MB), far below what a test or
// fuzzing run may hold.
constexpr std::size_t kMaxMemberBytes = std::size_t{32} << 20;
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 32-bit little-endian size.
std::uint32_t read_size(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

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
    std::size_t position() const { return pos_; }

private:
    const std::string& bytes_;
    std::size_t pos_ = 0;
};

// What a member's header says and how many transitions its states hold, read before anything is
// kept: a member is read only when the header is that of a vector machine over standard arcs with
// no symbol tables, and the states' sizes fit its bytes exactly, so that no length or count it
// claims is ever trusted.
struct Header {
    std::uint64_t properties = 0;
    std::int64_t start = -1, states = 0;
    std::uint64_t transitions = 0;
    std::size_t statesAt = 0;  // where the first state begins
};

std::optional<Header> read_header(const std::string& bytes) {
    constexpr std::int32_t kMaxTypeName = 64;
    constexpr std::uint64_t kStateBytes = 4 + 8, kArcBytes = 16;
    constexpr std::string_view kTypes[] = {"vector", "standard"};
    Cursor c(bytes);
    std::uint32_t magic = 0;
    if (!c.read(magic) || magic != 0x7EB2FDD6u) return std::nullopt;
    for (const std::string_view type : kTypes) {
        std::int32_t length = 0;
        if (!c.read(length) || length < 0 || length > kMaxTypeName) return std::nullopt;
        const std::size_t at = c.position();
        if (!c.skip(static_cast<std::uint64_t>(length))) return std::nullopt;
        if (std::string_view(bytes).substr(at, static_cast<std::size_t>(length)) != type) return std::nullopt;
    }
    Header h;
    std::int32_t version = 0, flags = 0;
    std::int64_t arcs = 0;
    // Version 2 and later share this layout; the members carry no symbol tables and no alignment:
    // the flags are 0.
    if (!c.read(version) || version < 2 || !c.read(flags) || flags != 0) return std::nullopt;
    if (!c.read(h.properties) || !c.read(h.start) || !c.read(h.states) || !c.read(arcs)) return std::nullopt;
    if (h.states < 0 || static_cast<std::uint64_t>(h.states) > c.left() / kStateBytes) return std::nullopt;
    // A machine with states has its start among them (state numbers are 32 bits in memory).
    if (h.states == 0 ? h.start != -1 : h.start < 0 || h.start >= h.states) return std::nullopt;
    h.statesAt = c.position();
    for (std::int64_t s = 0; s < h.states; ++s) {
        float final = 0;
        std::int64_t count = 0;
        if (!c.read(final) || !c.read(count) || count < 0) return std::nullopt;
        if (static_cast<std::uint64_t>(count) > c.left() / kArcBytes || !c.skip(static_cast<std::uint64_t>(count) * kArcBytes))
            return std::nullopt;
        h.transitions += static_cast<std::uint64_t>(count);
    }
    if (c.left() != 0) return std::nullopt;
    return h;
}

// The states of a member whose header was read, kept when every one holds together: the start
// and every next state exist, labels are bytes or epsilon (never OpenFst's negative markers) and
// weights are numbers. Each state's transitions go into one shared array, reserved from the
// counts the member carries.
bool read_states(const std::string& bytes, const Header& h, StoredMachine& m) {
    using Weight = ::fst::StdArc::Weight;
    const auto n = static_cast<std::size_t>(h.states);
    m.start = static_cast<::fst::StdArc::StateId>(h.start);
    m.properties.store(h.properties, std::memory_order_relaxed);
    m.finals.resize(n);
    m.first.resize(n + 1);
    m.arcs.reserve(static_cast<std::size_t>(h.transitions));
    const auto byte = [](std::int32_t label) { return label >= 0 && label <= 255; };
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + h.statesAt;
    const auto take = [&p](auto& value) {
        std::memcpy(&value, p, sizeof value);
        p += sizeof value;
    };
    for (std::size_t s = 0; s < n; ++s) {
        float final = 0;
        std::int64_t count = 0;
        take(final);
        take(count);
        if (!Weight(final).Member()) return false;
        m.finals[s] = final;
        m.first[s] = static_cast<std::uint32_t>(m.arcs.size());
        for (std::int64_t a = 0; a < count; ++a) {
            std::int32_t ilabel = 0, olabel = 0, next = 0;
            float weight = 0;
            take(ilabel);
            take(olabel);
            take(weight);
            take(next);
            const bool inside = next >= 0 && static_cast<std::uint64_t>(next) < n;
            if (!byte(ilabel) || !byte(olabel) || !inside || !Weight(weight).Member()) return false;
            m.arcs.emplace_back(ilabel, olabel, Weight(weight), next);
        }
    }
    m.first[n] = static_cast<std::uint32_t>(m.arcs.size());
    return true;
}

// Whether every state is reached from the start, and whether every state reaches a final one:
// the two properties the generated members declare that need a walk over the whole machine, found
// here by one walk forward and one backward over the arrays.
std::uint64_t reach_properties(const StoredMachine& m) {
    const std::size_t n = m.finals.size();
    std::vector<bool> seen(n, false);
    std::vector<std::uint32_t> queue;
    queue.reserve(n);
    const auto visit = [&](std::uint32_t q) {
        if (!seen[q]) {
            seen[q] = true;
            queue.push_back(q);
        }
    };
    if (m.start != ::fst::kNoStateId) visit(static_cast<std::uint32_t>(m.start));
    for (std::size_t k = 0; k < queue.size(); ++k) {
        for (std::uint32_t a = m.first[queue[k]]; a < m.first[queue[k] + 1]; ++a) {
            visit(static_cast<std::uint32_t>(m.arcs[a].nextstate));
        }
    }
    const bool accessible = n == 0 || queue.size() == n;

    // The transitions turned round, grouped by the state they enter.
    std::vector<std::uint32_t> into(n + 1, 0), from(m.arcs.size());
    for (const auto& a : m.arcs) ++into[static_cast<std::size_t>(a.nextstate) + 1];
    for (std::size_t q = 0; q < n; ++q) into[q + 1] += into[q];
    {
        std::vector<std::uint32_t> fill(into.begin(), into.end() - 1);
        for (std::uint32_t q = 0; q < n; ++q) {
            for (std::uint32_t a = m.first[q]; a < m.first[q + 1]; ++a) {
                from[fill[static_cast<std::size_t>(m.arcs[a].nextstate)]++] = q;
            }
        }
    }
    seen.assign(n, false);
    queue.clear();
    for (std::uint32_t q = 0; q < n; ++q) {
        if (m.finals[q] != kInf) visit(q);
    }
    for (std::size_t k = 0; k < queue.size(); ++k) {
        for (std::uint32_t e = into[queue[k]]; e < into[queue[k] + 1]; ++e) visit(from[e]);
    }
    const bool coaccessible = queue.size() == n;
    return (accessible ? ::fst::kAccessible : ::fst::kNotAccessible) |
           (coaccessible ? ::fst::kCoAccessible : ::fst::kNotCoAccessible);
}

// Whether each state's transitions are in order of input, and whether any transition reads and
// writes nothing: the other two properties the generated members declare, by one pass over the
// arrays.
std::uint64_t order_properties(const StoredMachine& m) {
    bool sorted = true, epsilons = false;
    for (std::size_t q = 0; q + 1 < m.first.size(); ++q) {
        for (std::uint32_t a = m.first[q]; a < m.first[q + 1]; ++a) {
            if (a > m.first[q] && m.arcs[a].ilabel < m.arcs[a - 1].ilabel) sorted = false;
            if (m.arcs[a].ilabel == 0 && m.arcs[a].olabel == 0) epsilons = true;
        }
    }
    return (sorted ? ::fst::kILabelSorted : ::fst::kNotILabelSorted) | (epsilons ? ::fst::kEpsilons : ::fst::kNoEpsilons);
}

// The properties the header declares must be true; only those are computed (a member that
// declares nothing beyond the two kinds every vector machine has costs no pass at all), which
// decides exactly as computing them all and comparing where both are known. Those the generated
// members declare are found by the passes above (reaching and being reached when the machine says
// it is expanded: OpenFst's own walk then meets every state, as these do), any other by OpenFst.
bool declared_properties_hold(const StoredMachine& m) {
    using namespace ::fst;
    const StoredMachineFst f(m);
    const std::uint64_t stored = f.Properties(kFstProperties, false);
    if (stored & kError) return false;
    std::uint64_t declared = internal::KnownProperties(stored) & kFstProperties;
    constexpr std::uint64_t kReach = kAccessible | kNotAccessible | kCoAccessible | kNotCoAccessible;
    if ((stored & kExpanded) && (declared & kReach)) {
        if ((stored ^ reach_properties(m)) & declared & kReach) return false;
        declared &= ~kReach;
    }
    constexpr std::uint64_t kOrder = kILabelSorted | kNotILabelSorted | kEpsilons | kNoEpsilons;
    if (declared & kOrder) {
        if ((stored ^ order_properties(m)) & declared & kOrder) return false;
        declared &= ~kOrder;
    }
    std::uint64_t known = 0;
    const std::uint64_t computed = internal::ComputeProperties(f, declared, &known);
    return ((stored ^ computed) & declared & known) == 0;
}

}  // namespace

std::optional<std::string> unpack_member(ByteView member) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(member.data);
    z.avail_in = static_cast<uInt>(member.size);
    std::string out;
    // The gzip trailer's last field is the unpacked size (modulo 2^32): room for it at once instead
    // of growing the buffer step by step, within the limit and what deflate can unpack to.
    constexpr std::size_t kMaxDeflateRatio = 1032;
    if (member.size >= 4) {
        out.reserve(std::min({std::size_t{read_size(member.data + member.size - 4)}, kMaxMemberBytes,
                              member.size * kMaxDeflateRatio}));
    }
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
    const auto header = bytes.size() > kMaxMemberBytes ? std::nullopt : read_header(bytes);
    if (!header) return {nullptr, kUnreadable};
    try {
        auto grammar = std::make_shared<Grammar>();
        if (!read_states(bytes, *header, grammar->machine) || !declared_properties_hold(grammar->machine)) {
            return {nullptr, kUnreadable};
        }
        grammar->search = search_layout(grammar->machine);
        return {std::move(grammar), {}};
    } catch (const std::exception&) {
        return {nullptr, kUnreadable};
    }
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
    const StoredMachine& m = grammar.machine;
    info.start = m.start;
    info.states = static_cast<std::int64_t>(m.finals.size());
    info.transitions = static_cast<std::int64_t>(m.arcs.size());
    info.inputLabelsSorted = true;
    for (std::size_t s = 0; s < m.finals.size(); ++s) {
        if (m.finals[s] != ::fst::StdArc::Weight::Zero().Value()) ++info.finalStates;
        for (std::uint32_t a = m.first[s]; a + 1 < m.first[s + 1]; ++a) {
            if (m.arcs[a + 1].ilabel < m.arcs[a].ilabel) info.inputLabelsSorted = false;
        }
    }
    return info;
}

namespace {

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
