// Profiles carried from one data folder to another: the project's transfer writer on folder A
// (in a child test process, as the writing installation would run it), the running program on
// folder B opening the file as the system hands it over.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/model/UserAccount.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/shell/program/ProgramTestData.h"
#include "app/shell/program/testing/ProfileListInChild.h"
#include "app/shell/program/testing/RunningProgram.h"
#include "app/shell/program/testing/SessionDatabase.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using orv::testing::RunningProgram;

// Key and name of each profile `profiles` lists, in its order.
using ProfileNames = std::vector<std::pair<std::string, std::string>>;

ProfileNames listedProfiles(RunningProgram& program) {
    ProfileNames listed;
    std::vector<std::string> printed;
    const std::string answer = program.send("profiles", &printed);
    EXPECT_TRUE(answer.starts_with("ok ")) << answer;
    for (const auto& line : printed) {
        const auto tab = line.find('\t');
        const auto next = line.find('\t', tab + 1);
        if (tab != std::string::npos && next != std::string::npos) {
            listed.emplace_back(line.substr(0, tab), line.substr(tab + 1, next - tab - 1));
        }
    }
    return listed;
}

// The `txn list` lines of the profile KEY, opened for it.
std::vector<std::string> ledgerOf(RunningProgram& program, const std::string& key) {
    const std::string opened = program.send("profile open " + key);
    EXPECT_EQ(opened, "ok " + key);
    std::vector<std::string> lines = program.lines("txn list");
    EXPECT_TRUE(!lines.empty() && lines.back().starts_with("ok ")) << lines.back();
    return lines;
}

// Writes the transfer file of the profiles of the data folder ORVANE_TRANSFER_DATA named in
// ORVANE_TRANSFER_NAMES (comma-separated) with the project's transfer writer and moves it to
// ORVANE_TRANSFER_FILE.
TEST(TransferSessionChild, DISABLED_WriteTransferFile) {
    fs::path data;
    auto accounts = orv::testing::openProfileListInChild("ORVANE_TRANSFER_DATA", data);
    ASSERT_TRUE(accounts);
    auto store = std::dynamic_pointer_cast<orv::UserAccountSyncLogic>(accounts->accountLogic());
    ASSERT_TRUE(store && store->arrayObject());
    const std::string names = "," + fnd::testing::childEnvironment("ORVANE_TRANSFER_NAMES") + ",";
    std::vector<std::shared_ptr<orv::UserAccount>> profiles;
    for (const auto& object : store->arrayObject()->snapshot()) {
        auto profile = std::dynamic_pointer_cast<orv::UserAccount>(object);
        if (profile && names.find("," + profile->name() + ",") != std::string::npos) {
            profiles.push_back(profile);
        }
    }
    ASSERT_EQ(static_cast<size_t>(std::count(names.begin(), names.end(), ',')) - 1, profiles.size());
    fnd::Error error;
    ASSERT_TRUE(orv::Backuper::createFileForTransfer(profiles, &error))
        << error.localizedDescription();
    EXPECT_EQ(orv::Backuper::transferPath().filename(), "TransferFromOrvane.orvaneTransferFree");
    const fs::path target = fnd::testing::childEnvironment("ORVANE_TRANSFER_FILE");
    fs::create_directories(target.parent_path());
    fs::rename(orv::Backuper::transferPath(), target);
    fs::remove_all(orv::Backuper::tempTransferPath());
}

class TransferSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        sender = folder.path() / "A";
        receiver = folder.path() / "B";
        orv::testing::seedFirstRunGuideShown(sender);
        orv::testing::seedFirstRunGuideShown(receiver);
    }

    // The transfer file of A's profiles of those names (comma-separated) at `file`.
    void writeTransfer(const fs::path& file, const std::string& names) {
        fnd::testing::ChildTestProcess child(
            "TransferSessionChild.DISABLED_WriteTransferFile",
            {{"ORVANE_TRANSFER_DATA", sender.string()},
             {"ORVANE_TRANSFER_FILE", file.string()},
             {"ORVANE_TRANSFER_NAMES", names}});
        ASSERT_TRUE(child.wait());
        ASSERT_TRUE(fs::is_regular_file(file));
    }
    // The copy of `file` the program is handed (the import deletes what it was handed).
    fs::path handOver(const fs::path& file, const std::string& name) {
        const fs::path copy = folder.path() / name / file.filename();
        fs::create_directories(copy.parent_path());
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    fnd::testing::TemporaryFolder folder;
    fs::path sender;
    fs::path receiver;
};

