// The program's own host commands, driven over standard input of the running program; what they
// store is read back from the profile's database with plain SQL.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <unistd.h>

#include <sys/wait.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/shell/program/ProgramTestData.h"
#include "app/shell/program/testing/SessionDatabase.h"
#include "platform/foundation/testing/PipedProgram.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Image.h"

namespace {

namespace fs = std::filesystem;

using orv::testing::Rows;
using orv::testing::execute;
using orv::testing::query;

// Feeds the command lines to the program on `data` (headless), closes its input and collects
// every line it prints until it ends; the exit status in `status`.
std::vector<std::string> runCommands(const fs::path& data, const std::vector<std::string>& commands,
                                     int* status = nullptr) {
    orv::testing::seedFirstRunGuideShown(data);
    auto program =
        fnd::testing::startPipedProgram(ORVANE_BINARY, {"--headless", "--data", data.string()}, {},
                                        {"DISPLAY=", "WAYLAND_DISPLAY="});
    std::string input;
    for (const auto& command : commands) {
        input += command + "\n";
    }
    [[maybe_unused]] auto written = ::write(program.input, input.data(), input.size());
    ::close(program.input);
    std::vector<std::string> printed;
    fnd::testing::PipedLines lines(program.output);
    while (auto line = lines.next(120)) {
        printed.push_back(*line);
    }
    ::close(program.output);
    int result = 0;
    ::waitpid(program.pid, &result, 0);
    if (status) {
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    return printed;
}

// The lines after the launch picture's: the answers and what was printed before them.
std::vector<std::string> afterLaunch(const std::vector<std::string>& printed) {
    for (size_t i = 0; i < printed.size(); ++i) {
        if (printed[i].rfind("snapshot ", 0) == 0) {
            return {printed.begin() + static_cast<std::ptrdiff_t>(i) + 1, printed.end()};
        }
    }
    return {};
}

fs::path profileList(const fs::path& data) {
    return data / "Documents" / ".accounts.sql";
}

fs::path profileDatabase(const fs::path& data, const std::string& key) {
    return data / "Documents" / ("." + key) / "database.sql";
}

// The key of the profile the first start made (the only one).
std::string firstProfileKey(const fs::path& data) {
    const Rows rows = query(profileList(data), "SELECT `primaryKey` FROM `account`");
    return rows.size() == 1 ? rows[0][0] : std::string();
}

// The word after "ok " of an answer.
std::string okValue(const std::string& answer) {
    return answer.rfind("ok ", 0) == 0 ? answer.substr(3) : std::string();
}

constexpr const char* kSpareKey = "6F1D2C3B-4A59-4687-9A0B-1C2D3E4F5A6B";

// A fresh data folder: its profile has the cash account the first start makes, its opening
// balance, and a second cash account "Spare" listed after it: an expense goes to the first.
class ProgramCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = folder.path() / "data";
        int status = -1;
        runCommands(data, {}, &status);
        ASSERT_EQ(status, 0);
        key = firstProfileKey(data);
        ASSERT_FALSE(key.empty());
        database = profileDatabase(data, key);
        const Rows cash =
            query(database, "SELECT `primaryKey` FROM `balance` WHERE `balanceType` = 0");
        ASSERT_EQ(cash.size(), 1u);
        wallet = cash[0][0];
        const Rows opening = query(database, "SELECT `primaryKey` FROM `transactions`");
        ASSERT_EQ(opening.size(), 1u);
        openingLine = opening[0][0] + "\t0.00\t";
        execute(database, std::string("INSERT INTO `balance` (`primaryKey`, `name`, `balanceType`, "
                                      "`indexNumber`) VALUES ('") +
                              kSpareKey + "', 'Spare', 0, 1)");
    }

