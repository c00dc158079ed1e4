/*
 * Checks which file names the online-banking log manager produces and recognises, and the order in
 * which it lists the files of a real folder. The name checks touch no disk, so the first manager
 * gets a directory that need not exist. The folder test works under the sandbox root and creates
 * its directory before writing into it.
 */
#include "app/domain/banking/core/OVOnlineBankingLogFileManager.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

TEST(OVOnlineBankingLogFileManagerTest, PrefixesNewNamesAndIgnoresEveryPrefixWhenRecognising) {
    OVOnlineBankingLogFileManager manager("/unused");
    EXPECT_EQ(manager.newLogFileName(), "onlinebanking_orvane.log");
    // Recognition strips the prefix and then applies the general rule:
    // "orvane.onlinebanking_2.log" becomes "orvane.2.log" and passes, while "onlinebanking_"
    // leaves an empty name and fails. Case matters, so "Onlinebanking_" is not stripped.
    const struct {
        const char* name;
        bool isLog;
    } cases[] = {
        {"onlinebanking_orvane.log", true},
        {"onlinebanking_orvane.1.log", true},
        {"onlinebanking_orvane.19.log", true},
        // Every occurrence is removed, wherever it stands.
        {"orvane.log", true},
        {"onlinebanking_onlinebanking_orvane.log", true},
        {"orvane.onlinebanking_2.log", true},
        {"onlinebanking_other.log", false},
        {"onlinebanking_orvane.x.log", false},
        {"onlinebanking_", false},
        {"Onlinebanking_orvane.log", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.isLogFile(c.name), c.isLog) << c.name;
    }
}

class OVOnlineBankingLogFileManagerFolderTest : public fnd::testing::SandboxTest {};

TEST_F(OVOnlineBankingLogFileManagerFolderTest, SortsPrefixedFilesCurrentFirst) {
    OVOnlineBankingLogFileManager manager(root() / "OB");
    ASSERT_TRUE(manager.createLogsDirectory());
    // The files are created out of order, with one foreign name among them.
    for (const char* name : {"onlinebanking_orvane.2.log", "onlinebanking_orvane.log",
                             "onlinebanking_orvane.1.log", "readme.txt"}) {
        std::ofstream(manager.logsDirectory() / name) << "x\n";
    }
    EXPECT_EQ(manager.sortedLogFilePaths(),
              (std::vector<std::filesystem::path>{
                  manager.logsDirectory() / "onlinebanking_orvane.log",
                  manager.logsDirectory() / "onlinebanking_orvane.1.log",
                  manager.logsDirectory() / "onlinebanking_orvane.2.log"}));
}

}  // namespace
}  // namespace orv