// What a person expects of moving to a new installation: both profiles arrive without a question
// with their ledgers whole; a later transfer that would replace one of them asks first, and
// Cancel leaves everything as it was while Transfer then replaces it.
TEST_F(TransferSessionTest, TwoProfilesArriveWholeAndAReplacementAsksFirst) {
    // A: two profiles of its own beside the first start's (whose key every first start gives,
    // so B has it too), one with an expense, one with two.
    std::map<std::string, std::vector<std::string>> ledgers;
    ProfileNames sent;
    {
        RunningProgram a(sender);
        const std::string home = a.send("profile add Home");
        ASSERT_TRUE(home.starts_with("ok ")) << home;
        ASSERT_TRUE(a.send("txn add 12.50 lunch").starts_with("ok "));
        const std::string travel = a.send("profile add Travel");
        ASSERT_TRUE(travel.starts_with("ok ")) << travel;
        ASSERT_TRUE(a.send("txn add 45 train").starts_with("ok "));
        ASSERT_TRUE(a.send("txn add 120 hotel").starts_with("ok "));
        for (const auto& [key, name] : listedProfiles(a)) {
            if (name == "Home" || name == "Travel") {
                sent.emplace_back(key, name);
            }
        }
        ASSERT_EQ(sent.size(), 2u);
        for (const auto& [key, name] : sent) {
            ledgers[key] = ledgerOf(a, key);
        }
        // The open one, the last: closing the program leaves no profile half written.
        ASSERT_EQ(a.finish(), 0);
    }
    const fs::path transfer = folder.path() / "out" / "TransferFromOrvane.orvaneTransferFree";
    writeTransfer(transfer, "Home,Travel");
    if (HasFatalFailure()) {
        return;
    }

    // B: its own first profile, then the file handed over: no question, both arrive.
    ProfileNames before;
    {
        RunningProgram b(receiver);
        before = listedProfiles(b);
        ASSERT_EQ(before.size(), 1u);
        const fs::path handed = handOver(transfer, "first");
        EXPECT_EQ(b.send("open file://" + handed.string()), "ok");
        ASSERT_EQ(b.send("advance 2"), "ok");
        const std::string tree = b.send("tree");
        EXPECT_EQ(tree.find("\"id\":\"AlertTitle\""), std::string::npos) << tree;
        const ProfileNames after = listedProfiles(b);
        using NameSet = std::set<std::pair<std::string, std::string>>;
        NameSet expected(sent.begin(), sent.end());
        expected.insert(before.front());
        EXPECT_EQ(NameSet(after.begin(), after.end()), expected);
        for (const auto& [key, name] : sent) {
            SCOPED_TRACE(name);
            EXPECT_EQ(ledgerOf(b, key), ledgers[key]);
        }
        ASSERT_EQ(b.finish(), 0);
    }

    // A's Travel grows by one expense and is sent again: B already has it.
    std::string travelKey;
    for (const auto& [key, name] : sent) {
        travelKey = name == "Travel" ? key : travelKey;
    }
    ASSERT_FALSE(travelKey.empty());
    {
        RunningProgram a(sender);
        ASSERT_EQ(a.send("profile open " + travelKey), "ok " + travelKey);
        ASSERT_TRUE(a.send("txn add 9 taxi").starts_with("ok "));
        ledgers[travelKey] = ledgerOf(a, travelKey);
        ASSERT_EQ(a.finish(), 0);
    }
    const fs::path replacement = folder.path() / "again" / "TransferFromOrvane.orvaneTransferFree";
    writeTransfer(replacement, "Travel");
    if (HasFatalFailure()) {
        return;
    }

    // The question comes first; Cancel changes nothing: the same profiles, the same ledgers.
    const orv::testing::Rows rowsBefore =
        orv::testing::query(receiver / "Documents" / ".accounts.sql",
                            "SELECT `primaryKey`, `name` FROM `account` ORDER BY 1");
    std::map<std::string, std::vector<std::string>> received;
    {
        RunningProgram b(receiver);
        for (const auto& [key, name] : sent) {
            received[key] = ledgerOf(b, key);
        }
        const fs::path handed = handOver(replacement, "cancelled");
        EXPECT_EQ(b.send("open file://" + handed.string()), "ok");
        ASSERT_EQ(b.send("advance 1"), "ok");
        const std::string question = b.send("tree");
        EXPECT_NE(question.find("\"id\":\"AlertTitle\""), std::string::npos) << question;
        EXPECT_NE(question.find("\"id\":\"Transfer\""), std::string::npos) << question;
        ASSERT_EQ(b.send("tap Cancel"), "ok");
        ASSERT_EQ(b.send("advance 2"), "ok");
        EXPECT_EQ(b.send("tree").find("\"id\":\"AlertTitle\""), std::string::npos);
        const ProfileNames listed = listedProfiles(b);
        EXPECT_EQ(listed.size(), 3u);
        for (const auto& [key, name] : sent) {
            SCOPED_TRACE(name);
            EXPECT_EQ(ledgerOf(b, key), received[key]);
        }
        EXPECT_NE(received[travelKey], ledgers[travelKey]);
        ASSERT_EQ(b.finish(), 0);
    }
    EXPECT_EQ(orv::testing::query(receiver / "Documents" / ".accounts.sql",
                                  "SELECT `primaryKey`, `name` FROM `account` ORDER BY 1"),
              rowsBefore);

    // Answered Transfer, the same file replaces Travel with A's ledger and leaves the rest.
    {
        RunningProgram b(receiver);
        const fs::path handed = handOver(replacement, "transferred");
        EXPECT_EQ(b.send("open file://" + handed.string()), "ok");
        ASSERT_EQ(b.send("advance 1"), "ok");
        ASSERT_EQ(b.send("tap Transfer"), "ok");
        ASSERT_EQ(b.send("advance 2"), "ok");
        EXPECT_EQ(listedProfiles(b).size(), 3u);
        EXPECT_EQ(ledgerOf(b, travelKey), ledgers[travelKey]);
        for (const auto& [key, name] : sent) {
            if (key != travelKey) {
                EXPECT_EQ(ledgerOf(b, key), received[key]) << name;
            }
        }
        ASSERT_EQ(b.finish(), 0);
    }
}

}  // namespace
