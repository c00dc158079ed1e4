// The Today widget's bridge across two processes: the program (headless, on a data folder)
// writes the widget's data when it resigns and applies the widget's requests when it becomes
// active; this test process stands for the extension, reading and recording through the
// extension's own logic on the same data folder.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "app/shell/program/ProgramTestData.h"
#include "app/shell/program/testing/RunningProgram.h"
#include "app/shell/program/testing/SessionDatabase.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "extensions/today/logic/TodayWidgetLogic.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Image.h"

namespace {

namespace fs = std::filesystem;
using orv::TodayContract;

using TodayRows = orv::testing::Rows;
using orv::testing::execute;
using orv::testing::query;

using orv::testing::RunningProgram;

// A picture file the profile keeps as a custom icon.
void writePicture(const fs::path& file) {
    fs::create_directories(file.parent_path());
    const auto picture =
        cg::Image::imageWithPixels(8, 8, std::vector<cg::Pixel>(64, {200, 40, 40, 255}));
    std::ofstream out(file, std::ios::binary);
    const auto png = picture->pngData();
    out.write(reinterpret_cast<const char*>(png.bytes()), static_cast<std::streamsize>(png.length()));
}

// Midnight of the day `days` after today, plus `hours`.
double todayDayAt(int64_t days, double hours) {
    auto calendar = fnd::Calendar::currentCalendar();
    const auto now = fnd::Date::now();
    const auto day = calendar->dateByAddingUnit(fnd::CalendarUnitDay, days, now).value_or(now);
    return calendar->startOfDayForDate(day).timeIntervalSince1970() + hours * 3600;
}

// Picture names whose file names (with ".png") have 21 and 22 characters.
const std::string kShortPicture(17, 's');
const std::string kCustomPicture(18, 'c');

// A data folder with reminders at lead setting 0 (7 days ahead), six cash accounts (the first
// start's wallet and five more) and three cards, two of them with custom pictures, and four
// monthly expense plans due yesterday, today, tomorrow and in 8 days.
class TodayBridgeSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = folder.path() / "data";
        writeSettings();
        {
            RunningProgram first(data);
            ASSERT_EQ(first.send(""), "ok");
            ASSERT_EQ(first.finish(), 0);
        }
        const TodayRows profiles =
            query(data / "Documents" / ".accounts.sql", "SELECT `primaryKey` FROM `account`");
        ASSERT_EQ(profiles.size(), 1u);
        key = profiles[0][0];
        database = data / "Documents" / ("." + key) / "database.sql";
        const TodayRows wallet = query(
            database, "SELECT `primaryKey`, `currencyKey` FROM `balance` WHERE `balanceType` = 0");
        ASSERT_EQ(wallet.size(), 1u);
        walletKey = wallet[0][0];
        for (int i = 1; i <= 8; ++i) {
            const bool card = i > 5;
            const std::string name = card ? "Card" + std::to_string(i - 5) : "Cash" + std::to_string(i + 1);
            const std::string image = i == 1 ? kShortPicture : i == 2 ? kCustomPicture : "";
            accountKeys[name] = "0000000" + std::to_string(i) + "-0000-4000-8000-000000000000";
            execute(database,
                         "INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`, `indexNumber`, "
                         "`currencyKey`, `imageName`) VALUES ('" + accountKeys[name] + "', '" + name +
                             "', " + (card ? "1" : "0") + ", " + std::to_string(i) + ", '" +
                             wallet[0][1] + "', '" + image + "')");
        }
        const fs::path icons = data / "Documents" / ("." + key) / "CustomGuideImages";
        writePicture(icons / (kShortPicture + ".png"));
        writePicture(icons / (kCustomPicture + ".png"));

        RunningProgram plans(data);
        ASSERT_EQ(plans.send(""), "ok");
        for (const auto& [name, days] : std::vector<std::pair<std::string, int>>{
                 {"Yesterday", -1}, {"Today", 0}, {"Tomorrow", 1}, {"Later", 8}}) {
            const std::string answer =
                plans.send("plan add " + std::to_string(40 + days + 1) + " " + std::to_string(days) + " " + name);
            ASSERT_TRUE(answer.starts_with("ok ")) << answer;
            planKeys[name] = answer.substr(3);
        }
        ASSERT_EQ(plans.finish(), 0);

