// Error texts from providers before they are shown and stored: the first line is the request's
// credential, the rest the text; the credential never survives redaction.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/core/ai/AIClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto newline = input.find('\n');
    std::string secret(newline == std::string_view::npos ? std::string_view() : input.substr(0, newline));
    std::string_view text = newline == std::string_view::npos ? input : input.substr(newline + 1);
    std::string secrets[] = {secret};
    std::string out = ostrel::redactSecrets(text, secrets);
    // A credential of token characters cannot be pieced together from what replaces another.
    bool token = secret.size() >= 6;
    for (char c : secret)
        token = token && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-');
    if (token && out.find(secret) != std::string::npos) std::abort();
    return 0;
}
