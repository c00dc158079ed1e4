/*
 * Runs the file logger against real files in a sandbox folder and reads them back to check
 * content, order, permissions and count. Each test gets its folder and file limit from
 * makeManager, logs messages, flushes, and only then looks at the disk. The cases cover a restart,
 * a filtering formatter, rolling by size, leftover files and a folder that cannot be created.
 */
#include "app/core/foundation/log/FileLogger.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/log/ContextFilterLogFormatter.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOfFile(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The mask drops the file type bits. When stat fails, the zeroed struct gives 0, which matches
// none of the expected modes.
mode_t permissionBits(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class FileLoggerTest : public fnd::testing::SandboxTest {
protected:
    // Only sets the path and the limit; neither folder level exists until a logger or the test
    // creates it.
    std::shared_ptr<LogFileManager> makeManager(uint64_t files) {
        auto manager = std::make_shared<LogFileManager>(root() / "Caches" / "Logs");
        manager->setMaximumNumberOfLogFiles(files);
        return manager;
    }
};

TEST_F(FileLoggerTest, WritesOneLinePerMessageOwnerOnlyAndKeepsAppendingAfterARestart) {
    auto manager = makeManager(20);
    {
        // The inner scope destroys this logger, and with it the open file, before the second one
        // opens the same path.
        FileLogger logger(manager, 1000);
        EXPECT_EQ(logger.currentLogFilePath(), manager->logsDirectory() / "orvane.log");
        logger.logMessage(LogMessage("first", 1, 1));
        // Tabs and percent signs must reach the file unchanged, as the text is data and not a
        // format string.
        logger.logMessage(LogMessage("second\twith 100% %s", 2, 1));
        logger.flush();
    }
    FileLogger restarted(manager, 1000);
    restarted.logMessage(LogMessage("third", 4, 1));
    restarted.flush();

    const fs::path file = manager->logsDirectory() / "orvane.log";
    EXPECT_EQ(linesOfFile(file),
              (std::vector<std::string>{"first", "second\twith 100% %s", "third"}));
    EXPECT_EQ(permissionBits(file), 0600u);
    EXPECT_EQ(permissionBits(manager->logsDirectory()), 0700u);
}

TEST_F(FileLoggerTest, SkipsWhatTheFormatterSkips) {
    auto manager = makeManager(20);
    FileLogger logger(manager, 1000);
    auto filter =
        std::make_shared<ContextFilterLogFormatter>(ContextFilterLogFormatter::Mode::AllowList);
    filter->addToList(2);
    logger.setLogFormatter(filter);
    logger.logMessage(LogMessage("general", 1, 1));
    logger.logMessage(LogMessage("banking", 1, 2));
    logger.flush();
    EXPECT_EQ(linesOfFile(logger.currentLogFilePath()), std::vector<std::string>{"banking"});
}

TEST_F(FileLoggerTest, RollsBeforeALineWouldPassTheSizeAndKeepsTheCountInTotal) {
    // Lines of 10 bytes; 3 fit a file of 32 bytes.
    constexpr uint64_t kSize = 32;
    constexpr int kLines = 25;
    auto manager = makeManager(4);
    FileLogger logger(manager, kSize);
    std::vector<std::string> written;
    for (int i = 0; i < kLines; ++i) {
        char text[16];
        // Nine characters and the line end make 10 bytes, and the padding keeps that width for
        // every i. A fourth line would bring a file to 40 bytes, above 32, so the roll comes
        // first.
        std::snprintf(text, sizeof text, "line %04d", i);
        written.push_back(text);
        logger.logMessage(LogMessage(text, 2, 1));
    }
    logger.flush();

    // The limit of 4 counts the current file, so the sink keeps 3 older ones beside it.
    const auto files = manager->sortedLogFilePaths();
    std::vector<std::string> names;
    for (const auto& file : files) {
        names.push_back(file.filename().string());
    }
    ASSERT_EQ(names, (std::vector<std::string>{"orvane.log", "orvane.1.log", "orvane.2.log",
                                               "orvane.3.log"}));

    // Oldest file first, the lines read back are the newest ones written, in
    // order and without gaps; every full file holds exactly 3 lines.
    std::vector<std::string> readBack;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        EXPECT_LE(fs::file_size(*it), kSize) << *it;
        EXPECT_EQ(permissionBits(*it), 0600u) << *it;
        const auto lines = linesOfFile(*it);
        readBack.insert(readBack.end(), lines.begin(), lines.end());
    }
    // 25 lines = 8 full files + 1 line in the current one; 3 older files kept.
    ASSERT_EQ(readBack.size(), 10u);
    EXPECT_TRUE(std::equal(readBack.begin(), readBack.end(), written.end() - 10));
    EXPECT_EQ(linesOfFile(files[0]), std::vector<std::string>{"line 0024"});
}

TEST_F(FileLoggerTest, DropsFilesBeyondTheCountLeftFromEarlierLaunches) {
    auto manager = makeManager(3);
    // The folder has to exist first, since an ofstream does not create directories.
    ASSERT_TRUE(manager->createLogsDirectory());
    for (const char* name : {"orvane.log", "orvane.1.log", "orvane.2.log", "orvane.7.log"}) {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the logger opens the file.
        std::ofstream(manager->logsDirectory() / name) << "old\n";
    }
    FileLogger logger(manager, 1000);
    // This first message opens the sink, and the handler that runs after opening prunes the
    // folder. The order is current, 1, 2, 7, so with a limit of 3 the file numbered 7 goes.
    logger.logMessage(LogMessage("new", 1, 1));
    logger.flush();
    EXPECT_EQ(manager->sortedLogFilePaths().size(), 3u);
    EXPECT_FALSE(fs::exists(manager->logsDirectory() / "orvane.7.log"));
    // Opening appends and does not roll: the old line and the new one take 8 of the 1000 bytes.
    EXPECT_EQ(linesOfFile(logger.currentLogFilePath()), (std::vector<std::string>{"old", "new"}));
}

TEST_F(FileLoggerTest, AFolderThatCannotBeMadeLosesTheMessageAndIsRetriedLater) {
    auto manager = makeManager(20);
    // A file stands where the folder should be.
    fs::create_directories(manager->logsDirectory().parent_path());
    // createLogsDirectory passes over a path element that exists, whatever its type, and then
    // returns false because the final path is no directory. The logger gives up before it opens a
    // sink.
    std::ofstream(manager->logsDirectory()) << "";
    FileLogger logger(manager, 1000);
    EXPECT_NO_THROW(logger.logMessage(LogMessage("lost", 1, 1)));
    // With no sink open, flush returns at once.
    EXPECT_NO_THROW(logger.flush());

    fs::remove(manager->logsDirectory());
    // The failed attempt left no sink behind, so this message tries the whole opening again,
    // folder included.
    logger.logMessage(LogMessage("after", 1, 1));
    logger.flush();
    EXPECT_EQ(linesOfFile(logger.currentLogFilePath()), std::vector<std::string>{"after"});
    EXPECT_EQ(permissionBits(manager->logsDirectory()), 0700u);
}

}  // namespace
}  // namespace orv
