// Two instances of the program sync a profile directly, device to device: both start the sync
// as the sync settings' button does (`peer start`), A invites B from its browser, B's user
// accepts the invitation after comparing the code both show, and the exchange runs over the
// encrypted loopback session. Each case ends with both instances quit and ProfileComparison
// equal, with no lost entry and equal sync counts.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/PeerInstanceTesting.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

nlohmann::json peerStatus(AppInstance& instance) { return peer::status(instance); }

std::string outcomeOf(AppInstance& instance) { return peer::outcomeOf(instance); }


// A key of the form the profile's records have: `tag` (8 hex digits), `group` (4) and `n`.
std::string madeKey(const char* tag, const char* group, int n) {
    char key[48];
    std::snprintf(key, sizeof key, "%s-0000-4000-%s-%012X", tag, group, static_cast<unsigned>(n));
    return key;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// A stopped instance's profile database, changed as its own program would have changed it, in
// one transaction committed when it goes: rows copied from rows the program made, each with a
// journal entry of the same date and count (records made together, in one change count).
class ProfileDatabase {
public:
    explicit ProfileDatabase(const fs::path& file) {
        sound_ = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                 run("BEGIN");
    }
    ~ProfileDatabase() {
        if (sound_) run("COMMIT");
        sqlite3_close(db_);
    }
    ProfileDatabase(const ProfileDatabase&) = delete;
    ProfileDatabase& operator=(const ProfileDatabase&) = delete;
    bool sound() const { return sound_; }

    bool run(const std::string& sql) {
        char* message = nullptr;
        const bool ran = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ran) {
            ADD_FAILURE() << sql << ": " << (message ? message : "");
            sqlite3_free(message);
        }
        return ran;
    }
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return values;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
        return values;
    }
    // One copy of the row of `table` whose `keyColumn` is `key`: `set` gives columns their
    // values, and any column holding a key of `replaced` holds its replacement.
    void copyRow(const std::string& table, const std::string& keyColumn, const std::string& key,
                 const std::map<std::string, std::string>& set,
                 const std::map<std::string, std::string>& replaced = {}) {
        run("DROP TABLE IF EXISTS temp.`copied`");
        run("CREATE TEMP TABLE `copied` AS SELECT * FROM `" + table + "` WHERE `" + keyColumn +
            "` = " + quoted(key));
        ASSERT_EQ(column("SELECT count(*) FROM temp.`copied`"), std::vector<std::string>{"1"})
            << table << " " << key;
        for (const auto& [name, value] : set) {
            run("UPDATE temp.`copied` SET `" + name + "` = " + quoted(value));
        }
        if (!replaced.empty()) {
            for (const std::string& name : column("SELECT name FROM pragma_table_info('copied')")) {
                for (const auto& [from, to] : replaced) {
                    run("UPDATE temp.`copied` SET `" + name + "` = " + quoted(to) + " WHERE `" +
                        name + "` = " + quoted(from));
                }
            }
        }
        run("INSERT INTO `" + table + "` SELECT * FROM temp.`copied`");
    }
    // `copies` copies of the transaction `key` (its row, its split lines, its journal entry),
    // keyed by `tag`, with `replaced` keys replaced in the rows.
    void copyTransaction(const std::string& key, int copies, const char* tag,
                         const std::map<std::string, std::string>& replaced = {}) {
        const auto splits =
            column("SELECT primaryKey FROM splitTransaction WHERE transactionsPrimaryKey = " + quoted(key));
        for (int i = 0; i < copies && !::testing::Test::HasFatalFailure(); ++i) {
            const std::string copy = madeKey(tag, "8000", i);
            copyRow("transactions", "primaryKey", key, {{"primaryKey", copy}}, replaced);
            for (size_t line = 0; line < splits.size(); ++line) {
                copyRow("splitTransaction", "primaryKey", splits[line],
                        {{"primaryKey", madeKey(tag, "9000", i * 16 + static_cast<int>(line))},
                         {"transactionsPrimaryKey", copy}},
                        replaced);
            }
            copyRow("sync", "itemId", key, {{"itemId", copy}});
        }
    }

