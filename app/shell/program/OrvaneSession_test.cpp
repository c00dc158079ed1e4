// Runs the program itself on fresh data folders and drives it over standard input, as a
// person at the headless host would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <thread>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/program/AppStartup.h"
#include "app/shell/program/ProgramTestData.h"
#include "app/shell/program/testing/ProfileListInChild.h"
#include "platform/foundation/PropertyList.h"
#include "app/shared/goals/GoalWidgetJSON.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/ui/host/headless/HeadlessHost.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUpdater.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/settings/SettingsHandler.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "app/shell/program/CloudStoreTesting.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "app/core/storage/testing/LegacyProfileFixture.h"
#include "app/features/familysync/FSAdViewController.h"
#include "app/features/lists/spotlight/SearchDataSource.h"
#include "app/kit/navigation/Navigator.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIClientDelegateImpl.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/api/OVAPIVerifyEmailRequest.h"
#include "app/domain/sync/cloud/api/OVTestAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudServiceConfiguration.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

namespace fs = std::filesystem;

using orv::testing::finishRun;
using orv::testing::ProgramRun;

// Whether a fresh data folder starts with the first-run guide (only the guide's own tests);
// the others start on the tabs.
bool gFreshFoldersShowTheGuide = false;

// Runs the program with `arguments`, feeding `input` and closing it, and collects what it
// prints until it ends. `environment` ("NAME=value") is set in the program's environment over
// this process's own.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::string& input,
                      const std::vector<std::string>& environment = {}) {
    for (size_t index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == "--data" && !gFreshFoldersShowTheGuide) {
            orv::testing::seedFirstRunGuideShown(arguments[index + 1]);
        }
    }
    return finishRun(fnd::testing::startPipedProgram(ORVANE_BINARY, arguments, environment),
                     input);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

// The commands that tap `digits` on the lock's keypad and wait a moment for the check.
std::string code(const std::string& digits) {
    std::string taps;
    for (char digit : digits) {
        taps += std::string("tap keypad.") + digit + "\n";
    }
    return taps + "advance 1\n";
}

// Sorts the program's answers into the view trees (JSON lines) and the other lines.
void splitReplies(const std::string& output, std::vector<std::string>& trees, std::string& others) {
    for (const auto& line : lines(output)) {
        if (line.rfind("{", 0) == 0) {
            trees.push_back(line);
        } else {
            others += line + "\n";
        }
    }
}

// Every file under `folder` whose name is `name`.
std::vector<fs::path> filesNamed(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() == name) {
            found.push_back(entry.path());
        }
    }
    return found;
}

using orv::testing::occurrencesInLogs;

TEST(OrvaneSessionTest, AFreshFolderGetsTheDefaultProfileAndShowsTheTabBar) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    const fs::path picture = folder.path() / "x.png";
    auto run = runProgram({"--data", data.string(), "--snapshot", picture.string()}, "");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("snapshot " + picture.string()), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_GT(fs::file_size(picture), 1000u);
    // The profile list and the default profile's database.
    EXPECT_EQ(filesNamed(data, ".accounts.sql").size(), 1u);
    EXPECT_EQ(filesNamed(data, "database.sql").size(), 1u);
    EXPECT_EQ(occurrencesInLogs(data, "Finish launching end"), 1u);
}

// Started on the source tree's resources, which lack the theme packages the build packs, the
// program refuses to start: it names the missing packages and how to make them, and leaves
// the data folder untouched.
TEST(OrvaneSessionTest, ABundleWithoutThemePackagesIsRefusedWithTheWayToBuildThem) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    // Through the shell, so that what the program writes to its error output is read too.
    const auto run = finishRun(
        fnd::testing::startPipedProgram(
            "/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", ORVANE_BINARY, "--data", data.string()},
            {std::string("ORVANE_RESOURCES=") + ORVANE_SOURCE_RESOURCES}),
        "");
    const std::string& output = run.output;
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_NE(output.find("lack the theme packages theme_0.zip, theme_1.zip"), std::string::npos)
        << output;
    EXPECT_NE(output.find("theme_9.zip."), std::string::npos) << output;
    EXPECT_NE(output.find("./scripts/build"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(data));
}

// A fresh data folder that starts past the first-run guide, in `theme`.
void seedFolderWithTheme(const fs::path& data, const std::string& theme) {
    orv::testing::writeFirstRunGuideShown(data);
    auto settings = fnd::PropertyList::readFile(orv::testing::settingsFileIn(data));
    ASSERT_TRUE(settings.ok());
    fnd::Value values = settings.value();
    values[orv::OVUserDefaults::kCurrentThemeKey] = fnd::Value(theme);
    ASSERT_TRUE(fnd::PropertyList::writeFile(values, orv::testing::settingsFileIn(data)).ok());
}

// Every tab as a person first sees it, on the phone and on the tablet, in a light and a dark
// theme: each picture matches one looked at. The clock starts at a fixed moment in a fixed zone,
// so the dates the tabs show are the same on every day the test runs.
TEST(OrvaneSessionTest, EveryTabLooksAsItsPictureOnPhoneAndPadLightAndDark) {
    for (const std::string device : {"phone", "pad"}) {
        for (const auto& [theme, look] : {std::pair<std::string, std::string>{"theme_0", "light"},
                                          {"theme_5", "dark"}}) {
            SCOPED_TRACE(device + " " + theme);
            fnd::testing::TemporaryFolder folder;
            const fs::path data = folder.path() / "data";
            seedFolderWithTheme(data, theme);
            std::string commands;
            for (int tab = 0; tab < 5; ++tab) {
                commands += "tap tab." + std::to_string(tab) + "\nadvance 1\nsnapshot " +
                            (folder.path() / ("tab" + std::to_string(tab) + ".png")).string() +
                            "\n";
            }
            auto run = runProgram({"--data", data.string(), "--device", device, "--clock-start",
                                   "2026-03-16T10:00:00Z"},
                                  commands + "quit\n", {"TZ=UTC"});
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
            for (int tab = 0; tab < 5; ++tab) {
                SCOPED_TRACE("tab " + std::to_string(tab));
                auto shown = cg::Image::imageWithContentsOfFile(
                    folder.path() / ("tab" + std::to_string(tab) + ".png"));
                ASSERT_TRUE(shown);
                EXPECT_TRUE(cg::testing::matchesGolden(
                    *shown, cg::testing::sourcePath("app/shell/program/testing/goldens/Tab" +
                                                    std::to_string(tab) + "-" + device + "-" +
                                                    look + ".png")));
            }
        }
    }
}

// Screens a person opens from the tabs (and a statement handed to the program), on the phone
// and on the tablet, in a light and a dark theme: each picture matches one looked at. Each
// screen is reached from launch in a run of its own, on the fixed clock and zone the tab
// pictures use.
struct OpenedScreen {
    const char* name;
    // The commands from launch, one a line; the pad's where they differ.
    const char* phone;
    const char* pad;
};

const OpenedScreen kOpenedScreens[] = {
    {"Backups", "tap tab.4\ntap more.backup\n", nullptr},
    {"Themes", "tap tab.4\ntap more.theme\n", nullptr},
    {"Currencies", "tap tab.4\ntap more.currency\n", nullptr},
    {"Register", "tap tab.1\ntap accounts.row.0.0\n", nullptr},
    {"AddFlow", "tap tab.0\ntap planner.add\n", nullptr},
    {"CashFlow", "tap tab.3\ntap reports.row.4\n",
     "tap tab.3\ntap report.type\ntap report.type.row.4\n"},
    {"Statement", "open file://STATEMENT\nadvance 1\ntap accounts.row.0.0\n", nullptr},
    {"Settings", "tap tab.4\ntap more.settings\n", nullptr},
};

TEST(OrvaneSessionTest, OpenedScreensLookAsTheirPicturesOnPhoneAndPadLightAndDark) {
    for (const std::string device : {"phone", "pad"}) {
        for (const auto& [theme, look] :
             {std::pair<std::string, std::string>{"theme_0", "light"}, {"theme_5", "dark"}}) {
            for (const auto& screen : kOpenedScreens) {
                const std::string name = std::string(screen.name) + "-" + device + "-" + look;
                SCOPED_TRACE(name);
                fnd::testing::TemporaryFolder folder;
                const fs::path data = folder.path() / "data";
                seedFolderWithTheme(data, theme);
                const fs::path statement = folder.path() / "statement.ofx";
                fs::copy_file(fs::path(ORVANE_OFX_TESTDATA) / "bank.xml.ofx", statement);
                std::string commands = (device == "pad" && screen.pad) ? screen.pad : screen.phone;
                const size_t file = commands.find("STATEMENT");
                if (file != std::string::npos) {
                    commands.replace(file, 9, statement.string());
                }
                const fs::path picture = folder.path() / "screen.png";
                auto run = runProgram(
                    {"--data", data.string(), "--device", device, "--clock-start",
                     "2026-03-16T10:00:00Z"},
                    commands + "advance 1\nsnapshot " + picture.string() + "\nquit\n", {"TZ=UTC"});
                ASSERT_EQ(run.status, 0) << run.output;
                EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
                auto shown = cg::Image::imageWithContentsOfFile(picture);
                ASSERT_TRUE(shown);
                EXPECT_TRUE(cg::testing::matchesGolden(
                    *shown,
                    cg::testing::sourcePath("app/shell/program/testing/goldens/" + name + ".png")));
            }
        }
    }
}

// Every tab of the bar shows its picture and its title, on the phone and on the tablet, in a
// light and a dark theme, before any tab but the first was opened.
TEST(OrvaneSessionTest, EveryTabShowsItsPictureAndTitleOnPhoneAndPad) {
    for (const std::string device : {"phone", "pad"}) {
        for (const std::string theme : {"theme_0", "theme_5"}) {
            SCOPED_TRACE(device + " " + theme);
            fnd::testing::TemporaryFolder folder;
            const fs::path data = folder.path() / "data";
            seedFolderWithTheme(data, theme);
            auto run = runProgram({"--data", data.string(), "--device", device}, "tree\nquit\n");
            ASSERT_EQ(run.status, 0) << run.output;
            std::vector<std::string> trees;
            std::string others;
            splitReplies(run.output, trees, others);
            ASSERT_EQ(trees.size(), 1u) << run.output;
            // The tree's text from one tab button to the next holds the button's picture and
            // its title.
            const std::string marker = "\"class\":\"TabBarButton\"";
            std::vector<std::string> buttons;
            for (size_t at = trees[0].find(marker); at != std::string::npos;) {
                const size_t next = trees[0].find(marker, at + marker.size());
                buttons.push_back(trees[0].substr(at, next == std::string::npos ? std::string::npos
                                                                                : next - at));
                at = next;
            }
            ASSERT_EQ(buttons.size(), 5u);
            const std::regex picture(R"re("class":"ImageView","frame":\[[^\]]*\],"attributes":\{"image":"\{[1-9])re");
            const std::regex title(R"re("class":"Label","frame":\[[^\]]*\],"attributes":\{"text":"\\"[^\\"])re");
            for (size_t index = 0; index < buttons.size(); ++index) {
                EXPECT_TRUE(std::regex_search(buttons[index], picture)) << index << ": " << buttons[index];
                EXPECT_TRUE(std::regex_search(buttons[index], title)) << index << ": " << buttons[index];
            }
        }
    }
}

// Commands are answered one a line; the tab bar shows and its tabs answer taps.
TEST(OrvaneSessionTest, CommandsDriveTheRunningApplication) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    auto run = runProgram({"--data", data.string()}, "tap tab.2\ntree\ntap nowhere\nsnapshot " +
                                                         (folder.path() / "two.png").string() +
                                                         "\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto replies = lines(run.output);
    ASSERT_EQ(replies.size(), 7u) << run.output;
    EXPECT_EQ(replies[0].rfind("Orvane ", 0), 0u);
    EXPECT_EQ(replies[1], "snapshot " + (data / "Library/Caches/Snapshots/launch.png").string());
    EXPECT_EQ(replies[2], "ok");
    EXPECT_NE(replies[3].find("\"id\":\"tab.4\""), std::string::npos);
    EXPECT_NE(replies[3].find("\"selected\":\"2\""), std::string::npos) << replies[3];
    EXPECT_EQ(replies[4], "error: no view shows nowhere");
    EXPECT_EQ(replies[5], "ok " + (folder.path() / "two.png").string());
    EXPECT_EQ(replies[6], "ok");
    EXPECT_TRUE(fs::exists(data / "Library/Caches/Snapshots/launch.png"));
}

// The reports tab lists the reports; its help button pushes the help page, whose back button
// returns to the list.
TEST(OrvaneSessionTest, TheReportsTabListsTheReportsAndOpensItsHelpPage) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    auto run = runProgram({"--data", data.string()},
                          "tap tab.3\nadvance 1\ntree\ntap reports.help\nadvance 1\ntree\n"
                          "tap reportHelp.back\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 3u) << run.output;
    EXPECT_NE(trees[0].find("\"id\":\"reports.row.9\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[1].find("\"id\":\"reportHelp.label\""), std::string::npos) << trees[1];
    EXPECT_NE(trees[1].find("Planned transactions"), std::string::npos) << trees[1];
    EXPECT_EQ(trees[2].find("\"id\":\"reportHelp.label\""), std::string::npos) << trees[2];
    EXPECT_NE(trees[2].find("\"id\":\"reports.row.1\""), std::string::npos) << trees[2];
}

// The accounts tab shows its screen over a fresh profile: the first account's row in the cash
// section, the header's bars; the row opens the account's register.
TEST(OrvaneSessionTest, TheAccountsTabShowsTheProfilesAccountsAndOpensARegister) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    auto run =
        runProgram({"--data", data.string()},
                   "tap tab.1\nadvance 1\ntree\ntap accounts.row.0.0\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 2u) << run.output;
    EXPECT_NE(trees[0].find("\"id\":\"accounts.root\""), std::string::npos) << trees[0];
    // The one account's row (rows draw their texts themselves).
    EXPECT_NE(trees[0].find("\"id\":\"accounts.row.0.0\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("\"id\":\"accounts.header.assets\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[1].find("\"id\":\"register.table\""), std::string::npos) << trees[1];
}

// A locked device: launching waits for protected data and finishes once, on the first unlock.
TEST(OrvaneSessionTest, ALockedStartFinishesOnceOnUnlock) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    auto run = runProgram({"--data", data.string(), "--locked"},
                          "advance 5\nprotected-data on\nprotected-data off\nprotected-data on\n"
                          "quit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(occurrencesInLogs(data,
                                "Can't finish application launching. Waiting when "
                                "protected data will available."),
              1u);
    EXPECT_EQ(occurrencesInLogs(data, "Finish launching after protected data did available"), 1u);
    EXPECT_EQ(occurrencesInLogs(data, "AppDelegate protectedDataDidBecomeAvailable"), 2u);
    EXPECT_EQ(filesNamed(data, "database.sql").size(), 1u);
}

using orv::testing::openProfileListInChild;

// Gives the default profile of the data folder named by ORVANE_PROTECT_DATA (made by a first
// run) the password "1234", as the profile editor does (see protectDefaultProfile).
TEST(OrvaneSessionTest, DISABLED_ProtectDefaultProfile) {
    fs::path data;
    auto accounts = openProfileListInChild("ORVANE_PROTECT_DATA", data);
    ASSERT_TRUE(accounts);
    auto profile = std::dynamic_pointer_cast<orv::UserAccount>(accounts->lastAccount());
    ASSERT_TRUE(profile);
    ASSERT_TRUE(profile->setPassword("1234"));
    profile->setIsSimplePassword(true);
    auto store = std::dynamic_pointer_cast<orv::UserAccountSyncLogic>(accounts->accountLogic());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->editAccount(profile, false, std::string()));
    fnd::RunLoop::main().runUntilIdle();
}

// Gives the default profile of `data` the password "1234" (in a child process).
void protectDefaultProfile(const fs::path& data) {
    fnd::testing::ChildTestProcess child("OrvaneSessionTest.DISABLED_ProtectDefaultProfile",
                                         {{"ORVANE_PROTECT_DATA", data.string()}});
    ASSERT_TRUE(child.wait());
}

// A "1234" profile: the lock shows instead of the tab bar and no profile database opens;
// wrong codes bring the reset offer from the third on; "1234" opens the profile and the tabs.
TEST(OrvaneSessionTest, AProtectedProfileOpensOnlyWithItsCode) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(
        runProgram({"--data", data.string(), "--snapshot", (folder.path() / "first.png").string()},
                   "")
            .status,
        0);
    protectDefaultProfile(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const std::string commands = "tree\n" + code("1111") + code("1112") + "tree\n" + code("1113") +
                                 "tree\ntap auth.close\n" + code("1234") +
                                 "advance 2\ntree\nsnapshot " +
                                 (folder.path() / "open.png").string() + "\nquit\n";
    auto run = runProgram({"--data", data.string()}, commands);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    SCOPED_TRACE(replies);
    ASSERT_EQ(trees.size(), 4u) << run.output;
    // Locked: the lock is on show.
    EXPECT_NE(trees[0].find("\"id\":\"auth.code\""), std::string::npos) << trees[0];
    // Two wrong codes: no reset offer yet; the third brings it.
    EXPECT_EQ(trees[1].find("\"id\":\"auth.reset\""), std::string::npos) << trees[1];
    EXPECT_NE(trees[2].find("\"id\":\"auth.reset\""), std::string::npos) << trees[2];
    // The right code: the lock is gone and the tabs show.
    EXPECT_EQ(trees[3].find("\"id\":\"auth.code\""), std::string::npos) << trees[3];
    EXPECT_NE(trees[3].find("\"id\":\"tab.0\""), std::string::npos) << trees[3];
    EXPECT_EQ(occurrencesInLogs(data, "Finish launching end"), 2u);
    // The code's digests opened in this new process came from the keychain, where every
    // password is sealed under the key beside it (owner-only): none is kept plain.
    const fs::path keychains = data / "Library/Keychains";
    ASSERT_TRUE(fs::exists(keychains / "keychain.key"));
    EXPECT_EQ(fs::status(keychains / "keychain.key").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const auto stored = fnd::PropertyList::readFile(keychains / "keychain.plist");
    ASSERT_TRUE(stored.ok());
    const auto* items = stored->array();
    ASSERT_TRUE(items && !items->empty());
    for (const auto& item : *items) {
        EXPECT_EQ(item.find("v_Data"), nullptr) << "a password kept plain";
        EXPECT_NE(item.find("v_Sealed"), nullptr);
    }
}

// Noon, local time, `days` days from today, in seconds since 1970.
double localNoon(int days) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_mday += days;
    local.tm_hour = 12;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return static_cast<double>(std::mktime(&local));
}

