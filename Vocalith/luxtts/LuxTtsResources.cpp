#include "Vocalith/luxtts/LuxTtsResources.h"

namespace vocalith::luxtts {

namespace {

// The pronunciation resources are generated at build time and added here once their generator
// lands; until then the table is empty and loading the bundled resources reports them missing.
constexpr BundledResource kLinked[1] = {{"", "", ""}};

std::span<const BundledResource>& table() {
    static std::span<const BundledResource> current(kLinked, 0);
    return current;
}

}  // namespace

std::optional<std::string_view> bundledResource(std::string_view name, std::string_view extension) {
    for (const auto& r : table())
        if (r.name == name && r.extension == extension) return r.bytes;
    return std::nullopt;
}

ScopedBundledResources::ScopedBundledResources(std::span<const BundledResource> replacement) : previous_(table()) {
    table() = replacement;
}

ScopedBundledResources::~ScopedBundledResources() { table() = previous_; }

}  // namespace vocalith::luxtts