private:
    sqlite3* db_ = nullptr;
    bool sound_ = false;
};

// Two instances on one runtime folder, so that each finds the other's advertisement.
class PeerTwoInstancesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        if (previous != nullptr) previousRuntime_ = previous;
        hadRuntime_ = previous != nullptr;
        fs::create_directories(folder.path() / "runtime");
        fs::permissions(folder.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", (folder.path() / "runtime").c_str(), 1);
        a = std::make_unique<AppInstance>("A", folder.path() / "a");
        b = std::make_unique<AppInstance>("B", folder.path() / "b");
    }
    void TearDown() override {
        for (auto* instance : {a.get(), b.get()}) {
            if (instance && instance->running()) {
                instance->signal(SIGCONT);
                instance->quit();
            }
        }
        if (hadRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    static bool waitUntil(const std::function<bool()>& done, double wallSeconds = 90) {
        return peer::waitUntil(done, wallSeconds);
    }

    // peer::inviteAndAccept; with `answerLater` B's accept answer is left for the caller.
    void inviteAndAccept(bool answerLater = false) { peer::inviteAndAccept(*a, *b, answerLater); }
    void syncOnce(const std::string& answer = "", double wallSeconds = 90) {
        peer::syncOnce(*a, *b, answer, wallSeconds);
    }
    void expectEqualProfiles(size_t onlyInB = 0) { peer::expectEqualProfiles(*a, *b, onlyInB); }
    void addExpenses(AppInstance& instance, const std::string& note, int count) {
        peer::addExpenses(instance, note, count);
    }

    // A starts, makes one expense (`command`: "txn add" or "txn expense") and quits; B's folder
    // is a copy of A's without A's keychain (a device of its own). Answers the expense's key.
    std::string oneProfileOnBoth(const std::string& command = "txn add") {
        EXPECT_TRUE(a->start()) << a->error();
        const auto added = a->send(command + " 7 shared");
        EXPECT_EQ(added.answer.rfind("ok ", 0), 0u) << added.answer;
        profileKey = openProfileKey(*a);
        EXPECT_EQ(a->quit(), 0);
        fs::copy(a->dataFolder(), b->dataFolder(), fs::copy_options::recursive);
        fs::remove_all(b->dataFolder() / "Library" / "Keychains");
        return added.answer.size() > 3 ? added.answer.substr(3) : std::string();
    }
    void startBoth() {
        ASSERT_TRUE(a->start()) << a->error();
        ASSERT_TRUE(b->start()) << b->error();
    }
    static std::string openProfileKey(AppInstance& instance) {
        for (const std::string& line : instance.send("profiles").lines) {
            const auto fields = split(line);
            if (fields.size() > 2 && fields[2] == "open") return fields[0];
        }
        return "";
    }
    static std::vector<std::string> split(const std::string& line) {
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
            fields.push_back(line.substr(from, tab - from));
        }
        fields.push_back(line.substr(from));
        return fields;
    }
    fs::path databaseOf(const AppInstance& instance) const {
        return instance.dataFolder() / "Documents" / ("." + profileKey) / "database.sql";
    }

    std::string profileKey;
    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;

private:
    std::string previousRuntime_;
    bool hadRuntime_ = false;
};

