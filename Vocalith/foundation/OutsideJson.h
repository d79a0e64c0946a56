#pragma once
// JSON that comes from outside (model files, headers inside them), parsed over an exact byte range.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vocalith {

// The one JSON value that fills `bytes`, white space around it allowed. The parser on its own ends
// the text at a NUL byte, so "{...}\0<junk>" would load; here a NUL anywhere, or anything after the
// value, is a nlohmann::json::parse_error like any other syntax error. `callback` is the parser's
// own (a depth limit, for instance).
nlohmann::json parseOutsideJson(std::string_view bytes, const nlohmann::json::parser_callback_t& callback = nullptr);

// The same rule for a SAX reader: a NUL anywhere reaches `sax->parse_error` and gives false.
template <class Sax>
bool parseOutsideJsonSax(std::string_view bytes, Sax* sax) {
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
        sax->parse_error(nul + 1, std::string(), nlohmann::json::parse_error::create(
                                                      101, nul + 1, "syntax error: a NUL byte in the JSON text", nullptr));
        return false;
    }
    return nlohmann::json::sax_parse(bytes.begin(), bytes.end(), sax);
}

}  // namespace vocalith
