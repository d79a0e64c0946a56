/*
 * Looks resources up by linear scan in one function-local table, which takes the linked resources
 * on first use; ScopedBundledResources swaps that same table out and puts the previous one back
 * when it ends.
 */
#include "Vocalith/synthesis/luxtts/LuxTtsResources.h"

namespace vocalith::luxtts {

namespace {

std::span<const BundledResource>& table() {
    static std::span<const BundledResource> current = linkedResources();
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