// B starts from a copy of A's first start (without A's keychain: a device of its own). Each
// side's expenses reach the other; a second sync without changes sends nothing and both raise
// their count again.
TEST_F(PeerTwoInstancesTest, TheFirstSyncOfOneProfileAndASecondWithoutChanges) {
    ASSERT_TRUE(a->start()) << a->error();
    addExpenses(*a, "first", 1);
    ASSERT_EQ(a->quit(), 0);
    fs::copy(a->dataFolder(), b->dataFolder(), fs::copy_options::recursive);
    fs::remove_all(b->dataFolder() / "Library" / "Keychains");
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_TRUE(b->start()) << b->error();
    addExpenses(*a, "of-A", 3);
    addExpenses(*b, "of-B", 2);
    const size_t before = a->send("txn list").lines.size();
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const int after = peerStatus(*a).value("profileSyncCount", -1);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(peerStatus(*a).value("profileSyncCount", -1), after + 1);
    const auto listA = a->send("txn list").lines;
    EXPECT_EQ(listA.size(), before + 2) << "B's two expenses reached A";
    EXPECT_EQ(b->send("txn list").lines, listA);
    expectEqualProfiles();
}

// The instance's virtual clock now, in seconds since 1970 (asked by moving it back, which it
// refuses, telling where it is).
double clockOf(AppInstance& instance) {
    const std::string answer = instance.send("clock set 0").answer;
    const std::string at = "the clock is at ";
    const size_t from = answer.find(at);
    return from == std::string::npos ? -1 : std::strtod(answer.c_str() + from + at.size(), nullptr);
}

// One transaction edited on both devices within one second: the merge takes the version of
// the device whose identifier orders after the other's on both sides, so the two end equal
// instead of each keeping its own for ever.
TEST_F(PeerTwoInstancesTest, EditsOfOneTransactionInOneSecondEndEqualOnBothDevices) {
    ASSERT_TRUE(a->start()) << a->error();
    addExpenses(*a, "shared", 1);
    ASSERT_EQ(a->quit(), 0);
    fs::copy(a->dataFolder(), b->dataFolder(), fs::copy_options::recursive);
    fs::remove_all(b->dataFolder() / "Library" / "Keychains");
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_TRUE(b->start()) << b->error();
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto list = a->send("txn list").lines;
    ASSERT_FALSE(list.empty());
    const std::string key = list.back().substr(0, list.back().find('\t'));
    // Both clocks at one whole second, a while after either.
    const double now = std::max(clockOf(*a), clockOf(*b));
    ASSERT_GT(now, 0);
    const std::string second = std::to_string(static_cast<long long>(now) + 100);
    ASSERT_EQ(a->send("clock set " + second).answer, "ok");
    ASSERT_EQ(b->send("clock set " + second).answer, "ok");
    ASSERT_EQ(a->send("txn edit " + key + " 11").answer.rfind("ok", 0), 0u);
    ASSERT_EQ(b->send("txn edit " + key + " 22").answer.rfind("ok", 0), 0u);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(a->send("txn list").lines, b->send("txn list").lines);
    expectEqualProfiles();
}

// A's clock runs an hour ahead while it changes an expense, and the change reaches B; A starts
// again with its clock put right, behind the entry it sent, and changes the amount once more:
// the next exchange brings it to B instead of B refusing it as older than the one it holds.
TEST_F(PeerTwoInstancesTest, AnEditAfterTheClockWentBackReachesThePeer) {
    ASSERT_TRUE(a->start()) << a->error();
    addExpenses(*a, "shared", 1);
    ASSERT_EQ(a->quit(), 0);
    fs::copy(a->dataFolder(), b->dataFolder(), fs::copy_options::recursive);
    fs::remove_all(b->dataFolder() / "Library" / "Keychains");
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_TRUE(b->start()) << b->error();
    const auto list = a->send("txn list").lines;
    ASSERT_FALSE(list.empty());
    const std::string key = list.back().substr(0, list.back().find('\t'));
    const double now = clockOf(*a);
    ASSERT_GT(now, 0);
    ASSERT_EQ(a->send("clock set " + std::to_string(static_cast<long long>(now) + 3600)).answer,
              "ok");
    ASSERT_EQ(a->send("txn edit " + key + " 11").answer.rfind("ok", 0), 0u);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(b->send("txn list").lines, a->send("txn list").lines);

    ASSERT_EQ(a->quit(), 0);
    a->setClockBackAtNextStart();
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_EQ(a->send("txn edit " + key + " 22").answer.rfind("ok", 0), 0u);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto edited = a->send("txn list").lines;
    EXPECT_NE(edited, list);
    EXPECT_EQ(b->send("txn list").lines, edited) << "B took A's last change";
    expectEqualProfiles();
}

