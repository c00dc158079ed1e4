/*
 * Runs LogFileManager on files in a sandbox to check which names count as log files, where the
 * default folder lies, which permissions new folders get, and how files are sorted and pruned. The
 * tests share a sandbox fixture whose root() is the parent of the folders they make. A log folder
 * has to be created through the manager before files are put into it, because the helper that
 * writes files makes no folders.
 */
#include "app/core/foundation/log/LogFileManager.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

void touchFile(const fs::path& path) {
    std::ofstream(path) << "x\n";
}

// Drops the folders but keeps the order, so a comparison also checks the sorting and does not
// depend on where the sandbox lies.
std::vector<std::string> fileNames(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) {
        names.push_back(path.filename().string());
    }
    return names;
}

class LogFileManagerTest : public fnd::testing::SandboxTest {};

TEST_F(LogFileManagerTest, RecognisesTheCurrentAndOlderFileNamesOnly) {
    // A number between the dots must consist of digits alone: "orvane..log" has none and
    // "orvane.1a.log" adds a letter. The prefixed names show that the match starts at the first
    // character.
    const struct {
        const char* name;
        bool isLog;
    } cases[] = {
        {"orvane.log", true},
        {"orvane.1.log", true},
        {"orvane.19.log", true},
        {"orvane..log", false},
        {"orvane.1a.log", false},
        {"orvane.log.1", false},
        {"orvane.1.txt", false},
        {"other.log", false},
        {"xorvane.log", false},
        {"orvane.1.2.log", false},
        {"onlinebanking_orvane.log", false},
        {"", false},
    };
    LogFileManager manager;
    EXPECT_EQ(manager.newLogFileName(), "orvane.log");
    for (const auto& c : cases) {
        EXPECT_EQ(manager.isLogFile(c.name), c.isLog) << c.name;
    }
}

TEST_F(LogFileManagerTest, DefaultFolderIsLogsInCachesAndIsCreatedOwnerOnly) {
    LogFileManager manager;
    EXPECT_EQ(manager.logsDirectory(), fnd::Sandbox::caches() / "Logs");
    EXPECT_EQ(manager.maximumNumberOfLogFiles(), LogFileManager::kDefaultMaximumNumberOfLogFiles);
    // Nothing to list before the folder exists.
    EXPECT_TRUE(manager.sortedLogFilePaths().empty());

    // None of the three levels exists yet, so the check below also covers the parents that the
    // call has to create.
    LogFileManager nested(root() / "a" / "b" / "Logs");
    ASSERT_TRUE(nested.createLogsDirectory());
    for (const auto& folder : {root() / "a", root() / "a" / "b", root() / "a" / "b" / "Logs"}) {
        // The mask keeps the nine read, write and execute bits, so the folder must be exactly
        // 0700; a single group or other bit fails the test.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << folder;
    }
}

TEST_F(LogFileManagerTest, SortsCurrentFirstThenByAgeAndPrunesBeyondTheMaximum) {
    LogFileManager manager(root() / "Logs");
    ASSERT_TRUE(manager.createLogsDirectory());
    // Created out of order and with a two-digit number: sorted as text, "orvane.10.log" would come
    // before "orvane.2.log", while by number it comes last.
    for (const char* name : {"orvane.10.log", "orvane.2.log", "orvane.log", "orvane.1.log",
                             "notes.txt", "orvane.3.log"}) {
        touchFile(manager.logsDirectory() / name);
    }
    // A folder with a log file's name is no log file.
    fs::create_directory(manager.logsDirectory() / "orvane.4.log");

    EXPECT_EQ(fileNames(manager.sortedLogFilePaths()),
              (std::vector<std::string>{"orvane.log", "orvane.1.log", "orvane.2.log",
                                        "orvane.3.log", "orvane.10.log"}));
    // Of the seven entries in the folder, notes.txt and the folder orvane.4.log drop out, which
    // leaves five.
    EXPECT_EQ(manager.unsortedLogFilePaths().size(), 5u);

    manager.setMaximumNumberOfLogFiles(3);
    manager.deleteOldLogFiles();
    // The maximum includes the current file: with 3, orvane.log and numbers 1 and 2 stay, while 3
    // and 10 go.
    EXPECT_EQ(fileNames(manager.sortedLogFilePaths()),
              (std::vector<std::string>{"orvane.log", "orvane.1.log", "orvane.2.log"}));
    EXPECT_TRUE(fs::exists(manager.logsDirectory() / "notes.txt"));

    // At least the current file is always kept.
    manager.setMaximumNumberOfLogFiles(0);
    EXPECT_EQ(manager.maximumNumberOfLogFiles(), 1u);
}

}  // namespace
}  // namespace orv
