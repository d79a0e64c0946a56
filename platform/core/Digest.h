#pragma once
// Message digests in lower-case hexadecimal, as content ids and signatures are written: SHA-256
// for file contents and SHA-1 for git blob ids, computed by OpenSSL's libcrypto.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace platform {

// Two lower-case hexadecimal digits a byte.
std::string hexString(std::span<const unsigned char> bytes);

class Digest {
public:
    enum class Algorithm { sha256, sha1 };

    explicit Digest(Algorithm algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view data) { update(data.data(), data.size()); }
    // The digest of everything updated so far, in hexadecimal; the digest is used up.
    std::string finishHex();

private:
    evp_md_ctx_st* context_;
};

std::string sha256Hex(std::string_view data);

}  // namespace platform