// Two profiles that never met: B's open profile is one of its own, and B's user replaces it by
// A's (B's copy of A's first profile, not open, is backed up first). From then on the two hold
// one profile: expenses on both sides meet in a merge.
TEST_F(PeerTwoInstancesTest, TwoDifferentProfilesReplaceOnBThenMerge) {
    ASSERT_TRUE(a->start()) << a->error();
    ASSERT_TRUE(b->start()) << b->error();
    addExpenses(*a, "of-A", 2);
    ASSERT_EQ(b->send("profile add Household").answer.rfind("ok ", 0), 0u);
    ASSERT_EQ(b->send("account add Wallet").answer.rfind("ok ", 0), 0u);
    addExpenses(*b, "of-B", 1);
    syncOnce("replace");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(b->send("txn list").lines, a->send("txn list").lines) << "B opened A's profile";
    const size_t shared = a->send("txn list").lines.size();
    addExpenses(*a, "later-A", 1);
    addExpenses(*b, "later-B", 2);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto listA = a->send("txn list").lines;
    EXPECT_EQ(listA.size(), shared + 3);
    EXPECT_EQ(b->send("txn list").lines, listA);
    // B's own profile, with its expense, is still in B's list beside A's.
    expectEqualProfiles(1);
}

// Ten thousand entries of one device (a hundred files and more) reach the other in one
// exchange, and the other's own changes come back in the same one.
TEST_F(PeerTwoInstancesTest, TenThousandEntriesOfOneDeviceReachTheOther) {
    const std::string key = oneProfileOnBoth();
    ASSERT_FALSE(HasFatalFailure());
    {
        ProfileDatabase database(databaseOf(*a));
        ASSERT_TRUE(database.sound());
        database.copyTransaction(key, 10000, "AA000000");
    }
    ASSERT_FALSE(HasFatalFailure());
    startBoth();
    ASSERT_FALSE(HasFatalFailure());
    addExpenses(*b, "of-B", 2);
    syncOnce("", 900);
    ASSERT_FALSE(HasFatalFailure());
    const auto listA = a->send("txn list").lines;
    // The account's opening entry, the shared expense, the copies and B's two.
    EXPECT_EQ(listA.size(), 2u + 10000u + 2u);
    EXPECT_EQ(b->send("txn list").lines, listA);
    expectEqualProfiles();
}

// Each side holds 250 changes of its own (three files); A is killed at a point of the exchange.
class PeerKilledTest : public PeerTwoInstancesTest,
                       public ::testing::WithParamInterface<const char*> {};

// Killed once a file arrived, or once the first received file was merged (the rest not): A
// starts again, the next exchange completes and nothing of either side is lost. When A died
// applying, B may have stored its new count already; A has not, so the two agree on A's older
// count and everything since comes again.
TEST_P(PeerKilledTest, TheNextExchangeCompletesAndBothEndEqual) {
    const std::string key = oneProfileOnBoth();
    ASSERT_FALSE(HasFatalFailure());
    for (auto [instance, tag] : {std::pair{a.get(), "AA000000"}, std::pair{b.get(), "BB000000"}}) {
        ProfileDatabase database(databaseOf(*instance));
        ASSERT_TRUE(database.sound());
        database.copyTransaction(key, 250, tag);
    }
    ASSERT_FALSE(HasFatalFailure());
    a->setEnvironment({std::string("ORVANE_KILL_AT_FAULT_POINT=") + GetParam()});
    startBoth();
    ASSERT_FALSE(HasFatalFailure());
    inviteAndAccept();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(a->waitForEnd(), 128 + SIGKILL) << "A never reached " << GetParam();
    // B finds its peer gone and browses again, or had finished first.
    ASSERT_TRUE(waitUntil([&] {
        const nlohmann::json status = peerStatus(*b);
        return status.value("outcome", std::string()) == "success" ||
               (status.value("browser", false) && !status.value("connected", true));
    })) << peerStatus(*b).dump();
    a->setEnvironment({});
    ASSERT_TRUE(a->start()) << a->error();
    b->send("peer stop");
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto listA = a->send("txn list").lines;
    EXPECT_EQ(listA.size(), 2u + 250u + 250u);
    EXPECT_EQ(b->send("txn list").lines, listA);
    expectEqualProfiles();
}

