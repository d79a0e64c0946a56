// Writes one language's embedded grammars: each member as an OpenFst binary vector transducer,
// gzip compressed with its file name in the gzip header. One language a run, so that the build
// generates the languages side by side.
// Usage: lexwright_grammargen <language> <output.members>

#include "textnorm/grammar/generator/Members.h"

#include <malloc.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace lexwright::grammargen {
namespace {

std::string serialize(const Member& m) {
    std::ostringstream out;
    if (!m.grammar.Write(out, ::fst::FstWriteOptions(m.file))) throw std::runtime_error("cannot write " + m.file);
    return out.str();
}

// gzip with the member's file name in the header and no time stamp, so output is reproducible.
std::string gzip(const std::string& bytes, const std::string& name) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    gz_header header{};
    std::string nameCopy = name;
    header.name = reinterpret_cast<Bytef*>(nameCopy.data());
    header.os = 255;
    deflateSetHeader(&z, &header);
    std::string out(deflateBound(&z, bytes.size()) + 64 + name.size(), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed for " + name);
    return out;
}

// One language's members, each as its file name and its gzip bytes, sizes 32-bit little-endian:
// the library embeds the file as it is (see EmbeddedMembers.h), so no source of bytes is compiled.
void emit(std::ostream& out, const std::vector<Member>& members) {
    const auto put_size = [&out](std::size_t n) {
        if (n > 0xFFFFFFFFu) throw std::runtime_error("a member is too large");
        for (int shift = 0; shift < 32; shift += 8) out.put(static_cast<char>((n >> shift) & 0xFF));
    };
    for (const auto& m : members) {
        const auto packed = gzip(serialize(m), m.file);
        put_size(m.file.size());
        out << m.file;
        put_size(packed.size());
        out << packed;
    }
}

}  // namespace
}  // namespace lexwright::grammargen

int main(int argc, char** argv) {
    using namespace lexwright::grammargen;
    const std::map<std::string, std::vector<Member> (*)()> languages = {
        {"de", members_de}, {"en", members_en}, {"es", members_es}, {"fr", members_fr},
        {"hi", members_hi}, {"ja", members_ja}, {"zh", members_zh}};
    const auto language = argc == 3 ? languages.find(argv[1]) : languages.end();
    if (language == languages.end()) {
        std::fprintf(stderr, "usage: lexwright_grammargen de|en|es|fr|hi|ja|zh <output.members>\n");
        return 2;
    }
    // OpenFst frees millions of small blocks between large ones; without fast bins glibc need not
    // sweep them at each large free, which took a fifth of the run.
    mallopt(M_MXFAST, 0);
    try {
        const std::vector<Member> members = language->second();
        const std::string path = argv[2];
        std::ofstream out(path + ".partial", std::ios::binary);
        emit(out, members);
        out.close();
        if (!out || std::rename((path + ".partial").c_str(), path.c_str()) != 0) {
            throw std::runtime_error("cannot write " + path);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lexwright_grammargen: %s\n", e.what());
        return 1;
    }
    return 0;
}
