#pragma once
// The option-scoring classifier's error; its description is shown to the user as is.

#include <cstdint>
#include <string>

#include "platform/core/Error.h"

namespace vocalith {

class CuaS1FormsError : public platform::ErrorKind<CuaS1FormsError> {
public:
    // In declaration order; the order gives the error code.
    enum class Case { invalidOptionCount, emptyOption, invalidModel, invalidOutput, emptyContext };

    static constexpr const char* domainName = "Vocalith.CuaS1FormsError";

    static CuaS1FormsError invalidOptionCount(std::int64_t count);
    static CuaS1FormsError emptyOption(std::int64_t index);
    static CuaS1FormsError invalidModel(std::string detail);
    static CuaS1FormsError invalidOutput(std::string detail);
    static CuaS1FormsError emptyContext();

    Case errorCase() const noexcept { return case_; }
    // The count or index of the cases that carry one; 0 otherwise.
    std::int64_t number() const noexcept { return number_; }
    // The detail of invalidModel and invalidOutput; empty otherwise.
    const std::string& detail() const noexcept { return detail_; }

    bool operator==(const CuaS1FormsError& other) const {
        return case_ == other.case_ && number_ == other.number_ && detail_ == other.detail_;
    }

private:
    CuaS1FormsError(Case c, std::int64_t number, std::string detail, std::string description);

    Case case_;
    std::int64_t number_;
    std::string detail_;
};

}  // namespace vocalith
