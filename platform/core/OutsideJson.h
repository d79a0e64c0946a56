#pragma once
// JSON that comes from outside (model files, headers inside them), parsed over an exact byte range.

#include <cstddef>
#include <optional>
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

// Counts a document's values and nesting as they are read; past a bound, `problem` holds it.
class OutsideJsonCounter {
public:
    explicit OutsideJsonCounter(const OutsideJsonBounds& bounds) : bounds_(bounds) {}
    bool value();
    bool open();
    void close() { --depth_; }
    std::optional<OutsideJsonBoundExceeded> problem;

private:
    OutsideJsonBounds bounds_;
    std::size_t values_ = 0;
    int depth_ = 0;
};

namespace outside_json_detail {

// Passes every event on to the reader once it is within the bounds.
template <class Sax>
struct Bounded {
    using json = nlohmann::json;
    Sax* sax;
    OutsideJsonCounter counter;

    bool null() { return counter.value() && sax->null(); }
    bool boolean(bool v) { return counter.value() && sax->boolean(v); }
    bool number_integer(json::number_integer_t v) { return counter.value() && sax->number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return counter.value() && sax->number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return counter.value() && sax->number_float(v, s); }
    bool string(json::string_t& v) { return counter.value() && sax->string(v); }
    bool binary(json::binary_t& v) { return counter.value() && sax->binary(v); }
    bool start_object(std::size_t n) { return counter.open() && sax->start_object(n); }
    bool key(json::string_t& v) { return sax->key(v); }
    bool end_object() {
        counter.close();
        return sax->end_object();
    }
    bool start_array(std::size_t n) { return counter.open() && sax->start_array(n); }
    bool end_array() {
        counter.close();
        return sax->end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        return sax->parse_error(position, token, e);
    }
};

}  // namespace outside_json_detail

// The same with the bounds checked as the reader goes: past one, the reading stops and the bound
// is thrown as OutsideJsonBoundExceeded, so what the reader built stays within them.
template <class Sax>
bool parseOutsideJsonSax(std::string_view bytes, Sax* sax, const OutsideJsonBounds& bounds) {
    outside_json_detail::Bounded<Sax> bounded{sax, OutsideJsonCounter(bounds)};
    const bool ok = parseOutsideJsonSax(bytes, &bounded);
    if (bounded.counter.problem) throw *bounded.counter.problem;
    return ok;
}

}  // namespace platform