INSTANTIATE_TEST_SUITE_P(AtEachPoint, PeerKilledTest,
                         ::testing::Values("peer.receive.file", "peer.apply.file"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "peer.receive.file" ? "WhileReceiving"
                                                                                   : "WhileApplying";
                         });

// B stops (SIGSTOP) once A's first file arrived, its connection open: A waits for B's request
// of the next file until its reply timer's 120 s pass on its virtual clock, then ends in error.
// B, let go on, finds its peer gone; the next exchange completes.
TEST_F(PeerTwoInstancesTest, APeerThatStopsAnsweringEndsTheExchangeAtTheReplyTimer) {
    const std::string key = oneProfileOnBoth();
    ASSERT_FALSE(HasFatalFailure());
    for (auto [instance, tag] : {std::pair{a.get(), "AA000000"}, std::pair{b.get(), "BB000000"}}) {
        ProfileDatabase database(databaseOf(*instance));
        ASSERT_TRUE(database.sound());
        database.copyTransaction(key, 250, tag);
    }
    ASSERT_FALSE(HasFatalFailure());
    b->setEnvironment({"ORVANE_STOP_AT_FAULT_POINT=peer.receive.file"});
    startBoth();
    ASSERT_FALSE(HasFatalFailure());
    // B may receive the first file, and stop, before it answers the accept.
    inviteAndAccept(true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(b->waitForStop()) << "B never received a file";
    EXPECT_EQ(outcomeOf(*a), "running") << "A waits while B's connection stays open";
    EXPECT_TRUE(peerStatus(*a).value("connected", false));
    const double now = clockOf(*a);
    ASSERT_GT(now, 0);
    ASSERT_EQ(a->send("clock set " + std::to_string(static_cast<long long>(now) + 121)).answer, "ok");
    EXPECT_TRUE(waitUntil([&] { return outcomeOf(*a) != "running"; }));
    EXPECT_EQ(outcomeOf(*a), "error");
    EXPECT_EQ(peerStatus(*a).value("alert", std::string()), "SyncErrorTitle");
    ASSERT_TRUE(b->signal(SIGCONT));
    EXPECT_EQ(b->answerTo("peer accept").answer, "ok");
    // B finds its peer gone and browses again, as after any lost peer.
    ASSERT_TRUE(waitUntil([&] {
        const nlohmann::json status = peerStatus(*b);
        return status.value("browser", false) && !status.value("connected", true);
    })) << peerStatus(*b).dump();
    EXPECT_EQ(peerStatus(*b).value("alert", std::string()), "") << "B never got A's other files";
    a->send("peer stop");
    b->send("peer stop");
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto listA = a->send("txn list").lines;
    EXPECT_EQ(listA.size(), 2u + 250u + 250u);
    EXPECT_EQ(b->send("txn list").lines, listA);
    expectEqualProfiles();
}

// A new category and 150 expenses filed under it, all of one change count, travel in one
// exchange: the category's file is applied before the transactions' files, so none waits for
// it, and B files every expense under it.
TEST_F(PeerTwoInstancesTest, ACategoryAndItsTransactionsMadeTogetherArriveTogether) {
    const std::string key = oneProfileOnBoth("txn expense");
    ASSERT_FALSE(HasFatalFailure());
    const std::string garden = madeKey("CC000000", "8000", 1);
    {
        ProfileDatabase database(databaseOf(*a));
        ASSERT_TRUE(database.sound());
        const auto filed = database.column(
            "SELECT categoryPrimaryKey FROM splitTransaction WHERE transactionsPrimaryKey = " +
            quoted(key));
        ASSERT_EQ(filed.size(), 1u);
        ASSERT_FALSE(filed[0].empty());
        database.copyRow("category", "primaryKey", filed[0],
                         {{"primaryKey", garden}, {"name", "Garden"}});
        // As the category editor saves one with no account chosen, in the default currency.
        database.run("UPDATE category SET defaultCashFlowPrimaryKey = NULL, currencyKey = "
                     "(SELECT key FROM currency WHERE isDefault = 1) WHERE primaryKey = " +
                     quoted(garden));
        // Its journal entry is the expense's: the same date and count.
        database.copyRow("sync", "itemId", key,
                         {{"itemId", garden}, {"tableName", "category"}, {"action", "1"}});
        database.copyTransaction(key, 150, "AA000000", {{filed[0], garden}});
    }
    ASSERT_FALSE(HasFatalFailure());
    startBoth();
    ASSERT_FALSE(HasFatalFailure());
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto listA = a->send("txn list").lines;
    // The account's opening entry, the shared expense and the copies.
    EXPECT_EQ(listA.size(), 2u + 150u);
    EXPECT_EQ(b->send("txn list").lines, listA);
    expectEqualProfiles();
    ProfileDatabase database(databaseOf(*b));
    EXPECT_EQ(database.column("SELECT name FROM category WHERE primaryKey = " + quoted(garden)),
              std::vector<std::string>{"Garden"});
    EXPECT_EQ(database.column("SELECT count(*) FROM splitTransaction WHERE categoryPrimaryKey = " +
                              quoted(garden)),
              std::vector<std::string>{"150"});
}

// After a sync, A makes a backup; both make changes and sync again; B makes more it has not
// sent, and A restores the older backup and makes one more. A now remembers B at the older
// count: the smaller remembered count wins, both send everything stamped from it, and both end
// with B's state plus A's change after the restore.
TEST_F(PeerTwoInstancesTest, AnOlderBackupRestoredBesideUnsentEditsGetsEverythingBack) {
    oneProfileOnBoth();
    ASSERT_FALSE(HasFatalFailure());
    startBoth();
    ASSERT_FALSE(HasFatalFailure());
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto backup = a->send("backup create").answer;
    ASSERT_EQ(backup.rfind("ok ", 0), 0u) << backup;
    const size_t inBackup = a->send("txn list").lines.size();
    addExpenses(*a, "a-before", 1);
    addExpenses(*b, "b-before", 1);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const int countAfter = peerStatus(*a).value("profileSyncCount", -1);
    addExpenses(*b, "b-unsent", 2);
    const auto stateOfB = b->send("txn list").lines;
    ASSERT_EQ(stateOfB.size(), inBackup + 4);
    const auto restored = a->send("backup restore " + backup.substr(3)).answer;
    ASSERT_EQ(restored.rfind("ok", 0), 0u) << restored;
    EXPECT_EQ(a->send("txn list").lines.size(), inBackup);
    EXPECT_LT(peerStatus(*a).value("profileSyncCount", countAfter), countAfter);
    addExpenses(*a, "a-after", 1);
    syncOnce();
    ASSERT_FALSE(HasFatalFailure());
    const auto listA = a->send("txn list").lines;
    EXPECT_EQ(listA.size(), stateOfB.size() + 1);
    for (const std::string& line : stateOfB) {
        EXPECT_NE(std::find(listA.begin(), listA.end(), line), listA.end()) << line;
    }
    EXPECT_EQ(std::count_if(listA.begin(), listA.end(),
                            [](const std::string& line) {
                                return line.find("a-after") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(b->send("txn list").lines, listA);
    expectEqualProfiles();
}

}  // namespace
}  // namespace orv::testing