    // The answers to `commands` while another connection holds the profile's database for
    // writing (taken back afterwards).
    std::vector<std::string> answersBesideAnotherWriter(const std::vector<std::string>& commands) {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(database.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        const auto answers = afterLaunch(runCommands(data, commands));
        EXPECT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
        return answers;
    }

    // The journal entry of the item: table, action, source.
    std::vector<std::string> journalEntry(const std::string& item) {
        const Rows rows = query(
            database,
            "SELECT `tableName`, `action`, `sourceID` FROM `sync` WHERE `itemId` = '" + item + "'");
        return rows.size() == 1 ? rows[0] : std::vector<std::string>{};
    }

    fnd::testing::TemporaryFolder folder;
    fs::path data;
    std::string key;
    fs::path database;
    std::string wallet;
    // How `txn list` shows the opening balance.
    std::string openingLine;
};

TEST_F(ProgramCommandsTest, TransactionsAreSavedAsTypedInAndJournaled) {
    auto answers = afterLaunch(runCommands(data, {"txn add 12.50 lunch  with\tfriends", "advance 5",
                                                  "txn add 3", "txn list", "profiles"}));
    ASSERT_EQ(answers.size(), 9u) << ::testing::PrintToString(answers);
    const std::string lunch = okValue(answers[0]);
    const std::string small = okValue(answers[2]);
    ASSERT_FALSE(lunch.empty()) << answers[0];
    ASSERT_FALSE(small.empty()) << answers[2];
    // Oldest first, the note's tab shown as a blank.
    EXPECT_EQ(answers[3], openingLine);
    EXPECT_EQ(answers[4], lunch + "\t12.50\tlunch  with friends");
    EXPECT_EQ(answers[5], small + "\t3.00\t");
    EXPECT_EQ(answers[6], "ok 3");
    // The profile the first start made: its key, its name, open, not loading.
    EXPECT_TRUE(answers[7].starts_with(key + "\t")) << answers[7];
    EXPECT_TRUE(answers[7].ends_with("\topen\t-")) << answers[7];
    EXPECT_EQ(answers[8], "ok 1");

    const Rows stored =
        query(database,
              "SELECT `sum`, `description`, `transactionType`, `cashFlowPrimaryKey`, "
              "`transactionClassType`, `isDeleted` FROM `transactions` WHERE "
              "`primaryKey` = '" +
                  lunch + "'");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0],
              (std::vector<std::string>{"12.5", "lunch  with\tfriends", "0", wallet, "0", "0"}));
    EXPECT_EQ(query(database,
                    "SELECT `sum` FROM `splitTransaction` WHERE "
                    "`transactionsPrimaryKey` = '" +
                        lunch + "'"),
              (Rows{{"12.5"}}));
    EXPECT_EQ(journalEntry(lunch), (std::vector<std::string>{"transactions", "1", "APP"}));
    EXPECT_EQ(journalEntry(small), (std::vector<std::string>{"transactions", "1", "APP"}));

    answers = afterLaunch(runCommands(data, {"txn edit " + lunch + " 20", "txn delete " + small,
                                             "txn delete " + small, "txn list"}));
    ASSERT_EQ(answers.size(), 6u) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers[0], "ok " + lunch);
    EXPECT_EQ(answers[1], "ok " + small);
    EXPECT_EQ(answers[2], "error: no transaction " + small);
    EXPECT_EQ(answers[3], openingLine);
    EXPECT_EQ(answers[4], lunch + "\t20.00\tlunch  with friends");
    EXPECT_EQ(answers[5], "ok 2");
    EXPECT_EQ(
        query(database, "SELECT `sum` FROM `transactions` WHERE `primaryKey` = '" + lunch + "'"),
        (Rows{{"20.0"}}));
    EXPECT_EQ(query(database,
                    "SELECT `sum` FROM `splitTransaction` WHERE "
                    "`transactionsPrimaryKey` = '" +
                        lunch + "'"),
              (Rows{{"20.0"}}));
    EXPECT_EQ(journalEntry(lunch), (std::vector<std::string>{"transactions", "2", "APP"}));
    EXPECT_TRUE(query(database, "SELECT 1 FROM `transactions` WHERE `primaryKey` = '" + small + "'")
                    .empty());
    EXPECT_EQ(journalEntry(small), (std::vector<std::string>{"transactions", "3", "APP"}));
}

