#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUUID = "5E3A1C2B-0D4F-4A6B-8C9D-0E1F2A3B4C5D";

void makeFile(const fs::path& path, const std::string& bytes = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every regular file and link below `root`, relative to it.
std::set<std::string> itemsBelow(const fs::path& root) {
    std::set<std::string> items;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory() || entry.is_symlink()) {
            items.insert(fs::relative(entry.path(), root).string());
        }
    }
    return items;
}

fs::file_time_type later() {
    return fs::file_time_type::clock::now() + std::chrono::seconds(5);
}

using OVFilesUtilsLeftoversTest = fnd::testing::SandboxTest;

// The unfinished files of this program's writes go, wherever in the data folder they lie; files
// that only look alike, folders, links and what is still being written stay.
TEST_F(OVFilesUtilsLeftoversTest, WhatInterruptedWritesLeftGoesAndNothingElse) {
    const fs::path data = fnd::Sandbox::root();
    const fs::path documents = fnd::Sandbox::documents();
    const fs::path profile = documents / ".PROFILE";
    const fs::path support = data / "Library" / "Application Support";
    const std::set<std::string> leftovers = {
        "Documents/.opened-a1B2c3",
        "Documents/..dictionaryOfHashCsvFiles.plist.tmp-Qw3Er5",
        "Documents/.PROFILE/.SettingsData.plist.tmp-000000",
        "Documents/.PROFILE/ObjectsData/2024/.1C0A.jpg.tmp-zZ9yY8",
        "Library/Application Support/..userDefaults.plist.tmp-abcdef",
        std::string("Documents/.") + kUUID + ".tmp",
        std::string("Documents/.PROFILE/database.sql.") + kUUID + ".tmp",
        "Documents/Transactions.csv.partial",
        "Documents/Report.pdf.partial",
        "tmp/DiagnosticData.zip.partial",
    };
    const std::set<std::string> kept = {
        "Documents/.opened-abc",              // not six characters
        "Documents/.opened-ab?d_f",           // not what mkstemp writes
        "Documents/notes.tmp-abcdef",         // not hidden: no write of ours names it so
        "Documents/.notes.tmp-abcd",
        "Documents/report.tmp",
        "Documents/.short.tmp",
        "Documents/Transactions.csv",
        "Documents/holiday.partial",
        "Documents/Home_20240503140509.back",
        "Documents/.PROFILE/database.sql",
        "Documents/.PROFILE/ObjectsData/1C0A.jpg",
        "Library/Application Support/.userDefaults.plist",
    };
    for (const auto& name : leftovers) {
        makeFile(data / name);
    }
    for (const auto& name : kept) {
        makeFile(data / name);
    }
    // A folder and a link with a leftover's name, and links to a file and a folder outside.
    fs::create_directories(documents / ".opened-F0LDER");
    fnd::testing::TemporaryFolder elsewhere;
    const fs::path outside = elsewhere.path();
    makeFile(outside / "target");
    fs::create_symlink(outside / "target", documents / ".opened-L1NK00");
    fs::create_symlink(outside, profile / "linked");
    makeFile(outside / ".x.tmp-abcdef");

    const size_t removed = OVFilesUtils::removeLeftoversOfInterruptedWrites(data, later());
    EXPECT_EQ(removed, leftovers.size());
    const auto items = itemsBelow(data);
    for (const auto& name : leftovers) {
        EXPECT_EQ(items.count(name), 0u) << name;
    }
    for (const auto& name : kept) {
        EXPECT_EQ(items.count(name), 1u) << name;
    }
    EXPECT_TRUE(fs::is_directory(documents / ".opened-F0LDER"));
    EXPECT_TRUE(fs::is_symlink(documents / ".opened-L1NK00"));
    EXPECT_TRUE(fs::exists(outside / "target"));
    EXPECT_TRUE(fs::exists(outside / ".x.tmp-abcdef")) << "reached through a link";

    // A leftover written after the given moment may still be another copy's work in progress.
    makeFile(documents / ".opened-n0wNow");
    EXPECT_EQ(OVFilesUtils::removeLeftoversOfInterruptedWrites(
                  data, fs::file_time_type::clock::now() - std::chrono::minutes(1)),
              0u);
    EXPECT_TRUE(fs::exists(documents / ".opened-n0wNow"));
}

// Run only as a child: copies an opened file and is killed once the copy is written, before
// it takes its name.
TEST(OVFilesUtilsLeftoversChild, DISABLED_CopyAnOpenedFileUntilKilled) {
    const fs::path root = fnd::testing::childEnvironment("ORV_LEFTOVER_ROOT");
    ASSERT_FALSE(root.empty());
    fnd::Sandbox::setRoot(root);
    FaultPoints::setHandler([](const std::string& point) {
        if (point == "opened.copied") {
            std::raise(SIGKILL);
        }
        return true;
    });
    (void)OVFilesUtils::copyOpenedFile("file://" + (root / "statement.ofx").string());
}

TEST_F(OVFilesUtilsLeftoversTest, ACopyKilledHalfwayIsRemovedAtTheNextStart) {
    const fs::path root = fnd::Sandbox::root();
    makeFile(root / "statement.ofx", "OFXHEADER:100");
    const auto before = itemsBelow(fnd::Sandbox::documents());
    fnd::testing::ChildTestProcess child("OVFilesUtilsLeftoversChild.DISABLED_CopyAnOpenedFileUntilKilled",
                                         {{"ORV_LEFTOVER_ROOT", root.string()}});
    ASSERT_TRUE(child.started());
    EXPECT_FALSE(child.wait()) << "the child was not killed";
    EXPECT_NE(itemsBelow(fnd::Sandbox::documents()), before) << "the kill left nothing behind";
    EXPECT_EQ(OVFilesUtils::removeLeftoversOfInterruptedWrites(root, later()), 1u);
    EXPECT_EQ(itemsBelow(fnd::Sandbox::documents()), before);
    EXPECT_TRUE(fs::exists(root / "statement.ofx"));
}

}  // namespace
}  // namespace orv