        previousRoot = fnd::Sandbox::root();
        fnd::Sandbox::setRoot(data);
        orv::TodayWidgetAddLogic::resetCachedValues();
        container = orv::TodayWidgetAddLogic::applicationGroupContainerURL();
        ASSERT_FALSE(container.empty());
    }
    void TearDown() override {
        orv::TodayWidgetAddLogic::resetCachedValues();
        if (!previousRoot.empty()) {
            fnd::Sandbox::setRoot(previousRoot);
        }
    }

    void writeSettings() {
        const fs::path file = orv::testing::settingsFileIn(data);
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(fnd::PropertyList::writeFile(
            fnd::Value::dictionary({{"firstRunGuideShowed", fnd::Value(true)},
                                    {"notifiedSettings", fnd::Value::integer(0)}}),
            file));
    }

    std::shared_ptr<fnd::UserDefaults> suite() const {
        auto shared = orv::TodayWidgetAddLogic::suite();
        shared->synchronize();
        return shared;
    }
    std::vector<orv::TodayReminderEntry> notifications() const {
        return orv::decodeTodayEntries<orv::TodayReminderEntry>(
            orv::TodayFiles::readArray(container / TodayContract::kNotificationsFile), "test");
    }
    std::vector<std::string> requestFiles() const {
        std::vector<std::string> left;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(container / key, error)) {
            const std::string name = entry.path().filename().string();
            if (name.find(".xml") != std::string::npos && name != "addActions.rejected.xml") {
                left.push_back(name);
            }
        }
        return left;
    }
    // The reminder entry of the plan at the local day `days` after today.
    orv::TodayTransaction item(const std::string& plan, int64_t days) const {
        orv::TodayTransaction found;
        for (const auto& entry : notifications()) {
            if (entry.planpk == planKeys.at(plan) && entry.date == todayDayAt(days, 12)) {
                found.name = entry.name;
                found.date = fnd::Date(entry.date);
                found.planPrimaryKey = entry.planpk;
            }
        }
        EXPECT_FALSE(found.name.empty()) << plan << " " << days;
        return found;
    }
    std::shared_ptr<orv::TodayCategory> firstCategory() const {
        const auto categories = orv::TodayWidgetAddLogic::getCategoryArray();
        return categories.empty() ? nullptr : categories.front();
    }
    std::shared_ptr<orv::TodayBalance> wallet() const {
        for (const auto& account : orv::TodayWidgetAddLogic::getBalanceArray()) {
            if (account->primaryKey == walletKey) {
                return account;
            }
        }
        return nullptr;
    }
    // Quick adds of the transactions table: key → sum.
    std::map<std::string, std::string> storedSums(const std::vector<std::string>& keys) const {
        std::map<std::string, std::string> sums;
        for (const auto& each : keys) {
            for (const auto& row : query(database, "SELECT `sum` FROM `transactions` WHERE "
                                                        "`isDeleted` = 0 AND `primaryKey` = '" +
                                                            each + "'")) {
                sums[each] = row[0];
            }
        }
        return sums;
    }
    std::vector<std::string> addedIds() const {
        std::vector<std::string> ids;
        for (const auto& entry : orv::decodeTodayEntries<orv::TodayAddActionEntry>(
                 orv::TodayFiles::readArray(container / key / TodayContract::kAddActionsFile),
                 "test")) {
            ids.push_back(entry.id);
        }
        return ids;
    }

    fnd::testing::TemporaryFolder folder;
    fs::path data;
    fs::path previousRoot;
    fs::path container;
    std::string key;
    fs::path database;
    std::string walletKey;
    std::map<std::string, std::string> accountKeys;
    std::map<std::string, std::string> planKeys;
};