TEST_F(ProgramCommandsTest, BadInputIsAnsweredWithOneLineAndChangesNothing) {
    const fs::path text = folder.path() / "note.txt";
    std::ofstream(text) << "not a picture";
    struct Case {
        std::string command;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"txn add", "error: usage: txn add AMOUNT [NOTE]"},
        {"txn add -5", "error: not an amount: -5"},
        {"txn add 0", "error: not an amount: 0"},
        {"txn add 0.00", "error: not an amount: 0.00"},
        {"txn add 12,50", "error: not an amount: 12,50"},
        {"txn add 1e3", "error: not an amount: 1e3"},
        {"txn add 1.2.3", "error: not an amount: 1.2.3"},
        {"txn add .", "error: not an amount: ."},
        {"txn add 2000000000000", "error: not an amount: 2000000000000"},
        {"txn add nan", "error: not an amount: nan"},
        {"txn edit NOPE 5", "error: no transaction NOPE"},
        {"txn edit NOPE", "error: usage: txn edit KEY AMOUNT"},
        {"txn delete NOPE", "error: no transaction NOPE"},
        {"attach NOPE " + text.string(), "error: no transaction NOPE"},
        {"profile open NOPE", "error: no profile NOPE"},
        {"backup restore nothing.back", "error: no backup nothing.back"},
        {"txn remove 5", "error: unknown command (try help)"},
        {"txn expense 0", "error: not an amount: 0"},
        {"goal add savings", "error: usage: goal add savings|expenses AMOUNT [NAME]"},
        {"goal add debt 100", "error: not a goal type (savings or expenses): debt"},
        {"goal add Savings 100", "error: not a goal type (savings or expenses): Savings"},
        {"goal add savings -100", "error: not an amount: -100"},
        {"goal add expenses 1e3 Food", "error: not an amount: 1e3"},
    };
    std::vector<std::string> commands;
    for (const auto& each : cases) {
        commands.push_back(each.command);
    }
    const std::string countRows = "SELECT COUNT(*) FROM `transactions`";
    const std::string countEntries = "SELECT COUNT(*), MAX(`systemDate`) FROM `sync`";
    const Rows rowsBefore = query(database, countRows);
    const Rows entriesBefore = query(database, countEntries);
    const auto answers = afterLaunch(runCommands(data, commands));
    ASSERT_EQ(answers.size(), cases.size()) << ::testing::PrintToString(answers);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(answers[i], cases[i].answer) << cases[i].command;
    }
    EXPECT_EQ(query(database, countRows), rowsBefore);
    EXPECT_EQ(query(database, countEntries), entriesBefore);

    // A profile without a cash account has nowhere to put an expense.
    execute(database, "UPDATE `balance` SET `balanceType` = 1");
    const auto noCash = afterLaunch(runCommands(data, {"txn add 5", "goal add savings 5"}));
    EXPECT_EQ(noCash,
              (std::vector<std::string>{"error: the profile has no cash account",
                                        "error: the profile has no account a savings goal can follow"}));
    EXPECT_EQ(query(database, countRows), rowsBefore);
    EXPECT_EQ(query(database, "SELECT COUNT(*) FROM `goal`"), (Rows{{"0"}}));
}

// A savings goal follows the asset accounts and an expense-reduction goal every expense category
// monthly, each stored with its journal entry as the goal editor saves it; an expense typed with
// `txn expense` lands in the first expense category, one of `txn add` in none.
TEST_F(ProgramCommandsTest, GoalsAreSavedAsTheEditorSavesANewOne) {
    const auto answers = afterLaunch(runCommands(
        data, {"goal add savings 250  Holiday ", "goal add expenses 400.5", "txn expense 30 food",
               "txn add 7"}));
    ASSERT_EQ(answers.size(), 4u) << ::testing::PrintToString(answers);
    const std::string savings = okValue(answers[0]);
    const std::string expenses = okValue(answers[1]);
    const std::string food = okValue(answers[2]);
    const std::string plain = okValue(answers[3]);
    ASSERT_FALSE(savings.empty() || expenses.empty() || food.empty() || plain.empty())
        << ::testing::PrintToString(answers);

    const Rows currency = query(database, "SELECT `currencyKey` FROM `balance` WHERE "
                                          "`primaryKey` = '" + wallet + "'");
    ASSERT_EQ(currency.size(), 1u);
    // name, type, periodicity (2: month), all categories, target, currency, not completed.
    const std::string goalColumns =
        "SELECT `name`, `type`, `periodicityType`, `isAllCategories`, `sum`, `currencyKey`, "
        "`isCompleted` FROM `goal` WHERE `primaryKey` = '";
    EXPECT_EQ(query(database, goalColumns + savings + "'"),
              (Rows{{"Holiday", "0", "0", "0", "250.0", currency[0][0], "0"}}));
    const Rows spending = query(database, goalColumns + expenses + "'");
    ASSERT_EQ(spending.size(), 1u);
    EXPECT_EQ(spending[0][0], "");
    EXPECT_EQ(spending[0][1], "2");
    EXPECT_EQ(spending[0][3], "1");
    EXPECT_EQ(spending[0][4], "400.5");
    EXPECT_EQ(query(database, "SELECT `balancePrimaryKey` FROM `goal_balance` WHERE "
                              "`goalPrimaryKey` = '" + savings + "' ORDER BY 1"),
              (Rows{{std::min<std::string>(wallet, kSpareKey)},
                    {std::max<std::string>(wallet, kSpareKey)}}));
    EXPECT_EQ(query(database, "SELECT COUNT(*) FROM `goal_category`"), (Rows{{"0"}}));
    EXPECT_EQ(journalEntry(savings), (std::vector<std::string>{"goal", "1", "APP"}));
    EXPECT_EQ(journalEntry(expenses), (std::vector<std::string>{"goal", "1", "APP"}));

    const std::string categoryOf =
        "SELECT c.`flowType`, (SELECT COUNT(*) FROM `category` AS sub WHERE sub.`parentPrimaryKey` = "
        "c.`primaryKey`) FROM `splitTransaction` AS s JOIN `category` AS c ON c.`primaryKey` = "
        "s.`categoryPrimaryKey` WHERE s.`transactionsPrimaryKey` = '";
    EXPECT_EQ(query(database, categoryOf + food + "'"), (Rows{{"2", "0"}}));
    EXPECT_EQ(query(database, "SELECT IFNULL(`categoryPrimaryKey`, '') FROM `splitTransaction` "
                              "WHERE `transactionsPrimaryKey` = '" + plain + "'"),
              (Rows{{""}}));
    EXPECT_EQ(journalEntry(food), (std::vector<std::string>{"transactions", "1", "APP"}));
}

