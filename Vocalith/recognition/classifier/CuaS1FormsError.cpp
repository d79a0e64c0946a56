/*
 * Builds the classifier's errors: each factory picks the case, the number or detail that goes with
 * it and the finished message, and hands them to the private constructor, which passes the case's
 * position on as the error code.
 */
#include "Vocalith/recognition/classifier/CuaS1FormsError.h"

namespace vocalith {

CuaS1FormsError::CuaS1FormsError(Case c, std::int64_t number, std::string detail, std::string description)
    : ErrorKind(domainName, static_cast<std::int64_t>(c), std::move(description)),
      case_(c),
      number_(number),
      detail_(std::move(detail)) {}

CuaS1FormsError CuaS1FormsError::invalidOptionCount(std::int64_t count) {
    return {Case::invalidOptionCount, count, {},
            "CUA-S1-FORMS requires 2\u201332 options; received " + std::to_string(count) + "."};
}

// The index counts from 0, so an empty first option is reported as option 0.
CuaS1FormsError CuaS1FormsError::emptyOption(std::int64_t index) {
    return {Case::emptyOption, index, {}, "CUA-S1-FORMS option " + std::to_string(index) + " is empty."};
}

// The detail is copied, not moved: braced arguments are evaluated left to right, so a move would
// empty the string before the message is built from it.
CuaS1FormsError CuaS1FormsError::invalidModel(std::string detail) {
    return {Case::invalidModel, 0, detail, "Invalid CUA-S1-FORMS model: " + detail};
}

CuaS1FormsError CuaS1FormsError::invalidOutput(std::string detail) {
    return {Case::invalidOutput, 0, detail, "Invalid CUA-S1-FORMS output: " + detail};
}

CuaS1FormsError CuaS1FormsError::emptyContext() {
    return {Case::emptyContext, 0, {}, "CUA-S1-FORMS requires a nonempty context."};
}

}  // namespace vocalith
