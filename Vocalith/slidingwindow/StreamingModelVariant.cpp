/*
 * Answers questions about a streaming variant from one constant table, indexed by the variant's
 * enum value. The accessors return single columns of a row, and createManager uses the family and
 * chunk size columns to build an engine.
 */
#include "Vocalith/slidingwindow/StreamingModelVariant.h"

#include "Vocalith/streaming/StreamingEouAsrManager.h"

namespace vocalith {

namespace {

using Family = StreamingModelVariant::EngineFamily;

struct Row {
    std::string_view displayName;
    Family family;
    Repo repo;
    // Set in the parakeetEou rows and empty in the others. createManager relies on that.
    std::optional<StreamingChunkSize> eouChunkSize;
};

// In case order.
constexpr std::array<Row, StreamingModelVariant::caseCount> rows{{
    {"Parakeet EOU 120M (160ms)", Family::parakeetEou, Repo::parakeetEou160, StreamingChunkSize::ms160},
    {"Parakeet EOU 120M (320ms)", Family::parakeetEou, Repo::parakeetEou320, StreamingChunkSize::ms320},
    {"Parakeet EOU 120M (1280ms)", Family::parakeetEou, Repo::parakeetEou1280, StreamingChunkSize::ms1280},
    {"Nemotron 0.6B (2240ms)", Family::nemotron, Repo::nemotronStreaming2240, std::nullopt},
    {"Nemotron 0.6B (1120ms)", Family::nemotron, Repo::nemotronStreaming1120, std::nullopt},
    {"Nemotron 0.6B (560ms)", Family::nemotron, Repo::nemotronStreaming560, std::nullopt},
    {"Parakeet Unified 0.6B (2080ms)", Family::parakeetUnified, Repo::parakeetUnified, std::nullopt},
    {"Parakeet Unified 0.6B (1120ms)", Family::parakeetUnified, Repo::parakeetUnified, std::nullopt},
    {"Parakeet Unified 0.6B (320ms)", Family::parakeetUnified, Repo::parakeetUnified, std::nullopt},
    {"Parakeet Unified 0.6B (640ms)", Family::parakeetUnified, Repo::parakeetUnified, std::nullopt},
    {"Parakeet Unified 0.6B (offline 15s batch)", Family::parakeetUnified, Repo::parakeetUnified, std::nullopt},
}};

// Uses the enum value as an index without a bounds check. A row out of order still compiles but
// gives a variant the name, repository and chunk size of another.
const Row& row(StreamingModelVariant variant) noexcept {
    return rows[static_cast<std::size_t>(static_cast<cases::StreamingModelVariant>(variant))];
}

}  // namespace

std::string_view StreamingModelVariant::displayName() const noexcept { return row(*this).displayName; }

StreamingModelVariant::EngineFamily StreamingModelVariant::engineFamily() const noexcept { return row(*this).family; }

Repo StreamingModelVariant::repo() const noexcept { return row(*this).repo; }

std::optional<StreamingChunkSize> StreamingModelVariant::eouChunkSize() const noexcept {
    return row(*this).eouChunkSize;
}

// Returns null for the Nemotron and Unified families, so callers have to test the result. Without
// a configuration, a default-constructed one is used.
std::unique_ptr<StreamingAsrManager> StreamingModelVariant::createManager(
    std::optional<platform::ml::MLModelConfiguration> configuration) const {
    auto chosen = configuration.value_or(platform::ml::MLModelConfiguration{});
    switch (engineFamily()) {
    case Family::parakeetEou:
        // The chunk size is dereferenced unchecked, so a new row of this family must supply one.
        return std::make_unique<StreamingEouAsrManager>(std::move(chosen), *eouChunkSize(), 1280, false);
    case Family::nemotron:
    case Family::parakeetUnified:
        break;
    }
    return nullptr;
}

}  // namespace vocalith
