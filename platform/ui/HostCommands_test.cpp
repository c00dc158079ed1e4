#include "platform/ui/HostCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ui {
namespace {

// A command answering "ok" followed by its arguments, each in brackets.
HostCommand echoCommand(const std::string& name, size_t minimum, size_t maximum,
                        bool keepsTheRest = false) {
    HostCommand command;
    command.name = name;
    command.usage = "ARGS";
    command.minimumArguments = minimum;
    command.maximumArguments = maximum;
    command.lastKeepsTheRest = keepsTheRest;
    command.handler = [](const HostCommandCall& call) {
        std::string reply = "ok";
        for (const auto& argument : call.arguments) {
            reply += " [" + argument + "]";
        }
        return reply;
    };
    return command;
}

std::optional<std::string> runHostLine(const HostCommands& commands, const std::string& line) {
    return commands.execute(line, nullptr, nullptr);
}

TEST(HostCommandsTest, RunsTheCommandALineStartsWithAndChecksItsArguments) {
    HostCommands commands;
    ASSERT_TRUE(commands.add(echoCommand("txn add", 1, 2, true)));
    ASSERT_TRUE(commands.add(echoCommand("txn   delete", 1, 1)));
    ASSERT_TRUE(commands.add(echoCommand("profiles", 0, 0)));
    ASSERT_TRUE(commands.add(echoCommand("attach", 2, 2, true)));

    struct Case {
        const char* line;
        std::optional<std::string> answer;
    };
    const Case cases[] = {
        {"txn add 12.50", "ok [12.50]"},
        // The last argument keeps the rest of the line, inner blanks and all.
        {"txn add 12.50 lunch  with\tfriends", "ok [12.50] [lunch  with\tfriends]"},
        {"\t txn\tadd   3 ", "ok [3]"},
        {"txn add", "error: usage: txn add ARGS"},
        // A name registered with a run of blanks is matched word by word.
        {"txn delete K1", "ok [K1]"},
        {"txn delete K1 K2", "error: usage: txn delete ARGS"},
        {"profiles", "ok"},
        {"profiles extra", "error: usage: profiles ARGS"},
        {"attach K1 /tmp/a file.pdf", "ok [K1] [/tmp/a file.pdf]"},
        // A word of a name is matched whole, never as a prefix.
        {"txn adds 3", std::nullopt},
        {"profile", std::nullopt},
        {"txn", std::nullopt},
        {"tap x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(runHostLine(commands, each.line), each.answer) << each.line;
    }
}

TEST(HostCommandsTest, RefusesClashesAndBrokenCommands) {
    HostCommands commands;
    EXPECT_TRUE(commands.reserve({"tap", "help", "open"}).empty());
    ASSERT_TRUE(commands.add(echoCommand("txn add", 1, 2)));
    ASSERT_TRUE(commands.add(echoCommand("profile open", 1, 1)));

    struct Case {
        HostCommand command;
        const char* reason;
    };
    HostCommand noHandler = echoCommand("backup create", 0, 0);
    noHandler.handler = nullptr;
    const Case cases[] = {
        {echoCommand("help", 0, 0), "\"help\" is a command of the host"},
        {echoCommand("tap twice", 0, 0), "\"tap\" is a command of the host"},
        {echoCommand("txn  add", 0, 0), "host command \"txn add\" is registered already"},
        {echoCommand("txn", 0, 3), "host command \"txn\" overlaps \"txn add\""},
        {echoCommand("txn add now", 0, 0), "host command \"txn add now\" overlaps \"txn add\""},
        {echoCommand(" \t", 0, 0), "a host command needs a name"},
        {noHandler, "host command \"backup create\" has no handler"},
        {echoCommand("backup create", 2, 1),
         "host command \"backup create\" has a minimum of arguments above its maximum"},
    };
    for (const auto& each : cases) {
        std::string error;
        EXPECT_FALSE(commands.add(each.command, &error)) << each.command.name;
        EXPECT_EQ(error, each.reason);
    }
    // A second word may be a host command's word ("profile open"), and refused names left the
    // registered ones as they were.
    std::vector<std::string> names;
    for (const auto& command : commands.commands()) {
        names.push_back(command.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"txn add", "profile open"}));

    // Reserving a word drops what was registered under it and says so.
    EXPECT_EQ(commands.reserve({"txn"}), std::vector<std::string>{"txn add"});
    EXPECT_EQ(runHostLine(commands, "txn add 1"), std::nullopt);
    EXPECT_TRUE(commands.remove("profile open"));
    EXPECT_FALSE(commands.remove("profile open"));
    EXPECT_TRUE(commands.commands().empty());
}

TEST(HostCommandsTest, AnswersAndPrintedLinesStayOneLineAndHandlersMayRegister) {
    HostCommands commands;
    HostCommand listing = echoCommand("list", 0, 0);
    int settled = 0;
    listing.handler = [&commands](const HostCommandCall& call) {
        call.settle();
        call.print("first\nsecond");
        // A handler may register while it runs: the registry's lock is not held.
        commands.add(echoCommand("later", 0, 0));
        return std::string("ok 2\r\nitems");
    };
    ASSERT_TRUE(commands.add(listing));
    std::vector<std::string> printed;
    const auto answer =
        commands.execute("list", [&settled] { ++settled; },
                         [&printed](const std::string& line) { printed.push_back(line); });
    EXPECT_EQ(answer, "ok 2  items");
    EXPECT_EQ(printed, std::vector<std::string>{"first second"});
    EXPECT_EQ(settled, 1);
    // Without settle or print, the handler's calls do nothing.
    EXPECT_EQ(runHostLine(commands, "list"), "ok 2  items");
    EXPECT_EQ(runHostLine(commands, "later"), "ok");
}

TEST(HostCommandsTest, RegistersFromSeveralThreadsAtOnce) {
    HostCommands commands;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&commands, t] {
            for (int i = 0; i < 50; ++i) {
                commands.add(echoCommand("c" + std::to_string(t) + " n" + std::to_string(i), 0, 0));
                // Every thread also tries one shared name: only one of them gets it.
                commands.add(echoCommand("shared", 0, 0));
                runHostLine(commands, "shared");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(commands.commands().size(), 4u * 50u + 1u);
    EXPECT_EQ(runHostLine(commands, "c3 n49"), "ok");
}

}  // namespace
}  // namespace ui