// Another writer holds the database: the goal is refused whole (no goal, no link, no journal
// entry) and saves once the other writer is done.
TEST_F(ProgramCommandsTest, AGoalBesideAnotherWriterIsRefusedWhole) {
    const std::string counts =
        "SELECT (SELECT COUNT(*) FROM `goal`), (SELECT COUNT(*) FROM `goal_balance`), "
        "(SELECT COUNT(*) FROM `sync`)";
    const Rows before = query(database, counts);
    const auto refused = answersBesideAnotherWriter({"goal add savings 100 blocked"});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].starts_with("error: the goal could not be saved")) << refused[0];
    EXPECT_EQ(query(database, counts), before);

    const auto saved = afterLaunch(runCommands(data, {"goal add savings 100 later"}));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(query(database, "SELECT `name` FROM `goal` WHERE `primaryKey` = '" +
                                  okValue(saved[0]) + "'"),
              (Rows{{"later"}}));
}

// Another writer holds the profile's database: the expense is refused whole (no row, no line,
// no journal entry) and saves once the other writer is done.
TEST_F(ProgramCommandsTest, AnExpenseBesideAnotherWriterIsRefusedWhole) {
    const std::string counts =
        "SELECT (SELECT COUNT(*) FROM `transactions`), (SELECT COUNT(*) FROM "
        "`splitTransaction`), (SELECT COUNT(*) FROM `sync`)";
    const Rows before = query(database, counts);
    const auto refused = answersBesideAnotherWriter({"txn add 5 blocked"});
    EXPECT_EQ(refused, std::vector<std::string>{"error: the transaction could not be saved"});
    EXPECT_EQ(query(database, counts), before);

    const auto saved = afterLaunch(runCommands(data, {"txn add 5 later"}));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(query(database, "SELECT `description` FROM `transactions` WHERE `primaryKey` = '" +
                                  okValue(saved[0]) + "'"),
              (Rows{{"later"}}));
}

