/*
 * Checks loading from temporary files, lookup of absent or non-string values, and replacement of
 * the shared instance, which the last test puts back because it is process-wide state.
 */
#include <gtest/gtest.h>

#include "platform/bundle/Bundle.h"
#include "platform/testsupport/TempDir.h"

using platform::bundle::Bundle;

TEST(Bundle, ReadsStringValuesAndIgnoresOthers) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "Info.json",
                           R"({"TreliskRelayURL": "https://relay.example", "TreliskInvite": 42, "TreliskAIProvider": ""})");
    auto bundle = Bundle::fromFile(dir / "Info.json");
    EXPECT_EQ(bundle.string("TreliskRelayURL"), "https://relay.example");
    EXPECT_FALSE(bundle.string("TreliskInvite")) << "not a string";
    EXPECT_EQ(bundle.string("TreliskAIProvider"), "");
    EXPECT_FALSE(bundle.string("Missing"));
}

TEST(Bundle, AMissingOrBrokenFileIsAnEmptyDictionary) {
    testsupport::TempDir dir;
    // Nothing has been written yet, so this covers the missing file; the array below parses but is
    // not an object.
    EXPECT_FALSE(Bundle::fromFile(dir / "Info.json").string("CFBundleIdentifier"));
    testsupport::writeFile(dir / "Info.json", R"(["not", "an", "object"])");
    EXPECT_FALSE(Bundle::fromFile(dir / "Info.json").string("CFBundleIdentifier"));
}

TEST(Bundle, TheMainBundleIsBesideTheExecutableAndCanBeReplaced) {
    EXPECT_EQ(Bundle::mainInfoFile().filename(), "Info.json");
    auto empty = std::make_shared<const Bundle>();
    auto previous = Bundle::setMain(empty);
    EXPECT_EQ(Bundle::main(), empty);
    // If nothing had loaded the main bundle before, previous is null and this returns the slot to
    // its unloaded state.
    Bundle::setMain(previous);
}
