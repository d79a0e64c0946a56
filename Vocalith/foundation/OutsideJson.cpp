/*
 * Parses JSON text after rejecting any NUL byte, which the nlohmann parser would take as the end
 * of input, ignoring what follows.
 */
#include "Vocalith/foundation/OutsideJson.h"

namespace vocalith {

nlohmann::json parseOutsideJson(std::string_view bytes, const nlohmann::json::parser_callback_t& callback) {
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos)
        throw nlohmann::json::parse_error::create(101, nul + 1, "syntax error: a NUL byte in the JSON text", nullptr);
    return nlohmann::json::parse(bytes.begin(), bytes.end(), callback);
}

}  // namespace vocalith