// Runs `sql` on the only profile database of `data`.
void execOnProfileDatabase(const fs::path& data, const std::string& sql) {
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databases.front().c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// Adds the account "Cash Wallet" and an expense of 4.50 on it at noon today to the only profile
// database of `data`, as a person would have recorded them.
void addCashWalletExpense(const fs::path& data) {
    const double noon = localNoon(0);
    const std::string sql =
        "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`) VALUES "
        "('5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 'Cash Wallet', 0);"
        "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
        "`cashFlowPrimaryKey`) VALUES ('0C1D2E3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F', 4.5, " +
        std::to_string(noon) + ", 0, '5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D');";
    execOnProfileDatabase(data, sql);
}

// A "1234" profile over a whole session: nine seconds away keep it open, ten lock it again;
// the accounts, budget and reports tabs show their screens and the More tab its placeholder; after
// three wrong codes the reset by a known expense ("cash wallet", 4.5 entered on the amount row's
// keypad, today) removes the password, where "cash" alone or the amount 4.6 does not.
TEST(OrvaneSessionTest, AProtectedProfileLocksAfterTenSecondsAwayAndResetsByAKnownExpense) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(
        runProgram({"--data", data.string(), "--snapshot", (folder.path() / "first.png").string()},
                   "")
            .status,
        0);
    addCashWalletExpense(data);
    protectDefaultProfile(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto away = [](int seconds) {
        return "background\nadvance " + std::to_string(seconds) + "\nforeground\nactive\n";
    };
    std::string commands = code("1234") + "advance 2\n" + away(9) + "tree\n" + away(10) + "tree\n" +
                           code("1234") + "advance 2\n";
    for (int tab = 1; tab <= 4; ++tab) {
        commands += "tap tab." + std::to_string(tab) + "\ntree\n";
    }
    commands += away(10) + code("1111") + code("1112") + code("1113") +
                "tap auth.reset\nadvance 1\n"
                "type forgot.account cash\ntap forgot.amount\ntap calc.4\ntap calc.10\n"
                "tap calc.5\ntap calc.11\ntap forgot.date\n"
                "tap forgot.reset\nadvance 1\ntree\ntap forgot.ok\nadvance 1\n"
                "type forgot.account  wallet\ntap forgot.amount\ntap calc.12\ntap calc.6\n"
                "tap calc.11\ntap forgot.reset\nadvance 1\ntree\ntap forgot.ok\nadvance 1\n"
                "tap forgot.amount\ntap calc.12\ntap calc.12\ntap calc.12\ntap calc.4\n"
                "tap calc.10\ntap calc.5\ntap calc.11\ntap forgot.reset\nadvance 1\ntree\n"
                "tap forgot.ok\nadvance 2\ntree\nsnapshot " +
                (folder.path() / "reset.png").string() + "\nquit\n";
    auto run = runProgram({"--data", data.string()}, commands);
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    SCOPED_TRACE(replies);
    EXPECT_EQ(replies.find("error"), std::string::npos);
    ASSERT_EQ(trees.size(), 10u) << run.output;
    // Nine seconds away: still open. Ten: the lock is back.
    EXPECT_EQ(trees[0].find("\"id\":\"auth.code\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("\"id\":\"tab.0\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[1].find("\"id\":\"auth.code\""), std::string::npos) << trees[1];
    // The accounts and budget tabs show their screens; each of the others its placeholder.
    EXPECT_NE(trees[2].find("\"id\":\"accounts.root\""), std::string::npos) << trees[2];
    EXPECT_EQ(trees[3].find("\"id\":\"tab.placeholder.2\""), std::string::npos) << trees[3];
    EXPECT_NE(trees[3].find("\"id\":\"budget.edit\""), std::string::npos) << trees[3];
    // The reports tab lists its eight reports in order; the More tab shows its menu.
    EXPECT_EQ(trees[4].find("\"id\":\"tab.placeholder.3\""), std::string::npos) << trees[4];
    size_t previous = 0;
    for (int type : {1, 3, 4, 5, 10, 8, 6, 9}) {
        const size_t at = trees[4].find("\"id\":\"reports.row." + std::to_string(type) + "\"");
        ASSERT_NE(at, std::string::npos) << type << trees[4];
        EXPECT_GT(at, previous) << type;
        previous = at;
    }
    EXPECT_NE(trees[5].find("\"id\":\"more.table\""), std::string::npos) << trees[5];
    // "cash" names no account: not found, the form stays; "cash wallet" with 4.6 names no
    // expense either. With 4.5 it does: the reset is confirmed and the profile opens without
    // its code.
    EXPECT_NE(trees[6].find("No such transaction was found."), std::string::npos) << trees[6];
    EXPECT_NE(trees[7].find("No such transaction was found."), std::string::npos) << trees[7];
    EXPECT_NE(trees[8].find("The password has been removed."), std::string::npos) << trees[8];
    EXPECT_EQ(trees[9].find("\"id\":\"auth.code\""), std::string::npos) << trees[9];
    EXPECT_EQ(trees[9].find("\"id\":\"forgot.table\""), std::string::npos) << trees[9];
    EXPECT_NE(trees[9].find("\"id\":\"tab.0\""), std::string::npos) << trees[9];

    // The next start shows no lock.
    auto next = runProgram({"--data", data.string()}, "tree\nquit\n");
    ASSERT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(next.output.find("\"id\":\"auth.code\""), std::string::npos) << next.output;
    EXPECT_NE(next.output.find("\"id\":\"tab.0\""), std::string::npos) << next.output;
}

// ---- Reminders of planned payments.

constexpr const char* kRentPlanKey = "7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Adds the account "Cash Wallet" and a planned expense "Rent" of 25.00 on it, due once at noon
// tomorrow, to the only profile database of `data`, as the planner stores a plan.
void addRentDueTomorrow(const fs::path& data) {
    const double noonTomorrow = localNoon(1);
    const std::string sql =
        "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`) VALUES "
        "('5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 'Cash Wallet', 0);"
        "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, `count`, "
        "`endDate`) VALUES ('1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9', 0, 0, 1, 0);"
        "INSERT INTO `transactions` (`primaryKey`, `sum`, `description`, `date`, "
        "`transactionType`, `cashFlowPrimaryKey`, `transactionClassType`, "
        "`periodicityPrimaryKey`) VALUES ('" +
        std::string(kRentPlanKey) + "', 25, 'Rent', " + std::to_string(noonTomorrow) +
        ", 0, '5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 1, "
        "'1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9');"
        "INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
        "`categoryPrimaryKey`, `sum`, `index`) VALUES "
        "('2B3C4D5E-6F7A-4B8C-9DAE-BFC0D1E2F3A4', '" +
        std::string(kRentPlanKey) + "', '', 25, 0);";
    execOnProfileDatabase(data, sql);
}

// How many occurrences of the rent plan are registered in the profile database of `data` (a
// plan due once becomes the registered transaction itself).
int64_t registeredRent(const fs::path& data) {
    const auto databases = filesNamed(data, "database.sql");
    if (databases.size() != 1) {
        return -1;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(databases.front().c_str(), &db) != SQLITE_OK) {
        return -1;
    }
    const std::string sql =
        "SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 0 AND "
        "`isDeleted` = 0 AND ('" +
        std::string(kRentPlanKey) + "' IN (`primaryKey`, `planPrimaryKey`))";
    sqlite3_stmt* statement = nullptr;
    int64_t count = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        count = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// A run in which the rent's reminder was delivered and answered "paid" without an error: the
// occurrence is registered.
void expectRentPaid(const ProgramRun& run, const fs::path& data) {
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("delivered "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
    EXPECT_EQ(registeredRent(data), 1) << run.output;
}

// The rent's reminder is handed to the notification centre when the application leaves,
// delivered once the clock passes its fire date, and "paid" registers that occurrence.
TEST(OrvaneSessionTest, AReminderDeliveredInTheBackgroundIsPaidFromItsAction) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    addRentDueTomorrow(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto run = runProgram({"--data", data.string()},
                          "advance 2\nbackground\nadvance 172800\nrespond paid_action 1\n"
                          "advance 1\nquit\n");
    expectRentPaid(run, data);
}

// The first second of this year's 1 January, UTC (plan dates are days in UTC).
double januaryFirstUtc() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    utc.tm_mon = 0;
    utc.tm_mday = 1;
    utc.tm_hour = 0;
    utc.tm_min = 0;
    utc.tm_sec = 0;
    return static_cast<double>(timegm(&utc));
}

// A monthly budget of 300.00 for "Sports & fitness" since 1 January and an expense of 45.00 in
// it at noon today, in the only profile database of `data`.
void addSportsBudgetAndExpense(const fs::path& data) {
    const std::string sports = "c7771974-240b-42ed-9c6b-edbc2ece9cee";
    const std::string sql =
        "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`, `currencyKey`) VALUES "
        "('5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 'Cash Wallet', 0, "
        "(SELECT `key` FROM `currency` WHERE `isDefault` = 1 LIMIT 1));"
        "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, `count`, "
        "`endDate`) VALUES ('6A7B8C9D-0E1F-4A2B-8C3D-4E5F6A7B8C9D', 4, 0, 1, 0);"
        "INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, `beginDate`, `endDate`, "
        "`periodicityPrimaryKey`, `isIncome`, `currencyKey`) VALUES "
        "('7C8D9E0F-1A2B-4C3D-9E4F-5A6B7C8D9E0F', '" +
        sports + "', 300, " + std::to_string(januaryFirstUtc()) +
        ", 0, '6A7B8C9D-0E1F-4A2B-8C3D-4E5F6A7B8C9D', 0, "
        "(SELECT `key` FROM `currency` WHERE `isDefault` = 1 LIMIT 1));"
        "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
        "`cashFlowPrimaryKey`) VALUES ('8D9E0F1A-2B3C-4D4E-8F5A-6B7C8D9E0F1A', 45, " +
        std::to_string(localNoon(0)) +
        ", 0, '5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D');"
        "INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
        "`categoryPrimaryKey`, `sum`, `index`) VALUES "
        "('9E0F1A2B-3C4D-4E5F-9A6B-7C8D9E0F1A2B', '8D9E0F1A-2B3C-4D4E-8F5A-6B7C8D9E0F1A', '" +
        sports + "', 45, 0);";
    execOnProfileDatabase(data, sql);
}

// The JSON of the view with the identifier `id` in a tree line (up to the next identified view
// of the same kind), or "" when the tree has none.
std::string viewNamed(const std::string& tree, const std::string& id, const std::string& kind) {
    const size_t at = tree.find("\"id\":\"" + id + "\"");
    if (at == std::string::npos) {
        return {};
    }
    const size_t next = tree.find("\"id\":\"" + kind, at + id.size() + 7);
    return tree.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

// The budget tab shows this month's figures of the budgeted category and of the expense header;
// the edit button switches edit mode on and off; picking "Week" in the period title stores it
// and reloads.
TEST(OrvaneSessionTest, TheBudgetTabShowsTheMonthsBudget) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    addSportsBudgetAndExpense(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto run = runProgram({"--data", data.string()},
                          "tap tab.2\nadvance 1\ntree\ntap budget.edit\nadvance 1\ntree\n"
                          "tap budget.edit\nadvance 1\ntree\ntap budget.period\nadvance 1\n"
                          "tap budgetPeriod.type.2\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    SCOPED_TRACE(replies);
    EXPECT_EQ(replies.find("error"), std::string::npos);
    ASSERT_EQ(trees.size(), 4u) << run.output;
    EXPECT_EQ(trees[0].find("tab.placeholder.2"), std::string::npos) << trees[0];
    const auto tile = viewNamed(trees[0], "budget.tile.Sports_&_fitness", "budget.");
    ASSERT_FALSE(tile.empty()) << trees[0];
    EXPECT_NE(tile.find("300.00"), std::string::npos) << tile;
    EXPECT_NE(tile.find("45.00"), std::string::npos) << tile;
    EXPECT_NE(tile.find("\"progress\":\"0.15\""), std::string::npos) << tile;
    const auto header = viewNamed(trees[0], "budget.header.expense", "budget.");
    ASSERT_FALSE(header.empty()) << trees[0];
    const size_t fact = header.find("45.00");
    const size_t plan = header.find("300.00");
    ASSERT_NE(fact, std::string::npos) << header;
    ASSERT_NE(plan, std::string::npos) << header;
    EXPECT_LT(fact, plan) << header;
    // Editing shows the categories without a budget and the add tiles (the expense section's
    // is past the screen's end) and turns the button into Done; the second tap ends it.
    EXPECT_EQ(trees[0].find("budget.tile.Taxes"), std::string::npos);
    EXPECT_NE(trees[1].find("budget.tile.Taxes"), std::string::npos) << trees[1];
    EXPECT_NE(viewNamed(trees[1], "budget.edit", "").find("Done"), std::string::npos) << trees[1];
    EXPECT_EQ(trees[2].find("budget.tile.Taxes"), std::string::npos) << trees[2];
    EXPECT_NE(viewNamed(trees[2], "budget.edit", "").find("Edit"), std::string::npos) << trees[2];
    // The week is stored and shown.
    const auto settings = filesNamed(data, "SettingsData.plist");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(orv::SettingsHandler::initWithSettingsFilePath(settings.front())->budgetFiltrPeriod(),
              2);
    EXPECT_NE(viewNamed(trees[3], "budget.tile.Sports_&_fitness", "budget.").find("45.00"),
              std::string::npos)
        << trees[3];
}

// A month of income and expenses for the income and expense report, dated today (the report's
// saved period is the current month): salary 3,000.00; "Food" 450.00 in three transactions;
// "Rent" 1,200.00, both categories of their own at the top of the expense tree.
void addMonthOfIncomeAndExpenses(const fs::path& data) {
    const std::string account = "5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D";
    const std::string salary = "8d4b5e4c-863d-428d-9b93-5a5ad8888840";
    const std::string noon = std::to_string(localNoon(0));
    std::string sql =
        "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`, `currencyKey`) VALUES "
        "('" + account + "', 'Cash Wallet', 0, "
        "(SELECT `key` FROM `currency` WHERE `isDefault` = 1 LIMIT 1));"
        "INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) VALUES "
        "('A1000000-0000-4000-8000-000000000001', 'Groceries and meals', 2, ''), "
        "('A1000000-0000-4000-8000-000000000002', 'Flat rent', 2, '');";
    struct Row {
        const char* key;
        double sum;
        int type;
        std::string category;
    };
    const Row rows[] = {
        {"B1000000-0000-4000-8000-000000000001", 3000, 1, salary},
        {"B1000000-0000-4000-8000-000000000002", 100, 0, "A1000000-0000-4000-8000-000000000001"},
        {"B1000000-0000-4000-8000-000000000003", 150, 0, "A1000000-0000-4000-8000-000000000001"},
        {"B1000000-0000-4000-8000-000000000004", 200, 0, "A1000000-0000-4000-8000-000000000001"},
        {"B1000000-0000-4000-8000-000000000005", 1200, 0, "A1000000-0000-4000-8000-000000000002"},
    };
    int index = 0;
    for (const Row& row : rows) {
        const std::string sum = std::to_string(row.sum);
        sql += "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
               "`cashFlowPrimaryKey`) VALUES ('" + std::string(row.key) + "', " + sum + ", " +
               noon + ", " + std::to_string(row.type) + ", '" + account + "');"
               "INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
               "`categoryPrimaryKey`, `sum`, `index`) VALUES ('C1000000-0000-4000-8000-00000000000" +
               std::to_string(++index) + "', '" + row.key + "', '" + row.category + "', " + sum +
               ", 0);";
    }
    execOnProfileDatabase(data, sql);
}

// The index of the legend row whose view shows `text` in a tree line, -1 when none does.
int legendRowShowing(const std::string& tree, const std::string& text) {
    for (int row = 0; row < 10; ++row) {
        const auto view = viewNamed(tree, "report.legend." + std::to_string(row), "report.legend.");
        if (!view.empty() && view.find(text) != std::string::npos) {
            return row;
        }
    }
    return -1;
}

// The income and expense report from the reports tab: two slices with the profit; the expense
// row opens its categories, a category its transactions; the switch morphs to bars and back.
// The frame of every view in a tree line, in the window's coordinates, by id ("class:Name" for
// views without one; the first of each kept).
std::map<std::string, std::array<double, 4>> windowFrames(const std::string& tree) {
    std::map<std::string, std::array<double, 4>> frames;
    const std::function<void(const nlohmann::json&, double, double)> walk =
        [&](const nlohmann::json& view, double x, double y) {
            const auto& frame = view.value("frame", nlohmann::json::array({0, 0, 0, 0}));
            const double left = x + frame[0].get<double>();
            const double top = y + frame[1].get<double>();
            const std::string key = view.contains("id") ? view["id"].get<std::string>()
                                                        : "class:" + view.value("class", "");
            frames.emplace(key, std::array<double, 4>{left, top, frame[2].get<double>(),
                                                      frame[3].get<double>()});
            for (const auto& child : view.value("subviews", nlohmann::json::array())) {
                walk(child, left, top);
            }
        };
    walk(nlohmann::json::parse(tree), 0, 0);
    return frames;
}

// A chart report pushed over the phone's tab bar keeps its chart, date axis included, above
// the bar: the line chart of the cash flow and the bars of the net worth.
TEST(OrvaneSessionTest, AChartReportKeepsItsChartAboveThePhonesTabBar) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    addMonthOfIncomeAndExpenses(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    for (const char* row : {"4", "8"}) {
        SCOPED_TRACE(std::string("reports.row.") + row);
        auto run = runProgram({"--data", data.string()},
                              std::string("tap tab.3\nadvance 1\ntap reports.row.") + row +
                                  "\nadvance 2\ntree\nquit\n");
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<std::string> trees;
        std::string replies;
        splitReplies(run.output, trees, replies);
        ASSERT_EQ(trees.size(), 1u) << run.output;
        const auto frames = windowFrames(trees[0]);
        ASSERT_TRUE(frames.count("report.chart")) << trees[0];
        ASSERT_TRUE(frames.count("class:TabBar")) << trees[0];
        const auto& chart = frames.at("report.chart");
        const auto& bar = frames.at("class:TabBar");
        EXPECT_GT(chart[3], 200);
        EXPECT_LE(chart[1] + chart[3], bar[1]) << "chart ends at " << chart[1] + chart[3]
                                               << ", the tab bar starts at " << bar[1];
    }
}

TEST(OrvaneSessionTest, TheIncomeAndExpenseReportDrillsDownToTransactions) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    addMonthOfIncomeAndExpenses(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const std::string open = "tap tab.3\nadvance 1\ntap reports.row.1\nadvance 2\n";
    auto first = runProgram({"--data", data.string()},
                            open + "tree\ntap report.legend.1\nadvance 2\ntree\n"
                                   "tap report.switch\nadvance 2\ntree\n"
                                   "tap report.switch\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(first.status, 0) << first.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(first.output, trees, replies);
    SCOPED_TRACE(replies);
    EXPECT_EQ(replies.find("error"), std::string::npos);
    ASSERT_EQ(trees.size(), 4u) << first.output;
    // The top level: income and expense rows, the profit in the ring's hole.
    EXPECT_NE(trees[0].find("\"id\":\"report.ring\""), std::string::npos) << trees[0];
    EXPECT_NE(legendRowShowing(trees[0], "3,000"), -1) << trees[0];
    EXPECT_NE(legendRowShowing(trees[0], "1,650"), -1) << trees[0];
    EXPECT_EQ(trees[0].find("\"id\":\"report.legend.2\""), std::string::npos) << trees[0];
    EXPECT_NE(viewNamed(trees[0], "report.total.title", "report.total.").find("PROFIT"),
              std::string::npos)
        << trees[0];
    EXPECT_NE(viewNamed(trees[0], "report.total.value", "report.").find("1,350"),
              std::string::npos)
        << trees[0];
    // The expense row opened its two categories.
    const int food = legendRowShowing(trees[1], "Groceries and meals");
    EXPECT_NE(food, -1) << trees[1];
    EXPECT_NE(legendRowShowing(trees[1], "Flat rent"), -1) << trees[1];
    EXPECT_NE(legendRowShowing(trees[1], "\"450"), -1) << trees[1];
    EXPECT_NE(legendRowShowing(trees[1], "1,200"), -1) << trees[1];
    // The switch shows the bars, then the ring again.
    EXPECT_NE(trees[2].find("\"id\":\"report.bar.0\""), std::string::npos) << trees[2];
    EXPECT_EQ(viewNamed(trees[2], "report.bars", "report.bar").find("\"hidden\":true"),
              std::string::npos)
        << trees[2];
    EXPECT_NE(viewNamed(trees[3], "report.bars", "report.bar").find("\"hidden\":true"),
              std::string::npos)
        << trees[3];
    if (food < 0) {
        return;
    }
    // The food row lists its three transactions.
    auto second = runProgram({"--data", data.string()},
                             open + "tap report.legend.1\nadvance 2\ntap report.legend." +
                                 std::to_string(food) + "\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(second.status, 0) << second.output;
    trees.clear();
    replies.clear();
    splitReplies(second.output, trees, replies);
    ASSERT_EQ(trees.size(), 1u) << second.output;
    const auto list = viewNamed(trees[0], "factList.table", "factList.add");
    ASSERT_FALSE(list.empty()) << trees[0];
    for (const char* amount : {"$100\\\"", "$150\\\"", "$200\\\""}) {
        EXPECT_NE(list.find(amount), std::string::npos) << amount << " in " << list;
    }
    EXPECT_EQ(list.find("$1,200"), std::string::npos) << list;
    for (const char* row : {"factList.row.0", "factList.row.1", "factList.row.2"}) {
        EXPECT_NE(list.find(row), std::string::npos) << row << " in " << list;
    }
    EXPECT_EQ(list.find("factList.row.3"), std::string::npos) << list;

    // The assets and liabilities report: both totals and the net worth in the ring's hole
    // (the wallet holds 3,000 - 1,650).
    auto assets = runProgram({"--data", data.string()},
                             "tap tab.3\nadvance 1\ntap reports.row.3\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(assets.status, 0) << assets.output;
    trees.clear();
    replies.clear();
    splitReplies(assets.output, trees, replies);
    ASSERT_EQ(trees.size(), 1u) << assets.output;
    EXPECT_NE(legendRowShowing(trees[0], "Assets"), -1) << trees[0];
    EXPECT_NE(legendRowShowing(trees[0], "Liabilities"), -1) << trees[0];
    EXPECT_NE(viewNamed(trees[0], "report.total.title", "report.total.").find("NET WORTH"),
              std::string::npos)
        << trees[0];
    EXPECT_NE(viewNamed(trees[0], "report.total.value", "report.").find("1,350"),
              std::string::npos)
        << trees[0];
}

// On a tablet the budget tab is the budget screen itself (no placeholder), with the month's
// figures of the budgeted category.
TEST(OrvaneSessionTest, TheTabletBudgetTabShowsTheMonthsBudget) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string(), "--device", "pad"}, "").status, 0);
    addSportsBudgetAndExpense(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto run = runProgram({"--data", data.string(), "--device", "pad"},
                          "tap tab.2\nadvance 1\ntree\ntap budget.edit\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    SCOPED_TRACE(replies);
    EXPECT_EQ(replies.find("error"), std::string::npos);
    ASSERT_EQ(trees.size(), 2u) << run.output;
    EXPECT_EQ(trees[0].find("tab.placeholder.2"), std::string::npos) << trees[0];
    const auto tile = viewNamed(trees[0], "budget.tile.Sports_&_fitness", "budget.");
    ASSERT_FALSE(tile.empty()) << trees[0];
    EXPECT_NE(tile.find("300.00"), std::string::npos) << tile;
    EXPECT_NE(tile.find("45.00"), std::string::npos) << tile;
    EXPECT_NE(trees[1].find("budget.tile.Taxes"), std::string::npos) << trees[1];
}

// On a "1234" profile the action waits for the code: answered in the background and left at
// the returned lock, nothing is registered; with the code entered, the occurrence is.
TEST(OrvaneSessionTest, AProtectedProfilesReminderActionWaitsForTheCode) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    addRentDueTomorrow(data);
    protectDefaultProfile(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const std::string awayUntilDue =
        code("1234") +
        "advance 2\nbackground\nadvance 172800\nrespond paid_action 1\nadvance 1\n"
        "foreground\nactive\nadvance 1\ntree\n";
    auto left = runProgram({"--data", data.string()}, awayUntilDue + "quit\n");
    ASSERT_EQ(left.status, 0) << left.output;
    EXPECT_NE(left.output.find("delivered "), std::string::npos) << left.output;
    // The lock is back and the payment stays unpaid.
    EXPECT_NE(left.output.find("\"id\":\"auth.code\""), std::string::npos) << left.output;
    EXPECT_EQ(registeredRent(data), 0) << left.output;

    auto paid =
        runProgram({"--data", data.string()}, awayUntilDue + code("1234") + "advance 2\nquit\n");
    expectRentPaid(paid, data);
}

// ---- The planner tab.

// Adds the account "Cash Wallet" and a monthly planned expense of 45.00 in "Sports & fitness"
// on it, due at noon today, to the only profile database of `data`.
void addMonthlySportsPlanDueToday(const fs::path& data) {
    const std::string sql =
        "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`) VALUES "
        "('5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 'Cash Wallet', 0);"
        "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, `count`) "
        "VALUES ('6A7B8C9D-0E1F-4A2B-8C3D-4E5F6A7B8C9D', 4, 0, 1);"
        "INSERT INTO `transactions` (`primaryKey`, `sum`, `description`, `date`, "
        "`transactionType`, `cashFlowPrimaryKey`, `transactionClassType`, "
        "`periodicityPrimaryKey`) VALUES ('3E4F5A6B-7C8D-4E9F-A0B1-C2D3E4F5A6B7', 45, 'Gym', " +
        std::to_string(localNoon(0)) +
        ", 0, '5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 1, "
        "'6A7B8C9D-0E1F-4A2B-8C3D-4E5F6A7B8C9D');"
        "INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
        "`categoryPrimaryKey`, `sum`, `index`) SELECT "
        "'8C9D0E1F-2A3B-4C4D-9E5F-6A7B8C9D0E1F', '3E4F5A6B-7C8D-4E9F-A0B1-C2D3E4F5A6B7', "
        "`primaryKey`, 45, 0 FROM `category` WHERE `primaryKey` LIKE "
        "'c7771974-240b-42ed-9c6b-edbc2ece9cee';";
    execOnProfileDatabase(data, sql);
}

// The text of the view tree from the first node with `marker` up to the end of its object.
std::string nodeAt(const std::string& tree, const std::string& marker) {
    const size_t at = tree.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    return tree.substr(at, tree.find('}', at) - at);
}

// The planner tab on the phone: the plan due today shows under DUE SOON; swiping its row and
// tapping Paid moves it under PAID with an expense total of 45 ("$45": whole amounts show no
// decimals by default); the date tile opens the calendar list with today marked registered.
TEST(OrvaneSessionTest, ThePlannerTabPaysAPlanDueTodayAndTheCalendarMarksIt) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    addMonthlySportsPlanDueToday(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto run = runProgram({"--data", data.string()},
                          "tap tab.0\ntree\nswipe bills.1.0\ntap panel.Paid\ntree\n"
                          "tap planner.today\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string others;
    splitReplies(run.output, trees, others);
    ASSERT_EQ(trees.size(), 3u) << run.output;
    EXPECT_EQ(others.find("error"), std::string::npos) << others;

    const std::string& due = trees[0];
    EXPECT_NE(due.find("\"id\":\"transactionsList\""), std::string::npos);
    EXPECT_EQ(due.find("not built yet"), std::string::npos);
    const size_t dueHeader = due.find("DUE SOON");
    const size_t row = due.find("\"id\":\"bills.1.0\"");
    ASSERT_NE(dueHeader, std::string::npos) << due;
    ASSERT_NE(row, std::string::npos) << due;
    EXPECT_NE(due.find("Sports & fitness"), std::string::npos);
    EXPECT_EQ(due.find("PAID"), std::string::npos);

    const std::string& paid = trees[1];
    EXPECT_EQ(paid.find("DUE SOON"), std::string::npos) << paid;
    EXPECT_NE(paid.find("PAID"), std::string::npos) << paid;
    const size_t total = paid.find("TOTAL EXPENSES:");
    ASSERT_NE(total, std::string::npos) << paid;
    // The total's label follows its caption; whole amounts show without decimals by default.
    EXPECT_EQ(paid.find("\"text\":\"\\\"$45\\\"\"", total), paid.find("\"text\"", total + 1))
        << paid;

    const std::string& calendar = trees[2];
    EXPECT_NE(calendar.find("\"id\":\"calendarList\""), std::string::npos) << calendar;
    EXPECT_NE(nodeAt(calendar, "\"today\":\"YES\"").find("\"marker\":\"registered\""),
              std::string::npos)
        << calendar;
}

// The planner tab on the tablet: the calendar shows this month with a planned marker on today
// and the plan due today under DUE SOON; paying it from its row turns today's marker registered,
// and typing in the search finds it.
TEST(OrvaneSessionTest, TheTabletPlannerPaysAPlanDueTodayAndItsSearchFindsIt) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string(), "--device", "pad"}, "").status, 0);
    addMonthlySportsPlanDueToday(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto run = runProgram({"--data", data.string(), "--device", "pad"},
                          "tap tab.0\nadvance 1\ntree\nswipe ipad.1.0\ntap panel.Paid\nadvance 1\ntree\n"
                          "tap planner.search\nadvance 1\ntype planner.searchField Sports\nadvance 0.4\n"
                          "tree\nadvance 0.2\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string others;
    splitReplies(run.output, trees, others);
    ASSERT_EQ(trees.size(), 4u) << run.output;
    EXPECT_EQ(others.find("error"), std::string::npos) << others;

    const std::string& due = trees[0];
    EXPECT_EQ(due.find("tab.placeholder"), std::string::npos) << due;
    EXPECT_NE(due.find("\"id\":\"planner.list\""), std::string::npos) << due;
    EXPECT_NE(due.find("\"id\":\"planner.calendar\""), std::string::npos) << due;
    // The plan is dated today at noon: an unpaid plan of today marks the day "planned" before
    // its time and "overdue" after it, so either is right depending on when the test runs.
    const std::string unpaidMarker = nodeAt(due, "\"todayMarker\"");
    EXPECT_TRUE(unpaidMarker.find("planned") != std::string::npos ||
                unpaidMarker.find("overdue") != std::string::npos)
        << due;
    EXPECT_NE(due.find("DUE SOON"), std::string::npos) << due;
    EXPECT_NE(due.find("\"id\":\"ipad.1.0\""), std::string::npos) << due;
    EXPECT_NE(due.find("Sports & fitness"), std::string::npos);

    const std::string& paid = trees[1];
    EXPECT_EQ(paid.find("DUE SOON"), std::string::npos) << paid;
    EXPECT_NE(paid.find("PAID"), std::string::npos) << paid;
    EXPECT_NE(nodeAt(paid, "\"todayMarker\"").find("registered"), std::string::npos) << paid;

    // The search shows the list's results table with the paid expense among the found rows.
    EXPECT_NE(trees[3].find("\"id\":\"planner.results\""), std::string::npos) << trees[3];
    EXPECT_NE(trees[3].find("\"id\":\"ipadSearch.0.0\""), std::string::npos) << trees[3];
}

// A monthly budget of 300.00 for "Sports & fitness" since 1 January, in the only profile
// database of `data`, beside the plan of addMonthlySportsPlanDueToday, whose account gets the
// default currency (the budget counts amounts through their account's currency).
void addSportsMonthlyBudget(const fs::path& data) {
    const std::string sql =
        "UPDATE `balance` SET `currencyKey` = (SELECT `key` FROM `currency` WHERE `isDefault` = 1 "
        "LIMIT 1) WHERE `primaryKey` = '5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D';"
        "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, `count`, "
        "`endDate`) VALUES ('1F2A3B4C-5D6E-4F70-8192-A3B4C5D6E7F8', 4, 0, 1, 0);"
        "INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, `beginDate`, `endDate`, "
        "`periodicityPrimaryKey`, `isIncome`, `currencyKey`) VALUES "
        "('2A3B4C5D-6E7F-4081-92A3-B4C5D6E7F809', 'c7771974-240b-42ed-9c6b-edbc2ece9cee', 300, " +
        std::to_string(januaryFirstUtc()) +
        ", 0, '1F2A3B4C-5D6E-4F70-8192-A3B4C5D6E7F8', 0, "
        "(SELECT `key` FROM `currency` WHERE `isDefault` = 1 LIMIT 1));";
    execOnProfileDatabase(data, sql);
}

// On the phone the plan due today is paid from the planner's row; the budget tab's tile of its
// category then shows the month's plan of 300.00 and the paid 45.00.
TEST(OrvaneSessionTest, APlanPaidInThePhonePlannerReachesTheBudgetTile) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    addMonthlySportsPlanDueToday(data);
    addSportsMonthlyBudget(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto run = runProgram({"--data", data.string()},
                          "tap tab.0\nadvance 1\ntree\nswipe bills.1.0\ntap panel.Paid\nadvance 1\n"
                          "tree\ntap tab.2\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string others;
    splitReplies(run.output, trees, others);
    ASSERT_EQ(trees.size(), 3u) << run.output;
    EXPECT_EQ(others.find("error"), std::string::npos) << others;
    EXPECT_NE(trees[0].find("DUE SOON"), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("\"id\":\"bills.1.0\""), std::string::npos) << trees[0];
    EXPECT_EQ(trees[1].find("DUE SOON"), std::string::npos) << trees[1];
    EXPECT_NE(trees[1].find("PAID"), std::string::npos) << trees[1];

    const auto tile = viewNamed(trees[2], "budget.tile.Sports_&_fitness", "budget.");
    ASSERT_FALSE(tile.empty()) << trees[2];
    EXPECT_NE(tile.find("300.00"), std::string::npos) << tile;
    EXPECT_NE(tile.find("45.00"), std::string::npos) << tile;
    EXPECT_NE(tile.find("\"progress\":\"0.15\""), std::string::npos) << tile;
}

// After the plan due today is paid, the budget tab opens the category, its March row opens the
// plan editor, 350 saved there shows in the row and the category's tile, and the transactions row
// lists the payment: on the phone by pushed screens, on the tablet in popovers.
void runBudgetPlanEdit(bool pad) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    std::vector<std::string> device = {"--data", data.string()};
    if (pad) {
        device.insert(device.end(), {"--device", "pad"});
    }
    ASSERT_EQ(runProgram(device, "").status, 0);
    addMonthlySportsPlanDueToday(data);
    addSportsMonthlyBudget(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const std::string row = pad ? "ipad.1.0" : "bills.1.0";
    auto run = runProgram(
        device, "tap tab.0\nadvance 1\nswipe " + row +
                    "\ntap panel.Paid\nadvance 1\ntap tab.2\nadvance 1\ntree\n"
                    "tap budget.tile.Sports_&_fitness\nadvance 1\ntree\ntap budget.plan.0\n"
                    "advance 1\ntree\ntype budget.edit.amount 350\ntap budget.edit.save\n"
                    "advance 1\ntree\ntap budget.plan.transactions\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string others;
    splitReplies(run.output, trees, others);
    ASSERT_EQ(trees.size(), 5u) << run.output;
    EXPECT_EQ(others.find("error"), std::string::npos) << others;
    EXPECT_EQ(trees[0].find("tab.placeholder.2"), std::string::npos) << trees[0];
    const auto tile = viewNamed(trees[0], "budget.tile.Sports_&_fitness", "budget.");
    ASSERT_FALSE(tile.empty()) << trees[0];
    EXPECT_NE(tile.find("300.00"), std::string::npos) << tile;
    EXPECT_NE(tile.find("45.00"), std::string::npos) << tile;
    // The open category's plan row, then the editor with its amount field.
    EXPECT_NE(viewNamed(trees[1], "budget.plan.0", "budget.").find("300.00"), std::string::npos)
        << trees[1];
    EXPECT_NE(trees[2].find("\"id\":\"budget.edit.amount\""), std::string::npos) << trees[2];
    // A tablet's editor is a popover over the budget screen; a phone's replaces it.
    EXPECT_EQ(trees[2].find("\"id\":\"budget.planTable\"") != std::string::npos, pad)
        << trees[2];
    // Saved: the editor is gone, the row and the tile show the new plan.
    EXPECT_EQ(trees[3].find("\"id\":\"budget.edit.amount\""), std::string::npos) << trees[3];
    EXPECT_NE(viewNamed(trees[3], "budget.plan.0", "budget.").find("350.00"), std::string::npos)
        << trees[3];
    EXPECT_NE(viewNamed(trees[3], "budget.tile.Sports_&_fitness", "budget.").find("350.00"),
              std::string::npos)
        << trees[3];
    // The list of the category's transactions shows the payment.
    const size_t list = trees[4].find("\"id\":\"transactionsList.table\"");
    ASSERT_NE(list, std::string::npos) << trees[4];
    EXPECT_NE(trees[4].find("$45", list), std::string::npos) << trees[4];
    EXPECT_NE(trees[4].find("Sports & fitness", list), std::string::npos) << trees[4];
}

TEST(OrvaneSessionTest, ThePhoneBudgetEditsAPlanAndListsItsPayment) {
    runBudgetPlanEdit(false);
}

TEST(OrvaneSessionTest, TheTabletBudgetEditsAPlanInPopovers) {
    runBudgetPlanEdit(true);
}

// ---- A profile of the oldest layout.

// Seconds since 1970 of a stored date text of either form, "2013-05-01 14:30:00 +0200" or
// "2013-05-01 02:30:00 PM +0200", worked out from its fields alone; none for another text.
std::optional<int64_t> instantOfDateText(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                    &second) != 6) {
        return std::nullopt;
    }
    std::string offset;
    if (text.size() == 25) {
        offset = text.substr(20);
    } else if (text.size() == 28) {
        const std::string marker = text.substr(20, 2);
        if ((marker != "AM" && marker != "PM") || hour < 1 || hour > 12) {
            return std::nullopt;
        }
        hour = hour % 12 + (marker == "PM" ? 12 : 0);
        offset = text.substr(23);
    } else {
        return std::nullopt;
    }
    if (offset.size() != 5 || (offset[0] != '+' && offset[0] != '-')) {
        return std::nullopt;
    }
    const int offsetSeconds = (std::stoi(offset.substr(1, 2)) * 60 + std::stoi(offset.substr(3))) *
                              60 * (offset[0] == '+' ? 1 : -1);
    // Days from 1970-01-01 to the civil date (proleptic Gregorian).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = static_cast<int64_t>(era) * 146097 + dayOfEra - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
}

TEST(OrvaneSessionTest, DateTextsOfBothFormsGiveTheirInstants) {
    EXPECT_EQ(instantOfDateText("2013-05-01 14:30:00 +0300"), 1367407800);
    EXPECT_EQ(instantOfDateText("2013-05-01 14:30:00 -0130"), 1367424000);
    EXPECT_EQ(instantOfDateText("2013-05-01 02:30:00 PM +0300"), 1367407800);
    EXPECT_EQ(instantOfDateText("2013-05-01 12:15:00 AM +0000"), 1367367300);
    EXPECT_EQ(instantOfDateText("2013-05-01 12:15:00 PM +0000"), 1367367300 + 12 * 3600);
    EXPECT_EQ(instantOfDateText("2013-05-01"), std::nullopt);
}

// The rows a query answers with `values` bound in order, each a list of column texts (NULL as
// "").
std::vector<std::vector<std::string>> queryRows(const fs::path& database, const std::string& sql,
                                                const std::vector<std::string>& values = {}) {
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << database;
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    }
    for (size_t i = 0; statement != nullptr && i < values.size(); ++i) {
        sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].c_str(), -1,
                          SQLITE_TRANSIENT);
    }
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* text = sqlite3_column_text(statement, column);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// An expense added from Wallet's register on a fresh profile: Food, then Groceries, 12.50 typed
// on the amount row's keypad and saved. The register shows it on top at a running balance of
// −12.50; back on the accounts tab the cash section and the assets total read −12.50, and the
// profile holds the one expense on Wallet.
TEST(OrvaneSessionTest, AnExpenseAddedFromTheRegisterReachesTheAccountsTab) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const auto categoryKey = [&](const std::string& name) {
        const auto rows =
            queryRows(databases.front(), "SELECT primaryKey FROM category WHERE name = ?", {name});
        return rows.size() == 1 ? rows[0][0] : std::string();
    };
    const std::string food = categoryKey("Food");
    const std::string groceries = categoryKey("Groceries");
    ASSERT_FALSE(food.empty());
    ASSERT_FALSE(groceries.empty());

    auto run = runProgram({"--data", data.string()},
                          "tap tab.1\nadvance 1\ntap accounts.row.0.0\nadvance 1\n"
                          "tap register.add\nadvance 1\ntap category." +
                              food + "\nadvance 1\ntap category." + groceries +
                              "\nadvance 1\ntap editor.amount.0\ntap calc.1\ntap calc.2\n"
                              "tap calc.10\ntap calc.5\ntap editor.save\nadvance 1\ntree\n"
                              "tap nav.back\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 2u) << run.output;

    // The register: the new expense first, its amount and its running balance; the opening
    // balance below it.
    const std::string top = viewNamed(trees[0], "register.row.0", "register.row.1");
    EXPECT_NE(top.find(R"(\"Groceries\")"), std::string::npos) << top;
    EXPECT_NE(top.find(R"(\"$12.50\")"), std::string::npos) << top;
    EXPECT_NE(top.find(R"(\"($12.50)\")"), std::string::npos) << top;
    EXPECT_NE(trees[0].find("\"id\":\"register.row.1\""), std::string::npos) << trees[0];

    // The accounts tab: the cash section's sum and the assets total follow the expense.
    EXPECT_NE(trees[1].find("\"id\":\"accounts.root\""), std::string::npos) << trees[1];
    const std::string section = viewNamed(trees[1], "accounts.row.0.0", "accounts.header");
    EXPECT_NE(section.find("CASH & BANK ACCOUNTS"), std::string::npos) << section;
    EXPECT_NE(nodeAt(section, "\"id\":\"balanceLabel\"").find("($12.50)"), std::string::npos)
        << section;
    EXPECT_NE(nodeAt(trees[1], "\"id\":\"accounts.totals.assets\"").find("($12.50)"),
              std::string::npos)
        << trees[1];

    const auto stored = queryRows(
        databases.front(),
        "SELECT t.sum, b.name FROM transactions t JOIN balance b "
        "ON b.primaryKey = t.cashFlowPrimaryKey WHERE t.isDeleted = 0 AND t.transactionType = 0");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_DOUBLE_EQ(std::stod(stored[0][0]), 12.5);
    EXPECT_EQ(stored[0][1], "Wallet");
}

// The same expense on a tablet: the accounts tab shows the list and Wallet's register side by
// side; the add-transaction item opens the add screen in a popover, where Food, Groceries and
// the amount row (its keypad docked in the popover) take 12.50; saving closes the popover and
// lifts the fade, the pane lists the expense at a running balance of −12.50 and Wallet's row
// reads −12.50.
TEST(OrvaneSessionTest, AnExpenseAddedOnATabletShowsInBothPanes) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string(), "--device", "pad"}, "quit\n").status, 0);
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const auto categoryKey = [&](const std::string& name) {
        const auto rows =
            queryRows(databases.front(), "SELECT primaryKey FROM category WHERE name = ?", {name});
        return rows.size() == 1 ? rows[0][0] : std::string();
    };
    const std::string food = categoryKey("Food");
    const std::string groceries = categoryKey("Groceries");
    ASSERT_FALSE(food.empty());
    ASSERT_FALSE(groceries.empty());

    auto run = runProgram({"--data", data.string(), "--device", "pad"},
                          "tap tab.1\nadvance 1\ntree\ntap accounts.row.0.0\nadvance 1\n"
                          "tap accounts.addTransaction\nadvance 1\ntap category." +
                              food + "\nadvance 1\ntap category." + groceries +
                              "\nadvance 1\ntap editor.amount.0\nadvance 1\ntree\n"
                              "tap calc.1\ntap calc.2\ntap calc.10\ntap calc.5\n"
                              "tap editor.save\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 3u) << run.output;

    // Two panes: the list and the register (empty until a row is chosen).
    EXPECT_NE(trees[0].find("\"id\":\"accounts.list\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("\"id\":\"accounts.register\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("\"id\":\"accounts.addTransaction\""), std::string::npos);

    // In the popover: the editor with its keypad, over the faded screen.
    EXPECT_NE(trees[1].find("\"id\":\"calc.5\""), std::string::npos) << trees[1];
    EXPECT_NE(trees[1].find("\"id\":\"editor.save\""), std::string::npos);
    EXPECT_NE(trees[1].find("\"alpha\":0.5"), std::string::npos) << "the screen behind fades";

    // Saved: the popover and the fade are gone; the register pane shows the expense first, at
    // a running balance of −12.50, and the list's row follows.
    const std::string& after = trees[2];
    EXPECT_EQ(after.find("\"id\":\"editor.save\""), std::string::npos) << after;
    EXPECT_EQ(after.find("\"alpha\":0.5"), std::string::npos) << after;
    const std::string top = viewNamed(after, "register.row.0", "register.row.1");
    EXPECT_NE(top.find(R"(\"Groceries\")"), std::string::npos) << top;
    EXPECT_NE(top.find(R"(\"$12.50\")"), std::string::npos) << top;
    EXPECT_NE(top.find(R"(\"($12.50)\")"), std::string::npos) << top;
    const std::string row = viewNamed(after, "accounts.row.0.0", "accounts.data");
    EXPECT_NE(nodeAt(row, "\"id\":\"balanceLabel\"").find("($12.50)"), std::string::npos) << row;

    const auto stored = queryRows(
        databases.front(),
        "SELECT t.sum, b.name FROM transactions t JOIN balance b "
        "ON b.primaryKey = t.cashFlowPrimaryKey WHERE t.isDeleted = 0 AND t.transactionType = 0");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_DOUBLE_EQ(std::stod(stored[0][0]), 12.5);
    EXPECT_EQ(stored[0][1], "Wallet");
}