TEST_F(ProgramCommandsTest, APictureIsAttachedAndABackupRestoresTheLedger) {
    const fs::path picture = folder.path() / "receipt.png";
    const fs::path text = folder.path() / "note.txt";
    const fs::path missing = folder.path() / "missing.png";
    std::ofstream(text) << "not a picture";
    auto image =
        cg::Image::imageWithPixels(40, 30, std::vector<cg::Pixel>(40 * 30, {50, 100, 150, 255}));
    ASSERT_TRUE(image);
    const fnd::Data png = image->pngData();
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.bytes()),
               static_cast<std::streamsize>(png.length()));
    auto answers = afterLaunch(runCommands(data, {"txn add 8.25 receipt"}));
    ASSERT_EQ(answers.size(), 1u);
    const std::string receipt = okValue(answers[0]);
    ASSERT_FALSE(receipt.empty()) << answers[0];

    answers = afterLaunch(runCommands(
        data,
        {"attach " + receipt + " " + missing.string(), "attach " + receipt + " " + text.string(),
         "attach " + receipt + " " + picture.string(), "backup create"}));
    ASSERT_EQ(answers.size(), 4u) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers[0], "error: no file " + missing.string());
    EXPECT_EQ(answers[1], "error: not a picture: " + text.string());
    const std::string attached = okValue(answers[2]);
    ASSERT_FALSE(attached.empty()) << answers[2];
    const fs::path stored =
        data / "Documents" / ("." + key) / "ObjectsData" / receipt / "images" / attached;
    EXPECT_TRUE(fs::is_regular_file(stored)) << stored;
    EXPECT_EQ(query(database,
                    "SELECT `action`, `sourceID` FROM `sync` WHERE `tableName` = "
                    "'custom_attachment'"),
              (Rows{{"1", "APP"}}));
    const std::string backup = okValue(answers[3]);
    ASSERT_FALSE(backup.empty()) << answers[3];
    EXPECT_TRUE(fs::is_regular_file(data / "Documents" / backup));

    // Deleted after the backup, the transaction comes back with the backup.
    answers = afterLaunch(runCommands(
        data, {"txn delete " + receipt, "txn list", "backup restore " + backup, "txn list"}));
    ASSERT_EQ(answers.size(), 7u) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers[0], "ok " + receipt);
    EXPECT_EQ(answers[1], openingLine);
    EXPECT_EQ(answers[2], "ok 1");
    EXPECT_EQ(answers[3], "ok " + key);
    EXPECT_EQ(answers[4], openingLine);
    EXPECT_EQ(answers[5], receipt + "\t8.25\treceipt");
    EXPECT_EQ(answers[6], "ok 2");
    EXPECT_EQ(
        query(database, "SELECT `sum` FROM `transactions` WHERE `primaryKey` = '" + receipt + "'"),
        (Rows{{"8.25"}}));
    EXPECT_TRUE(fs::is_regular_file(stored)) << stored;
}

// The first element of a listing line (a profile's key).
std::string firstColumn(const std::string& line) {
    return line.substr(0, line.find('\t'));
}

TEST_F(ProgramCommandsTest, AnotherProfileOpensByItsKey) {
    // A second profile, its ledger a copy of the first one's.
    const std::string other = "3C4D5E6F-7081-4293-A4B5-C6D7E8F90A1B";
    execute(profileList(data),
            "INSERT INTO `account` (`primaryKey`, `name`, `typeDownloadDatabase`, "
            "`allFilesDownload`) VALUES ('" +
                other + "', 'Travel', 0, 1)");
    fs::create_directories(profileDatabase(data, other).parent_path());
    fs::copy_file(database, profileDatabase(data, other));
    const auto answers = afterLaunch(
        runCommands(data, {"profiles", "profile open " + other, "profiles", "txn add 4",
                           "profile open " + other, "profile open " + key, "txn list"}));
    ASSERT_EQ(answers.size(), 12u) << ::testing::PrintToString(answers);
    std::map<std::string, std::string> before{{firstColumn(answers[0]), answers[0]},
                                              {firstColumn(answers[1]), answers[1]}};
    EXPECT_EQ(before[other], other + "\tTravel\t-\t-");
    EXPECT_TRUE(before[key].ends_with("\topen\t-")) << before[key];
    EXPECT_EQ(answers[2], "ok 2");
    EXPECT_EQ(answers[3], "ok " + other);
    std::map<std::string, std::string> after{{firstColumn(answers[4]), answers[4]},
                                             {firstColumn(answers[5]), answers[5]}};
    EXPECT_EQ(after[other], other + "\tTravel\topen\t-");
    EXPECT_TRUE(after[key].ends_with("\t-\t-")) << after[key];
    EXPECT_EQ(answers[6], "ok 2");
    // The expense goes to the open profile; opening the open one again changes nothing; back
    // in the first one, its ledger never saw the expense.
    const std::string added = okValue(answers[7]);
    ASSERT_FALSE(added.empty()) << answers[7];
    EXPECT_EQ(answers[8], "ok " + other);
    EXPECT_EQ(answers[9], "ok " + key);
    EXPECT_EQ(answers[10], openingLine);
    EXPECT_EQ(answers[11], "ok 1");
    EXPECT_EQ(query(profileDatabase(data, other),
                    "SELECT `sum` FROM `transactions` WHERE `primaryKey` = '" + added + "'"),
              (Rows{{"4.0"}}));
    EXPECT_EQ(query(profileList(data), "SELECT `primaryKey` FROM `account` WHERE `isLast` = 1"),
              (Rows{{key}}));
}

