#pragma once
// The word sets of the English e-mail and web-address rule and the builders that speak the pieces
// of an address through them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lexwright::tn::en::electronic {

inline constexpr std::array<std::string_view, 4> PROTOCOL_UPPER{"http", "https", "www", "ftp"};
inline constexpr std::array<std::string_view, 10> GTLD{"com", "org", "net", "edu", "gov", "mil", "int", "info", "biz", "io"};
inline constexpr std::array<std::string_view, 36> CCTLD{
    "de", "fr", "it", "sm", "uk", "us", "ca", "au", "jp", "cn", "ru", "es", "nl", "se", "no", "fi", "dk", "pl",
    "br", "in", "mx", "kr", "ch", "at", "be", "pt", "gr", "ie", "cz", "hu", "ro", "tr", "za", "nz", "sg", "hk"};
inline constexpr std::array<std::string_view, 5> BRAND{"viduza", "zize", "dud", "voz", "zereziv"};
inline constexpr std::array<std::string_view, 8> EXT_UPPER{"html", "htm", "xml", "css", "json", "php", "asp", "sql"};
inline constexpr std::array<std::string_view, 16> WORDS{
    "drive", "sim", "early", "access", "program", "voz", "developer", "zereziv", "zize", "cv",
    "enterprise", "services", "viduza", "dud", "pro", "help"};

// The digit words, indexed by the digit's value.
inline constexpr std::array<std::string_view, 10> DIGIT_WORDS{
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

// One label of an address. `fullAddress` is set for e-mail addresses and for web addresses that
// began with a protocol or "www"; `lastLabel` marks a host name's top-level domain.
std::string label_to_words(std::string_view label, bool fullAddress, bool lastLabel);

// The pieces of an e-mail address's local part, cut at every "." (empty pieces included).
std::vector<std::string> local_part_label_words(std::string_view localPart);

// The labels of a host name; only the final one is read as the last label.
std::vector<std::string> host_label_words(const std::vector<std::string_view>& labels, bool fullAddress);

// One digit word per character; a character that is not an ASCII digit gives an empty word.
std::vector<std::string_view> collect_table_words(std::string_view text);

// A word of BRAND (exactly as written) in capitals; other words unchanged.
std::vector<std::string> upper_case_brand_words(const std::vector<std::string>& words);

// Each text's characters as digit words, joined by one blank ("4a2" gives "four  two").
std::vector<std::string> spell_digit_groups(const std::vector<std::string>& texts);

// After spoken path words: a last word that is a known extension after "dot" is written in
// capitals ("index dot HTML").
void upper_case_extension(std::vector<std::string>& words);

// "https://www.example.com/index.html", "first.last@example.co.uk", "example.de/docs",
// "192.168.0.1", "yes/no": a web or e-mail address, a bare domain, an IPv4 address or words
// joined by "/", with no white space in it.
std::optional<std::string> parse(std::string_view text);

}  // namespace lexwright::tn::en::electronic
