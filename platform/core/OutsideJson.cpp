#include "platform/core/OutsideJson.h"

namespace platform {

bool OutsideJsonCounter::value() {
    if (++values_ <= bounds_.maximumValues) return true;
    problem.emplace(OutsideJsonBoundExceeded::Bound::values,
                    "the JSON text holds more than " + std::to_string(bounds_.maximumValues) + " values");
    return false;
}

bool OutsideJsonCounter::open() {
    if (!value()) return false;
    if (++depth_ <= bounds_.maximumDepth) return true;
    problem.emplace(OutsideJsonBoundExceeded::Bound::depth,
                    "the JSON text nests deeper than " + std::to_string(bounds_.maximumDepth) + " levels");
    return false;
}

namespace {

// Reads nothing: the counter alone; the tree's own parse reports a syntax error.
struct NoReader {
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const nlohmann::json::string_t&) { return true; }
    bool string(nlohmann::json::string_t&) { return true; }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(nlohmann::json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

nlohmann::json parseOutsideJson(std::string_view bytes, const OutsideJsonBounds& bounds) {
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos)
        throw nlohmann::json::parse_error::create(101, nul + 1, "syntax error: a NUL byte in the JSON text", nullptr);
    NoReader none;
    parseOutsideJsonSax(bytes, &none, bounds);
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

}  // namespace platform
