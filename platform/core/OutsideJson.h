#pragma once
// JSON that comes from outside (model files, headers inside them), parsed over an exact byte range.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

// What a document may hold before it is built. A tree of small values costs tens of times the text
// it came from, so a file is refused before its tree is made when it holds more values than a file
// of its kind has.
struct OutsideJsonBounds {
    int maximumDepth = 128;
    std::size_t maximumValues = std::size_t{1} << 20;
};

// A document past its bounds. It is a nlohmann::json::exception, so a reader that refuses
// malformed JSON refuses it too.
class OutsideJsonBoundExceeded : public nlohmann::json::exception {
public:
    enum class Bound { depth, values };
    OutsideJsonBoundExceeded(Bound bound, const std::string& what) : exception(0, what.c_str()), bound(bound) {}
    Bound bound;
};

// The one JSON value that fills `bytes`, white space around it allowed. The parser on its own ends
// the text at a NUL byte, so "{...}\0<junk>" would load; here a NUL anywhere, or anything after the
// value, is a nlohmann::json::parse_error like any other syntax error. The bounds are checked in one
// pass that builds nothing; then the tree is built without a callback, which would make the parser
// scan each container again after every member.
nlohmann::json parseOutsideJson(std::string_view bytes, const OutsideJsonBounds& bounds = {});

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

}  // namespace platform
