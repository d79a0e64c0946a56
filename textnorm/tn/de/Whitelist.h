#pragma once
// The German whitelist: abbreviations and titles with their spoken forms, tried before every
// other German rule.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lexwright::tn::de::whitelist {

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 25> WHITELIST{{
    {"Dr.", "doktor"},
    {"Dr", "doktor"},
    {"Hr.", "herr"},
    {"Hr", "herr"},
    {"Fr.", "frau"},
    {"Fr", "frau"},
    {"Prof.", "professor"},
    {"Prof", "professor"},
    {"St.", "sankt"},
    {"St", "sankt"},
    {"Jr.", "junior"},
    {"Sr.", "senior"},
    {"z.B.", "zum beispiel"},
    {"d.h.", "das heisst"},
    {"usw.", "und so weiter"},
    {"etc.", "et cetera"},
    {"bzw.", "beziehungsweise"},
    {"evtl.", "eventuell"},
    {"ca.", "circa"},
    {"Nr.", "nummer"},
    {"Str.", "strasse"},
    {"GmbH", "gesellschaft mit beschraenkter haftung"},
    {"AG", "aktiengesellschaft"},
    {"Abt.", "abteilung"},
    {"Tel.", "telefon"},
}};

// The spoken form of a key of the table, compared byte for byte after trimming.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::de::whitelist