// Writes to "balances.txt" in the data folder named by ORVANE_BALANCES_DATA one line "key sum"
// for every account of its last profile, as the ledger counts them from the rows; run after
// the program has opened (and migrated) the profile (see accountBalances).
TEST(OrvaneSessionTest, DISABLED_WriteAccountBalances) {
    fs::path data;
    auto accounts = openProfileListInChild("ORVANE_BALANCES_DATA", data);
    ASSERT_TRUE(accounts);
    ASSERT_TRUE(accounts->lastAccount());
    auto provider =
        orv::DatabaseProvider::initWithAccountPrimaryKey(accounts->lastAccount()->primaryKey());
    ASSERT_TRUE(provider);
    auto balances = provider->getLogic<orv::BalanceLogic>();
    ASSERT_TRUE(balances);
    std::ofstream out(data / "balances.txt");
    for (int32_t type = 0; type <= 3; ++type) {
        for (const auto& account : balances->allAccounts(type)) {
            out << account->primaryKey() << ' ' << balances->getSumForObject(account, false)
                << '\n';
        }
    }
    out.close();
    provider->closeDatabase();
    fnd::RunLoop::main().runUntilIdle();
}

// The balance of every account of the last profile of `data`, as the ledger counts it.
std::map<std::string, double> accountBalances(const fs::path& data) {
    std::map<std::string, double> balances;
    fnd::testing::ChildTestProcess child("OrvaneSessionTest.DISABLED_WriteAccountBalances",
                                         {{"ORVANE_BALANCES_DATA", data.string()}});
    EXPECT_TRUE(child.wait());
    std::ifstream in(data / "balances.txt");
    std::string key;
    double sum = 0;
    while (in >> key >> sum) {
        balances[key] = sum;
    }
    return balances;
}

