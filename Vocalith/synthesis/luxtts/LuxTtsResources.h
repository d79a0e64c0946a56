#pragma once
// The resources linked into the LuxTTS library, found by name and extension.

#include <optional>
#include <span>
#include <string_view>

namespace vocalith::luxtts {

struct BundledResource {
    std::string_view name;
    std::string_view extension;
    std::string_view bytes;
};

// The table linked into the library (generated at build time).
std::span<const BundledResource> linkedResources();

// The bytes of the resource, none when the table holds no such resource.
std::optional<std::string_view> bundledResource(std::string_view name, std::string_view extension);

// Puts `table` in place of the linked table while it lives (tests); not nested, not concurrent
// with lookups.
class ScopedBundledResources {
public:
    explicit ScopedBundledResources(std::span<const BundledResource> table);
    ~ScopedBundledResources();
    ScopedBundledResources(const ScopedBundledResources&) = delete;
    ScopedBundledResources& operator=(const ScopedBundledResources&) = delete;

private:
    std::span<const BundledResource> previous_;
};

}  // namespace vocalith::luxtts