// The program publishes the plans, the accounts and the pictures; the extension's logic reads
// them, records what the user does, and the program's next activation applies it to the ledger.
TEST_F(TodayBridgeSessionTest, TheWidgetsRequestsReachTheLedgerThroughTheSharedFiles) {
    {
        RunningProgram program(data);
        ASSERT_EQ(program.send(""), "ok");
        ASSERT_EQ(program.send("resign"), "ok");
        ASSERT_EQ(program.finish(), 0);
    }
    auto shared = suite();
    EXPECT_EQ(shared->stringForKey(TodayContract::kAccountPkKey), key);
    EXPECT_EQ(shared->integerForKey(TodayContract::kShowTransactionsCountKey), 3);
    EXPECT_EQ(shared->integerForKey(TodayContract::kNotificationDaysCountKey), 7);
    EXPECT_EQ(shared->integerForKey(TodayContract::kThemeIndexKey), 0);
    EXPECT_TRUE(shared->objectForKey(TodayContract::kLastUpdateKey).isDate());

    // What the widget lists: the overdue plan, today's and tomorrow's, not the one in 8 days.
    std::vector<std::pair<std::string, double>> listed;
    for (const auto& each : orv::TodayWidgetLogic::transactions()) {
        listed.emplace_back(each->name, each->date.timeIntervalSince1970());
        EXPECT_EQ(each->isExpense, true);
        EXPECT_EQ(each->isSinglePlan, false);
    }
    ASSERT_EQ(listed.size(), 3u) << ::testing::PrintToString(listed);
    EXPECT_EQ(listed[0].second, todayDayAt(-1, 12));
    EXPECT_EQ(listed[1].second, todayDayAt(0, 12));
    EXPECT_EQ(listed[2].second, todayDayAt(1, 12));
    // The list file holds each plan's reminders of the next months too.
    size_t yesterdays = 0;
    for (const auto& entry : notifications()) {
        yesterdays += entry.planpk == planKeys["Yesterday"];
    }
    EXPECT_EQ(yesterdays, 4u);

    // Accounts: five cash, two cards, the sixth cash, the third card.
    std::vector<std::string> accounts;
    for (const auto& each : orv::TodayWidgetAddLogic::getBalanceArray()) {
        accounts.push_back(each->name + (each->balanceType == 1 ? " card" : ""));
    }
    const std::string walletName =
        query(database, "SELECT `name` FROM `balance` WHERE `primaryKey` = '" + walletKey + "'")[0][0];
    EXPECT_EQ(accounts, (std::vector<std::string>{walletName, "Cash2", "Cash3", "Cash4", "Cash5",
                                                  "Card1 card", "Card2 card", "Cash6", "Card3 card"}));
    // Pictures: the 22-character file name is copied, cut to the circle; the 21 is not.
    const fs::path balanceIcons = container / key / TodayContract::kBalanceIconsFolder;
    EXPECT_FALSE(fs::exists(balanceIcons / (kShortPicture + ".png")));
    const auto copied = cg::Image::imageWithContentsOfFile(balanceIcons / (kCustomPicture + ".png"));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->pixelAt(0, 0).alpha, 0);
    EXPECT_EQ(copied->pixelAt(84, 84).alpha, 255);
    // 56 points at the phone's scale of 3.
    EXPECT_EQ(copied->pixelWidth(), 168);
    EXPECT_EQ(copied->pixelHeight(), 168);

    // The user's actions in the widget.
    const auto category = firstCategory();
    const auto account = wallet();
    ASSERT_TRUE(category && account);
    using Action = orv::TodayTransactionAction;
    orv::TodayWidgetLogic::perform(Action::paid(), item("Today", 0), nullptr);
    orv::TodayWidgetLogic::perform(Action::later(3), item("Tomorrow", 1), nullptr);
    const auto monthAhead = fnd::Calendar::currentCalendar()
                                ->dateByAddingUnit(fnd::CalendarUnitMonth, 1,
                                                   fnd::Date(todayDayAt(-1, 12)))
                                ->timeIntervalSince1970();
    orv::TodayTransaction second;
    for (const auto& entry : notifications()) {
        if (entry.planpk == planKeys["Yesterday"] && entry.date == monthAhead) {
            second.name = entry.name;
            second.date = fnd::Date(entry.date);
            second.planPrimaryKey = entry.planpk;
        }
    }
    ASSERT_FALSE(second.name.empty());
    orv::TodayWidgetLogic::perform(Action::remove(true), second, nullptr);
    orv::TodayWidgetLogic::perform(Action::remove(false), item("Later", 8), nullptr);
    orv::TodayWidgetLogic::perform(Action::info(), item("Yesterday", -1), nullptr);
    ASSERT_TRUE(orv::TodayWidgetAddLogic::saveTransactionWithCategory(*category, *account, -12.5));
    ASSERT_TRUE(orv::TodayWidgetAddLogic::saveTransactionWithCategory(*category, *account, 25));
    const auto ids = addedIds();
    ASSERT_EQ(ids.size(), 2u);
    // The widget's own copy: paid, moved, deleted at once.
    listed.clear();
    for (const auto& each : orv::TodayWidgetLogic::transactions()) {
        listed.emplace_back(each->name, each->date.timeIntervalSince1970());
    }
    ASSERT_EQ(listed.size(), 2u) << ::testing::PrintToString(listed);
    EXPECT_EQ(listed[0].second, todayDayAt(-1, 12));
    EXPECT_EQ(listed[1].second, todayDayAt(3, 0));

    RunningProgram program(data);
    ASSERT_EQ(program.send(""), "ok");
    ASSERT_EQ(program.send("active"), "ok");
    EXPECT_EQ(requestFiles(), std::vector<std::string>{}) << "requests left";
    // The quick adds, under the extension's ids, with their signs.
    EXPECT_EQ(storedSums(ids), (std::map<std::string, std::string>{{ids[0], "-12.5"}, {ids[1], "25.0"}}));
    const auto transactions = program.lines("txn list");
    std::string listedText;
    for (const auto& line : transactions) {
        listedText += line + "\n";
    }
    EXPECT_NE(listedText.find(ids[0] + "\t-12.50\t"), std::string::npos) << listedText;
    EXPECT_NE(listedText.find(ids[1] + "\t25.00\t"), std::string::npos) << listedText;
    // Today's occurrence is paid: a registered row of that plan at its date.
    EXPECT_EQ(query(database, "SELECT COUNT(*) FROM `transactions` WHERE `isDeleted` = 0 AND "
                                   "`transactionClassType` = 0 AND `planPrimaryKey` = '" +
                                       planKeys["Today"] + "'"),
              (TodayRows{{"1"}}));

    // The reminders now: yesterday's plan ends after its overdue occurrence, tomorrow's moved
    // to the third day keeping its time, the one in 8 days skipped, today's paid.
    const auto plans = program.lines("plan list");
    std::map<std::string, std::vector<std::string>> datesOf;
    for (const auto& line : plans) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        const auto second_tab = line.find('\t', tab + 1);
        datesOf[line.substr(0, tab)].push_back(line.substr(tab + 1, second_tab - tab - 1));
    }
    const auto localDay = [](double seconds) {
        const std::time_t at = static_cast<std::time_t>(seconds);
        std::tm local{};
        ::localtime_r(&at, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
        return std::string(text);
    };
    EXPECT_EQ(datesOf[planKeys["Yesterday"]], std::vector<std::string>{localDay(todayDayAt(-1, 12))});
    const auto& today = datesOf[planKeys["Today"]];
    EXPECT_TRUE(std::find(today.begin(), today.end(), localDay(todayDayAt(0, 12))) == today.end());
    const auto& later = datesOf[planKeys["Later"]];
    EXPECT_TRUE(std::find(later.begin(), later.end(), localDay(todayDayAt(8, 12))) == later.end());
    EXPECT_FALSE(later.empty());
    bool movedSeen = false;
    for (const auto& [each, dates] : datesOf) {
        movedSeen = movedSeen || (each != planKeys["Tomorrow"] &&
                                  std::find(dates.begin(), dates.end(), localDay(todayDayAt(3, 12))) != dates.end());
    }
    EXPECT_TRUE(movedSeen) << ::testing::PrintToString(plans);
    const auto& tomorrow = datesOf[planKeys["Tomorrow"]];
    EXPECT_TRUE(std::find(tomorrow.begin(), tomorrow.end(), localDay(todayDayAt(1, 12))) == tomorrow.end());
    // The info action's link opens the edit screen of the occurrence it named (yesterday's 40);
    // the suite keeps the occurrence.
    ASSERT_EQ(program.send("open orvane-today://tw_edit_transaction"), "ok");
    ASSERT_EQ(program.send("advance 1"), "ok");
    const std::string editor = program.send("tree");
    EXPECT_NE(editor.find("\"id\":\"editor.save\""), std::string::npos);
    EXPECT_NE(editor.find("40.00"), std::string::npos);
    EXPECT_EQ(suite()->stringForKey(TodayContract::kEditTransactionPlanPkKey), planKeys["Yesterday"]);
    EXPECT_EQ(program.finish(), 0);

    // A second activation finds nothing to apply twice.
    RunningProgram again(data);
    ASSERT_EQ(again.send(""), "ok");
    ASSERT_EQ(again.send("active"), "ok");
    EXPECT_EQ(again.lines("plan list"), plans);
    EXPECT_EQ(again.finish(), 0);
}

}  // namespace

