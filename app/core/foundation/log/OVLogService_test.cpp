/*
 * Tests the log service from the call to the file: levels, contexts, line shape, permissions, path
 * queries, the facade and the macros. The framework's loggers are process-wide, so the fixture
 * empties them around each test and keeps the files in a sandbox. Results are checked by reading
 * the general log back or through a recorder that keeps the message fields. Queued messages must
 * be written out before either check; a flush, a path query or a synchronous error does that.
 */
#include "app/core/foundation/log/OVLogService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/log/FileLogger.h"
#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/OVDefaultLogFormatter.h"
#include "app/core/foundation/log/OVDefaultLoggerConfigurator.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/foundation/log/OVSystemLogFormatter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty list, so a missing log shows up as a failed
// comparison.
std::vector<std::string> readLogLines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What follows the system information in a log line: "LEVEL: text".
std::vector<std::string> levelsAndTexts(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const auto& line : lines) {
        // The first "] " closes the process and thread block, so "... [12:34] WARN: x" becomes
        // "WARN: x". A line without it is kept whole, which makes it visible in the failure
        // output.
        const auto end = line.find("] ");
        result.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return result;
}

// The message fields the tests compare. The flag is the level the message was logged with, while
// level holds the mask of written levels.
struct RecordedMessage {
    std::string text;
    uint64_t flag;
    uint64_t context;
    uint64_t level;
    bool operator==(const RecordedMessage&) const = default;
};

// GoogleTest uses this operator to print the values when a comparison fails.
std::ostream& operator<<(std::ostream& out, const RecordedMessage& m) {
    return out << "{" << m.text << ", " << m.flag << ", " << m.context << ", " << m.level << "}";
}

// Keeps messages in memory instead of writing them. The mutex lets the framework deliver on one
// thread while the test reads on another.
class MessageRecorder : public Logger {
public:
    void logMessage(const LogMessage& message) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(
            {message.message(), message.flag(), message.context(), message.level()});
    }
    std::vector<RecordedMessage> messages() {
        // The flush comes before the lock because logMessage takes the same mutex: waiting for
        // queued messages while holding it could block forever.
        LogFramework::sharedInstance().flush();
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    std::mutex mutex_;
    std::vector<RecordedMessage> messages_;
};

class OVLogServiceTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // A logger left over from earlier in the process would also receive this test's messages.
        LogFramework::sharedInstance().removeAllLoggers();
    }
    void TearDown() override {
        // The loggers go first, since their files lie inside the sandbox that is torn down next.
        LogFramework::sharedInstance().removeAllLoggers();
        SandboxTest::TearDown();
    }
    static void configureGeneralLog() {
        OVLogService::sharedInstance().configureLoggers(
            {std::make_shared<OVDefaultLoggerConfigurator>()});
    }
    static fs::path generalLog() { return fnd::Sandbox::caches() / "Logs" / "orvane.log"; }
    static std::shared_ptr<MessageRecorder> addRecorder() {
        auto recorder = std::make_shared<MessageRecorder>();
        LogFramework::sharedInstance().addLogger(recorder);
        return recorder;
    }
};

// A level is written if it has one of the bits 1, 2 or 4, but only single bits have their own
// name. Level 3 (1 + 2) is therefore written as VERBOSE, while 24 (8 + 16) has no written bit and
// is dropped.
TEST_F(OVLogServiceTest, WritesErrorWarnInfoAndMixedLevelsButDropsTheRest) {
    configureGeneralLog();
    auto recorder = addRecorder();
    const struct {
        uint64_t level;
        const char* written;  // "LEVEL: text" in the file, or null
    } cases[] = {
        {1, "ERROR: level 1"},   {2, "WARN: level 2"},
        {4, "INFO: level 4"},    {3, "VERBOSE: level 3"},
        {5, "VERBOSE: level 5"}, {6, "VERBOSE: level 6"},
        {7, "VERBOSE: level 7"}, {8, nullptr},
        {16, nullptr},           {0, nullptr},
        {24, nullptr},           {32, nullptr},
    };
    std::vector<std::string> expectedLines;
    std::vector<RecordedMessage> expectedMessages;
    for (const auto& c : cases) {
        const std::string text = "level " + std::to_string(c.level);
        OVLogService::sharedInstance().log(text, "test [Line 1] ", c.level, kOVLogContextGeneral);
        if (c.written) {
            expectedLines.push_back(c.written);
            // The last field is the mask 1 + 2 + 4 = 7, the same for every message whatever its
            // own level.
            expectedMessages.push_back({text, c.level, kOVLogContextGeneral, 7});
        }
    }
    // This check must precede the file check: messages() flushes the framework, and the queued
    // lines are then in the file too.
    EXPECT_EQ(recorder->messages(), expectedMessages);
    EXPECT_EQ(levelsAndTexts(readLogLines(generalLog())), expectedLines);
}

