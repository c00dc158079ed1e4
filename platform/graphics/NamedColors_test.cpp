/*
 * Exercises the colour look-up against catalogue files written to temporary folders: component
 * scaling, refused entries, bundles with no usable catalogue, and the memory of found files. The
 * look-up keeps its results by path for the life of the process, so each test works in a folder of
 * its own, and the order of writes and look-ups within a test matters.
 */
#include "platform/graphics/NamedColors.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace cg {
namespace {

// The parent folders come first because a stream does not create them. The temporary stream closes
// at the end of its statement, so the file is complete before a look-up reads it.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(NamedColorsTest, ReadsComponentsFromTheBundleCatalogue) {
    fnd::testing::TemporaryFolder folder;
    writeFile(folder.path() / "Info.plist", "<plist version=\"1.0\"><dict/></plist>");
    writeFile(folder.path() / "Assets" / "NamedColors.plist", R"(<?xml version="1.0"?>
<plist version="1.0"><dict>
<key>opaque</key><dict><key>red</key><integer>255</integer><key>green</key><integer>51</integer>
  <key>blue</key><real>0</real></dict>
<key>faded</key><dict><key>red</key><integer>0</integer><key>green</key><integer>0</integer>
  <key>blue</key><integer>255</integer><key>alpha</key><real>0.25</real></dict>
<key>noBlue</key><dict><key>red</key><integer>1</integer><key>green</key><integer>2</integer></dict>
<key>textBlue</key><dict><key>red</key><integer>1</integer><key>green</key><integer>2</integer>
  <key>blue</key><string>3</string></dict>
<key>flag</key><dict><key>red</key><true/><key>green</key><integer>2</integer>
  <key>blue</key><integer>3</integer></dict>
<key>array</key><array><integer>1</integer><integer>2</integer><integer>3</integer></array>
</dict></plist>)");
    const fnd::Bundle bundle(folder.path());

    // 51 / 255 gives 0.2, and the absent alpha gives 1.
    EXPECT_EQ(NamedColors::colorNamed("opaque", bundle), Color(1, 0.2, 0, 1));
    EXPECT_EQ(NamedColors::colorNamed("faded", bundle), Color(0, 0, 1, 0.25));
    // "flag" has true for red, which does not count as a number, and "textBlue" holds its 3 as a
    // string.
    for (const char* name : {"noBlue", "textBlue", "flag", "array", "missing", ""}) {
        EXPECT_EQ(NamedColors::colorNamed(name, bundle), std::nullopt) << name;
    }
}

TEST(NamedColorsTest, ABundleWithoutCatalogueHasNoColours) {
    fnd::testing::TemporaryFolder folder;
    writeFile(folder.path() / "Info.plist", "<plist version=\"1.0\"><dict/></plist>");
    EXPECT_EQ(NamedColors::colorNamed("opaque", fnd::Bundle(folder.path())), std::nullopt);

    // An unreadable catalogue answers nothing rather than failing.
    writeFile(folder.path() / "Assets" / "NamedColors.plist", "not a property list");
    // The miss above was not remembered, so this call does reach the broken file.
    EXPECT_EQ(NamedColors::colorNamed("opaque", fnd::Bundle(folder.path())), std::nullopt);
}

TEST(NamedColorsTest, ACatalogueOnceFoundIsNotLookedForOnDiskAgain) {
    const std::string catalogue = R"(<?xml version="1.0"?>
<plist version="1.0"><dict>
<key>opaque</key><dict><key>red</key><integer>255</integer><key>green</key><integer>51</integer>
  <key>blue</key><integer>0</integer></dict>
</dict></plist>)";
    fnd::testing::TemporaryFolder folder;
    writeFile(folder.path() / "Info.plist", "<plist version=\"1.0\"><dict/></plist>");
    const fnd::Bundle bundle(folder.path());
    // Not there yet: a later call looks again and finds it.
    EXPECT_EQ(NamedColors::colorNamed("opaque", bundle), std::nullopt);
    writeFile(folder.path() / "Assets" / "NamedColors.plist", catalogue);
    EXPECT_EQ(NamedColors::colorNamed("opaque", bundle), Color(1, 0.2, 0, 1));

    // Found once, the catalogue is answered as read, without testing the bundle's files.
    std::filesystem::rename(folder.path() / "Assets", folder.path() / "Moved");
    EXPECT_EQ(NamedColors::colorNamed("opaque", bundle), Color(1, 0.2, 0, 1));
    // A new Bundle object gets the same answer, since the memory goes by folder path and not by
    // object.
    EXPECT_EQ(NamedColors::colorNamed("opaque", fnd::Bundle(folder.path())), Color(1, 0.2, 0, 1));
}

}  // namespace
}  // namespace cg