// What a profile database of the oldest layout holds, read before the program sees it.
struct OldLedger {
    // Each transaction: key, amount, date text, registered (1) or planned (0).
    std::vector<std::vector<std::string>> transactions;
    // Each account's balance as the old ledger kept it.
    std::map<std::string, double> keptBalances;
    // What each account's registered transactions add to its balance (a transfer moves its one
    // amount from the first account to the second).
    std::map<std::string, double> movements;
};

OldLedger readOldLedger(const fs::path& database) {
    OldLedger old;
    old.transactions =
        queryRows(database, "SELECT `primaryKey`, `sum`, `date`, `registered` FROM `transaction`");
    for (const auto& row : queryRows(database,
                                     "SELECT `primaryKey`, `sum` FROM `cashFlow` UNION ALL "
                                     "SELECT `primaryKey`, `sum` FROM `assets` UNION ALL "
                                     "SELECT `primaryKey`, `sum` FROM `liabilities`")) {
        old.keptBalances[row[0]] = std::stod(row[1]);
    }
    for (const auto& row : queryRows(
             database,
             "SELECT `account`, SUM(`amount`) FROM ("
             "SELECT t.`cashFlowPrimaryKey` AS `account`, CASE y.`identifier` WHEN 1 THEN t.`sum` "
             "ELSE -t.`sum` END AS `amount` FROM `transaction` t JOIN `transactionType` y ON "
             "y.`primaryKey` = t.`transactionTypePrimaryKey` WHERE t.`registered` = 1 "
             "UNION ALL SELECT t.`secondCashFlowPrimaryKey`, t.`sum` FROM `transaction` t JOIN "
             "`transactionType` y ON y.`primaryKey` = t.`transactionTypePrimaryKey` WHERE "
             "t.`registered` = 1 AND y.`identifier` = 2) GROUP BY `account`")) {
        old.movements[row[0]] = std::stod(row[1]);
    }
    return old;
}

// Makes the data folder `data` by a first start and replaces its profile database by one of
// the oldest layout with the fixture's rows; answers its path, or none when it failed.
std::optional<fs::path> installOldestProfile(const fs::path& data) {
    if (runProgram({"--data", data.string()}, "").status != 0) {
        return std::nullopt;
    }
    const auto databases = filesNamed(data, "database.sql");
    if (databases.size() != 1) {
        return std::nullopt;
    }
    const fs::path database = databases.front();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::remove(database.string() + suffix);
    }
    auto connection = orv::testing::LegacyProfileFixture::create(database);
    if (!connection) {
        return std::nullopt;
    }
    connection->closeWithError();
    return database;
}

// Starts the program on `data` in the zone and locale the oldest profile was written in, and
// answers the view tree it shows.
std::string startInTheOldProfilesZone(const fs::path& data) {
    const std::vector<std::string> zoneAndLocale = {
        std::string("TZ=") + orv::testing::LegacyProfileFixture::kTimeZone, "LANG=en_US.UTF-8",
        "LC_ALL=", "LC_TIME="};
    auto run = runProgram({"--data", data.string()}, "tree\nquit\n", zoneAndLocale);
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(trees.size(), 1u) << run.output;
    return trees.empty() ? std::string() : trees.front();
}

std::string storedVersion(const fs::path& database) {
    const auto version = queryRows(database, "SELECT `versionNumber` FROM `service`");
    return version.size() == 1 ? version[0][0] : std::string("no single service row");
}

// The profile of `database` reached the latest version keeping every transaction of `old`
// with its amount and instant (each as its date text says, whichever form), and each account's
// balance, as the ledger counts it, is the one the old ledger kept, with the account's
// registered transactions counted in it beside the opening balance the migration worked out.
void expectMigratedWhole(const fs::path& data, const fs::path& database, const OldLedger& old) {
    EXPECT_EQ(storedVersion(database), std::to_string(orv::DatabaseUpdater::kCurrentVersion));
    for (const auto& row : old.transactions) {
        SCOPED_TRACE(row[0] + " dated " + row[2]);
        const auto kept = queryRows(
            database,
            "SELECT `sum`, `date`, `isDeleted` FROM `transactions` WHERE `primaryKey` = ?",
            {row[0]});
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_DOUBLE_EQ(std::stod(kept[0][0]), std::stod(row[1]));
        const auto instant = instantOfDateText(row[2]);
        ASSERT_TRUE(instant);
        EXPECT_DOUBLE_EQ(std::stod(kept[0][1]), static_cast<double>(*instant));
        EXPECT_EQ(kept[0][2], "0");
    }

    const auto balances = accountBalances(data);
    EXPECT_EQ(balances.size(), old.keptBalances.size());
    for (const auto& [account, kept] : old.keptBalances) {
        SCOPED_TRACE(account);
        ASSERT_EQ(balances.count(account), 1u);
        EXPECT_NEAR(balances.at(account), kept, 0.001);
        const auto openings =
            queryRows(database,
                      "SELECT `sum` FROM `transactions` WHERE `cashFlowPrimaryKey` = ? AND "
                      "`transactionType` = 7 AND `transactionClassType` = 0 AND `isDeleted` = 0",
                      {account});
        ASSERT_EQ(openings.size(), 1u);
        const double moved = old.movements.count(account) ? old.movements.at(account) : 0.0;
        EXPECT_NEAR(std::stod(openings[0][0]) + moved, kept, 0.001);
    }
}

// A data folder whose last profile is a database of the oldest layout, its dates written in
// both forms in the zone the program runs in: the program migrates it to the latest version
// and opens it without an alert, keeping its transactions and balances.
TEST(OrvaneSessionTest, AProfileOfTheOldestLayoutOpensWithItsTransactionsAndBalances) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    const auto database = installOldestProfile(data);
    ASSERT_TRUE(database);
    const OldLedger old = readOldLedger(*database);
    ASSERT_EQ(old.transactions.size(),
              static_cast<size_t>(orv::testing::LegacyProfileFixture::Size{}.transactions));
    ASSERT_TRUE(std::any_of(old.transactions.begin(), old.transactions.end(), [](const auto& row) {
        return row[2].size() == 28;
    })) << "the fixture has no date of the 12-hour form";

    const std::string tree = startInTheOldProfilesZone(data);
    // The profile's first screen, and no alert over it.
    EXPECT_NE(tree.find("\"id\":\"tab.0\""), std::string::npos) << tree;
    EXPECT_EQ(tree.find("\"id\":\"AlertTitle\""), std::string::npos) << tree;
    EXPECT_EQ(occurrencesInLogs(data, "Can't open the last profile"), 0u);
    expectMigratedWhole(data, *database, old);
}

// The alert of a migration that stopped.
constexpr const char* kMigrationStoppedAlert =
    "The database could not be read or written. Please restart the app.";

// An old profile whose migration cannot go on (two accounts of one key cannot be merged into
// one account table) brings the alert and stays whole at the version before that step, start
// after start; once the key is mended, the next start finishes the migration as a clean one.
TEST(OrvaneSessionTest, AnOldProfileWhoseMigrationStopsShowsTheAlertAndGoesOnOnceMended) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    const auto database = installOldestProfile(data);
    ASSERT_TRUE(database);
    const OldLedger old = readOldLedger(*database);
    execOnProfileDatabase(data,
                          "UPDATE `liabilities` SET `primaryKey` = 'AS-1' WHERE "
                          "`primaryKey` = 'LB-1'");

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        const std::string tree = startInTheOldProfilesZone(data);
        EXPECT_NE(tree.find(kMigrationStoppedAlert), std::string::npos) << tree;
        EXPECT_EQ(storedVersion(*database), "37");
        // The three account tables are still there, the one that replaces them is not, and no
        // transaction is lost.
        const auto tables =
            queryRows(*database,
                      "SELECT group_concat(`name`, ' ') FROM (SELECT `name` FROM sqlite_master "
                      "WHERE `name` IN ('cashFlow', 'assets', 'liabilities', 'balance') OR "
                      "`name` LIKE '\\_\\_temp\\_\\_%' ESCAPE '\\' ORDER BY `name`)");
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0][0], "assets cashFlow liabilities");
        for (const auto& row : old.transactions) {
            EXPECT_EQ(queryRows(*database, "SELECT 1 FROM `transactions` WHERE `primaryKey` = ?",
                                {row[0]})
                          .size(),
                      1u)
                << row[0];
        }
    }
    EXPECT_EQ(occurrencesInLogs(data, "The migration step from version 37 could not finish"), 2u);

    // The liability gets its own key back, with its opening balance.
    execOnProfileDatabase(data,
                          "UPDATE `liabilities` SET `primaryKey` = 'LB-1' WHERE `sum` = 120000;"
                          "UPDATE `transactions` SET `liabilitiesPrimaryKey` = 'LB-1' WHERE "
                          "`liabilitiesPrimaryKey` = 'AS-1'");
    const std::string tree = startInTheOldProfilesZone(data);
    EXPECT_EQ(tree.find("\"id\":\"AlertTitle\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("\"id\":\"tab.0\""), std::string::npos) << tree;
    expectMigratedWhole(data, *database, old);
}

// ---- Damaged profile files.

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A profile file that lost a table is refused at the start with the damaged-profile alert, and
// the file is left byte for byte as it was, for a repair or a backup to deal with.
TEST(OrvaneSessionTest, AProfileMissingATableIsRefusedAndLeftAsItIs) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    execOnProfileDatabase(data, "DROP TABLE `payee`");
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const std::string before = fileBytes(databases.front());

    auto run = runProgram({"--data", data.string()}, "tree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("The database is damaged and could not be repaired."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(occurrencesInLogs(data, "Can't open the last profile"), 1u);
    EXPECT_EQ(occurrencesInLogs(data, "the table payee is missing"), 1u);
    EXPECT_TRUE(fileBytes(databases.front()) == before) << "the refused file was changed";
}

// A file whose index no longer matches its table passes the quick test of the opening: the
// profile's first screen shows, and the full test that follows it finds the damage. The backups'
// repair rebuilds the file from its tables (the index is made again when the profile reopens),
// so no damaged-profile alert shows and every row is kept.
TEST(OrvaneSessionTest, AFileThatFailsOnlyTheFullTestShowsItsFirstScreenAndIsRepaired) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    execOnProfileDatabase(
        data,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 50) "
        "INSERT INTO `csv` SELECT i, 'description ' || i, 'payee ' || i FROM n;"
        "CREATE INDEX `checkIndex_csv` ON `csv` (`description`);"
        "PRAGMA writable_schema = ON;"
        "UPDATE sqlite_master SET sql = 'CREATE INDEX `checkIndex_csv` ON `csv` (`payee`)' "
        "WHERE name = 'checkIndex_csv';"
        "PRAGMA writable_schema = OFF;");

    auto run = runProgram({"--data", data.string()}, "tree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    ASSERT_EQ(trees.size(), 1u) << run.output;
    EXPECT_EQ(occurrencesInLogs(data, "Can't open the last profile"), 0u);
    EXPECT_EQ(occurrencesInLogs(data, "failed the integrity test"), 1u);
    EXPECT_EQ(trees[0].find("The database is damaged and could not be repaired."),
              std::string::npos)
        << trees[0];
    // The rebuilt file passes the full test and holds the rows.
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databases.front().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "pragma integrity_check;", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok");
    sqlite3_finalize(statement);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM csv", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 50);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// ---- Disk syncs of the first start.

// A file system layer over SQLite's own that counts what would reach the disk as a sync: every
// sync of a file, and every removal that syncs its folder. Installed as the default before any
// database opens, so every connection of the process goes through it.
namespace sync_counting {

std::atomic<int> syncs{0};
sqlite3_vfs* underlying = nullptr;
sqlite3_vfs counting{};

struct CountedFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<CountedFile*>(file)->real;
}

int closeFile(sqlite3_file* file) {
    sqlite3_file* real = realOf(file);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int readFile(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int writeFile(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int truncateFile(sqlite3_file* f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int syncFile(sqlite3_file* f, int flags) {
    ++syncs;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int lockFile(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int unlockFile(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int checkReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int fileControl(sqlite3_file* f, int op, void* argument) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, argument);
}
int sectorSize(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int deviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void shmBarrier(sqlite3_file* f) {
    realOf(f)->pMethods->xShmBarrier(realOf(f));
}
int shmUnmap(sqlite3_file* f, int deleteFlag) {
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}

const sqlite3_io_methods kCountedMethods = {
    2,
    closeFile,
    readFile,
    writeFile,
    truncateFile,
    syncFile,
    fileSize,
    lockFile,
    unlockFile,
    checkReservedLock,
    fileControl,
    sectorSize,
    deviceCharacteristics,
    shmMap,
    shmLock,
    shmBarrier,
    shmUnmap,
    nullptr,
    nullptr,
};

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* counted = reinterpret_cast<CountedFile*>(file);
    counted->real = reinterpret_cast<sqlite3_file*>(counted + 1);
    const int rc = underlying->xOpen(underlying, name, counted->real, flags, outFlags);
    counted->base.pMethods = counted->real->pMethods ? &kCountedMethods : nullptr;
    return rc;
}
int deleteFile(sqlite3_vfs*, const char* name, int syncDirectory) {
    if (syncDirectory) {
        ++syncs;
    }
    return underlying->xDelete(underlying, name, syncDirectory);
}
int access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return underlying->xAccess(underlying, name, flags, out);
}
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return underlying->xFullPathname(underlying, name, size, out);
}
int randomness(sqlite3_vfs*, int size, char* out) {
    return underlying->xRandomness(underlying, size, out);
}
int sleep(sqlite3_vfs*, int microseconds) {
    return underlying->xSleep(underlying, microseconds);
}
int currentTime(sqlite3_vfs*, double* out) {
    return underlying->xCurrentTime(underlying, out);
}
int lastError(sqlite3_vfs*, int size, char* out) {
    return underlying->xGetLastError ? underlying->xGetLastError(underlying, size, out) : 0;
}
int currentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return underlying->xCurrentTimeInt64(underlying, out);
}

void install() {
    sqlite3_initialize();
    underlying = sqlite3_vfs_find(nullptr);
    counting.iVersion = 2;
    counting.szOsFile = static_cast<int>(sizeof(CountedFile)) + underlying->szOsFile;
    counting.mxPathname = underlying->mxPathname;
    counting.zName = "counting";
    counting.xOpen = openFile;
    counting.xDelete = deleteFile;
    counting.xAccess = access;
    counting.xFullPathname = fullPathname;
    counting.xRandomness = randomness;
    counting.xSleep = sleep;
    counting.xCurrentTime = currentTime;
    counting.xGetLastError = lastError;
    counting.xCurrentTimeInt64 = currentTimeInt64;
    sqlite3_vfs_register(&counting, 1);
}

}  // namespace sync_counting

// The first start as the program makes it (profile list, default profile, its reference lists,
// the maintenance after opening, the first screen), in this process with the counting layer
// underneath; the count and the launch picture go to the data folder named by
// ORVANE_SYNC_COUNT_DATA.
TEST(OrvaneSessionTest, DISABLED_FirstStartCountingDiskSyncs) {
    const fs::path data = fnd::testing::childEnvironment("ORVANE_SYNC_COUNT_DATA");
    ASSERT_FALSE(data.empty());
    sync_counting::install();
    fnd::RunLoop::main().bindCurrentThread();
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::AppStartup::configureDevice();
    fnd::Sandbox::setRoot(data / "data");
    orv::AppDelegate::configureLoggers();
    orv::AppStartup::registerServices();
    ui::HeadlessHost::Options options;
    options.dataFolder = data / "data";
    options.snapshot = data / "launch.png";
    // No commands: the host renders the first screen and ends with its input.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ::close(input[1]);
    std::FILE* answers = std::fopen("/dev/null", "w");
    ui::setApplicationHost(std::make_shared<ui::HeadlessHost>(options, input[0], answers));
    char name[] = "orvane";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(ui::ApplicationMain(1, argv, [] { return orv::AppDelegate::create(); }), 0);
    // As the program does before it exits: the maintenance of the open profile runs out.
    auto accounts = orv::AccountDataProvider::sharedProvider();
    auto provider = accounts
                        ? std::dynamic_pointer_cast<orv::DatabaseProvider>(accounts->dataProvider())
                        : nullptr;
    ASSERT_TRUE(provider);
    auto maintained = std::make_shared<std::atomic<bool>>(false);
    provider->q_loadData()->async([maintained] { maintained->store(true); });
    fnd::RunLoop::main().runUntil([maintained] { return maintained->load(); }, 120.0);
    fnd::RunLoop::main().runUntilIdle();
    std::fclose(answers);
    ::close(input[0]);
    std::ofstream(data / "syncs.txt") << sync_counting::syncs.load();
}

// The first start writes the catalogue of currencies and the rest of a new profile in few
// transactions: fewer than 150 syncs reach the disk, where one transaction a currency made
// hundreds. The launch picture is the one the program shows.
// The first screen with what follows the date covered: the planner's date tile and the first
// tab's picture, which carries the day of the month.
cg::ImagePtr withoutTheDate(const cg::ImagePtr& picture) {
    if (!picture) {
        return nullptr;
    }
    cg::ImageContextScope scope(picture->size(), true, picture->scale());
    picture->drawInRect(fnd::Rect(0, 0, picture->size().width, picture->size().height));
    // The file holds pixels; the screen is 375 points wide.
    const double k = picture->size().width / 375;
    scope.context().setFillColor(cg::Color::white());
    scope.context().fillRect(fnd::Rect(0, 44 * k, 320 * k, 90 * k));
    scope.context().fillRect(fnd::Rect(0, 726 * k, 75 * k, 42 * k));
    return scope.image();
}

TEST(OrvaneSessionTest, TheFirstStartSyncsTheDiskFewTimes) {
    fnd::testing::TemporaryFolder folder;
    orv::testing::writeFirstRunGuideShown(folder.path() / "data");
    {
        fnd::testing::ChildTestProcess child(
            "OrvaneSessionTest.DISABLED_FirstStartCountingDiskSyncs",
            {{"ORVANE_SYNC_COUNT_DATA", folder.path().string()}});
        ASSERT_TRUE(child.wait());
    }
    std::ifstream counted(folder.path() / "syncs.txt");
    int syncs = -1;
    counted >> syncs;
    ASSERT_GT(syncs, 0);
    EXPECT_LT(syncs, 150);
    std::cout << "disk syncs of the first start: " << syncs << std::endl;

    // The program itself on a fresh folder shows the same first screen.
    const fs::path picture = folder.path() / "program.png";
    auto run = runProgram(
        {"--data", (folder.path() / "program").string(), "--snapshot", picture.string()}, "");
    ASSERT_EQ(run.status, 0) << run.output;
    auto launch = withoutTheDate(cg::Image::imageWithContentsOfFile(folder.path() / "launch.png"));
    auto shown = withoutTheDate(cg::Image::imageWithContentsOfFile(picture));
    ASSERT_TRUE(launch && shown);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *launch, cg::testing::sourcePath("app/shell/program/testing/goldens/FirstLaunch.png")));
    EXPECT_TRUE(cg::testing::matchesGolden(
        *shown, cg::testing::sourcePath("app/shell/program/testing/goldens/FirstLaunch.png")));
}

