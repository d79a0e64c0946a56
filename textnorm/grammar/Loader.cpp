#include "textnorm/grammar/EmbeddedMembers.h"
#include "textnorm/grammar/GrammarImpl.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace lexwright::fst {

namespace {

constexpr const char* kDecompressFailed = "embedded grammar failed to decompress";
constexpr const char* kUnreadable = "embedded grammar is not a readable transducer";

// One whole gzip member into memory; nothing on a broken stream or bytes after its end.
std::optional<std::string> gunzip(ByteView member) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(member.data);
    z.avail_in = static_cast<uInt>(member.size);
    std::string out;
    char chunk[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_OK || rc == Z_STREAM_END) out.append(chunk, sizeof chunk - z.avail_out);
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_DATA_ERROR;  // truncated
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

}  // namespace

LoadResult try_load_grammar(ByteView member) {
    const auto bytes = gunzip(member);
    if (!bytes) return {nullptr, kDecompressFailed};
    std::istringstream in(*bytes);
    ::fst::FstReadOptions options("embedded grammar");
    std::unique_ptr<::fst::StdVectorFst> parsed;
    try {
        parsed.reset(::fst::StdVectorFst::Read(in, options));
    } catch (const std::exception&) {  // a header that claims more states than memory holds
        return {nullptr, kUnreadable};
    }
    // The reader stops after the last state; anything after it means the member is not what it says.
    if (!parsed || parsed->Properties(::fst::kError, false) || in.peek() != std::char_traits<char>::eof()) {
        return {nullptr, kUnreadable};
    }
    auto grammar = std::make_shared<Grammar>();
    grammar->fst = std::move(*parsed);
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
