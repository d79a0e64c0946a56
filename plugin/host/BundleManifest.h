#pragma once
// What the host reads from a bundle's Contents/Info.json to load it: the library inside the
// bundle and the factory registered for the server plug-in type.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace trelisk::host {

struct BundleManifest {
    std::string executable;   // a file name in Contents/Linux, never a path
    std::string factoryName;  // the exported function that makes the driver
};

// Throws std::runtime_error when the manifest is not JSON, lacks an entry, or names a library
// outside the bundle.
inline BundleManifest parseBundleManifest(std::string_view text) {
    constexpr const char* plugInType = "443ABAB8-E7B3-491A-B985-BEB9187030DB";
    BundleManifest manifest;
    try {
        const auto json = nlohmann::json::parse(text);
        manifest.executable = json.at("CFBundleExecutable").get<std::string>();
        const auto uuid = json.at("CFPlugInTypes").at(plugInType).at(0).get<std::string>();
        manifest.factoryName = json.at("CFPlugInFactories").at(uuid).get<std::string>();
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("the manifest is not usable: ") + e.what());
    }
    const auto& name = manifest.executable;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        throw std::runtime_error("the manifest names no library inside the bundle");
    if (manifest.factoryName.empty()) throw std::runtime_error("the manifest names no factory");
    return manifest;
}

}  // namespace trelisk::host
