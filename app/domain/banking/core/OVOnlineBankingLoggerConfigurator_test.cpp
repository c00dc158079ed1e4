/*
 * Runs the general and the online-banking log side by side in a sandbox and checks what reaches
 * each file. The fixture installs both through the shared log service, so its tests log through
 * the same singletons and then read the files back from the caches folder. Two further tests need
 * no fixture: they call the formatter directly and compare its line with the system formatter's.
 */
#include "app/domain/banking/core/OVOnlineBankingLoggerConfigurator.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/log/FileLogger.h"
#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/OVDefaultLoggerConfigurator.h"
#include "app/core/foundation/log/OVLogService.h"
#include "app/core/foundation/log/OVSystemLogFormatter.h"
#include "app/domain/banking/core/OVOnlineBankingLogFileManager.h"
#include "app/domain/banking/core/OVOnlineBankingLogFormatter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesIn(const fs::path& path) {
    // A file that cannot be opened gives an empty list, so a missing log shows up as a failed
    // comparison.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// "LEVEL: text" of each line.
std::vector<std::string> levelTexts(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const auto& line : lines) {
        // The cut is made after the first "] ", which ends the line's leading part; a later "] "
        // inside the message is kept.
        result.push_back(line.substr(line.find("] ") + 2));
    }
    return result;
}

// Both logs configured as at launch: general first, online banking second.
class OnlineBankingLogTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        // The sandbox has to be ready first, since the configurators take their folders from its
        // caches directory. The framework is a singleton, so loggers left by an earlier test are
        // removed before the two new ones are added; otherwise lines could go to old files and the
        // logger count would be wrong.
        SandboxTest::SetUp();
        LogFramework::sharedInstance().removeAllLoggers();
        OVLogService::sharedInstance().configureLoggers(
            {std::make_shared<OVDefaultLoggerConfigurator>(),
             std::make_shared<OVOnlineBankingLoggerConfigurator>()});
    }
    void TearDown() override {
        // The loggers go before the sandbox, so that none is still registered for a folder whose
        // test has ended.
        LogFramework::sharedInstance().removeAllLoggers();
        SandboxTest::TearDown();
    }
    static fs::path generalFolder() { return fnd::Sandbox::caches() / "Logs"; }
    static fs::path bankingFolder() { return fnd::Sandbox::caches() / "Logs" / "OB"; }
    static fs::path generalLog() { return generalFolder() / "orvane.log"; }
    static fs::path bankingLog() { return bankingFolder() / "onlinebanking_orvane.log"; }
};

TEST_F(OnlineBankingLogTest, ConfiguratorBuildsTheOnlineBankingFileLogger) {
    const auto loggers = LogFramework::sharedInstance().allLoggers();
    ASSERT_EQ(loggers.size(), 2u);
    // Loggers stand in the order of their configurators, so index 1 is the online-banking one.
    const auto logger = std::dynamic_pointer_cast<FileLogger>(loggers[1]);
    ASSERT_TRUE(logger);
    // The limit is 5 * 1024 * 1024 bytes.
    EXPECT_EQ(logger->maximumFileSize(), 5'242'880u);
    const auto manager =
        std::dynamic_pointer_cast<OVOnlineBankingLogFileManager>(logger->logFileManager());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->maximumNumberOfLogFiles(), 20u);
    EXPECT_EQ(manager->logsDirectory(), bankingFolder());
    EXPECT_EQ(OVOnlineBankingLoggerConfigurator::logsDirectory(), bankingFolder());
    const auto formatter =
        std::dynamic_pointer_cast<OVOnlineBankingLogFormatter>(logger->logFormatter());
    ASSERT_TRUE(formatter);
    EXPECT_EQ(formatter->mode(), ContextFilterLogFormatter::Mode::AllowList);
    EXPECT_EQ(formatter->list(), std::vector<uint64_t>{2});
    EXPECT_TRUE(std::dynamic_pointer_cast<OVSystemLogFormatter>(formatter->systemLogFormatter()));
}