namespace {

std::string todayCount(const fs::path& database, const std::string& where) {
    const TodayRows rows = query(database, "SELECT COUNT(*) FROM `transactions` WHERE " + where);
    return rows.empty() ? "" : rows[0][0];
}

// Killed right after the first entry of a claimed file, then started again: every action and
// every quick add is applied exactly once.
TEST_F(TodayBridgeSessionTest, AnApplyKilledHalfwayIsFinishedOnceByTheNextStart) {
    {
        RunningProgram program(data);
        ASSERT_EQ(program.send(""), "ok");
        ASSERT_EQ(program.send("resign"), "ok");
        ASSERT_EQ(program.finish(), 0);
    }
    using Action = orv::TodayTransactionAction;
    // A move applied twice would move a second copy: only a pending occurrence is acted on.
    orv::TodayWidgetLogic::perform(Action::later(3), item("Tomorrow", 1), nullptr);
    orv::TodayWidgetLogic::perform(Action::paid(), item("Today", 0), nullptr);
    orv::TodayWidgetLogic::perform(Action::remove(false), item("Later", 8), nullptr);
    const auto category = firstCategory();
    const auto account = wallet();
    ASSERT_TRUE(category && account);
    ASSERT_TRUE(orv::TodayWidgetAddLogic::saveTransactionWithCategory(*category, *account, 5));
    ASSERT_TRUE(orv::TodayWidgetAddLogic::saveTransactionWithCategory(*category, *account, 6));
    const auto ids = addedIds();
    ASSERT_EQ(ids.size(), 2u);

    for (const char* point : {"today.apply.action", "today.apply.quickAdd"}) {
        SCOPED_TRACE(point);
        // The launch itself becomes active and applies: the kill may come before the first
        // answer.
        RunningProgram killed(data, {std::string("ORVANE_KILL_AT_FAULT_POINT=") + point});
        if (killed.send("") == "ok") {
            EXPECT_EQ(killed.send("active"), "(no answer)");
        }
        EXPECT_EQ(killed.finish(), -SIGKILL);
    }
    // Stopped after the first quick add: the rest waits in the claimed file.
    EXPECT_TRUE(fs::exists(container / key / "addActions.xml.claimed"));
    EXPECT_EQ(storedSums(ids).size(), 1u);

    RunningProgram program(data);
    ASSERT_EQ(program.send(""), "ok");
    ASSERT_EQ(program.send("active"), "ok");
    EXPECT_EQ(program.finish(), 0);
    EXPECT_EQ(requestFiles(), std::vector<std::string>{});
    EXPECT_EQ(storedSums(ids), (std::map<std::string, std::string>{{ids[0], "5.0"}, {ids[1], "6.0"}}));
    EXPECT_EQ(todayCount(database, "`isDeleted` = 0 AND `transactionClassType` = 0 AND "
                                   "`planPrimaryKey` = '" + planKeys["Today"] + "'"),
              "1");
    EXPECT_EQ(todayCount(database, "`isDeleted` = 0 AND `transactionClassType` = 1 AND "
                                   "`planPrimaryKey` = '" + planKeys["Tomorrow"] + "'"),
              "1");
    // One row per quick add, however often its claim was answered.
    for (const auto& id : ids) {
        EXPECT_EQ(todayCount(database, "`primaryKey` = '" + id + "'"), "1") << id;
    }
}

std::string todayFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The widget's data is written with one synchronisation of the suite, after every list. Killed
// between the two, the suite is byte for byte what the previous save left (its stamp too, so
// the widget does not reload half a save), every list reads whole, and the next save publishes
// the new plan under a new stamp.
TEST_F(TodayBridgeSessionTest, ASaveKilledBeforeTheSuiteLeavesTheSuiteAsItWas) {
    {
        RunningProgram program(data);
        ASSERT_EQ(program.send(""), "ok");
        ASSERT_EQ(program.send("resign"), "ok");
        ASSERT_EQ(program.finish(), 0);
    }
    // An old stamp, so that a new one shows whatever the clock's second.
    const fnd::Date oldStamp(1000);
    {
        auto shared = suite();
        shared->setObject(fnd::Value(oldStamp), TodayContract::kLastUpdateKey);
        ASSERT_TRUE(shared->synchronize());
    }
    const fs::path suiteFile = suite()->path();
    const std::string saved = todayFileBytes(suiteFile);
    std::string fresh;
    {
        RunningProgram program(data);
        ASSERT_EQ(program.send(""), "ok");
        const std::string answer = program.send("plan add 12 2 Fresh");
        ASSERT_TRUE(answer.starts_with("ok ")) << answer;
        fresh = answer.substr(3);
        ASSERT_EQ(program.finish(), 0);
    }
    const auto listsFresh = [&] {
        const auto entries = notifications();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const auto& entry) { return entry.planpk == fresh; });
    };
    ASSERT_EQ(todayFileBytes(suiteFile), saved);
    ASSERT_FALSE(listsFresh());
    {
        RunningProgram killed(data, {"ORVANE_KILL_AT_FAULT_POINT=today.data.listsWritten"});
        if (killed.send("") == "ok") {
            EXPECT_EQ(killed.send("resign"), "(no answer)");
        }
        EXPECT_EQ(killed.finish(), -SIGKILL);
    }
    EXPECT_EQ(todayFileBytes(suiteFile), saved);
    for (const char* list : {TodayContract::kNotificationsFile, TodayContract::kCategoryFile,
                             TodayContract::kBalanceFile}) {
        const auto read = fnd::PropertyList::readFile(container / list);
        EXPECT_TRUE(read.ok() && read->array() && !read->array()->empty()) << list;
    }
    EXPECT_TRUE(listsFresh());

    RunningProgram again(data);
    ASSERT_EQ(again.send(""), "ok");
    ASSERT_EQ(again.send("resign"), "ok");
    EXPECT_EQ(again.finish(), 0);
    const auto restamped = suite()->objectForKey(TodayContract::kLastUpdateKey).date();
    ASSERT_TRUE(restamped);
    EXPECT_GT(restamped->timeIntervalSince1970(), oldStamp.timeIntervalSince1970());
    EXPECT_TRUE(listsFresh());
    EXPECT_EQ(suite()->stringForKey(TodayContract::kAccountPkKey), key);
}

