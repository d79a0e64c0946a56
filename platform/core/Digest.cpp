/*
 * Wraps an OpenSSL digest context that is started in the constructor, fed by any number of updates
 * and read out once as hexadecimal text. The object owns the context and frees it in its
 * destructor, and the one-shot SHA-256 function runs the same sequence on a single piece of data.
 */
#include "platform/core/Digest.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace platform {

std::string hexString(std::span<const unsigned char> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        // High half first: the byte 0xAF gives 10 and then 15, so "af".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

Digest::Digest(Algorithm algorithm) : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr) throw std::bad_alloc();
    const EVP_MD* md = algorithm == Algorithm::sha256 ? EVP_sha256() : EVP_sha1();
    if (EVP_DigestInit_ex(context_, md, nullptr) != 1) {
        // The destructor does not run for an object whose constructor throws, so the context is
        // freed here.
        EVP_MD_CTX_free(context_);
        throw std::runtime_error("The digest could not be started");
    }
}

Digest::~Digest() { EVP_MD_CTX_free(context_); }

void Digest::update(const void* data, std::size_t size) { EVP_DigestUpdate(context_, data, size); }

std::string Digest::finishHex() {
    // Room for the largest digest; length then tells how much was filled, 32 bytes for SHA-256,
    // which makes 64 digits.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, out, &length) != 1) throw std::runtime_error("The digest could not be finished");
    return hexString(std::span<const unsigned char>(out, length));
}

std::string sha256Hex(std::string_view data) {
    Digest digest(Digest::Algorithm::sha256);
    digest.update(data);
    return digest.finishHex();
}

}  // namespace platform