TEST_F(OnlineBankingLogTest, OnlyContextTwoReachesTheOnlineBankingLog) {
    auto& service = OVLogService::sharedInstance();
    // The six messages vary context and level. Contexts 0, 1 and 5 appear in the general log only,
    // the debug message appears in neither although its context is 2, and the error comes last
    // because its synchronous write makes the earlier lines readable.
    service.log("general", "", kLogFlagWarning, 1);
    service.log("banking", "", kLogFlagInfo, 2);
    OVLogService::logToFramework("framework", kLogFlagWarning, 0);
    service.log("unknown context", "", kLogFlagInfo, 5);
    service.log("banking debug", "", kLogFlagDebug, 2);
    service.log("banking error", "", kLogFlagError, 2);

    // The error was written synchronously; no flush needed to read either log.
    EXPECT_EQ(levelTexts(linesIn(generalLog())),
              (std::vector<std::string>{"WARN: general", "INFO: banking", "WARN: framework",
                                        "INFO: unknown context", "ERROR: banking error"}));
    const auto bankingLines = linesIn(bankingLog());
    EXPECT_EQ(levelTexts(bankingLines),
              (std::vector<std::string>{"INFO: banking", "ERROR: banking error"}));

    // The same message gives the same line in both logs.
    const auto generalLines = linesIn(generalLog());
    // Of the five general lines the error is the last, index 4; of the two banking lines it is
    // index 1.
    EXPECT_EQ(bankingLines[1], generalLines[4]);
}

TEST_F(OnlineBankingLogTest, PathsByContextListGeneralFilesThenOnlineBankingOnesForContextTwo) {
    // Context 2 is admitted by both logs, so this one message gives each folder its current file
    // before older ones are placed beside it.
    OVLogService::sharedInstance().log("start", "", kLogFlagError, 2);
    std::ofstream(generalFolder() / "orvane.1.log") << "older\n";
    std::ofstream(bankingFolder() / "onlinebanking_orvane.1.log") << "older\n";
    std::ofstream(bankingFolder() / "onlinebanking_orvane.2.log") << "oldest\n";

    const std::vector<fs::path> general{generalLog(), generalFolder() / "orvane.1.log"};
    std::vector<fs::path> both = general;
    both.insert(both.end(), {bankingLog(), bankingFolder() / "onlinebanking_orvane.1.log",
                             bankingFolder() / "onlinebanking_orvane.2.log"});
    const struct {
        uint64_t context;
        std::vector<fs::path> paths;
    } cases[] = {{1, general}, {2, both}, {5, general}, {0, general}};
    // Context 2 answers five paths, the two general ones and then the three banking ones. The
    // unknown context 5 and context 0 fall back to the general files alone.
    for (const auto& c : cases) {
        EXPECT_EQ(OVLogService::sharedInstance().logPathesByContext(c.context), c.paths)
            << "context " << c.context;
    }
}

TEST(OVOnlineBankingLogFormatterTest, FiltersToContextTwoThenWritesTheSystemLine) {
    auto system = std::make_shared<OVSystemLogFormatter>();
    OVOnlineBankingLogFormatter formatter(system);
    // The percent signs must come through untouched, which shows that the text is not used as a
    // format string. Flag 3 is written as VERBOSE, unlike 1, 2 and 4 in the next test.
    const LogMessage banking("Bank: 5% fee %@", 3, 2);
    EXPECT_EQ(formatter.formatLogMessage(banking), system->lineForLogMessage(banking));
    EXPECT_NE(formatter.formatLogMessage(banking)->find(" VERBOSE: Bank: 5% fee %@"),
              std::string::npos);
    // A rejected message gives no line at all, not an empty one.
    for (uint64_t context : {0, 1, 3}) {
        EXPECT_EQ(formatter.formatLogMessage(LogMessage("x", 1, context)), std::nullopt);
    }
}

TEST(OVOnlineBankingLogFormatterTest, ShortAndEmptyTextsKeepTheLineShape) {
    auto system = std::make_shared<OVSystemLogFormatter>();
    OVOnlineBankingLogFormatter formatter(system);
    // An empty text still leaves the level, the colon and the blank after it, so every line can be
    // split the same way.
    const struct {
        const char* text;
        uint64_t flag;
        const char* tail;
    } rows[] = {{"a", 2, " WARN: a"}, {"", 4, " INFO: "}, {"", 1, " ERROR: "}};
    for (const auto& row : rows) {
        const LogMessage message(row.text, row.flag, 2);
        const auto line = formatter.formatLogMessage(message);
        // Stops the test here when there is no line, because the next check dereferences it.
        ASSERT_TRUE(line) << row.tail;
        EXPECT_EQ(*line, system->systemInfoForLogMessage(message) + row.tail);
    }
}

}  // namespace
}  // namespace orv