// Two widgets' stale lists act on one occurrence: once it is paid, a later delete or move of
// it is no longer for a pending occurrence and is skipped.
TEST_F(TodayBridgeSessionTest, AnActionOnAnOccurrenceNoLongerPendingIsSkipped) {
    {
        RunningProgram program(data);
        ASSERT_EQ(program.send(""), "ok");
        ASSERT_EQ(program.send("resign"), "ok");
        ASSERT_EQ(program.finish(), 0);
    }
    const auto today = item("Today", 0);
    using Action = orv::TodayTransactionAction;
    ASSERT_TRUE(orv::TodayWidgetLogic::saveAction(1, today, 0));
    ASSERT_TRUE(orv::TodayWidgetLogic::saveAction(3, today, 0));
    ASSERT_TRUE(orv::TodayWidgetLogic::saveAction(2, today, 3));
    ASSERT_TRUE(orv::TodayWidgetLogic::saveAction(3, today, 1));
    RunningProgram program(data);
    ASSERT_EQ(program.send(""), "ok");
    ASSERT_EQ(program.send("active"), "ok");
    EXPECT_EQ(program.finish(), 0);
    EXPECT_EQ(requestFiles(), std::vector<std::string>{});
    // Paid once and still there; not moved; the plan goes on next month.
    EXPECT_EQ(todayCount(database, "`isDeleted` = 0 AND `transactionClassType` = 0 AND "
                                   "`planPrimaryKey` = '" + planKeys["Today"] + "'"),
              "1");
    EXPECT_EQ(todayCount(database, "`isDeleted` = 0 AND `transactionClassType` = 1 AND "
                                   "`planPrimaryKey` = '" + planKeys["Today"] + "'"),
              "0");
    EXPECT_EQ(todayCount(database, "`isDeleted` = 0 AND `primaryKey` = '" + planKeys["Today"] + "'"),
              "1");
    (void)Action::paid();
}

