#pragma once
// One file of a repository listing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vocalith {

struct RemoteFile {
    struct ContentID {
        enum class Kind { lfsSHA256, gitBlobSHA1 };
        Kind kind;
        std::string value;  // hexadecimal text as the listing gives it

        static ContentID lfsSHA256(std::string v) { return {Kind::lfsSHA256, std::move(v)}; }
        static ContentID gitBlobSHA1(std::string v) { return {Kind::gitBlobSHA1, std::move(v)}; }
        bool operator==(const ContentID&) const = default;
    };

    std::string path;  // "/"-separated, from the repository root
    std::int64_t size = -1;  // -1 when the listing gives no whole number
    std::optional<ContentID> contentID;

    bool operator==(const RemoteFile&) const = default;
};

// True when the text holds a byte other than "0"-"9" and "a"-"f".
bool containsNonHexCharacter(std::string_view text);

// A repository path that stays inside the folder it is joined to: relative, "/"-separated,
// without "..", backslashes or NUL. Everything that names a file from a listing passes here.
bool isSafeRepositoryPath(std::string_view path);

}  // namespace vocalith
