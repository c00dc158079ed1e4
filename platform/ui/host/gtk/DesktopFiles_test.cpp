/*
 * Exercises DesktopFiles on real files in a temporary folder. Matching by extension runs from a
 * table; saving is checked through what ends up on disk, namely contents, mode bits and the number
 * of directory entries. The helpers read the disk directly instead of through the FileManager that
 * the tested code uses, so a mistake there can't hide itself.
 */
#include "platform/ui/host/gtk/DesktopFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/foundation/testing/TestSandbox.h"

namespace ui::gtk {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    // Keeps the permission bits and drops the file type. A failed stat gives 0, so a missing file
    // can't pass for one with mode 0600.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fnd::Data bytesOf(const std::string& text) { return fnd::Data(text.data(), text.size()); }

// The negative cases mark the edges of the suffix match: "ofx" has no dot, ".ofx" has nothing
// before it, "march.ofx.txt" has the extension in the middle, and "backup.backup" ends in
// ".backup", which is not ".back".
TEST(DesktopFilesTest, OpenableFilesAreToldByTheirExtensionInAnyCase) {
    const std::vector<DesktopFiles::FileType> types = {{"Statements", {"ofx", "qfx", "csv"}},
                                                       {"Backups", {"back"}}};
    const struct {
        const char* name;
        bool openable;
    } cases[] = {
        {"march.ofx", true},   {"MARCH.QFX", true},  {"bank export.CsV", true},
        {"Personal.back", true}, {"notes.txt", false}, {"ofx", false},
        {".ofx", false},       {"march.ofx.txt", false}, {"backup.backup", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopFiles::isOpenable(c.name, types), c.openable) << c.name;
    }
    // With no types to match against, nothing is openable.
    EXPECT_FALSE(DesktopFiles::isOpenable("march.ofx", {}));
}

// An export is written whole and readable by its owner only: a new file, and a file that
// others could read which it replaces, are both 0600 with the new bytes.
TEST(DesktopFilesTest, SavedExportsAreWholeAndPrivateAlsoOverAReadableFile) {
    fnd::testing::TemporaryFolder folder;
    const fs::path fresh = folder.path() / "report.csv";
    ASSERT_TRUE(DesktopFiles::saveExport(fresh, bytesOf("date;amount\n")).ok());
    EXPECT_EQ(contentsOf(fresh), "date;amount\n");
    EXPECT_EQ(modeOf(fresh), 0600u);

    const fs::path shared = folder.path() / "shared.csv";
    // The old text is longer than "new", so an overwrite without truncation would leave a visible
    // tail. The unnamed stream closes at the end of this statement, before the mode is changed.
    std::ofstream(shared) << "old, longer contents than the new ones";
    ::chmod(shared.c_str(), 0644);
    ASSERT_TRUE(DesktopFiles::saveExport(shared, bytesOf("new")).ok());
    EXPECT_EQ(contentsOf(shared), "new");
    EXPECT_EQ(modeOf(shared), 0600u);
    // Nothing is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

// Where an export cannot go, the error names the place and nothing is left there.
TEST(DesktopFilesTest, AnExportThatCannotBeWrittenFailsAndLeavesNothing) {
    fnd::testing::TemporaryFolder folder;
    const fs::path directory = folder.path() / "a folder";
    fs::create_directory(directory);
    auto onFolder = DesktopFiles::saveExport(directory, bytesOf("x"));
    ASSERT_FALSE(onFolder.ok());
    // Looks for the folder's name only, as the rest of the path differs from run to run.
    EXPECT_NE(onFolder.error().localizedDescription().find("a folder"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(directory));

    const fs::path missing = folder.path() / "missing" / "report.csv";
    EXPECT_FALSE(DesktopFiles::saveExport(missing, bytesOf("x")).ok());
    // The failed save must not have created the parent folder either.
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST(DesktopFilesTest, FreePathsNumberTheNameUntilItIsFree) {
    fnd::testing::TemporaryFolder folder;
    EXPECT_EQ(DesktopFiles::freePathIn(folder.path(), "report.csv"), folder.path() / "report.csv");
    std::ofstream(folder.path() / "report.csv") << "1";
    std::ofstream(folder.path() / "report (1).csv") << "2";
    EXPECT_EQ(DesktopFiles::freePathIn(folder.path(), "report.csv"),
              folder.path() / "report (2).csv");
    // A name without a dot has an empty extension, so the number goes at the very end.
    std::ofstream(folder.path() / "README") << "3";
    EXPECT_EQ(DesktopFiles::freePathIn(folder.path(), "README"), folder.path() / "README (1)");
}

}  // namespace
}  // namespace ui::gtk