// Writes the bank's statement of three lines on checking account "CHK-1" (a coffee of 4.20,
// a catering order of 60.00, a refund of 100.00 in January 2024; balance 500.00), in the SGML
// form banks send.
void writeThreeLineStatement(const fs::path& statement) {
    std::ofstream out(statement, std::ios::binary);
    out << "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
           "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
           "<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
           "</SONRS>\n</SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STATUS>\n"
           "<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n<CURDEF>USD\n<BANKACCTFROM>\n"
           "<BANKID>1\n<ACCTID>CHK-1\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n"
           "<DTSTART>20240101\n<DTEND>20240131\n"
           "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240105120000\n<TRNAMT>-4.20\n"
           "<FITID>C1\n<NAME>Caf\xE9\n<MEMO>Coffee\n</STMTTRN>\n"
           "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240110120000\n<TRNAMT>-60.00\n"
           "<FITID>C2\n<NAME>Caf\xE9\n<MEMO>Catering order\n</STMTTRN>\n"
           "<STMTTRN>\n<TRNTYPE>CREDIT\n<DTPOSTED>20240115120000\n<TRNAMT>100.00\n"
           "<FITID>C3\n<NAME>Caf\xE9\n<MEMO>Refund\n</STMTTRN>\n"
           "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>500.00\n<DTASOF>20240131120000\n"
           "</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
}

// A statement handed to the program: the accounts tab opens in import mode, Wallet's row opens
// its preview with the three new lines (the coffee one categorised by a keyword of the
// profile), Import lands in Wallet's register, which lists the three under "Last imported", with
// the lines stored, the balance moved by their sum and the statement balance kept. The same file
// handed over again shows every line as imported and Import disabled.
TEST(OrvaneSessionTest, AnOpenedStatementImportsIntoWallet) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const auto food = queryRows(databases.front(),
                                "SELECT primaryKey FROM category WHERE name = 'Food'");
    ASSERT_EQ(food.size(), 1u);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databases.front().c_str(), &db), SQLITE_OK);
        const std::string insert = "INSERT INTO keyWords (categoryId, keyWord, isTransfer) "
                                   "VALUES ('" + food[0][0] + "', 'Coffee', 0)";
        EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const fs::path statement = folder.path() / "fixture.ofx";
    writeThreeLineStatement(statement);
    const std::string open = "open file://" + statement.string() + "\nadvance 1\n";
    auto run = runProgram({"--data", data.string()},
                          open + "tree\ntap accounts.row.0.0\nadvance 2\ntree\n"
                                 "tap ofx.import\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 3u) << run.output;
    EXPECT_NE(trees[0].find("Select account"), std::string::npos) << trees[0];
    EXPECT_NE(trees[1].find("\"id\":\"ofx.row.0.2\""), std::string::npos) << trees[1];
    EXPECT_EQ(trees[1].find("\"id\":\"ofx.row.1.0\""), std::string::npos) << trees[1];
    EXPECT_NE(trees[2].find("\"id\":\"register.table\""), std::string::npos) << trees[2];
    // The register opens on the import's lines under "Last imported", the newest first.
    const std::string& landed = trees[2];
    EXPECT_NE(landed.find("Last imported"), std::string::npos) << landed;
    EXPECT_EQ(landed.find("no transactions yet"), std::string::npos) << landed;
    EXPECT_NE(viewNamed(landed, "register.row.0", "register.row.1").find(R"(\"$100\")"),
              std::string::npos)
        << landed;
    EXPECT_NE(landed.find("\"id\":\"register.row.2\""), std::string::npos) << landed;
    EXPECT_EQ(landed.find("\"id\":\"register.row.3\""), std::string::npos) << landed;

    const auto stored = queryRows(
        databases.front(),
        "SELECT t.sum, t.transactionType, t.importType, COALESCE(c.name, '') FROM transactions t "
        "JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
        "LEFT JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
        "LEFT JOIN category c ON c.primaryKey = s.categoryPrimaryKey "
        "WHERE t.isDeleted = 0 AND b.name = 'Wallet' AND t.importType = 1 ORDER BY t.date");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_DOUBLE_EQ(std::stod(stored[0][0]), 4.2);
    EXPECT_EQ(stored[0][3], "Food");
    EXPECT_DOUBLE_EQ(std::stod(stored[2][0]), 100);
    // The lines move the balance by their sum; Wallet had nothing, so its opening balance
    // takes the rest of the statement's balance.
    const auto moved = [&](const std::string& where) {
        const auto rows = queryRows(
            databases.front(),
            "SELECT TOTAL(CASE WHEN t.transactionType IN (0, 3, 6) THEN -t.sum ELSE t.sum END) "
            "FROM transactions t JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
            "WHERE t.isDeleted = 0 AND b.name = 'Wallet' AND t.transactionType <> 2" + where);
        return rows.size() == 1 ? std::stod(rows[0][0]) : NAN;
    };
    EXPECT_NEAR(moved(" AND t.importType = 1"), -4.2 - 60 + 100, 1e-9);
    EXPECT_NEAR(moved(""), 500, 1e-9);
    const auto kept = queryRows(databases.front(),
                                "SELECT o.ofxBalance FROM ofxBalance o JOIN balance b ON "
                                "b.primaryKey = o.balancePrimaryKey WHERE b.name = 'Wallet'");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_DOUBLE_EQ(std::stod(kept[0][0]), 500);

    auto again = runProgram({"--data", data.string()},
                            open + "tap accounts.row.0.0\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(again.status, 0) << again.output;
    trees.clear();
    replies.clear();
    splitReplies(again.output, trees, replies);
    ASSERT_EQ(trees.size(), 1u) << again.output;
    EXPECT_NE(trees[0].find("\"id\":\"ofx.row.1.2\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("\"id\":\"ofx.placeholder\""), std::string::npos) << trees[0];
    const std::string import = nodeAt(trees[0], "\"id\":\"ofx.import\"");
    EXPECT_NE(import.find("\"enabled\":\"NO\""), std::string::npos) << import;
}

// A CSV statement opened from another application walks through its steps into the wallet:
// every column and value step passed with Next as proposed (the category step offers "Aquarium" to
// create), no date format step, four new lines in the preview; Import lands in the wallet's
// register, stores the four lines, makes "Aquarium" once and moves the balance by their total.
// Opened again, the four lines are listed as imported and the button is Done.
// "Groceries" is an existing subcategory; a parent category with subcategories is never
// proposed, so names of such parents would be made anew.
TEST(OrvaneSessionTest, AnOpenedCsvStatementImportsIntoWallet) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    ASSERT_EQ(queryRows(databases.front(), "SELECT primaryKey FROM category WHERE name = 'Groceries'")
                  .size(),
              1u);
    const auto moved = [&](const std::string& where) {
        const auto rows = queryRows(
            databases.front(),
            "SELECT TOTAL(CASE WHEN t.transactionType IN (0, 3, 6) THEN -t.sum ELSE t.sum END) "
            "FROM transactions t JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
            "WHERE t.isDeleted = 0 AND b.name = 'Wallet' AND t.transactionType <> 2" + where);
        return rows.size() == 1 ? std::stod(rows[0][0]) : NAN;
    };
    const double before = moved("");
    const fs::path statement = folder.path() / "statement.csv";
    {
        std::ofstream out(statement, std::ios::binary);
        out << "\xEF\xBB\xBF"
               "Date;Payee;Amount;Category\n"
               "15.01.2024;Corner Market;-12,50;Groceries\n"
               "16.01.2024;Vet;-40,00;Aquarium\n"
               "17.01.2024;Corner Market;-7,30;Groceries\n"
               "18.01.2024;Pet Shop;-3,20;Aquarium\n";
    }
    const std::string open = "open file://" + statement.string() + "\nadvance 1\n";
    std::string steps;
    for (int step = 0; step < 6; ++step) {
        steps += "tap csv.next\nadvance 2\ntree\n";
    }
    auto run = runProgram({"--data", data.string()},
                          open + "tree\ntap accounts.row.0.0\nadvance 2\ntree\n" + steps +
                              "tap csv.import\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 9u) << run.output;
    EXPECT_NE(trees[0].find("Select account"), std::string::npos) << trees[0];
    // The first column step, then the other three columns and the two value columns; the
    // category values offer "Aquarium" to create.
    EXPECT_NE(trees[1].find("\"id\":\"csv.type\""), std::string::npos) << trees[1];
    EXPECT_NE(trees[5].find("\"id\":\"csv.value.0\""), std::string::npos) << trees[5];
    EXPECT_NE(trees[5].find("Create new"), std::string::npos) << trees[5];
    const std::string& preview = trees[7];
    for (const char* row : {"csv.row.0.0", "csv.row.0.1", "csv.row.0.2", "csv.row.0.3"}) {
        EXPECT_NE(preview.find("\"id\":\"" + std::string(row) + "\""), std::string::npos)
            << row << "\n" << preview;
    }
    EXPECT_EQ(preview.find("\"id\":\"csv.row.1.0\""), std::string::npos) << preview;
    EXPECT_EQ(preview.find("\"id\":\"csv.type\""), std::string::npos) << preview;
    EXPECT_NE(trees[8].find("\"id\":\"register.table\""), std::string::npos) << trees[8];

    const auto stored = queryRows(
        databases.front(),
        "SELECT t.sum, COALESCE(c.name, '') FROM transactions t "
        "JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
        "LEFT JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
        "LEFT JOIN category c ON c.primaryKey = s.categoryPrimaryKey "
        "WHERE t.isDeleted = 0 AND b.name = 'Wallet' AND t.importType = 2 ORDER BY t.date");
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_DOUBLE_EQ(std::stod(stored[0][0]), 12.5);
    EXPECT_EQ(stored[0][1], "Groceries");
    EXPECT_EQ(stored[1][1], "Aquarium");
    EXPECT_EQ(stored[3][1], "Aquarium");
    EXPECT_EQ(queryRows(databases.front(),
                        "SELECT primaryKey FROM category WHERE isDeleted = 0 AND name = 'Aquarium'")
                  .size(),
              1u);
    EXPECT_NEAR(moved(" AND t.importType = 2"), -12.5 - 40 - 7.3 - 3.2, 1e-9);
    EXPECT_NEAR(moved(""), before - 12.5 - 40 - 7.3 - 3.2, 1e-9);

    auto again = runProgram({"--data", data.string()},
                            open + "tap accounts.row.0.0\nadvance 2\n" + steps + "quit\n");
    ASSERT_EQ(again.status, 0) << again.output;
    trees.clear();
    replies.clear();
    splitReplies(again.output, trees, replies);
    ASSERT_EQ(trees.size(), 6u) << again.output;
    const std::string& reopened = trees[5];
    EXPECT_NE(reopened.find("\"id\":\"csv.row.1.3\""), std::string::npos) << reopened;
    EXPECT_NE(reopened.find("\"id\":\"csv.placeholder\""), std::string::npos) << reopened;
    const std::string done = nodeAt(reopened, "\"id\":\"csv.import\"");
    EXPECT_NE(done.find("Done"), std::string::npos) << done;
    EXPECT_EQ(done.find("\"enabled\":\"NO\""), std::string::npos) << done;
}

// A CSV statement under a name that does not say so, and a file of a checking and a card
// statement under an XML name, opened through the host as a person does: the CSV's memo column
// typed by turning the wheel (`pick`), its debit and credit columns proposed as money out and
// in; the OFX file's statements each going to the account bound to its id, with its own
// balance. Afterwards the stored rows are the files' lines, and each account's stored figure
// is what a plain SQL count of its rows gives.
TEST(OrvaneSessionTest, StatementsOfBothKindsImportThroughTheHost) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const fs::path database = databases.front();

    const fs::path csv = folder.path() / "card-export.txt";
    std::ofstream(csv, std::ios::binary) << "Date,Card No.,Memo,Debit,Credit\n"
                                            "2/8/24,1234,Corner Market,57.27,\n"
                                            "2/20/24,1234,Refund,,20.00\n"
                                            "3/1/24,1234,Fuel,75.00,\n";
    // Date, card number (not used), memo, debit, credit: five column steps, no date step (one
    // format reads every date), no value step. The memo column's wheel offers the types of a
    // column of words: category, account, second account, description, ...
    std::string steps = "tap accounts.row.0.0\nadvance 2\n";
    steps += "tap csv.next\nadvance 2\ntap csv.next\nadvance 2\n";
    steps += "tap csv.type\nadvance 1\npick csv.picker 3\nadvance 1\ntree\n";
    steps += "tap csv.next\nadvance 2\ntap csv.next\nadvance 2\ntap csv.next\nadvance 2\ntree\n";
    auto run = runProgram({"--data", data.string()},
                          "open file://" + csv.string() + "\nadvance 1\n" + steps +
                              "tap csv.import\nadvance 2\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 2u) << run.output;
    // The type row (up to the wheel's cell below it) shows the type the wheel turned to.
    const size_t typeRow = trees[0].find("\"id\":\"csv.type\"");
    ASSERT_NE(typeRow, std::string::npos) << trees[0];
    const std::string typeRowText =
        trees[0].substr(typeRow, trees[0].find("\"id\":\"csv.picker\"", typeRow) - typeRow);
    EXPECT_NE(typeRowText.find("\\\"Description\\\""), std::string::npos) << typeRowText;
    for (const char* row : {"csv.row.0.0", "csv.row.0.1", "csv.row.0.2"}) {
        EXPECT_NE(trees[1].find("\"id\":\"" + std::string(row) + "\""), std::string::npos) << row;
    }

    // The accounts the statements' ids are bound to, each with its opening row as the app
    // makes it.
    execOnProfileDatabase(
        data,
        "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`, `currencyKey`, "
        "`ofxAccountId`) VALUES ('6A1B2C3D-0000-4000-8000-000000000001', 'Checking', 0, "
        "(SELECT `key` FROM `currency` WHERE `isDefault` = 1), '55501234'), "
        "('6A1B2C3D-0000-4000-8000-000000000002', 'Visa', 1, (SELECT `key` FROM `currency` WHERE "
        "`isDefault` = 1), '4111222233334444');"
        "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
        "`cashFlowPrimaryKey`) VALUES ('6A1B2C3D-0000-4000-8000-000000000011', 0, 1704067200, 7, "
        "'6A1B2C3D-0000-4000-8000-000000000001'), ('6A1B2C3D-0000-4000-8000-000000000012', 0, "
        "1704067200, 7, '6A1B2C3D-0000-4000-8000-000000000002');");
    const fs::path ofx = folder.path() / "statements.xml";
    fs::copy_file(fs::path(ORVANE_OFX_TESTDATA) / "two-statements.ofx", ofx);
    auto second = runProgram({"--data", data.string()},
                             "open file://" + ofx.string() +
                                 "\nadvance 1\ntap accounts.row.0.0\nadvance 2\ntree\n"
                                 "tap ofx.import\nadvance 2\nquit\n");
    ASSERT_EQ(second.status, 0) << second.output;
    trees.clear();
    replies.clear();
    splitReplies(second.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 1u) << second.output;
    EXPECT_NE(nodeAt(trees[0], "\"id\":\"ofx.account.0\"").find("Checking"), std::string::npos);
    EXPECT_NE(nodeAt(trees[0], "\"id\":\"ofx.account.1\"").find("Visa"), std::string::npos);

    // The stored lines, account by account: signed (money in positive), oldest first.
    const auto linesOf = [&](const std::string& account) {
        std::vector<std::string> out;
        for (const auto& row : queryRows(
                 database,
                 "SELECT printf('%.2f', CASE WHEN t.transactionType = 1 THEN t.sum ELSE -t.sum "
                 "END), t.description FROM transactions t JOIN balance b ON b.primaryKey = "
                 "t.cashFlowPrimaryKey WHERE t.isDeleted = 0 AND t.importType > 0 AND b.name = ?1 "
                 "ORDER BY t.date, t.rowid",
                 {account})) {
            out.push_back(row[0] + " " + row[1]);
        }
        return out;
    };
    EXPECT_EQ(linesOf("Wallet"), (std::vector<std::string>{"-57.27 Corner Market", "20.00 Refund",
                                                           "-75.00 Fuel"}));
    EXPECT_EQ(linesOf("Checking"),
              (std::vector<std::string>{"-120.00 Utility Co Electric April",
                                        "2400.00 Payroll Salary", "-309.00 Card Services Card payment"}));
    EXPECT_EQ(linesOf("Visa"), (std::vector<std::string>{"-58.20 Groceries",
                                                         "-250.80 Airline Ticket",
                                                         "309.00 Payment Thank you"}));
    // Each account's stored figure is the count of its rows (a card keeps what is owed).
    for (const char* account : {"Wallet", "Checking", "Visa"}) {
        SCOPED_TRACE(account);
        const auto figures = queryRows(
            database,
            "SELECT b.sum, (SELECT TOTAL(CASE WHEN t.transactionType IN (7, 8) THEN t.sum "
            "WHEN t.transactionType IN (0, 3, 6) THEN (CASE b.balanceType WHEN 1 THEN t.sum ELSE "
            "-t.sum END) WHEN t.transactionType IN (1, 4, 5) THEN (CASE b.balanceType WHEN 1 "
            "THEN -t.sum ELSE t.sum END) ELSE 0 END) FROM transactions t WHERE t.isDeleted = 0 "
            "AND t.transactionClassType IN (0, 3) AND t.cashFlowPrimaryKey = b.primaryKey) FROM "
            "balance b WHERE b.name = ?1",
            {account});
        ASSERT_EQ(figures.size(), 1u);
        EXPECT_NEAR(std::stod(figures[0][0]), std::stod(figures[0][1]), 1e-6);
    }
    // The statements' own balances: the checking account's 3971.00, the card's 500.00 owed.
    const auto balances = queryRows(
        database,
        "SELECT b.name, printf('%.2f', o.ofxBalance) FROM ofxBalance o JOIN balance b ON "
        "b.primaryKey = o.balancePrimaryKey ORDER BY b.name");
    EXPECT_EQ(balances, (std::vector<std::vector<std::string>>{{"Checking", "3971.00"},
                                                                {"Visa", "500.00"}}));
    EXPECT_NEAR(std::stod(queryRows(database, "SELECT sum FROM balance WHERE name = 'Checking'")[0][0]),
                3971, 1e-6);
    EXPECT_NEAR(std::stod(queryRows(database, "SELECT sum FROM balance WHERE name = 'Visa'")[0][0]),
                500, 1e-6);
}

TEST(OrvaneSessionTest, UnknownOptionsAreRefused) {
    fnd::testing::TemporaryFolder folder;
    // The folder must stay unmade: nothing is written into it beforehand.
    gFreshFoldersShowTheGuide = true;
    auto run = runProgram({"--data", (folder.path() / "data").string(), "--device", "watch"}, "");
    gFreshFoldersShowTheGuide = false;
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(fs::exists(folder.path() / "data"));
}

}  // namespace

// ---- The device's search.

constexpr const char* kBakeryKey = "3E4F5A6B-7C8D-4E9F-A0B1-C2D3E4F5A6B7";
constexpr const char* kBakeryPlanKey = "4F5A6B7C-8D9E-4FA0-B1C2-D3E4F5A6B7C8";

// Marks the device's search index of the data folder named by ORVANE_STALE_INDEX_DATA as not
// built, as after rows written behind the application's back.
// The settings file is written on a queue of its own: a child process that ends right after
// synchronize() could end before the write, and the program would read the old value.
void writeUserDefaultsBeforeExit() {
    auto file = std::dynamic_pointer_cast<orv::OVUserDefaultsFile>(
        orv::OVUserDefaults::standardUserDefaults().storage());
    ASSERT_TRUE(file);
    file->waitForPendingWork();
}

TEST(OrvaneSessionTest, DISABLED_MarkSearchIndexStale) {
    fs::path data;
    ASSERT_TRUE(openProfileListInChild("ORVANE_STALE_INDEX_DATA", data));
    orv::OVUserDefaults::resetStandardUserDefaults();
    auto& defaults = orv::OVUserDefaults::standardUserDefaults();
    defaults.setBool(false, orv::SearchDataSource::kIsIndexingCompletedKey);
    ASSERT_TRUE(defaults.synchronize());
    writeUserDefaultsBeforeExit();
}

// The open profile's registered "Bakery" payment is found by the device's search once the pass
// after the launch has run, its plan is not, and choosing the result brings the planner forward
// with the transaction open.
TEST(OrvaneSessionTest, TheDeviceSearchFindsRegisteredPaymentsAndOpensThem) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(
        runProgram({"--data", data.string(), "--snapshot", (folder.path() / "first.png").string()},
                   "")
            .status,
        0);
    const std::string noon = std::to_string(localNoon(0));
    execOnProfileDatabase(
        data,
        "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`) VALUES "
        "('5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 'Cash Wallet', 0);"
        "INSERT INTO `category` (`primaryKey`, `name`, `flowType`) VALUES "
        "('6C7D8E9F-0A1B-4C2D-8E3F-4A5B6C7D8E9F', 'Bakery', 2);"
        "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
        "`cashFlowPrimaryKey`, `transactionClassType`) VALUES ('" +
            std::string(kBakeryKey) + "', 4.5, " + noon +
            ", 0, '5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 0), ('" + kBakeryPlanKey +
            "', 6, " + noon +
            ", 0, '5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 1);"
            "INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
            "`categoryPrimaryKey`, `sum`, `index`) VALUES "
            "('7D8E9F0A-1B2C-4D3E-8F4A-5B6C7D8E9F0A', '" +
            kBakeryKey +
            "', '6C7D8E9F-0A1B-4C2D-8E3F-4A5B6C7D8E9F', 4.5, 0), "
            "('8E9F0A1B-2C3D-4E4F-9A5B-6C7D8E9F0A1B', '" +
            kBakeryPlanKey + "', '6C7D8E9F-0A1B-4C2D-8E3F-4A5B6C7D8E9F', 6, 0);");
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    fnd::testing::ChildTestProcess stale("OrvaneSessionTest.DISABLED_MarkSearchIndexStale",
                                         {{"ORVANE_STALE_INDEX_DATA", data.string()}});
    ASSERT_TRUE(stale.wait());
    auto run = runProgram({"--data", data.string()},
                          "advance 2\nadvance 2\nspotlight bakery\nspotlight bak \"OR\nspotlight-open " +
                              std::string(kBakeryKey) + "\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    SCOPED_TRACE(replies);
    EXPECT_NE(replies.find(std::string(kBakeryKey) + " Bakery\nok\n"), std::string::npos);
    EXPECT_EQ(replies.find(kBakeryPlanKey), std::string::npos);
    EXPECT_EQ(replies.find("error"), std::string::npos);
    ASSERT_EQ(trees.size(), 1u);
    // The planner's tab is the selected one, with the transaction in the editor.
    EXPECT_NE(trees[0].find("4.50"), std::string::npos) << trees[0];
}

