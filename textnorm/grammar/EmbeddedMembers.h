#pragma once
// The gzip-compressed grammar members linked into the library (written by the grammar generator).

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
EmbeddedMembers embedded_members();

// The member of that file name; empty when there is none.
ByteView embedded_member(std::string_view file);

}  // namespace lexwright::fst