// A profile made, renamed and deleted through the commands, as the profile editor does it: the
// new profile gets its own database and opens, its rename moves its change date, the open one
// cannot be deleted, a deletion removes its row and folder after a backup; with the iCloud switch
// on the deletion is noted for the next profile pass.
TEST_F(ProgramCommandsTest, ProfilesAreAddedRenamedAndDeletedAsTheEditorDoes) {
    auto answers = afterLaunch(runCommands(
        data, {"icloud on", "profile add  Travel plans ", "txn add 4", "profiles", "advance 5",
               "profile rename NOPE x"}));
    ASSERT_EQ(answers.size(), 8u) << ::testing::PrintToString(answers);
    const std::string travel = okValue(answers[1]);
    ASSERT_FALSE(travel.empty()) << answers[1];
    EXPECT_NE(travel, key);
    const std::string expense = okValue(answers[2]);
    ASSERT_FALSE(expense.empty()) << answers[2];
    std::map<std::string, std::string> listed{{firstColumn(answers[3]), answers[3]},
                                              {firstColumn(answers[4]), answers[4]}};
    EXPECT_EQ(listed[travel], travel + "	Travel plans	open	-");
    EXPECT_TRUE(listed[key].ends_with("	-	-")) << listed[key];
    EXPECT_EQ(answers[5], "ok 2");
    EXPECT_EQ(answers[7], "error: no profile NOPE");
    // The expense went to the new profile's own database.
    const fs::path travelDatabase = profileDatabase(data, travel);
    EXPECT_EQ(query(travelDatabase,
                    "SELECT `sum` FROM `transactions` WHERE `primaryKey` = '" + expense + "'"),
              (Rows{{"4.0"}}));
    EXPECT_TRUE(query(database, "SELECT 1 FROM `transactions` WHERE `primaryKey` = '" + expense +
                                    "'")
                    .empty());
    const std::string changeDate =
        "SELECT `name`, CAST(`dateLastChangeAccount` AS INTEGER) FROM `account` WHERE "
        "`primaryKey` = '" + travel + "'";
    const Rows made = query(profileList(data), changeDate);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0][0], "Travel plans");

    answers = afterLaunch(runCommands(
        data, {"advance 5", "profile rename " + travel + " Holidays  2027", "profile delete " + travel,
               "profile open " + key, "profile delete " + travel, "profile delete " + travel,
               "profiles"}));
    ASSERT_EQ(answers.size(), 8u) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers[1], "ok " + travel);
    EXPECT_EQ(answers[2], "error: profile " + travel + " is open");
    EXPECT_EQ(answers[3], "ok " + key);
    EXPECT_EQ(answers[4], "ok " + travel);
    EXPECT_EQ(answers[5], "error: no profile " + travel);
    EXPECT_TRUE(answers[6].starts_with(key + "	")) << answers[6];
    EXPECT_EQ(answers[7], "ok 1");
    EXPECT_TRUE(query(profileList(data), changeDate).empty());
    EXPECT_FALSE(fs::exists(travelDatabase.parent_path()));
    // The deletion was backed up first (the log says so), and the switch being on, the
    // profile's deletion waits for the profile pass in the channel's profile file.
    std::ifstream log(data / "Library" / "Caches" / "Logs" / "orvane.log");
    bool asked = false;
    bool backedUp = false;
    for (std::string line; std::getline(log, line);) {
        if (line.ends_with("Backuper: Create backup silent mode for account: " + travel)) {
            asked = true;
        } else if (asked && line.ends_with("Backuper: Successfully created backup silent mode")) {
            backedUp = true;
        }
    }
    EXPECT_TRUE(backedUp);
    std::ifstream infos(data / "Documents" / ".profileInfos.plist", std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(infos)), {});
    EXPECT_NE(stored.find("deletedProfiles"), std::string::npos);
    EXPECT_NE(stored.find(travel), std::string::npos);
}

// The renamed profile keeps its key and its ledger; the rename moves its change date.
TEST_F(ProgramCommandsTest, ARenameMovesTheProfilesChangeDate) {
    const std::string changeDate =
        "SELECT `name`, CAST(`dateLastChangeAccount` AS INTEGER) FROM `account`";
    const Rows before = query(profileList(data), changeDate);
    ASSERT_EQ(before.size(), 1u);
    const auto answers = afterLaunch(
        runCommands(data, {"advance 30", "profile rename " + key + "   Home ledger  ", "profiles"}));
    ASSERT_EQ(answers.size(), 4u) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers[1], "ok " + key);
    EXPECT_EQ(answers[2], key + "	Home ledger	open	-");
    const Rows after = query(profileList(data), changeDate);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][0], "Home ledger");
    EXPECT_GE(std::stoll(after[0][1]), std::stoll(before[0][1]) + 30);
}