// The extension keeps appending while the program applies, activation after activation:
// every entry arrives once, none is lost between a claim and the next.
TEST_F(TodayBridgeSessionTest, EntriesAppendedDuringAnApplyAreNotLost) {
    RunningProgram program(data);
    ASSERT_EQ(program.send(""), "ok");
    ASSERT_EQ(program.send("resign"), "ok");
    const auto category = firstCategory();
    const auto account = wallet();
    ASSERT_TRUE(category && account);
    constexpr int kEntries = 40;
    std::atomic<bool> failed{false};
    std::thread extension([&] {
        for (int i = 1; i <= kEntries; ++i) {
            if (!orv::TodayWidgetAddLogic::saveTransactionWithCategory(*category, *account, i)) {
                failed = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    for (int round = 0; round < 12; ++round) {
        ASSERT_EQ(program.send("active"), "ok");
        ASSERT_EQ(program.send("resign"), "ok");
    }
    extension.join();
    ASSERT_FALSE(failed);
    ASSERT_EQ(program.send("active"), "ok");
    EXPECT_EQ(program.finish(), 0);
    EXPECT_EQ(requestFiles(), std::vector<std::string>{});
    const TodayRows sums = query(
        database, "SELECT `sum` FROM `transactions` WHERE `isDeleted` = 0 AND `transactionClassType` = 0 "
                  "AND `cashFlowPrimaryKey` = '" + walletKey + "' AND `sum` >= 1 ORDER BY `sum`");
    ASSERT_EQ(sums.size(), size_t(kEntries));
    for (int i = 1; i <= kEntries; ++i) {
        EXPECT_EQ(std::stod(sums[i - 1][0]), i);
    }
}

// A quick add the ledger cannot take is kept and shown once, in one alert, at the next
// activation; the others are saved.
TEST_F(TodayBridgeSessionTest, ARefusedQuickAddIsKeptAndAlertedOnce) {
    {
        RunningProgram program(data);
        ASSERT_EQ(program.send(""), "ok");
        ASSERT_EQ(program.send("resign"), "ok");
        ASSERT_EQ(program.finish(), 0);
    }
    const auto category = firstCategory();
    const auto account = wallet();
    ASSERT_TRUE(category && account);
    auto gone = orv::TodayCategory::categoryWithPrimaryKey("F00D0000-0000-4000-8000-000000000000",
                                                          "Gone", "", std::nullopt, 0, 0);
    ASSERT_TRUE(orv::TodayWidgetAddLogic::saveTransactionWithCategory(*gone, *account, 7));
    ASSERT_TRUE(orv::TodayWidgetAddLogic::saveTransactionWithCategory(*category, *account, 2e12));
    ASSERT_TRUE(orv::TodayWidgetAddLogic::saveTransactionWithCategory(*category, *account, 9.25));
    // An entry without its moment of saving is dated when it is applied, not dropped.
    const std::string undated = "D47ED000-0000-4000-8000-000000000000";
    ASSERT_TRUE(orv::TodayFiles::appendRequest(
        container / key, TodayContract::kAddActionsFile,
        fnd::Value::dictionary({{"categoryPK", fnd::Value(category->primaryKey)},
                                {"balancePK", fnd::Value(account->primaryKey)},
                                {"amount", fnd::Value::real(3.5)},
                                {"id", fnd::Value(undated)}})));
    const auto ids = addedIds();

    // Applied while the program starts; shown when it next becomes active.
    RunningProgram program(data);
    ASSERT_EQ(program.send(""), "ok");
    ASSERT_EQ(program.send("resign"), "ok");
    ASSERT_EQ(program.send("active"), "ok");
    std::string tree = program.send("tree");
    EXPECT_NE(tree.find("could not be saved"), std::string::npos) << tree.substr(0, 2000);
    EXPECT_NE(tree.find("7.00 ?"), std::string::npos);
    EXPECT_NE(tree.find("2000000000000.00 " + category->name), std::string::npos);
    auto keys = ids;
    keys.push_back(undated);
    EXPECT_EQ(storedSums(keys), (std::map<std::string, std::string>{{ids[2], "9.25"}, {undated, "3.5"}}));
    EXPECT_EQ(program.finish(), 0);
    EXPECT_TRUE(orv::TodayFiles::readArray(container / key / "addActions.rejected.xml").empty());

    RunningProgram again(data);
    ASSERT_EQ(again.send(""), "ok");
    ASSERT_EQ(again.send("resign"), "ok");
    ASSERT_EQ(again.send("active"), "ok");
    tree = again.send("tree");
    EXPECT_EQ(tree.find("could not be saved"), std::string::npos);
    EXPECT_EQ(again.finish(), 0);
}

// A profile that never set the switch follows its transactions count: above 0 lists the
// plans, 0 lists none (while the quick-add lists are written all the same).
TEST_F(TodayBridgeSessionTest, ASwitchNeverSetFollowsTheProfilesTransactionsCount) {
    const fs::path settings = data / "Documents" / ("." + key) / "SettingsData.plist";
    for (const int64_t count : {3, 0}) {
        SCOPED_TRACE(count);
        auto stored = fnd::PropertyList::readFile(settings);
        ASSERT_TRUE(stored && stored->dictionary());
        auto values = *stored->dictionary();
        values["twTransactionsCount"] = fnd::Value::integer(count);
        ASSERT_TRUE(fnd::PropertyList::writeFile(fnd::Value(std::move(values)), settings));
        RunningProgram program(data);
        ASSERT_EQ(program.send(""), "ok");
        ASSERT_EQ(program.send("resign"), "ok");
        EXPECT_EQ(program.finish(), 0);
        EXPECT_EQ(notifications().empty(), count == 0);
        EXPECT_EQ(suite()->integerForKey(TodayContract::kShowTransactionsCountKey), count > 0 ? 3 : -1);
        EXPECT_EQ(orv::TodayWidgetAddLogic::getBalanceArray().size(), 9u);
    }
}

// The profile screen's Today row opens the switch screen; switched off, the next save empties
// the widget's list and hides its rows, while the quick-add lists are still written.
TEST_F(TodayBridgeSessionTest, TheSwitchScreenTurnsTheWidgetsListOff) {
    RunningProgram program(data);
    ASSERT_EQ(program.send(""), "ok");
    ASSERT_EQ(program.send("resign"), "ok");
    EXPECT_FALSE(notifications().empty());
    ASSERT_EQ(program.send("active"), "ok");
    const std::string name =
        query(data / "Documents" / ".accounts.sql", "SELECT `name` FROM `account`")[0][0];
    for (const std::string& id : {std::string("tab.4"), std::string("more.profile"),
                                 "profiles.editor." + name, std::string("profile.todayWidget"),
                                 std::string("todayWidget.planned")}) {
        ASSERT_EQ(program.send(std::string("tap ") + id), "ok") << id;
    }
    ASSERT_EQ(program.send("resign"), "ok");
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(suite()->integerForKey(TodayContract::kShowTransactionsCountKey), -1);
    EXPECT_EQ(orv::TodayWidgetLogic::transactionsCount(), orv::TodayTransactionsCount::none());
    EXPECT_FALSE(orv::TodayWidgetAddLogic::getCategoryArray().empty());
    EXPECT_EQ(orv::TodayWidgetAddLogic::getBalanceArray().size(), 9u);
    EXPECT_EQ(program.finish(), 0);
}

}  // namespace
