#pragma once
// A four-state hidden Markov model that cuts a run of Chinese characters into words (Viterbi
// search), with its probability tables and their three binary files.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Error.h"

namespace vocalith {

// Where a character stands in its word; the raw value indexes every four-value row.
enum class JiebaHmmState : std::uint8_t {
    begin = 0,   // first character of a word of two or more characters
    middle = 1,  // inner character of a word of three or more characters
    end = 2,     // last character of a word of two or more characters
    single = 3,  // a word of one character
};

inline constexpr std::array<JiebaHmmState, 4> jiebaHmmStateAllCases{JiebaHmmState::begin, JiebaHmmState::middle,
                                                                    JiebaHmmState::end, JiebaHmmState::single};

// The state of a raw value 0 to 3; none otherwise.
std::optional<JiebaHmmState> jiebaHmmState(int rawValue);

struct MandarinJiebaHmmTables {
    using Row = std::array<double, 4>;

    // Hashes characters looked up by view without making a string per lookup.
    struct CharacterHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    using EmissionMap = std::unordered_map<std::string, Row, CharacterHash, std::equal_to<>>;

    class LoadError : public platform::ErrorKind<LoadError> {
    public:
        enum class Case { truncated, wrongSize };
        static constexpr const char* domainName = "Vocalith.MandarinJiebaHmmTables.LoadError";

        static LoadError truncated(const std::string& name);
        static LoadError wrongSize(const std::string& name, std::int64_t expected, std::int64_t actual);

        Case errorCase() const noexcept { return case_; }

    private:
        LoadError(Case c, std::string description);
        Case case_;
    };

    // The emission of all four states of a character missing from a table without finite
    // emissions. A float holds it, unlike the -3.14e100 of the tables' source.
    static constexpr double unknownCharLogProb = -3.14e38;

    // The sizes of `start` and `trans` are fixed by their types; every emission row holds four.
    MandarinJiebaHmmTables(Row start, std::array<Row, 4> trans, EmissionMap emit);

    // Parses the three files' bytes: "jieba_hmm_start.bin" (4 floats), "jieba_hmm_trans.bin" (16
    // floats, row = previous state) and "jieba_hmm_emit.bin" (records of a 32-bit code point and 4
    // floats), all little-endian. Throws LoadError.
    static MandarinJiebaHmmTables fromData(std::string_view startData, std::string_view transData,
                                           std::string_view emitData);

    // Reads the three files from `directory` in that order; a read failure is rethrown as the
    // file layer throws it and the later files are not read.
    static MandarinJiebaHmmTables load(const std::filesystem::path& directory);

    struct Encoded {
        std::string start;
        std::string trans;
        std::string emit;
        bool operator==(const Encoded&) const = default;
    };
    // The tables in the file format, emissions sorted by code point; doubles narrowed to floats.
    Encoded encoded() const;

    const Row& start() const noexcept { return start_; }
    const std::array<Row, 4>& trans() const noexcept { return trans_; }
    const EmissionMap& emit() const noexcept { return emit_; }

    bool operator==(const MandarinJiebaHmmTables&) const = default;

private:
    Row start_;
    std::array<Row, 4> trans_;
    EmissionMap emit_;
};

class MandarinJiebaHmm {
public:
    explicit MandarinJiebaHmm(MandarinJiebaHmmTables tables);

    // The words of `text`, in order; joined they give `text` back. Every character is decoded
    // alike, whatever it is. Safe to call from several threads at once.
    std::vector<std::string> segment(std::string_view text) const;

    const MandarinJiebaHmmTables& tables() const noexcept { return tables_; }

    // The emission of all four states of a character the table lacks: the table's lowest finite
    // emission above unknownCharLogProb, or unknownCharLogProb when it has none. A value far below the table's own would
    // absorb every score after it, so that all later choices tie.
    const MandarinJiebaHmmTables::Row& unknownEmission() const noexcept { return unknown_; }

private:
    MandarinJiebaHmmTables tables_;
    MandarinJiebaHmmTables::Row unknown_;
};

}  // namespace vocalith