// The default currency as the settings' currency list makes it: the rows re-based on it, the
// journal's one default-currency entry, and the profile's change date moved for the iCloud
// channel (which carries the default in the profile record). A code the profile does not hold
// changes nothing.
TEST_F(ProgramCommandsTest, TheDefaultCurrencyChangesAsTheCurrencyListChangesIt) {
    const Rows codes = query(database, "SELECT `key` FROM `currency` WHERE `isDefault` = 0 LIMIT 1");
    ASSERT_EQ(codes.size(), 1u);
    const std::string code = codes[0][0];
    const std::string changeDate = "SELECT CAST(`dateLastChangeAccount` AS INTEGER) FROM `account`";
    const Rows dateBefore = query(profileList(data), changeDate);
    const auto answers = afterLaunch(runCommands(
        data, {"currency default ZZZ", "icloud on", "advance 30", "currency default " + code}));
    ASSERT_EQ(answers.size(), 4u) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers[0], "error: no currency ZZZ");
    EXPECT_EQ(answers[3], "ok " + code);
    EXPECT_EQ(query(database, "SELECT `key`, `rate` FROM `currency` WHERE `isDefault` = 1"),
              (Rows{{code, "1.0"}}));
    EXPECT_EQ(query(database,
                    "SELECT `tableName`, `sourceID` FROM `sync` WHERE `itemId` = "
                    "'DEFAULT_SYNC_CURRENCY_ID'"),
              (Rows{{"currency", "APP"}}));
    const Rows dateAfter = query(profileList(data), changeDate);
    ASSERT_EQ(dateAfter.size(), 1u);
    ASSERT_EQ(dateBefore.size(), 1u);
    EXPECT_GE(std::stoll(dateAfter[0][0]), std::stoll(dateBefore[0][0]) + 30);

    const auto closed = afterLaunch(runCommands(data, {"currency default"}));
    EXPECT_EQ(closed, std::vector<std::string>{"error: usage: currency default CODE"});
}

// The iCloud switch as the commands set it, and the channel's status: with the switch on and no
// iCloud account to reach, an expense's journal entries wait in the profile's send queue, and
// still do after the program ended and started again; turning the switch off empties it.
// `account add` saves a cash account as the account editor does: first among the cash
// accounts, so the next expense books into it, with its opening balance journaled beside it.
TEST_F(ProgramCommandsTest, AnAccountIsAddedAndTakesTheNextExpense) {
    const auto answers = afterLaunch(
        runCommands(data, {"account add  Travel purse ", "txn add 7.5 taxi", "account add"}));
    ASSERT_EQ(answers.size(), 3u) << ::testing::PrintToString(answers);
    ASSERT_EQ(answers[0].rfind("ok ", 0), 0u) << answers[0];
    const std::string account = answers[0].substr(3);
    EXPECT_EQ(answers[2], "error: usage: account add NAME");
    EXPECT_EQ(query(database, "SELECT `name`, `balanceType` FROM `balance` WHERE `primaryKey` = '" +
                                  account + "'"),
              (Rows{{"Travel purse", "0"}}));
    ASSERT_EQ(answers[1].rfind("ok ", 0), 0u) << answers[1];
    EXPECT_EQ(query(database, "SELECT `cashFlowPrimaryKey` FROM `transactions` WHERE "
                              "`primaryKey` = '" + answers[1].substr(3) + "'"),
              (Rows{{account}}));
    EXPECT_EQ(journalEntry(account), (std::vector<std::string>{"balance", "1", "APP"}));
    // Its opening balance is a transaction of the account, journaled too.
    const Rows opening = query(database, "SELECT `primaryKey` FROM `transactions` WHERE "
                                         "`cashFlowPrimaryKey` = '" + account +
                                             "' AND `primaryKey` != '" + answers[1].substr(3) + "'");
    ASSERT_EQ(opening.size(), 1u);
    const auto openingEntry = journalEntry(opening[0][0]);
    ASSERT_EQ(openingEntry.size(), 3u);
    EXPECT_EQ(openingEntry[0], "transactions");
    EXPECT_EQ(openingEntry[2], "APP");
}

