#pragma once
// The gzip-compressed grammar members linked into the library (written by the grammar generator
// and embedded as binary data).

#include <cstddef>
#include <string_view>

namespace lexwright::fst {

// Bytes linked into the program (this header is also read by sources built as C++17 for OpenFst).
struct ByteView {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

struct EmbeddedMember {
    std::string_view file;  // the name in the member's gzip header, e.g. "en_classify.fst"
    ByteView bytes;
};

struct EmbeddedMembers {
    const EmbeddedMember* begin;
    const EmbeddedMember* end;
};
// Every language's members, read once from the files the build embeds.
EmbeddedMembers embedded_members();

// The generator's files as the build embeds them, one a language (the source the build writes):
// per member its file name and its gzip bytes, each preceded by its size in 32-bit little-endian.
struct MemberFiles {
    const ByteView* begin;
    const ByteView* end;
};
MemberFiles embedded_member_files();

// The member of that file name; empty when there is none.
ByteView embedded_member(std::string_view file);

}  // namespace lexwright::fst
