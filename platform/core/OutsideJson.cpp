/*
 * Refuses oversized JSON before any tree exists. The parser reports each value and container to a
 * counting handler, which returns false to end the pass once a bound is exceeded and records which
 * one. Only text that passes the count, or fails it through a syntax error, goes on to the parse
 * that builds the tree or throws.
 */
#include "platform/core/OutsideJson.h"

#include <optional>

namespace platform {

namespace {

// Counts values and nesting, and stops at the first bound passed.
class BoundsCheck : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit BoundsCheck(const OutsideJsonBounds& bounds) : bounds_(bounds) {}

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(); }
    // Keys are not counted: {"a":1} holds two values, the object and the number.
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    // The tree's own parse reports the syntax error.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    // Set only when a bound is passed. It stays empty after a syntax error, which is how the
    // caller tells the two apart.
    std::optional<OutsideJsonBoundExceeded> problem;

private:
    bool value() {
        // The bound itself is allowed. With a maximum of 3, [1,2] passes as one array and two
        // numbers, while [1,2,3] stops at its last number.
        if (++values_ <= bounds_.maximumValues) return true;
        problem.emplace(OutsideJsonBoundExceeded::Bound::values,
                        "the JSON text holds more than " + std::to_string(bounds_.maximumValues) + " values");
        return false;
    }
    bool open() {
        // A container counts as a value before its depth is checked, so a flood of empty arrays
        // meets the value bound too. With a maximum depth of 2, [[1]] passes and [[[1]]] stops at
        // the third bracket.
        if (!value()) return false;
        if (++depth_ <= bounds_.maximumDepth) return true;
        problem.emplace(OutsideJsonBoundExceeded::Bound::depth,
                        "the JSON text nests deeper than " + std::to_string(bounds_.maximumDepth) + " levels");
        return false;
    }
    bool close() {
        --depth_;
        return true;
    }

    const OutsideJsonBounds& bounds_;
    std::size_t values_ = 0;
    int depth_ = 0;
};

}  // namespace

nlohmann::json parseOutsideJson(std::string_view bytes, const OutsideJsonBounds& bounds) {
    // Must come before both passes, since the parser would take the NUL as the end of the text.
    // The reported position counts from 1.
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos)
        throw nlohmann::json::parse_error::create(101, nul + 1, "syntax error: a NUL byte in the JSON text", nullptr);
    BoundsCheck check(bounds);
    // The result is not needed: a passed bound is in `problem`, and a syntax error comes up again
    // in the parse below, which throws it.
    nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &check);
    if (check.problem) throw *check.problem;
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

}  // namespace platform