TEST_F(OVLogServiceTest, ErrorIsOnDiskWhenTheCallReturns) {
    configureGeneralLog();
    auto& service = OVLogService::sharedInstance();
    for (int i = 0; i < 20; ++i) {
        service.log("queued " + std::to_string(i), "", kLogFlagInfo, kOVLogContextGeneral);
    }
    service.log("Store: cannot open", "", kLogFlagError, kOVLogContextGeneral);

    // Read straight away, without flushing: the error and everything queued
    // before it are in the file.
    const auto lines = levelsAndTexts(readLogLines(generalLog()));
    // Twenty queued lines and the error make 21. The first and last lines show that the error did
    // not overtake the queue.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.front(), "INFO: queued 0");
    EXPECT_EQ(lines.back(), "ERROR: Store: cannot open");
}

TEST_F(OVLogServiceTest, LineIsDateProcessThreadLevelAndTheTextAlone) {
    configureGeneralLog();
    // Any use of the text as a printf or brace format would alter these placeholders.
    const std::string text = "Parser: 100% read %s %d %% {} %n";
    OVLogService::sharedInstance().log(text, OVLogService::methodString("parse", 12), 1, 1);

    const auto lines = readLogLines(generalLog());
    ASSERT_EQ(lines.size(), 1u);
    // The groups are the date with six fraction digits and a numeric zone, the process, the
    // thread, the level and the text.
    const std::regex shape(
        R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{6}[+-]\d{4}) \[(\d+):(\d+)\] ([A-Z]+): (.*)$)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, shape)) << lines[0];
    EXPECT_EQ(match[2].str(), std::to_string(::getpid()));
    // The message carries the id of the thread that logged it, which here is the test's own.
    EXPECT_EQ(match[3].str(), LogMessage::currentThreadID());
    EXPECT_EQ(match[4].str(), "ERROR");
    EXPECT_EQ(match[5].str(), text);
    EXPECT_EQ(lines[0].find("[Line"), std::string::npos);
}

TEST_F(OVLogServiceTest, GeneralLogFilesAreOwnerOnly) {
    configureGeneralLog();
    // Level 1 is written synchronously, so the file and its directory exist when stat is called.
    OVLogService::sharedInstance().log("x", "", 1, 1);
    struct stat info {};
    ASSERT_EQ(::stat(generalLog().c_str(), &info), 0);
    // The mask 0777 removes the file type bits and leaves the permissions: 0600 is read and write
    // for the owner alone, and the directory's 0700 adds search.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(generalLog().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(OVLogServiceTest, FrameworkMessagesOfContextZeroReachTheGeneralLog) {
    configureGeneralLog();
    // Context 0 is neither of the two named contexts, yet the general log takes it.
    OVLogService::logToFramework("UserDefaultsFile: Settings does not read!", kLogFlagWarning, 0);
    OVLogService::logToFramework("dropped", kLogFlagDebug, 0);
    // A warning is only queued, so the file may still lack it without this flush.
    LogFramework::sharedInstance().flush();
    EXPECT_EQ(levelsAndTexts(readLogLines(generalLog())),
              std::vector<std::string>{"WARN: UserDefaultsFile: Settings does not read!"});
}

TEST_F(OVLogServiceTest, DefaultConfiguratorBuildsTheGeneralFileLogger) {
    OVLogService::sharedInstance().log("before any logger", "", 1, 1);
    configureGeneralLog();
    const auto loggers = LogFramework::sharedInstance().allLoggers();
    ASSERT_EQ(loggers.size(), 1u);
    const auto logger = std::dynamic_pointer_cast<FileLogger>(loggers[0]);
    ASSERT_TRUE(logger);
    EXPECT_EQ(logger->maximumFileSize(), 5'242'880u);
    EXPECT_EQ(logger->logFileManager()->maximumNumberOfLogFiles(), 20u);
    EXPECT_EQ(logger->logFileManager()->logsDirectory(), fnd::Sandbox::caches() / "Logs");
    const auto formatter = std::dynamic_pointer_cast<OVDefaultLogFormatter>(logger->logFormatter());
    ASSERT_TRUE(formatter);
    // The empty list belongs to a log that takes each context tried in these tests, 0 included.
    EXPECT_TRUE(formatter->list().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<OVSystemLogFormatter>(formatter->systemLogFormatter()));
    // What was logged before the logger existed is nowhere.
    EXPECT_FALSE(fs::exists(generalLog()));
}

