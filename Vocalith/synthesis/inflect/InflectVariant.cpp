/*
 * Ties each model size to its spelling, subdirectory and hub repository.
 */
#include "Vocalith/synthesis/inflect/InflectVariant.h"

namespace vocalith {

std::string_view InflectVariants::rawValue(InflectVariant variant) noexcept {
    return variant == InflectVariant::micro ? "micro" : "nano";
}

std::optional<InflectVariant> InflectVariants::fromRawValue(std::string_view rawValue) noexcept {
    // Parsing compares against rawValue's own output, so the two directions cannot drift apart; a
    // size left out of allCases would never parse.
    for (InflectVariant variant : allCases) {
        if (InflectVariants::rawValue(variant) == rawValue) return variant;
    }
    return std::nullopt;
}

std::string_view InflectVariants::subdirectory(InflectVariant variant) noexcept { return rawValue(variant); }

Repo InflectVariants::repo(InflectVariant variant) noexcept {
    return variant == InflectVariant::micro ? Repo(Repo::inflectMicro) : Repo(Repo::inflectNano);
}

}  // namespace vocalith
