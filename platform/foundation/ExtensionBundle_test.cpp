/*
 * Checks the order in which an extension's folder is found, by adding one candidate after another
 * inside a temporary prefix. Each new candidate outranks those before it, so the expected answer
 * changes while the older ones stay in place. The environment variable is process-wide and is
 * therefore cleared before and after.
 */
#include "platform/foundation/ExtensionBundle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/foundation/testing/TestSandbox.h"

namespace fnd {
namespace {

namespace fs = std::filesystem;

void makeBundleAt(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "Info.plist") << "<plist/>";
}

// The installed bundle beside the program first, then the folder the environment names, then
// the source tree's; a folder without an Info.plist does not count.
TEST(ExtensionBundleLocation, InstalledThenNamedThenSourceTree) {
    testing::TemporaryFolder prefix;
    const fs::path program = prefix.path() / "bin" / "orvane-today";
    fs::create_directories(program.parent_path());
    ::unsetenv("ORVANE_EXTENSION_RESOURCES");

    // The climb starts in prefix/bin and finds this folder one level up, in the prefix itself.
    const fs::path source = prefix.path() / "extensions" / "today" / "resources";
    makeBundleAt(source);
    EXPECT_EQ(ExtensionBundle::locate("today", program), source);

    const fs::path named = prefix.path() / "elsewhere";
    ::setenv("ORVANE_EXTENSION_RESOURCES", named.c_str(), 1);
    EXPECT_EQ(ExtensionBundle::locate("today", program), named);

    const fs::path installed = prefix.path() / "share" / "orvane" / "extensions" / "today";
    // Still without an Info.plist, so the named folder must keep winning.
    fs::create_directories(installed);
    EXPECT_EQ(ExtensionBundle::locate("today", program), named);
    makeBundleAt(installed);
    EXPECT_EQ(ExtensionBundle::locate("today", program), installed);
    ::unsetenv("ORVANE_EXTENSION_RESOURCES");

    EXPECT_EQ(ExtensionBundle::locate("../today", program), std::nullopt);
    EXPECT_EQ(ExtensionBundle::locate("", program), std::nullopt);
}

}  // namespace
}  // namespace fnd
