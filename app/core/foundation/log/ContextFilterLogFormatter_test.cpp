/*
 * Checks the filter with a table of modes, lists and contexts, then the removal of a listed
 * context. The last test covers the default formatter, a deny-list filter that starts empty and
 * takes its line from a system formatter. Each case builds its own formatter, so no list carries
 * over.
 */
#include "app/core/foundation/log/ContextFilterLogFormatter.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/log/OVDefaultLogFormatter.h"
#include "app/core/foundation/log/OVSystemLogFormatter.h"

namespace orv {
namespace {

using Mode = ContextFilterLogFormatter::Mode;

TEST(ContextFilterLogFormatterTest, AdmitsByModeAndList) {
    const struct {
        Mode mode;
        std::vector<uint64_t> list;
        uint64_t context;
        bool admitted;
    } cases[] = {
        {Mode::AllowList, {}, 1, false},    {Mode::AllowList, {2}, 2, true},
        {Mode::AllowList, {2}, 1, false},   {Mode::AllowList, {2}, 0, false},
        {Mode::AllowList, {1, 2}, 1, true}, {Mode::DenyList, {}, 0, true},
        {Mode::DenyList, {}, 5, true},      {Mode::DenyList, {2}, 2, false},
        {Mode::DenyList, {2}, 1, true},
    };
    for (const auto& c : cases) {
        ContextFilterLogFormatter formatter(c.mode);
        for (uint64_t context : c.list) {
            formatter.addToList(context);
        }
        // The context is printed on failure because every row shares this line.
        EXPECT_EQ(formatter.admitsContext(c.context), c.admitted) << "context " << c.context;
        // Formatting has to agree with admitsContext: with the allow list {2}, context 2 gives
        // "text" and context 0 gives no value.
        const auto line = formatter.formatLogMessage(LogMessage("text", 4, c.context));
        EXPECT_EQ(line.has_value(), c.admitted);
        if (line) {
            EXPECT_EQ(*line, "text");
        }
    }
}

TEST(ContextFilterLogFormatterTest, RemovingFromTheListAdmitsAgain) {
    ContextFilterLogFormatter formatter(Mode::DenyList);
    formatter.addToList(3);
    // The contexts form a set, so the second add changes nothing and one removal is enough to
    // admit 3 again.
    formatter.addToList(3);
    EXPECT_EQ(formatter.list(), std::vector<uint64_t>{3});
    EXPECT_FALSE(formatter.admitsContext(3));
    formatter.removeFromList(3);
    EXPECT_TRUE(formatter.admitsContext(3));
    EXPECT_TRUE(formatter.list().empty());
}

TEST(OVDefaultLogFormatterTest, AdmitsEveryContextWithTheSystemLine) {
    auto system = std::make_shared<OVSystemLogFormatter>();
    OVDefaultLogFormatter formatter(system);
    EXPECT_EQ(formatter.mode(), Mode::DenyList);
    EXPECT_TRUE(formatter.list().empty());
    EXPECT_EQ(formatter.systemLogFormatter(), system);
    for (uint64_t context : {0, 1, 2, 5}) {
        const LogMessage message("Importer: done", 1, context);
        // The expected line comes from the system formatter itself, so this holds whatever its
        // layout is.
        EXPECT_EQ(formatter.formatLogMessage(message), system->lineForLogMessage(message));
    }

    // Put on the deny list, a context is skipped; without a system formatter
    // the bare text remains.
    formatter.addToList(5);
    EXPECT_EQ(formatter.formatLogMessage(LogMessage("x", 1, 5)), std::nullopt);
    formatter.setSystemLogFormatter(nullptr);
    // Uses context 1 because 5 is still on the deny list and would give no line at all.
    EXPECT_EQ(formatter.formatLogMessage(LogMessage("x", 1, 1)), "x");
}

}  // namespace
}  // namespace orv