TEST_F(OVLogServiceTest, PathsByContextListTheGeneralLogForEveryContext) {
    auto& service = OVLogService::sharedInstance();
    EXPECT_TRUE(service.logPathesByContext(1).empty());
    configureGeneralLog();
    fs::create_directories(generalLog().parent_path());
    // Created by hand before the first log call, so the log has an older file beside the current
    // one and their order can be checked.
    std::ofstream(generalLog().parent_path() / "orvane.1.log") << "older\n";
    service.log("queued", "", kLogFlagInfo, kOVLogContextGeneral);

    const std::vector<fs::path> expected{generalLog(), generalLog().parent_path() / "orvane.1.log"};
    for (uint64_t context : {0, 1, 2, 5}) {
        // The info message may still be queued at the first query; the current file is sure to be
        // listed because the flush comes before the files are collected.
        EXPECT_EQ(service.logPathesByContext(context), expected) << context;
    }
    // Asking for the files wrote out what was queued.
    EXPECT_EQ(levelsAndTexts(readLogLines(generalLog())), std::vector<std::string>{"INFO: queued"});
}

TEST_F(OVLogServiceTest, FacadeLogsEachLevelInItsContext) {
    auto recorder = addRecorder();
    using Operation = void (*)(const std::string&, int32_t, const std::string&);
    // The written column is false for the flags 8 and 16, which must leave nothing in the
    // recorder.
    const struct {
        Operation operation;
        uint64_t flag;
        uint64_t context;
        bool written;
    } cases[] = {
        {&OVLogServiceFacade::logErrorWithMethodName, 1, 1, true},
        {&OVLogServiceFacade::logWarnWithMethodName, 2, 1, true},
        {&OVLogServiceFacade::logInfoWithMethodName, 4, 1, true},
        {&OVLogServiceFacade::logDebugWithMethodName, 8, 1, false},
        {&OVLogServiceFacade::logVerboseWithMethodName, 16, 1, false},
        {&OVLogServiceFacade::obLogErrorWithMethodName, 1, 2, true},
        {&OVLogServiceFacade::obLogWarnWithMethodName, 2, 2, true},
        {&OVLogServiceFacade::obLogInfoWithMethodName, 4, 2, true},
        {&OVLogServiceFacade::obLogDebugWithMethodName, 8, 2, false},
        {&OVLogServiceFacade::obLogVerboseWithMethodName, 16, 2, false},
    };
    std::vector<RecordedMessage> expected;
    int row = 0;
    for (const auto& c : cases) {
        // The row number also counts dropped operations, so the recorded texts are rows 0, 1, 2,
        // 5, 6 and 7. The percent sign would expose use as a format.
        const std::string text = "row " + std::to_string(row++) + " 50%";
        c.operation("-[OVSync run]", 42, text);
        if (c.written) {
            expected.push_back({text, c.flag, c.context, 7});
        }
    }
    EXPECT_EQ(recorder->messages(), expected);
    EXPECT_EQ(OVLogService::methodString("-[OVSync run]", 42), "-[OVSync run] [Line 42] ");
}

// Counts how often a macro evaluated its text argument. It is global, so the test resets it before
// use.
int textsBuilt = 0;
std::string countedText(const char* text) {
    ++textsBuilt;
    return text;
}

TEST_F(OVLogServiceTest, MacrosLogWithTheirLevelAndContextAndSkipDroppedTexts) {
    auto recorder = addRecorder();
    textsBuilt = 0;
    OV_LOG_ERROR(countedText("e"));
    OV_LOG_WARN(countedText("w"));
    OV_LOG_INFO(countedText("i"));
    // The level is tested at compile time, so countedText is not called here and the counter stays
    // at 3.
    OV_LOG_DEBUG(countedText("d"));
    OV_LOG_VERBOSE(countedText("v"));
    OV_OB_LOG_ERROR(countedText("ob e"));
    OV_OB_LOG_WARN(countedText("ob w"));
    OV_OB_LOG_INFO(countedText("ob i"));
    OV_OB_LOG_DEBUG(countedText("ob d"));
    OV_OB_LOG_VERBOSE(countedText("ob v"));
    // Three written levels in each of two contexts give 3 * 2 = 6 evaluations.
    EXPECT_EQ(textsBuilt, 6);
    EXPECT_EQ(recorder->messages(), (std::vector<RecordedMessage>{
                                        {"e", 1, 1, 7},
                                        {"w", 2, 1, 7},
                                        {"i", 4, 1, 7},
                                        {"ob e", 1, 2, 7},
                                        {"ob w", 2, 2, 7},
                                        {"ob i", 4, 2, 7},
                                    }));
    // Compared with __func__ itself, so the check does not depend on the function name GoogleTest
    // generates.
    EXPECT_EQ(OVLogService::methodString(__func__, 7), std::string(__func__) + " [Line 7] ");
}

}  // namespace
}  // namespace orv
