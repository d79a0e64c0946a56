/*
 * Checks the size-dependent rescorer settings and the environment overrides. Tables of inputs
 * drive the tests, and ScopedVariable sets a variable for one row and puts the old state back
 * before the next. The environment belongs to the whole process, so these tests must not run on
 * parallel threads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "Vocalith/recognition/vocabulary/ContextBiasingConstants.h"

using namespace vocalith;
using C = ContextBiasingConstants;

namespace {

// Sets one variable for a scope and restores what was there.
class ScopedVariable {
public:
    // The old value is copied into a string before set() runs, because setenv may invalidate the
    // pointer from getenv. Only the pointer to the name is kept, so the name must outlive the
    // object; the tests pass literals.
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    ~ScopedVariable() { set(saved_); }
    void set(const std::optional<std::string>& value) {
        if (value) ::setenv(name_, value->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace

TEST(ContextBiasingConstants, VocabularySizeChoosesTheSimilarity) {
    // The rows sit on both sides of each threshold, 10/11 and 100/101, and include a negative
    // size, which falls in the lowest class.
    const std::pair<std::int64_t, float> rows[] = {{-3, 0.5f}, {0, 0.5f}, {10, 0.5f}, {11, 0.55f},
                                                   {100, 0.55f}, {101, 0.6f}, {100000, 0.6f}};
    for (const auto& [n, similarity] : rows) {
        SCOPED_TRACE(n);
        EXPECT_EQ(C::rescorerConfig(n), (C::VocabSizeConfig{similarity, 4.5f}));
    }
    static_assert(C::defaultCbw == 3.0f && C::defaultMarginSeconds == 0.1 && C::defaultBlankId == 1024);
}

TEST(ContextBiasingConstants, SpotterRescueSwitch) {
    // Text that does not parse, such as "maybe", "" or " off" with its space, gives the default
    // true, not false.
    const std::pair<std::optional<std::string>, bool> rows[] = {
        {std::nullopt, true}, {"OFF", false}, {"No", false}, {"0", false}, {"fAlSe", false},
        {"on", true},         {"YES", true},  {"maybe", true}, {"", true}, {" off", true},
    };
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(value.value_or("<unset>"));
        ScopedVariable v("VOLTH_SPOTTER_RESCUE", value);
        EXPECT_EQ(C::defaultSpotterRescueEnabled(), expected);
    }
}

TEST(ContextBiasingConstants, TaperPivotReadsStrictIntegers) {
    // 9223372036854775808 is one above the 64-bit maximum, so it falls back to 1 instead of being
    // clamped.
    const std::pair<std::optional<std::string>, std::int64_t> rows[] = {
        {std::nullopt, 1}, {"+2", 2}, {"-1", -1}, {" 2", 1}, {"2.0", 1}, {"2 ", 1}, {"", 1}, {"+", 1},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", 1},
    };
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(value.value_or("<unset>"));
        ScopedVariable v("VOLTH_CBW_TAPER_PIVOT", value);
        EXPECT_EQ(C::defaultShortTermCbwTaperPivot(), expected);
    }
}

TEST(ContextBiasingConstants, SimilarityOverridesReadWholeNumbers) {
    const std::pair<std::optional<std::string>, float> rows[] = {
        {std::nullopt, 0.0f}, {"0.35", 0.35f}, {"4e-1", 0.4f}, {".4", 0.4f}, {"1.5", 1.5f},  // no range check
        {"abc", 0.0f},        {" 0.4", 0.0f},  {"0.4x", 0.0f}, {"\t0.4", 0.0f}, {"", 0.0f},
    };
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(value.value_or("<unset>"));
        ScopedVariable a("VOLTH_SPOTTER_MIN_SIM", value);
        ScopedVariable b("VOLTH_SPOTTER_MIN_SIM_MULTI", value);
        EXPECT_EQ(C::defaultSpotterRescueMinSimilarity(), expected);
        EXPECT_EQ(C::defaultSpotterRescueMultiWordMinSimilarity(), expected);
    }
    // Unset first, so that a value from the developer's shell cannot change the expected default.
    ScopedVariable e("VOLTH_CBW_TAPER_EXP", std::nullopt);
    EXPECT_EQ(C::defaultShortTermCbwTaperExponent(), 2.0f);
    e.set("3");  // read again at every use
    EXPECT_EQ(C::defaultShortTermCbwTaperExponent(), 3.0f);
}