constexpr const char* kWorkBakeryKey = "5A6B7C8D-9EA0-4B1C-8D2E-3F4A5B6C7D8E";

// The fixture's rows of one payment of `sum` in the category "Bakery" at noon today, under the
// transaction key `key`.
std::string bakeryPaymentSQL(const std::string& key, const std::string& sum) {
    const std::string noon = std::to_string(localNoon(0));
    return "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`) VALUES "
           "('5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 'Cash Wallet', 0);"
           "INSERT INTO `category` (`primaryKey`, `name`, `flowType`) VALUES "
           "('6C7D8E9F-0A1B-4C2D-8E3F-4A5B6C7D8E9F', 'Bakery', 2);"
           "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
           "`cashFlowPrimaryKey`, `transactionClassType`) VALUES ('" +
           key + "', " + sum + ", " + noon +
           ", 0, '5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D', 0);"
           "INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
           "`categoryPrimaryKey`, `sum`, `index`) VALUES ('" +
           key.substr(0, 8) + "-0000-4000-8000-000000000001', '" + key +
           "', '6C7D8E9F-0A1B-4C2D-8E3F-4A5B6C7D8E9F', " + sum + ", 0);";
}

// In a child process, on the data folder of ORVANE_TWO_PROFILES_DATA (made by a first run): the
// default profile becomes "Home" (no password), holding the fixture's "Bakery" payment, and a
// new last profile "Work" (password "1234", its transactions offered to the search) holds a
// "Bakery" payment of its own.
TEST(OrvaneSessionTest, DISABLED_MakeHomeAndWorkProfiles) {
    fs::path data;
    auto accounts = openProfileListInChild("ORVANE_TWO_PROFILES_DATA", data);
    ASSERT_TRUE(accounts);
    auto store = std::dynamic_pointer_cast<orv::UserAccountSyncLogic>(accounts->accountLogic());
    auto home = std::dynamic_pointer_cast<orv::UserAccount>(accounts->lastAccount());
    ASSERT_TRUE(store && home);
    home->setName("Home");
    ASSERT_TRUE(store->editAccount(home, false, std::string()));
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const fs::path homeDatabase = databases.front();

    auto work = orv::UserAccount::create();
    work->setName("Work");
    ASSERT_TRUE(work->setPassword("1234"));
    work->setIsSimplePassword(true);
    ASSERT_TRUE(store->addAccount(work, false, false));
    accounts->setLastAccount(work);
    store->saveLastAccount();
    const fs::path workFolder = homeDatabase.parent_path().parent_path() / ("." + work->primaryKey());
    fs::create_directories(workFolder);
    fs::copy_file(homeDatabase, workFolder / "database.sql", fs::copy_options::overwrite_existing);
    orv::SearchDataSource::setSpotlightSearchActivated(true, work);
    fnd::RunLoop::main().runUntilIdle();
    writeUserDefaultsBeforeExit();

    for (const auto& [file, sql] :
         {std::pair{homeDatabase, bakeryPaymentSQL(kBakeryKey, "4.5")},
          std::pair{workFolder / "database.sql", bakeryPaymentSQL(kWorkBakeryKey, "7.25")}}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }
}

// Launched on the protected "Work", the lock screen's profile row opens the profile list; "Home"
// (no password) is picked there and opens. The search then finds Home's "Bakery" payment and
// nothing of Work's, which Work's own launch had indexed before, and opening the result brings
// the planner forward.
TEST(OrvaneSessionTest, TheLockScreensProfileListOpensAnotherProfileWhoseItemsReplaceTheSearch) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(
        runProgram({"--data", data.string(), "--snapshot", (folder.path() / "first.png").string()},
                   "")
            .status,
        0);
    fnd::testing::ChildTestProcess child("OrvaneSessionTest.DISABLED_MakeHomeAndWorkProfiles",
                                         {{"ORVANE_TWO_PROFILES_DATA", data.string()}});
    ASSERT_TRUE(child.wait());

    // Work opens with its code, and its payment goes into the search.
    auto first = runProgram({"--data", data.string()},
                            code("1234") + "advance 2\nadvance 2\nspotlight bakery\nquit\n");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find(std::string(kWorkBakeryKey) + " Bakery\nok\n"), std::string::npos)
        << first.output;

    auto run = runProgram({"--data", data.string()},
                          "tap auth.profile\nadvance 1\ntree\ntap profiles.row.Home\nadvance 1\n"
                          "tap auth.login\nadvance 2\nspotlight bakery\nspotlight-open " +
                              std::string(kBakeryKey) + "\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    SCOPED_TRACE(replies);
    ASSERT_EQ(trees.size(), 2u);
    // The profile list over the lock screen, both profiles in it.
    EXPECT_NE(trees[0].find("profiles.row.Home"), std::string::npos);
    EXPECT_NE(trees[0].find("profiles.row.Work"), std::string::npos);
    EXPECT_EQ(replies.find("error"), std::string::npos);
    EXPECT_NE(replies.find(std::string(kBakeryKey) + " Bakery\nok\n"), std::string::npos);
    EXPECT_EQ(replies.find(kWorkBakeryKey), std::string::npos);
    // The planner's tab is the selected one, with Home's payment in the editor.
    EXPECT_NE(trees[1].find("4.50"), std::string::npos) << trees[1];
    EXPECT_EQ(trees[1].find("7.25"), std::string::npos);
}