// `clock set` moves the virtual clock forward to a moment (what is typed then is dated there)
// and refuses to move it back or to read anything but a number of seconds.
TEST_F(ProgramCommandsTest, TheClockIsSetForwardOnly) {
    const long long target = static_cast<long long>(::time(nullptr)) + 86'400 * 30;
    const auto answers =
        afterLaunch(runCommands(data, {"clock set " + std::to_string(target), "txn add 4 dated",
                                       "clock set " + std::to_string(target - 60), "clock set",
                                       "clock set soon", "clock set -5", "clock set 1e400"}));
    ASSERT_EQ(answers.size(), 7u) << ::testing::PrintToString(answers);
    EXPECT_EQ(answers[0], "ok");
    ASSERT_EQ(answers[1].rfind("ok ", 0), 0u) << answers[1];
    // Refused with the clock's time: the moment set, or a little later once settled.
    const std::string at = "error: the clock is at ";
    ASSERT_EQ(answers[2].rfind(at, 0), 0u) << answers[2];
    const double clockAt = std::stod(answers[2].substr(at.size()));
    EXPECT_GE(clockAt, static_cast<double>(target));
    EXPECT_LE(clockAt, static_cast<double>(target + 3));
    EXPECT_NE(answers[2].find(" and moves only forward"), std::string::npos) << answers[2];
    EXPECT_EQ(answers[3], "error: usage: clock set SECONDS");
    EXPECT_EQ(answers[4], "error: not a number of seconds: soon");
    EXPECT_EQ(answers[5], "error: not a number of seconds: -5");
    EXPECT_EQ(answers[6], "error: not a number of seconds: 1e400");
    // The expense's journal entry is of the moment set (settling may have turned the clock a
    // little further).
    const Rows dated = query(database, "SELECT `systemDate` FROM `sync` WHERE `itemId` = '" +
                                           answers[1].substr(3) + "'");
    ASSERT_EQ(dated.size(), 1u);
    const long long seconds = std::stoll(dated[0][0]);
    EXPECT_GE(seconds, target);
    EXPECT_LE(seconds, target + 3);
}

TEST_F(ProgramCommandsTest, TheICloudSwitchFollowsItsCommandsAndTheStatusCountsTheQueue) {
    const auto statusOf = [](const std::string& answer) {
        EXPECT_EQ(answer.rfind("ok {", 0), 0u) << answer;
        const auto parsed =
            nlohmann::json::parse(answer.size() > 3 ? answer.substr(3) : "", nullptr, false);
        EXPECT_TRUE(parsed.is_object()) << answer;
        return parsed.is_object() ? parsed : nlohmann::json::object();
    };
    auto answers = afterLaunch(runCommands(
        data, {"icloud status", "icloud on", "txn add 4", "icloud status", "icloud on now"}));
    ASSERT_EQ(answers.size(), 5u) << ::testing::PrintToString(answers);
    auto status = statusOf(answers[0]);
    EXPECT_EQ(status["switch"], false);
    EXPECT_EQ(status["available"], false);
    EXPECT_EQ(status["active"], false);
    ASSERT_TRUE(status["states"].is_object());
    for (const char* state : {"accountStatus", "userRecordID", "fetchNotificationChanges",
                              "profilesSynchronization", "privateSyncRecords",
                              "privateSubscriptions"}) {
        EXPECT_TRUE(status["states"][state].is_number_unsigned()) << state;
    }
    EXPECT_EQ(status["queued"], nlohmann::json({{key, 0}}));
    EXPECT_EQ(status["heldBack"], nlohmann::json({{key, 0}}));
    EXPECT_EQ(answers[1], "ok");
    ASSERT_FALSE(okValue(answers[2]).empty()) << answers[2];
    status = statusOf(answers[3]);
    EXPECT_EQ(status["switch"], true);
    // No iCloud account is configured: never available, so nothing leaves the queue.
    EXPECT_EQ(status["available"], false);
    const int queued = status["queued"].value(key, 0);
    EXPECT_GE(queued, 1) << status.dump();
    EXPECT_EQ(answers[4], "error: usage: icloud on");
    EXPECT_TRUE(fs::is_regular_file(data / "Documents" / ("." + key) / "CloudData" /
                                    "queuedItems.arch"));

    answers = afterLaunch(runCommands(data, {"icloud status", "icloud off", "icloud status"}));
    ASSERT_EQ(answers.size(), 3u) << ::testing::PrintToString(answers);
    status = statusOf(answers[0]);
    EXPECT_EQ(status["switch"], true);
    EXPECT_EQ(status["queued"].value(key, -1), queued) << status.dump();
    EXPECT_EQ(answers[1], "ok");
    status = statusOf(answers[2]);
    EXPECT_EQ(status["switch"], false);
    EXPECT_EQ(status["queued"], nlohmann::json({{key, 0}}));
}

}  // namespace
