/*
 * Checks the shipped bundle from the outside: its manifest, its dynamic symbols, its factory and
 * its function table as C code calls it. The first two tests inspect the bundle on disk without
 * loading it. The others load it through PlugInHost, whose constructor already queries the
 * interface, so their reference counts start at one.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "platform/testsupport/Process.h"
#include "plugin/TreliskAudio/tests/PlugInHost.h"

// Defined in a C source, so it needs C linkage here or the linker would look for a mangled name.
extern "C" AudioObjectID treliskDeviceForUIDFromC(AudioServerPlugInDriverRef driver, const char* uid);

namespace trelisk::testing {
namespace {

TEST(TreliskAudioBundle, ManifestNamesTheFactoryForTheServerPlugInTypeAndCarriesTheVersion) {
    const auto manifest = readManifest(PlugInHost::shippedBundle());
    EXPECT_EQ(PlugInHost::shippedBundle().filename(), "TreliskAudio.driver");
    EXPECT_EQ(manifest.identifier, "com.trelisk.TreliskAudio");
    EXPECT_EQ(manifest.version, TRELISK_AUDIO_VERSION);
    EXPECT_EQ(manifest.factoryName, "TreliskAudio_Create");
    EXPECT_TRUE(std::filesystem::is_regular_file(manifest.executable));
}

TEST(TreliskAudioBundle, LibraryExportsOnlyTheFactory) {
    const auto library = readManifest(PlugInHost::shippedBundle()).executable;
    // Each line of nm holds an address, a type letter and a name; --defined-only leaves out
    // imports, which have no address and would shift the fields.
    const auto nm = testsupport::runProcess({"nm", "-D", "--defined-only", library.string()});
    ASSERT_EQ(nm.exitCode, 0) << nm.output;
    std::set<std::string> exported;
    std::istringstream lines(nm.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        // Sanitizer builds add their runtime's reserved names.
        if (!name.empty() && !name.starts_with("__") && type != "A") {
            exported.insert(name);
        }
    }
    // Comparing whole sets fails on a missing factory as well as on an extra export.
    EXPECT_EQ(exported, std::set<std::string>{"TreliskAudio_Create"});
}

TEST(TreliskAudioBundle, FactoryMakesTheDriverOnlyForTheServerPlugInTypeAndTakesNoReference) {
    PlugInHost host;
    const CFUUIDBytes serverType = kAudioServerPlugInTypeUUIDBytes;
    const CFUUIDBytes driverInterface = kAudioServerPlugInDriverInterfaceUUIDBytes;
    // The factory is asked for the plug-in type and answers with the same pointer the host got
    // from its interface query; the interface's own UUID is refused.
    EXPECT_EQ(host.factory()(nullptr, &serverType), host.driver());
    EXPECT_EQ(host.factory()(nullptr, &driverInterface), nullptr);
    EXPECT_EQ(host.factory()(nullptr, nullptr), nullptr);
    // The host's one reference from the interface query, and this one.
    EXPECT_EQ(host.api().AddRef(host.driver()), 2u);
    EXPECT_EQ(host.api().Release(host.driver()), 1u);
}

TEST(TreliskAudioBundle, InterfaceServesCallersWrittenInC) {
    PlugInHost host;
    EXPECT_EQ(treliskDeviceForUIDFromC(host.driver(), kTreliskFeedUID), AudioObjectID{kTreliskFeedDevice});
    EXPECT_EQ(treliskDeviceForUIDFromC(host.driver(), "Elsewhere_UID"), AudioObjectID{kAudioObjectUnknown});
}

}  // namespace
}  // namespace trelisk::testing