// The More tab's Profile row opens the list that switches profiles, on a phone (a pushed screen)
// and on a tablet (a popover): choosing "Work" there opens it. The tablet's list is made from the
// same registry entry as the lock screen's, which only hands a profile back.
TEST(OrvaneSessionTest, TheMoreTabsProfileListOpensTheChosenProfileOnPhoneAndTablet) {
    for (const char* device : {"phone", "pad"}) {
        SCOPED_TRACE(device);
        fnd::testing::TemporaryFolder folder;
        const fs::path data = folder.path() / "data";
        auto made = runProgram({"--data", data.string(), "--device", device},
                               "profiles\nprofile add Work\nquit\n");
        ASSERT_EQ(made.status, 0) << made.output;
        const auto personal = lines(made.output);
        std::string personalKey;
        std::string workKey;
        for (const auto& line : personal) {
            if (line.find("\tPersonal\t") != std::string::npos) {
                personalKey = line.substr(0, line.find('\t'));
            } else if (line.rfind("ok ", 0) == 0 && line.size() > 10) {
                workKey = line.substr(3);
            }
        }
        ASSERT_FALSE(personalKey.empty()) << made.output;
        ASSERT_FALSE(workKey.empty()) << made.output;

        auto run = runProgram({"--data", data.string(), "--device", device},
                              "profile open " + personalKey +
                                  "\ntap tab.4\nadvance 1\ntap more.profile\nadvance 1\n"
                                  "tap profiles.row.Work\nadvance 2\nprofiles\nquit\n");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("error"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(workKey + "\tWork\topen\t"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(personalKey + "\tPersonal\t-\t"), std::string::npos)
            << run.output;
    }
}

namespace {

// The backup files lying in a data folder (hidden ones left out), by name.
std::vector<fs::path> backupFilesIn(const fs::path& data) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (entry.is_regular_file() && entry.path().extension() == ".back" &&
            entry.path().filename().string().front() != '.') {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

int64_t transactionCount(const fs::path& database) {
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open(database.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM transactions", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

std::string backupRowId(size_t row) {
    return "\"id\":\"backups.row." + std::to_string(row) + "\"";
}

}  // namespace

// The More tab's backup list makes a backup that lists first; a backup file opened from outside
// after the profile changed asks before it replaces the profile, then restores and reopens it;
// the quick action makes a backup and offers it to the share sheet.
TEST(OrvaneSessionTest, BackupsAreMadeRestoredFromAnOpenedFileAndShared) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    const auto before = backupFilesIn(data);
    auto made = runProgram({"--data", data.string()},
                           "tap tab.4\nadvance 1\ntap more.backup\nadvance 1\ntree\n"
                           "tap backups.add\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(made.status, 0) << made.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(made.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 2u) << made.output;
    // One row more after the add, and the new one first: no automatic label before row 1.
    size_t rows = 0;
    while (trees[0].find(backupRowId(rows)) != std::string::npos) {
        ++rows;
    }
    ASSERT_GT(rows, 0u) << trees[0];
    EXPECT_NE(trees[1].find(backupRowId(rows)), std::string::npos) << trees[1];
    EXPECT_EQ(trees[1].find(backupRowId(rows + 1)), std::string::npos) << trees[1];
    const size_t secondRow = trees[1].find(backupRowId(1));
    ASSERT_NE(secondRow, std::string::npos) << trees[1];
    EXPECT_GT(trees[1].find("(auto)"), secondRow) << trees[1];
    // The user's backup: the newest file this run made (names end in their time).
    std::vector<fs::path> added;
    for (const auto& file : backupFilesIn(data)) {
        if (std::find(before.begin(), before.end(), file) == before.end()) {
            added.push_back(file);
        }
    }
    ASSERT_FALSE(added.empty());
    const fs::path userBackup = added.back();
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const int64_t saved = transactionCount(databases[0]);
    ASSERT_GE(saved, 0);

    // The profile changes after the backup; the backup comes back from outside.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databases[0].c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT INTO transactions (primaryKey, sum, description, date) "
                               "VALUES ('LATER-1', 5, 'Later', 1714740000)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_EQ(transactionCount(databases[0]), saved + 1);
    const fs::path outside = folder.path() / userBackup.filename();
    fs::copy_file(userBackup, outside);
    auto restored = runProgram({"--data", data.string()},
                               "open file://" + outside.string() + "\nadvance 3\ntree\n" +
                                   "tap Restore\nadvance 3\ntree\nquit\n");
    ASSERT_EQ(restored.status, 0) << restored.output;
    trees.clear();
    replies.clear();
    splitReplies(restored.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 2u) << restored.output;
    EXPECT_NE(trees[0].find("\"id\":\"Restore\""), std::string::npos) << trees[0];
    EXPECT_EQ(trees[1].find("\"id\":\"Restore\""), std::string::npos) << trees[1];
    EXPECT_EQ(transactionCount(databases[0]), saved);

    // The quick action: a new backup, offered to the share sheet.
    const size_t count = backupFilesIn(data).size();
    auto shared = runProgram({"--data", data.string()},
                             "shortcut com.kestrix.orvane.createAndShareBackup\nadvance 3\n"
                             "tree\nquit\n");
    ASSERT_EQ(shared.status, 0) << shared.output;
    trees.clear();
    replies.clear();
    splitReplies(shared.output, trees, replies);
    ASSERT_EQ(trees.size(), 1u) << shared.output;
    EXPECT_NE(trees[0].find("\"id\":\"backups.shareSheet\""), std::string::npos) << trees[0];
    EXPECT_GE(backupFilesIn(data).size(), count + 1);
}

// The desktop-edition notice through the running program, against a loopback links service: the
// first answer records "defer" and shows nothing; ten days on (the stored dates moved back
// between runs) the next start presents the notice, whose skip stores "showed"; afterwards no
// notice comes.
TEST(OrvaneSessionTest, TheDesktopEditionNoticeComesTenDaysAfterTheFirstAnswerAndSkipEndsIt) {
    fnd::testing::LoopbackHTTPServer links([](const std::string&) {
        return fnd::testing::LoopbackHTTPServer::Reply{
            200,
            R"({"data":[{"key":"orvane_orvanedesktop","link":"https://example.test/desktop",)"
            R"("state":"ok"}]})",
            "application/json"};
    });
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    const auto settingsFiles = filesNamed(data, ".userDefaults.plist");
    ASSERT_EQ(settingsFiles.size(), 1u);
    const fs::path settings = settingsFiles[0];
    auto edit = [&](const std::function<void(fnd::Value&)>& change) {
        auto read = fnd::PropertyList::readFile(settings);
        ASSERT_TRUE(read.ok());
        fnd::Value values = read.value();
        change(values);
        ASSERT_TRUE(fnd::PropertyList::writeFile(values, settings).ok());
    };
    auto stored = [&](const std::string& key) {
        auto read = fnd::PropertyList::readFile(settings);
        return read.ok() ? read.value()[key] : fnd::Value();
    };
    // The guide and the sales request were seen; the links service is the loopback one.
    edit([&](fnd::Value& values) {
        values["firstRunGuideShowed"] = fnd::Value(true);
        values["SalesAndPromotionsRequestShown"] = fnd::Value(true);
        values["LinksServiceBaseURL"] = fnd::Value(links.baseURL());
    });
    // Ten days earlier than they were written.
    auto tenDaysPass = [&] {
        edit([](fnd::Value& values) {
            const double back = -11 * 86400.0;
            if (auto* date = values["VersionCheckerLastUpdate"].date()) {
                values["VersionCheckerLastUpdate"] = fnd::Value(date->addingTimeInterval(back));
            }
            if (auto* dates = values["VersionCheckerDates"].dictionary()) {
                for (auto& [key, value] : *dates) {
                    if (const auto* when = value.date()) {
                        value = fnd::Value(when->addingTimeInterval(back));
                    }
                }
            }
        });
    };

    auto first = runProgram({"--data", data.string()}, "advance 2\ntree\nquit\n");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_GE(links.requestCount(), 1u);
    EXPECT_EQ(links.requests().front(), "/links/orvane");
    EXPECT_EQ(stored("orvane_orvanedesktop").stringOr(""), "defer");
    EXPECT_EQ(first.output.find("macVersion."), std::string::npos) << first.output;

    tenDaysPass();
    auto second = runProgram({"--data", data.string()},
                             "advance 2\ntree\ntap macVersion.skip\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(second.status, 0) << second.output;
    const auto replies = lines(second.output);
    std::vector<std::string> trees;
    for (const auto& reply : replies) {
        if (reply.find("\"id\":") != std::string::npos) {
            trees.push_back(reply);
        }
    }
    ASSERT_EQ(trees.size(), 2u) << second.output;
    EXPECT_NE(trees[0].find("\"id\":\"macVersion.skip\""), std::string::npos) << trees[0];
    EXPECT_EQ(trees[1].find("\"id\":\"macVersion.skip\""), std::string::npos) << trees[1];
    EXPECT_EQ(stored("orvane_orvanedesktop").stringOr(""), "showed");

    tenDaysPass();
    auto third = runProgram({"--data", data.string()}, "advance 2\ntree\nquit\n");
    ASSERT_EQ(third.status, 0) << third.output;
    EXPECT_EQ(third.output.find("macVersion."), std::string::npos) << third.output;
    EXPECT_EQ(stored("orvane_orvanedesktop").stringOr(""), "showed");
}

// The planner's goals hint opens the goal editor for a new savings goal; an amount typed into
// it turns Save on, and saving puts the goal into the planner's goals section.
TEST(OrvaneSessionTest, ThePlannersGoalsHintOpensTheEditorWhichSavesAGoal) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    auto run = runProgram({"--data", data.string()},
                          "tap tab.0\nadvance 1\ntap planner.goalsHint\nadvance 1\ntree\n"
                          "type goal.amount 250\nadvance 1\ntap goal.save\nadvance 1\ntree\n"
                          "quit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 2u) << run.output;
    EXPECT_NE(trees[0].find("\"id\":\"goal.save\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("\"id\":\"goal.type\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("Save money"), std::string::npos) << trees[0];
    EXPECT_EQ(trees[1].find("\"id\":\"goal.save\""), std::string::npos) << trees[1];
    EXPECT_EQ(trees[1].find("\"id\":\"planner.goalsHint\""), std::string::npos) << trees[1];
    EXPECT_NE(trees[1].find("\"id\":\"goals.header.action\""), std::string::npos) << trees[1];
}

// The line and bar reports from the reports tab: two credit cards with debts draw the debt
// balance chart; the cash flow, future balance and net worth rows open their charts; the debt
// report's filter button opens the filter screen with its two rows.
TEST(OrvaneSessionTest, TheLineAndBarReportsOpenFromTheReportsTab) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    addMonthOfIncomeAndExpenses(data);
    const std::string noon = std::to_string(localNoon(-3));
    std::string sql;
    const char* cards[] = {"D1000000-0000-4000-8000-000000000001",
                           "D1000000-0000-4000-8000-000000000002"};
    int index = 0;
    for (const char* card : cards) {
        ++index;
        sql += "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`, `currencyKey`) VALUES ('" +
               std::string(card) + "', 'Card " + std::to_string(index) +
               "', 1, (SELECT `key` FROM `currency` WHERE `isDefault` = 1 LIMIT 1));"
               "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
               "`cashFlowPrimaryKey`) VALUES ('E100000" + std::to_string(index) +
               "-0000-4000-8000-000000000001', " + std::to_string(100 * index) + ", " + noon +
               ", 0, '" + card + "');";
    }
    execOnProfileDatabase(data, sql);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto run = runProgram({"--data", data.string()},
                          "tap tab.3\nadvance 1\ntap reports.row.10\nadvance 2\ntree\n"
                          "tap report.filter\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    SCOPED_TRACE(replies);
    EXPECT_EQ(replies.find("error"), std::string::npos);
    ASSERT_EQ(trees.size(), 2u) << run.output;
    EXPECT_NE(trees[0].find("\"id\":\"report.chart\""), std::string::npos) << trees[0];
    EXPECT_NE(viewNamed(trees[0], "report.noData", "report.").find("\"hidden\":true"),
              std::string::npos)
        << trees[0];
    EXPECT_NE(trees[1].find("\"id\":\"filter.row.1\""), std::string::npos) << trees[1];
    EXPECT_NE(trees[1].find("\"id\":\"filter.row.9\""), std::string::npos) << trees[1];

    for (const char* row : {"4", "5", "8"}) {
        SCOPED_TRACE(row);
        auto opened = runProgram({"--data", data.string()},
                                 std::string("tap tab.3\nadvance 1\ntap reports.row.") + row +
                                     "\nadvance 2\ntree\nquit\n");
        ASSERT_EQ(opened.status, 0) << opened.output;
        trees.clear();
        replies.clear();
        splitReplies(opened.output, trees, replies);
        ASSERT_EQ(trees.size(), 1u) << opened.output;
        EXPECT_NE(trees[0].find("\"id\":\"report.chart\""), std::string::npos) << trees[0];
        EXPECT_NE(trees[0].find("\"id\":\"report.dateRange\""), std::string::npos) << trees[0];
    }
}

// The transactions report from the reports tab: the month's expense, income and transfer
// sections with their totals, the transfer row showing both accounts and amounts; the export
// button hands the report to the share sheet. The planned row opens the same screen.
TEST(OrvaneSessionTest, TheTransactionsReportListsSectionsByKindAndExports) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    addMonthOfIncomeAndExpenses(data);
    const std::string account = "5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D";
    execOnProfileDatabase(
        data,
        "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`, `currencyKey`) VALUES "
        "('5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7E', 'Savings Bank', 0, "
        "(SELECT `key` FROM `currency` WHERE `isDefault` = 1 LIMIT 1));"
        "INSERT INTO `transactions` (`primaryKey`, `sum`, `secondSum`, `date`, `transactionType`, "
        "`cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`) VALUES "
        "('B1000000-0000-4000-8000-000000000009', 500, 500, " + std::to_string(localNoon(0)) +
            ", 2, '" + account + "', '5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7E');");
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto run = runProgram({"--data", data.string()},
                          "tap tab.3\nadvance 1\ntap reports.row.6\nadvance 2\ntree\n"
                          "tap report.export\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    SCOPED_TRACE(replies);
    EXPECT_EQ(replies.find("error"), std::string::npos);
    ASSERT_EQ(trees.size(), 2u) << run.output;
    for (const char* section : {"report.section.0", "report.section.1", "report.section.2"}) {
        EXPECT_NE(trees[0].find(std::string("\"id\":\"") + section + "\""), std::string::npos)
            << section << " in " << trees[0];
    }
    EXPECT_EQ(trees[0].find("\"id\":\"report.section.3\""), std::string::npos) << trees[0];
    // The expense total and the transfer row with its two accounts and amounts.
    EXPECT_NE(viewNamed(trees[0], "report.row.0.4", "report.row.").find("1,650"), std::string::npos)
        << trees[0];
    const auto transfer = viewNamed(trees[0], "report.row.2.0", "report.row.");
    EXPECT_NE(transfer.find("Cash Wallet"), std::string::npos) << transfer;
    EXPECT_NE(transfer.find("Savings Bank"), std::string::npos) << transfer;
    EXPECT_NE(transfer.find("500"), std::string::npos) << transfer;
    EXPECT_NE(trees[1].find("\"id\":\"report.shareSheet\""), std::string::npos) << trees[1];

    auto planned = runProgram({"--data", data.string()},
                              "tap tab.3\nadvance 1\ntap reports.row.9\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(planned.status, 0) << planned.output;
    trees.clear();
    replies.clear();
    splitReplies(planned.output, trees, replies);
    ASSERT_EQ(trees.size(), 1u) << planned.output;
    EXPECT_NE(trees[0].find("\"id\":\"report.dateRange\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("\"id\":\"report.export\""), std::string::npos) << trees[0];
}

// A fresh data folder starts with the help guide, which the start button pages through and
// closes; the next start on that folder shows no guide. The More tab lists its rows and opens the
// settings, language and theme screens and the About screen with the version.
TEST(OrvaneSessionTest, TheGuideShowsOnceAndTheMoreTabOpensItsScreens) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    gFreshFoldersShowTheGuide = true;
    std::string paging = "advance 1\ntree\n";
    // Seven pages at most (the permission page shows while notifications are still to be asked,
    // the consent page while a purpose is not accepted).
    for (int page = 0; page < 7; ++page) {
        paging += "tap guide.start\nadvance 1\n";
    }
    auto first = runProgram({"--data", data.string()}, paging + "tree\nquit\n");
    gFreshFoldersShowTheGuide = false;
    ASSERT_EQ(first.status, 0) << first.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(first.output, trees, replies);
    ASSERT_EQ(trees.size(), 2u) << first.output;
    EXPECT_NE(trees[0].find("\"id\":\"guide.start\""), std::string::npos) << trees[0];
    EXPECT_EQ(trees[1].find("\"id\":\"guide.start\""), std::string::npos) << trees[1];

    auto second = runProgram({"--data", data.string()}, "advance 1\ntree\ntap tab.4\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(second.status, 0) << second.output;
    trees.clear();
    replies.clear();
    splitReplies(second.output, trees, replies);
    ASSERT_EQ(trees.size(), 2u) << second.output;
    EXPECT_EQ(trees[0].find("\"id\":\"guide.start\""), std::string::npos) << trees[0];
    // The rows down to the help section fit the phone's screen.
    for (const char* row : {"more.account", "more.profile", "more.settings", "more.language",
                            "more.theme", "more.support"}) {
        EXPECT_NE(trees[1].find(std::string("\"id\":\"") + row + "\""), std::string::npos) << row;
    }

    struct Case {
        const char* row;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{{"more.settings", "settings.table"},
                                           {"more.language", "language.table"},
                                           {"more.theme", "themes.table"},
                                           {"more.about", "about.version"}}) {
        SCOPED_TRACE(c.row);
        // The About row lies below the screen's edge: the list is dragged up to it first.
        const std::string scroll =
            std::string(c.row) == "more.about" ? "drag more.support more.account\nadvance 1\n" : "";
        auto run = runProgram({"--data", data.string()},
                              std::string("tap tab.4\nadvance 1\n") + scroll + "tap " + c.row +
                                  "\nadvance 1\ntree\nquit\n");
        ASSERT_EQ(run.status, 0) << run.output;
        trees.clear();
        replies.clear();
        splitReplies(run.output, trees, replies);
        ASSERT_EQ(trees.size(), 1u) << run.output;
        EXPECT_NE(trees[0].find(std::string("\"id\":\"") + c.shown + "\""), std::string::npos)
            << trees[0];
        if (std::string(c.row) == "more.about") {
            EXPECT_NE(trees[0].find("Version 1.0.0"), std::string::npos) << trees[0];
        }
    }
}

// The texts and titles a view tree shows, in the tree's order.
std::vector<std::string> shownTexts(const std::string& tree) {
    static const std::regex shown(R"re("(?:text|title)":"((?:[^"\\]|\\.)*)")re");
    std::vector<std::string> texts;
    for (std::sregex_iterator it(tree.begin(), tree.end(), shown), end; it != end; ++it) {
        texts.push_back((*it)[1].str());
    }
    return texts;
}

// The language screen offers the languages whose tables ship. Choosing German, then Japanese on
// another folder, relabels the More and Accounts tabs at once: they show the texts a start in
// that language shows (the choice is kept), in the language's words and drawn with its script's
// glyphs (the navigation bars and first rows match pictures looked at; a missing font would
// draw boxes there).
TEST(OrvaneSessionTest, ChoosingALanguageRelabelsTheTabsAsAStartInItShowsThem) {
    struct Case {
        std::string code;
        std::vector<std::string> moreTexts;
        std::vector<std::string> accountsTexts;
    };
    const Case cases[] = {
        {"de", {R"(\"Mehr\")", "Sprache", "Deutsch", "Einstellungen"}, {"Konten", "Bearbeiten"}},
        {"ja", {R"(\"その他\")", "言語", "日本語", "設定"}, {"口座", "編集"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fnd::testing::TemporaryFolder folder;
        const fs::path data = folder.path() / "data";
        const fs::path more = folder.path() / "more.png";
        const fs::path accounts = folder.path() / "accounts.png";
        auto chosen = runProgram(
            {"--data", data.string()},
            "tap tab.4\nadvance 1\ntap more.language\nadvance 1\ntree\ntap language.row." + c.code +
                "\nadvance 1\ntree\nsnapshot " + more.string() + "\ntap tab.1\nadvance 1\ntree\n"
                "snapshot " + accounts.string() + "\nquit\n");
        ASSERT_EQ(chosen.status, 0) << chosen.output;
        std::vector<std::string> trees;
        std::string replies;
        splitReplies(chosen.output, trees, replies);
        EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
        ASSERT_EQ(trees.size(), 3u) << chosen.output;
        for (const char* shipped : {"de", "en", "es", "fr", "ja"}) {
            EXPECT_NE(trees[0].find(std::string("\"id\":\"language.row.") + shipped + "\""),
                      std::string::npos)
                << shipped;
        }
        EXPECT_EQ(trees[0].find("\"id\":\"language.row.ko\""), std::string::npos) << trees[0];
        for (const std::string& text : c.moreTexts) {
            EXPECT_NE(trees[1].find(text), std::string::npos) << text << "\n" << trees[1];
        }
        for (const std::string& text : c.accountsTexts) {
            EXPECT_NE(trees[2].find(text), std::string::npos) << text << "\n" << trees[2];
        }

        auto restarted = runProgram({"--data", data.string()},
                                    "tap tab.4\nadvance 1\ntree\ntap tab.1\nadvance 1\ntree\nquit\n");
        ASSERT_EQ(restarted.status, 0) << restarted.output;
        std::vector<std::string> again;
        replies.clear();
        splitReplies(restarted.output, again, replies);
        ASSERT_EQ(again.size(), 2u) << restarted.output;
        EXPECT_EQ(shownTexts(trees[1]), shownTexts(again[0]));
        EXPECT_EQ(shownTexts(trees[2]), shownTexts(again[1]));

        // The navigation bar and the first rows at the phone's 3x scale.
        const fnd::Rect top(0, 44 * 3, 375 * 3, 116 * 3);
        const std::vector<std::pair<fs::path, std::string>> pictures = {
            {more, "LanguageMore-" + c.code + ".png"},
            {accounts, "LanguageAccounts-" + c.code + ".png"}};
        for (const auto& [picture, golden] : pictures) {
            auto shown = cg::Image::imageWithContentsOfFile(picture);
            ASSERT_TRUE(shown) << picture;
            EXPECT_TRUE(cg::testing::matchesGolden(
                *shown->imageByCroppingToPixelRect(top),
                cg::testing::sourcePath("app/shell/program/testing/goldens/" + golden)));
        }
    }
}

// The goal widgets' store after two goals are saved in a fresh profile: the app-group suite's
// file, as the widget processes read it, holds both snapshots (decoded strictly), the open
// profile's key and that profile's access.
TEST(OrvaneSessionTest, TwoSavedGoalsReachTheGoalWidgetsSuite) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    auto run = runProgram({"--data", data.string()},
                          "tap tab.0\nadvance 2\ntap planner.goalsHint\nadvance 1\n"
                          "type goal.amount 250\nadvance 1\ntap goal.save\nadvance 2\n"
                          "tap goals.header.action\nadvance 1\ntype goal.amount 900\nadvance 1\n"
                          "tap goal.save\nadvance 2\ntree\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string group = "group.com.kestrix.Orvane.widgets";
    const fs::path file =
        data / "AppGroups" / group / "Library" / "Preferences" / (group + ".plist");
    auto suite = fnd::PropertyList::readFile(file);
    ASSERT_TRUE(suite.ok()) << file;
    const fnd::Value* list = suite->find("goalsArrayKey");
    ASSERT_TRUE(list && list->data()) << run.output;
    const std::string json(reinterpret_cast<const char*>(list->data()->bytes()),
                           list->data()->length());
    auto goals = orv::GoalWidgetJSON::decodeGoalWidgetModels(json);
    ASSERT_TRUE(goals) << json;
    ASSERT_EQ(goals->size(), 2u) << json;
    const fnd::Value* profile = suite->find("currentProfileIdKey");
    ASSERT_TRUE(profile && profile->isString());
    const std::string profileId = profile->stringOr({});
    EXPECT_FALSE(profileId.empty());
    for (const auto& goal : *goals) {
        EXPECT_EQ(goal.profileId, profileId);
    }
    const fnd::Value* access = suite->find("profilesPermissionKey");
    ASSERT_TRUE(access && access->find(profileId));
    EXPECT_TRUE(access->find(profileId)->isBool() && access->find(profileId)->boolValue());
}

namespace orv {
namespace {

// Everything the program writes holds the user's data: after every kind of write (the first
// start, exported reports, a backup, the search index, an imported statement, the logs and
// settings) every file of the data folder is the user's alone (no bits for group and others),
// every folder too, whatever umask the program was started with.
TEST(OrvaneSessionTest, EverythingTheProgramWritesIsTheUsersAlone) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    const ::mode_t umask = ::umask(022);
    struct RestoreUmask {
        ::mode_t umask;
        ~RestoreUmask() { ::umask(umask); }
    } restore{umask};
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    addMonthOfIncomeAndExpenses(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto writes = runProgram({"--data", data.string()},
                             "tap tab.3\nadvance 1\ntap reports.row.6\nadvance 2\n"
                             "tap report.export\nadvance 2\n"
                             "tap tab.4\nadvance 1\ntap more.backup\nadvance 1\n"
                             "tap backups.add\nadvance 2\nspotlight bakery\nquit\n");
    ASSERT_EQ(writes.status, 0) << writes.output;
    const fs::path statement = folder.path() / "statement.ofx";
    std::ofstream(statement, std::ios::binary)
        << "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
           "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
           "<OFX>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<STMTRS>\n<CURDEF>USD\n<BANKACCTFROM>\n"
           "<BANKID>1\n<ACCTID>CHK-1\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n"
           "<STMTTRN>\n<TRNTYPE>DEBIT\n<DTPOSTED>20240105120000\n<TRNAMT>-4.20\n<FITID>C1\n"
           "<NAME>Cafe\n<MEMO>Coffee\n</STMTTRN>\n</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>500.00\n"
           "<DTASOF>20240131120000\n</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n"
           "</OFX>\n";
    auto imported = runProgram({"--data", data.string()},
                               "open file://" + statement.string() +
                                   "\nadvance 1\ntap accounts.row.0.0\nadvance 2\n"
                                   "tap ofx.import\nadvance 2\nquit\n");
    ASSERT_EQ(imported.status, 0) << imported.output;

    // What the runs wrote, to make sure the walk below sees each kind.
    size_t files = 0;
    std::map<std::string, size_t> kinds;
    std::vector<std::string> open;
    for (auto it = fs::recursive_directory_iterator(data); it != fs::recursive_directory_iterator();
         ++it) {
        struct stat st {};
        ASSERT_EQ(::lstat(it->path().c_str(), &st), 0) << it->path();
        if (S_ISLNK(st.st_mode)) {
            continue;
        }
        const std::string relative = fs::relative(it->path(), data).string();
        if (S_ISREG(st.st_mode)) {
            ++files;
            ++kinds[it->path().extension().string()];
        }
        if ((st.st_mode & 077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
            open.push_back(relative + " " + mode);
        }
    }
    EXPECT_GT(files, 10u);
    EXPECT_GT(kinds[".back"], 0u) << "no backup was written";
    EXPECT_GT(kinds[".sqlite"], 0u) << "no search index was written";
    EXPECT_GT(kinds[".ofx"], 0u) << "no statement was kept";
    EXPECT_TRUE(open.empty()) << "readable by others: " << ::testing::PrintToString(open);
}

// The key of the profile's category named `name`; empty unless exactly one has the name.
std::string categoryKeyNamed(const fs::path& database, const std::string& name) {
    const auto rows = queryRows(database, "SELECT primaryKey FROM category WHERE name = ?", {name});
    return rows.size() == 1 ? rows[0][0] : std::string();
}

// The commands that add an expense of `digits` (typed on the amount row's keypad) under Food's
// Groceries from Wallet's register, starting on the accounts tab and coming back to it.
std::string registerExpenseCommands(const fs::path& database, const std::string& digits) {
    const auto key = [&](const std::string& name) { return categoryKeyNamed(database, name); };
    std::string typed;
    for (char digit : digits) {
        typed += std::string("tap calc.") + digit + "\n";
    }
    return "tap accounts.row.0.0\nadvance 1\ntap register.add\nadvance 1\ntap category." +
           key("Food") + "\nadvance 1\ntap category." + key("Groceries") +
           "\nadvance 1\ntap editor.amount.0\n" + typed +
           "tap editor.save\nadvance 1\ntap nav.back\nadvance 1\n";
}

// A restore in a running program: the accounts tab had shown the profile, a backup is made and
// restored from the backup list; afterwards the tab shows the restored profile's figures (no
// "Processing…"), and an expense of 7 added then moves the cash section and the assets total to
// −7 and shows under today's payments in the planner.
TEST(OrvaneSessionTest, AfterARestoreTheTabsShowTheRestoredProfilesFigures) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    auto run = runProgram({"--data", data.string()},
                          "tap tab.1\nadvance 1\ntap tab.4\nadvance 1\ntap more.backup\n"
                          "advance 1\ntap backups.add\nadvance 2\ntap backups.row.0\nadvance 2\n"
                          "tree\ntap Restore\nadvance 3\ntap tab.1\nadvance 2\ntree\n" +
                              registerExpenseCommands(databases.front(), "7") +
                              "advance 2\ntree\ntap tab.0\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 4u) << run.output;
    EXPECT_NE(trees[0].find("\"id\":\"Restore\""), std::string::npos) << trees[0];
    // Right after the restore: the restored figures, not the waiting header.
    EXPECT_EQ(trees[1].find("Processing"), std::string::npos) << trees[1];
    EXPECT_NE(viewNamed(trees[1], "accounts.header.assets", "accounts.header.").find("$0"),
              std::string::npos)
        << trees[1];
    // The expense made after it reaches the tab and the planner.
    EXPECT_EQ(trees[2].find("Processing"), std::string::npos) << trees[2];
    const std::string section = viewNamed(trees[2], "accounts.row.0.0", "accounts.header");
    EXPECT_NE(nodeAt(section, "\"id\":\"balanceLabel\"").find("($7)"), std::string::npos)
        << section;
    EXPECT_NE(viewNamed(trees[2], "accounts.header.assets", "accounts.header.").find("($7)"),
              std::string::npos)
        << trees[2];
    EXPECT_NE(trees[3].find("PAID"), std::string::npos) << trees[3];
    EXPECT_NE(trees[3].find("$7"), std::string::npos) << trees[3];
}

// Right after launch, before the accounts tab was ever shown, the transaction editor opened from
// the planner gives Wallet's balance on its account row, as the ledger counts it (−30).
TEST(OrvaneSessionTest, TheEditorShowsTheAccountsBalanceRightAfterLaunch) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const auto wallet = queryRows(databases.front(),
                                  "SELECT primaryKey FROM balance WHERE name = 'Wallet'");
    ASSERT_EQ(wallet.size(), 1u);
    execOnProfileDatabase(
        data, "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
              "`cashFlowPrimaryKey`) VALUES ('7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D', 30, " +
                  std::to_string(localNoon(-1)) + ", 0, '" + wallet[0][0] + "');");
    const auto key = [&](const std::string& name) {
        return categoryKeyNamed(databases.front(), name);
    };
    auto run = runProgram({"--data", data.string()},
                          "tap planner.add\nadvance 1\ntap category." + key("Food") +
                              "\nadvance 1\ntap category." + key("Groceries") +
                              "\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 1u) << run.output;
    const std::string account = viewNamed(trees[0], "editor.accountCell", "editor.");
    EXPECT_NE(account.find("Wallet"), std::string::npos) << trees[0];
    EXPECT_NE(account.find(R"(\"($30)\")"), std::string::npos) << account;
}

// The debt report of a profile with a month of income and expenses but no debt: the empty chart
// says there are no debts, not that there are no transactions.
TEST(OrvaneSessionTest, TheDebtReportOfAProfileWithoutDebtsSaysSo) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "").status, 0);
    addMonthOfIncomeAndExpenses(data);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    auto run = runProgram({"--data", data.string()},
                          "tap tab.3\nadvance 1\ntap reports.row.10\nadvance 2\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    ASSERT_EQ(trees.size(), 1u) << run.output;
    EXPECT_NE(trees[0].find(R"(\"no debts\")"), std::string::npos) << trees[0];
    EXPECT_EQ(trees[0].find("no transactions yet"), std::string::npos) << trees[0];
    const std::string notice = nodeAt(trees[0], "\"class\":\"ReportNoDataView\"");
    ASSERT_FALSE(notice.empty()) << trees[0];
    EXPECT_EQ(notice.find("\"hidden\":true"), std::string::npos) << notice;
}

// On a tablet the planner's add button opens the add flow in a popover; saving the expense
// closes the popover and lifts the fade, and the expense shows under today's payments.
TEST(OrvaneSessionTest, TheTabletPlannersAddPopoverClosesOnSave) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string(), "--device", "pad"}, "quit\n").status, 0);
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const auto key = [&](const std::string& name) {
        return categoryKeyNamed(databases.front(), name);
    };
    auto run = runProgram({"--data", data.string(), "--device", "pad"},
                          "tap planner.add\nadvance 1\ntap category." + key("Food") +
                              "\nadvance 1\ntap category." + key("Groceries") +
                              "\nadvance 1\ntap editor.amount.0\ntap calc.5\ntap editor.save\n"
                              "advance 2\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 1u) << run.output;
    EXPECT_EQ(trees[0].find("\"id\":\"editor.table\""), std::string::npos) << trees[0];
    EXPECT_EQ(trees[0].find("\"alpha\":0.5"), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("PAID"), std::string::npos) << trees[0];
    EXPECT_NE(nodeAt(trees[0], "\"id\":\"planner.total\"").find("planner.total"),
              std::string::npos)
        << trees[0];
}

// An overdrawn Wallet (an expense of 30 on an empty account) is drawn in the negative colour on
// the accounts tab: its amount "($30)" under the name is red, not the positive green.
TEST(OrvaneSessionTest, AnOverdrawnAccountsBalanceIsDrawnInTheNegativeColour) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const auto wallet = queryRows(databases.front(),
                                  "SELECT primaryKey FROM balance WHERE name = 'Wallet'");
    ASSERT_EQ(wallet.size(), 1u);
    execOnProfileDatabase(
        data, "INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionType`, "
              "`cashFlowPrimaryKey`) VALUES ('3D2C1B0A-4E5F-4A6B-8C7D-9E0F1A2B3C4D', 30, " +
                  std::to_string(localNoon(-1)) + ", 0, '" + wallet[0][0] + "');");
    const fs::path picture = folder.path() / "accounts.png";
    auto run = runProgram({"--data", data.string()},
                          "tap tab.1\nadvance 2\nsnapshot " + picture.string() + "\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    auto shown = cg::Image::imageWithContentsOfFile(picture);
    ASSERT_TRUE(shown);
    // The amount line of the first row: left half of the row, below the name (points 40 to
    // 190 across, 215 to 240 down on the phone at 3 pixels a point).
    int red = 0;
    int green = 0;
    for (int y = 215 * 3; y < 240 * 3; ++y) {
        for (int x = 40 * 3; x < 190 * 3; ++x) {
            const cg::Pixel pixel = shown->pixelAt(x, y);
            red += pixel.red > 120 && pixel.red > pixel.green + 60 && pixel.red > pixel.blue + 60;
            green += pixel.green > 90 && pixel.green > pixel.red + 40 &&
                     pixel.green > pixel.blue + 20;
        }
    }
    EXPECT_GT(red, 50) << "red pixels in the amount";
    EXPECT_EQ(green, 0) << "green pixels in the amount";
}

// The payee row's list opened from the transaction editor: a payee quick-added there is the
// editor's payee at once, and the saved expense keeps it.
TEST(OrvaneSessionTest, APayeeQuickAddedFromTheEditorIsItsPayee) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    const auto key = [&](const std::string& name) {
        return categoryKeyNamed(databases.front(), name);
    };
    auto run = runProgram({"--data", data.string()},
                          "tap tab.1\nadvance 1\ntap accounts.row.0.0\nadvance 1\n"
                          "tap register.add\nadvance 1\ntap category." + key("Food") +
                              "\nadvance 1\ntap category." + key("Groceries") +
                              "\nadvance 1\ntap menu.payee\nadvance 1\n"
                              "type guideList.search Corner Bakery\nadvance 1\n"
                              "tap guideList.fastAdd\nadvance 1\ntree\n"
                              "tap editor.amount.0\ntap calc.3\ntap editor.save\nadvance 1\n"
                              "quit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 1u) << run.output;
    // Back in the editor, the payee row shows the new payee.
    EXPECT_EQ(trees[0].find("\"id\":\"guideList.table\""), std::string::npos) << trees[0];
    EXPECT_NE(trees[0].find("Corner Bakery"), std::string::npos) << trees[0];
    const auto stored = queryRows(
        databases.front(),
        "SELECT p.name FROM transactions t JOIN payee p ON p.primaryKey = t.payeePrimaryKey "
        "WHERE t.isDeleted = 0 AND t.transactionType = 0");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0], "Corner Bakery");
}

// The share sheet of the create-and-share quick action offers the device's targets and Cancel;
// saving puts a whole copy of the backup into Documents and the sheet says where; Done closes it.
// A second sheet closes by Cancel without writing anything.
TEST(OrvaneSessionTest, TheShareSheetSavesToDocumentsSaysWhereAndCloses) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    ASSERT_EQ(runProgram({"--data", data.string()}, "quit\n").status, 0);
    auto run = runProgram({"--data", data.string()},
                          "shortcut com.kestrix.orvane.createAndShareBackup\nadvance 3\ntree\n"
                          "tap share.saveToDocuments\nadvance 1\ntree\ntap share.close\n"
                          "advance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 3u) << run.output;
    for (const char* id : {"share.saveToDocuments", "share.mail", "share.close"}) {
        EXPECT_NE(trees[0].find(std::string("\"id\":\"") + id + "\""), std::string::npos)
            << id << trees[0];
    }
    const std::string status = nodeAt(trees[1], "\"id\":\"share.status\"");
    const std::regex saved(R"re(Saved to Documents/([^\\"]+\.back))re");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(status, match, saved)) << status;
    const fs::path copy = data / "Documents" / match[1].str();
    ASSERT_TRUE(fs::exists(copy)) << copy;
    const auto backups = backupFilesIn(data);
    EXPECT_TRUE(std::any_of(backups.begin(), backups.end(), [&](const fs::path& backup) {
        return backup != copy && fileBytes(backup) == fileBytes(copy);
    })) << "the copy is one of the backups, whole";
    EXPECT_EQ(trees[2].find("\"id\":\"share.close\""), std::string::npos) << trees[2];

    const size_t files = backupFilesIn(data).size();
    auto cancelled = runProgram({"--data", data.string()},
                                "shortcut com.kestrix.orvane.createAndShareBackup\nadvance 3\n"
                                "tap share.close\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(cancelled.status, 0) << cancelled.output;
    trees.clear();
    replies.clear();
    splitReplies(cancelled.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 1u) << cancelled.output;
    EXPECT_EQ(trees[0].find("\"id\":\"share.close\""), std::string::npos) << trees[0];
    EXPECT_EQ(backupFilesIn(data).size(), files + 1) << "the new backup and no copy";
}

// An account made from the Accounts tab in Edit mode is listed at once (a second row under
// the fresh profile's Wallet, and in the profile), while the tab stays in Edit mode.
TEST(OrvaneSessionTest, AnAccountMadeInEditModeIsListedAtOnce) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    auto run = runProgram({"--data", data.string()},
                          "tap tab.1\nadvance 1\ntap accounts.edit\nadvance 1\ntree\n"
                          "tap accounts.add\nadvance 1\ntap addAccount.cash\nadvance 1\n"
                          "type accountEditor.name Holiday Savings\ntap accountEditor.save\n"
                          "advance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    EXPECT_EQ(replies.find("error"), std::string::npos) << replies;
    ASSERT_EQ(trees.size(), 2u) << run.output;
    const auto rows = [](const std::string& tree) {
        size_t count = 0;
        for (size_t at = tree.find("\"id\":\"accounts.row.0."); at != std::string::npos;
             at = tree.find("\"id\":\"accounts.row.0.", at + 1)) {
            ++count;
        }
        return count;
    };
    EXPECT_EQ(rows(trees[0]), 1u) << trees[0];
    // The editor closed, the tab is still in Edit mode, and the list shows the account.
    EXPECT_EQ(trees[1].find("\"id\":\"accountEditor.save\""), std::string::npos) << trees[1];
    EXPECT_NE(trees[1].find("\"id\":\"accounts.done\""), std::string::npos) << trees[1];
    EXPECT_EQ(rows(trees[1]), 2u) << trees[1];
    const auto databases = filesNamed(data, "database.sql");
    ASSERT_EQ(databases.size(), 1u);
    EXPECT_EQ(queryRows(databases.front(),
                        "SELECT name FROM balance WHERE name = 'Holiday Savings'")
                  .size(),
              1u);
}

// On a tablet the More tab's Themes sheet is a popover over the faded menu, without a Close:
// a tap beside it (as a person taps the dimmed screen) closes it and lifts the fade, and the
// menu takes taps again.
TEST(OrvaneSessionTest, TheTabletsThemesSheetClosesByATapBesideIt) {
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    auto run = runProgram({"--data", data.string(), "--device", "pad"},
                          "tap tab.4\nadvance 1\ntap more.theme\nadvance 1\ntree\n"
                          "tap-outside\nadvance 1\ntree\ntap-outside\n"
                          "tap more.language\nadvance 1\ntree\nquit\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> trees;
    std::string replies;
    splitReplies(run.output, trees, replies);
    ASSERT_EQ(trees.size(), 3u) << run.output;
    // The faded menu and tab bar are two more views at half alpha (some of the menu's pictures
    // always are).
    const auto halfAlpha = [](const std::string& tree) {
        const std::string key = "\"alpha\":0.5";
        size_t count = 0;
        for (size_t at = tree.find(key); at != std::string::npos; at = tree.find(key, at + 1)) {
            const size_t after = at + key.size();
            count += after < tree.size() && !std::isdigit(static_cast<unsigned char>(tree[after]));
        }
        return count;
    };
    EXPECT_NE(trees[0].find("\"id\":\"themes.table\""), std::string::npos) << trees[0];
    EXPECT_EQ(trees[1].find("\"id\":\"themes.table\""), std::string::npos) << trees[1];
    EXPECT_EQ(halfAlpha(trees[0]), halfAlpha(trees[1]) + 2);
    // With nothing left to close, the second tap beside is refused.
    EXPECT_NE(replies.find("error: no popover shows"), std::string::npos) << replies;
    EXPECT_NE(trees[2].find("\"id\":\"language.table\""), std::string::npos) << trees[2];
}

using orv::testing::cloudStoreAnswer;

bool eventuallyTrue(const std::function<bool()>& condition, double seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// With the cloud services configured (--cloud-config, kept in the data folder), the program
// registers the device with their push service at start and holds its stream: a push the
// service sends reaches the application, which the host prints; after a restart without the
// flag the same registration takes the pushes sent while the program was away, in order.
TEST(OrvaneSessionTest, CloudServicesPushesReachTheProgramAcrossARestart) {
    fnd::testing::CloudServerProcess server;
    ASSERT_FALSE(server.url().empty()) << server.startError();
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    const fs::path config = folder.path() / "C.json";
    std::ofstream(config) << R"({"CLOUD_SERVICES_URL": ")" << server.url()
                          << R"(", "CLOUD_SERVICES_CA_FILE": ")" << server.caFile() << R"("})";
    const std::string devices = "SELECT COUNT(*) FROM push_devices";
    const std::string waiting = "SELECT COUNT(*) FROM push_pending";
    auto push = [&](const std::string& token, int n) {
        return server
            .control("POST", "/push",
                     R"({"token": ")" + token + R"(", "payload": {"n": )" + std::to_string(n) +
                         "}}")
            .status;
    };
    // Once the service has written every push to the stream, the host's next commands hand them
    // on (the host turns the main loop at each command).
    auto handOn = [&](const fnd::testing::PipedProgram& program) {
        EXPECT_TRUE(eventuallyTrue([&] { return cloudStoreAnswer(server, waiting) == "0"; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return finishRun(program, "advance 1\nadvance 1\nquit\n");
    };

    auto first = fnd::testing::startPipedProgram(
        ORVANE_BINARY, {"--data", data.string(), "--cloud-config", config.string()}, {});
    ASSERT_TRUE(eventuallyTrue([&] { return cloudStoreAnswer(server, devices) == "1"; }));
    const std::string token = cloudStoreAnswer(server, "SELECT token FROM push_devices");
    ASSERT_EQ(token.size(), 64u);
    ASSERT_TRUE(eventuallyTrue([&] { return server.requestsTo("/push/v1/stream", 0) >= 1; }));
    ASSERT_EQ(push(token, 1), 200);
    const auto run = handOn(first);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("remote-notification {\"n\":1}\n"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(data / "Library/Application Support/CloudServicesCA.pem"));

    ASSERT_EQ(push(token, 2), 200);
    ASSERT_EQ(push(token, 3), 200);
    auto again = fnd::testing::startPipedProgram(ORVANE_BINARY, {"--data", data.string()}, {});
    const auto next = handOn(again);
    EXPECT_EQ(next.status, 0) << next.output;
    const auto second = next.output.find("remote-notification {\"n\":2}\n");
    const auto third = next.output.find("remote-notification {\"n\":3}\n");
    ASSERT_NE(second, std::string::npos) << next.output;
    ASSERT_NE(third, std::string::npos) << next.output;
    EXPECT_LT(second, third);
    EXPECT_EQ(cloudStoreAnswer(server, devices), "1");
    EXPECT_EQ(cloudStoreAnswer(server, "SELECT token FROM push_devices"), token);
}

// `orvane --cloud-config C.json` builds the shared cloud service from those settings at launch
// and installs the interface client's delegate; the device's identifier is made once, kept
// sealed in the data folder's keychain and the same after a restart. Over the same settings,
// the interface answers a new address with status 0, and its out-of-date reply is heard once:
// the next call completes at once with the deprecated error and never reaches the server.
TEST(OrvaneSessionTest, TheCloudServiceIsBuiltFromItsSettingsAndHearsTheOutOfDateReplyOnce) {
    fnd::testing::CloudServerProcess server;
    ASSERT_FALSE(server.url().empty()) << server.startError();
    fnd::testing::TemporaryFolder folder;
    const fs::path data = folder.path() / "data";
    orv::testing::seedFirstRunGuideShown(data);
    std::map<std::string, std::string> values;
    nlohmann::json settings = nlohmann::json::object();
    for (const char* key : {"AWS_REGION", "AWS_IDENTITY_POOL_ID", "AWS_USER_POOL_ID",
                            "AWS_USER_POOL_APP_CLIENT_ID", "AWS_ENDPOINT_URL", "AWS_PINPOINT_APP_ID",
                            "AWS_S3_BUCKET", "CLOUD_SERVICES_URL", "CLOUD_SERVICES_CA_FILE"}) {
        values[key] = server.clientConfig(key);
        settings[key] = values[key];
    }
    const fs::path config = folder.path() / "C.json";
    std::ofstream(config) << settings.dump();

    const auto first = finishRun(
        fnd::testing::startPipedProgram(
            ORVANE_BINARY, {"--headless", "--data", data.string(), "--cloud-config", config.string()}, {}),
        "quit\n");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(occurrencesInLogs(data, "AppDelegate: The interface client's delegate is installed; "
                                      "endpoint " + server.url() + "/api"),
              1u);
    const fs::path keychainFile = data / "Library/Keychains/keychain.plist";
    fnd::KeychainQuery query;
    query.service = "Orvane";
    query.account = "Orvane_DeviceId";
    const auto deviceId = fnd::Keychain(keychainFile).copyPassword(query);
    ASSERT_TRUE(deviceId.ok());
    EXPECT_EQ(deviceId->size(), 36u);
    std::ifstream keychainText(keychainFile, std::ios::binary);
    const std::string sealed((std::istreambuf_iterator<char>(keychainText)), {});
    EXPECT_EQ(sealed.find(*deviceId), std::string::npos);

    const auto second = finishRun(
        fnd::testing::startPipedProgram(ORVANE_BINARY, {"--headless", "--data", data.string()}, {}),
        "quit\n");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(fnd::Keychain(keychainFile).copyPassword(query).valueOr(""), *deviceId);
    EXPECT_GE(occurrencesInLogs(data, *deviceId), 2u);  // logged at each launch
    EXPECT_EQ(occurrencesInLogs(data, "AppDelegate: The interface client's delegate is installed; "
                                      "endpoint " + server.url() + "/api"),
              2u);

    // The same settings in this process.
    aws::CloudServices::setSettingsLookup([values](const std::string& key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    });
    OVOrvaneCloudService service(OVOrvaneCloudServiceConfiguration::defaultServerConfiguration());
    auto sessionSettings = OVAppSessionSettings::create();
    auto delegate = std::make_shared<OVAPIClientDelegateImpl>(sessionSettings, nullptr,
                                                              service.credentialsProvider());
    service.apiClient()->setDelegate(delegate);
    int posted = 0;
    auto observer = fnd::NotificationCenter::defaultCenter().addObserver(
        std::string(OVAPIClient::kDeprecatedApiNotification), [&](const fnd::Notification&) { ++posted; });
    auto send = [&](std::shared_ptr<OVAPIRequestProtocol> request) {
        std::shared_ptr<OVAPIResponse> reply;
        service.apiClient()->sendRequest(request, [&](const auto& response) {
            fnd::DispatchQueue::main().async([&reply, response] { reply = response; });
        });
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return reply != nullptr; }, 30));
        return reply;
    };
    testing::LogCapture log;
    const auto verified = send(std::make_shared<OVAPIVerifyEmailRequest>("first.user@example.com"));
    ASSERT_TRUE(verified);
    EXPECT_FALSE(verified->isFailed());
    EXPECT_EQ(verified->status(), 0);

    const auto deprecated = send(std::make_shared<OVTestAPIRequest>());
    ASSERT_TRUE(deprecated);
    EXPECT_EQ(deprecated->status(), 1);
    EXPECT_EQ(deprecated->apiError()->type(), "Base/DeprecatedApi");
    fnd::RunLoop::main().runUntil([&] { return posted > 0; }, 5);
    const long long logged = server.requestLogEnd();
    const auto refused = send(std::make_shared<OVAPIVerifyEmailRequest>("second.user@example.com"));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isFailed());
    EXPECT_EQ(refused->error()->domain, kOrvaneAccountErrorDomain);
    EXPECT_EQ(refused->error()->code, 0);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(server.requestsTo("/api/sync/verify-email", logged), 0);
    EXPECT_EQ(server.requestsTo("/api/sync/verify-email", 0), 1);
    EXPECT_EQ(server.requestsTo("/api/test/error-deprecated-api", 0), 1);
    fnd::NotificationCenter::defaultCenter().removeObserver(observer);
    aws::CloudServices::setSettingsLookup(nullptr);

    bool maskedEmail = false;
    for (const auto& line : log.messages()) {
        EXPECT_EQ(line.find("user@example.com"), std::string::npos) << line;
        maskedEmail = maskedEmail || (line.find("Email") != std::string::npos &&
                                      line.find("*** IGNORED VALUE (Not Nil) ***") != std::string::npos);
    }
    EXPECT_TRUE(maskedEmail);
}

// Two devices of one iCloud account on one orvane-cloud: the program started on two data folders
// (B a copy of A, so that both hold the same profile) with a client configuration each, naming
// the account with a device token of its own.
class TwoDevicesOnOneServer {
public:
    struct Device {
        fnd::testing::PipedProgram program;
        fnd::testing::PipedLines lines;
    };

    explicit TwoDevicesOnOneServer(const fs::path& folder) : folder_(folder) {}

    fnd::testing::CloudServerProcess& server() { return server_; }

    // A client configuration signing a data folder in to the account "local".
    fs::path configuration(const std::string& name) {
        const auto account = server_.control("POST", "/icloud/accounts", R"({"name": "local"})");
        EXPECT_EQ(account.status, 200) << account.body;
        const fs::path file = folder_ / (name + ".json");
        std::ofstream(file) << R"({"CLOUD_SERVICES_URL": ")" << server_.url()
                            << R"(", "CLOUD_SERVICES_CA_FILE": ")" << server_.caFile()
                            << R"(", "CLOUDKIT_API_TOKEN": ")"
                            << server_.clientConfig("CLOUDKIT_API_TOKEN")
                            << R"(", "ICLOUD_CONTAINER_IDENTIFIER": ")"
                            << server_.clientConfig("ICLOUD_CONTAINER_IDENTIFIER")
                            << R"(", "ICLOUD_ACCOUNT": )" << account.body << "}";
        return file;
    }

    // Each device's shared-file store apart, so that only the server can carry a value.
    Device start(const fs::path& data, const std::string& name) {
        auto program = fnd::testing::startPipedProgram(
            ORVANE_BINARY,
            {"--data", data.string(), "--cloud-config", configuration(name).string()},
            {"ORVANE_ICLOUD_HOME=" + (folder_ / ("icloud-" + name)).string()});
        return Device{program, fnd::testing::PipedLines(program.output)};
    }

    // Sends `command` and answers the host's reply to it (the first line after it that starts
    // with "ok" or "error"), "(none)" when none came.
    static std::string ask(Device& device, const std::string& command) {
        const std::string line = command + "\n";
        [[maybe_unused]] auto written = ::write(device.program.input, line.data(), line.size());
        while (auto reply = device.lines.next(60)) {
            if (reply->rfind("ok", 0) == 0 || reply->rfind("error", 0) == 0) {
                return *reply;
            }
        }
        return "(none)";
    }

private:
    fs::path folder_;
    fnd::testing::CloudServerProcess server_;
};

// A value set in A reaches B once B synchronizes, and so does the budget period A's settings
// mirror, which B's open profile adopts; a change B has not sent yet wins over A's.
TEST(OrvaneSessionTest, TwoDevicesShareTheKeyValueStoreThroughTheCloudServer) {
    fnd::testing::TemporaryFolder folder;
    TwoDevicesOnOneServer devices(folder.path());
    ASSERT_FALSE(devices.server().url().empty()) << devices.server().startError();
    const fs::path dataA = folder.path() / "a";
    const fs::path dataB = folder.path() / "b";
    ASSERT_EQ(runProgram({"--data", dataA.string()}, "quit\n").status, 0);
    fs::copy(dataA, dataB, fs::copy_options::recursive);

    auto a = devices.start(dataA, "a");
    auto b = devices.start(dataB, "b");
    using D = TwoDevicesOnOneServer;
    EXPECT_EQ(D::ask(a, "kvs set shared {\"from\": \"A\", \"n\": 1}"), "ok");
    EXPECT_EQ(D::ask(a, "kvs sync"), "ok");
    EXPECT_EQ(D::ask(b, "kvs get shared"), "ok null");
    EXPECT_EQ(D::ask(b, "kvs sync"), "ok");
    EXPECT_EQ(D::ask(b, "kvs get shared"), R"(ok {"from": "A", "n": 1})");

    // The budget period, picked on A's budget tab.
    for (const char* step : {"tap tab.2", "advance 1", "tap budget.period", "advance 1",
                             "tap budgetPeriod.type.2", "advance 1"}) {
        EXPECT_EQ(D::ask(a, step), "ok") << step;
    }
    EXPECT_EQ(D::ask(b, "kvs sync"), "ok");

    // B's change, not yet sent, against A's sent one.
    EXPECT_EQ(D::ask(b, "kvs set shared \"B's\""), "ok");
    EXPECT_EQ(D::ask(a, "kvs set shared \"A's\""), "ok");
    EXPECT_EQ(D::ask(a, "kvs sync"), "ok");
    EXPECT_EQ(D::ask(b, "kvs sync"), "ok");
    EXPECT_EQ(D::ask(b, "kvs get shared"), R"(ok "B's")");
    EXPECT_EQ(D::ask(a, "kvs sync"), "ok");
    EXPECT_EQ(D::ask(a, "kvs get shared"), R"(ok "B's")");

    const std::string route = "/database/1/" +
                              devices.server().clientConfig("ICLOUD_CONTAINER_IDENTIFIER") +
                              "/development/private/kvs/values";
    EXPECT_GE(devices.server().requestsTo(route, 0), 8);

    const auto endA = finishRun(a.program, "quit\n");
    const auto endB = finishRun(b.program, "quit\n");
    EXPECT_EQ(endA.status, 0) << endA.output;
    EXPECT_EQ(endB.status, 0) << endB.output;
    for (const fs::path& data : {dataA, dataB}) {
        const auto settings = filesNamed(data, "SettingsData.plist");
        ASSERT_EQ(settings.size(), 1u) << data;
        const auto handler = orv::SettingsHandler::initWithSettingsFilePath(settings.front());
        EXPECT_EQ(handler->budgetFiltrPeriod(), 2) << data;
    }
}

// In a child test process of its own (the program's registrations are once a process): the
// program's start-up offers the family-sync introduction to the presenter that will show it,
// which no flow is yet: by its id and by its route, whose handlers the screen then calls.
TEST(OrvaneSessionTest, DISABLED_StartUpOffersTheFamilySyncIntroduction) {
    const fs::path data = fnd::testing::childEnvironment("ORVANE_FAMILY_SYNC_DATA");
    ASSERT_FALSE(data.empty());
    fnd::RunLoop::main().bindCurrentThread();
    fnd::Sandbox::setRoot(data);
    AppStartup::registerServices();
    EXPECT_TRUE(ControllerRegistry::contains(FSAdViewController::kClassName));
    int activations = 0;
    routes::FamilySyncIntroduction route;
    route.onActivate = [&activations] { ++activations; };
    auto screen = std::dynamic_pointer_cast<FSAdViewController>(Navigator::make(route));
    ASSERT_TRUE(screen);
    screen->activateButtonClick();
    EXPECT_EQ(activations, 1);
}

TEST(OrvaneSessionTest, TheStartUpOffersTheFamilySyncIntroduction) {
    fnd::testing::TemporaryFolder folder;
    fnd::testing::ChildTestProcess child(
        "OrvaneSessionTest.DISABLED_StartUpOffersTheFamilySyncIntroduction",
        {{"ORVANE_FAMILY_SYNC_DATA", folder.path().string()}});
    EXPECT_TRUE(child.wait());
}

}  // namespace
}  // namespace orv
