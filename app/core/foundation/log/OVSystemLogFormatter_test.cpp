/*
 * Checks the level names, the date text and the complete line of the system formatter. The date
 * text depends on the process-wide TZ variable, so the tests that compare it set the zone through
 * a scoped helper before they make a formatter. Time and thread id are fixed in the message, while
 * the process id is that of the running test.
 */
#include "app/core/foundation/log/OVSystemLogFormatter.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/core/foundation/log/LogDateFormatter.h"
#include "app/core/foundation/log/LogMessage.h"

namespace orv {
namespace {

// Sets TZ for the scope of a test and puts the previous value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            // Copied into a string, because the setenv call below may invalidate the pointer from
            // getenv.
            previous_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        // An empty TZ is not the same as none, so a variable that was missing is removed again.
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Holds no value if TZ was not set before.
    std::optional<std::string> previous_;
};

TEST(OVSystemLogFormatterTest, LevelNamesForSingleBitsAndVerboseForEverythingElse) {
    const struct {
        uint64_t flag;
        const char* name;
    } cases[] = {
        {1, "ERROR"},    {2, "WARN"},    {4, "INFO"},     {8, "DEBUG"},
        {16, "VERBOSE"}, {0, "VERBOSE"}, {3, "VERBOSE"},  {5, "VERBOSE"},
        {6, "VERBOSE"},  {7, "VERBOSE"}, {32, "VERBOSE"}, {UINT64_MAX, "VERBOSE"},
    };
    OVSystemLogFormatter formatter;
    for (const auto& c : cases) {
        EXPECT_EQ(formatter.logLevelName(c.flag), c.name) << "flag " << c.flag;
    }
}

TEST(OVSystemLogFormatterTest, DateTextInTheCurrentTimeZone) {
    // POSIX zone strings count offsets westward: "CET-1" is one hour ahead of UTC, so 22:13:20
    // becomes 23:13:20, and "<-0330>3:30" is behind it, giving 18:43:20. The time -1.5 is second
    // -2 plus a fraction of 0.5, hence 23:59:58.5.
    const struct {
        const char* zone;
        double seconds;
        const char* text;
    } cases[] = {
        {"UTC0", 1700000000.123456, "2023-11-14 22:13:20.123456+0000"},
        {"CET-1", 1700000000.123456, "2023-11-14 23:13:20.123456+0100"},
        {"<-0330>3:30", 1700000000.123456, "2023-11-14 18:43:20.123456-0330"},
        // Summer time of a zone with rules.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1720000000.5, "2024-07-03 11:46:40.500000+0200"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1700000000.0, "2023-11-14 23:13:20.000000+0100"},
        // Before 1970 the fraction still counts forward from the second.
        {"UTC0", -1.5, "1969-12-31 23:59:58.500000+0000"},
        // The last microsecond of a second is kept, not rounded into the next.
        {"UTC0", 1700000000.999999, "2023-11-14 22:13:20.999999+0000"},
        {"UTC0", 0.000001, "1970-01-01 00:00:00.000001+0000"},
    };
    for (const auto& c : cases) {
        // Declared before the formatter, so the zone is in force when the formatter is made and
        // restored only after it is gone.
        ScopedTimeZone zone(c.zone);
        LogDateFormatter formatter;
        EXPECT_EQ(formatter.stringFromDate(fnd::Date(c.seconds)), c.text)
            << c.zone << " " << c.seconds;
    }
}

TEST(OVSystemLogFormatterTest, LineHoldsSystemInfoLevelNameAndTheTextUnchanged) {
    ScopedTimeZone zone("UTC0");
    OVSystemLogFormatter formatter;
    EXPECT_EQ(formatter.pid(), static_cast<int32_t>(::getpid()));
    EXPECT_STREQ(formatter.dateFormatter().dateFormat(), "yyyy-MM-dd HH:mm:ss.SSSSSSZZ");
    EXPECT_STREQ(formatter.dateFormatter().localeIdentifier(), "en_US_POSIX");

    // Flag 2 gives WARN, the fraction .25 prints as .250000, and "4242" must appear as the thread
    // id in place of the test's own.
    const LogMessage message("Sync: 100% done %s %d %% {} {0}", 2, 1, kLogLevelMaskWritten,
                             fnd::Date(1700000000.25), "4242");
    const std::string info =
        "2023-11-14 22:13:20.250000+0000 [" + std::to_string(::getpid()) + ":4242]";
    EXPECT_EQ(formatter.systemInfoForLogMessage(message), info);
    EXPECT_EQ(formatter.lineForLogMessage(message),
              info + " WARN: Sync: 100% done %s %d %% {} {0}");
}

}  // namespace
}  // namespace orv
