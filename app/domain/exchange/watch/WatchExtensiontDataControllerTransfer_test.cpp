// Data objects to the watch: the channel by size and reachability, the saved copies that keep
// unchanged data off the link, and a newer version replacing one still waiting.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/domain/exchange/watch/WatchExtensiontDataController.h"
#include "app/domain/exchange/watch/testing/WatchExchangeTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "platform/foundation/UUID.h"

namespace {

namespace fs = std::filesystem;
using orv::testing::waitFor;
using orv::testing::WatchExchangeTest;

// A dictionary whose BSON document is exactly `size` bytes: {"k": binary of size - 13 bytes}.
fnd::Value objectOfEncodedSize(size_t size) {
    // The 13 bytes are BSON's frame: 4 for the document length, 1 for the type, 2 for "k" and its
    // terminator, 4 for the binary length, 1 for the subtype and 1 for the closing zero. A size of
    // 200 thus holds 187 bytes. Sizes below 13 would wrap round, as size_t is unsigned.
    const std::string bytes(size - 13, 'x');
    return fnd::Value::dictionary({{"k", fnd::Data(bytes.data(), bytes.size())}});
}

// Gives "name/profile", for example "pending.plist/A", with "-" for a transfer that has no profile
// and an empty text when there is no metadata.
std::string pendingProfile(const std::shared_ptr<wc::UserInfoTransfer>& transfer) {
    const auto& info = transfer->userInfo();
    if (!info.count("metadata")) return "";
    const auto& metadata = info.at("metadata");
    return metadata["name"].stringOr("") + "/" + metadata["profilePK"].stringOr("-");
}

// Lists files with a plain UUID for a name, the form tempURLForData gives to files made for
// sending.
std::vector<std::string> uuidNamedFiles(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(directory)) {
        if (fnd::isUUIDString(item.path().filename().string())) names.push_back(item.path().filename().string());
    }
    return names;
}

TEST_F(WatchExchangeTest, theChannelFollowsTheEncodedSizeAndReachability) {
    pairWatch();
    struct Case {
        const char* name;
        size_t size;
        const char* channel;
    };
    // 60000 and 60001 sit on either side of the limit; 200 and 70000 show that the channel does
    // not change again further away.
    const std::vector<Case> cases = {{"small.plist", 200, "message"},
                                     {"limit.plist", 60000, "message"},
                                     {"above.plist", 60001, "file"},
                                     {"large.plist", 70000, "file"}};
    for (const auto& test : cases) {
        controller->sendDataObject(objectOfEncodedSize(test.size), test.name, profileKey);
        // Waiting for each object before sending the next keeps them from overtaking each other,
        // since files and messages take different ways.
        ASSERT_TRUE(waitFor([&] { return watch->count(test.name) == 1; })) << test.name;
        const auto arrived = *watch->last(test.name);
        EXPECT_EQ(arrived.channel, test.channel) << test.name;
        // The size is that of the encoded object, without the envelope it travels in.
        EXPECT_EQ(arrived.size, test.size) << test.name;
        EXPECT_EQ(arrived.profilePK, std::optional<std::string>(profileKey)) << test.name;
    }
    // Copies are written and temporary files removed after the object has arrived, so the
    // directory may only be read once all queues are quiet.
    settle();
    const auto directory = *session->watchDirectoryURL();
    // Acknowledged messages leave a copy; files leave neither a copy nor their temporary file.
    EXPECT_TRUE(fs::exists(directory / "limit.plist"));
    EXPECT_FALSE(fs::exists(directory / "large.plist"));
    EXPECT_TRUE(uuidNamedFiles(directory).empty());

    // Unreachable: a user info.
    watch->endpoint->setState({true, true, false, false, "PAIRED-WATCH-1"});
    // The new state reaches the session with a delay; sending before it is seen would still pick
    // the message channel.
    ASSERT_TRUE(waitFor([&] { return !session->isReachable(); }));
    // 300 bytes lie far below the limit, so only reachability can have changed the channel.
    controller->sendDataObject(objectOfEncodedSize(300), "queued.plist", profileKey);
    ASSERT_TRUE(waitFor([&] { return watch->count("queued.plist") == 1; }));
    EXPECT_EQ(watch->last("queued.plist")->channel, "userInfo");
    // The copy follows the finished transfer's notice and so comes later than the arrival itself.
    EXPECT_TRUE(waitFor([&] { return fs::exists(directory / "queued.plist"); }));
}

TEST_F(WatchExchangeTest, unchangedDataIsNotSentTwiceAndWhatIsNeitherArrayNorDictionaryNotAtAll) {
    pairWatch();
    // The run that pairing starts sends the currencies once; they are unchanged after.
    ASSERT_TRUE(waitFor([&] { return watch->count("currencies.plist") == 1; }));
    // Lets the copy of the currencies reach the disk; without it the next call would have nothing
    // to compare with and would send again.
    settle();
    controller->sendDataObject(fnd::Value(controller->generateCurrencyData()), "currencies.plist", profileKey);
    // A full run offers the currencies once more, so both the direct call and the run are held
    // back by the copy.
    controller->generateDataForWatch();
    controller->sendDataObject(fnd::Value("text"), "text.plist", profileKey);
    settle();
    EXPECT_EQ(watch->count("currencies.plist"), 1u);
    EXPECT_EQ(watch->count("text.plist"), 0u);
}

TEST_F(WatchExchangeTest, aNewerVersionCancelsTheOneStillWaitingOfItsProfile) {
    // With this pairing user infos stay outstanding until the state is set further down, which
    // leaves time to look at the queue.
    pairWatch(false, true);
    // The version number is the whole content, so the data differs each time and is not taken for
    // unchanged.
    const auto send = [&](int version, const std::optional<std::string>& profile) {
        controller->sendDataObject(fnd::Value::array({version}), "pending.plist", profile);
    };
    send(1, "A");
    send(2, "B");
    send(3, "A");
    std::vector<std::string> pending;
    for (const auto& transfer : session->outstandingUserInfoTransfers()) {
        // Pairing starts a run of its own whose objects may be waiting too, so only this test's
        // name is looked at.
        if (pendingProfile(transfer).rfind("pending.plist", 0) == 0) pending.push_back(pendingProfile(transfer));
    }
    // Version 3 cancels version 1 of profile A and joins at the end, behind the untouched version
    // 2 of B. That is why B now stands first.
    EXPECT_EQ(pending, (std::vector<std::string>{"pending.plist/B", "pending.plist/A"}));
    // Without profile key: the first waiting one of the name goes, whatever its profile.
    send(4, std::nullopt);
    pending.clear();
    for (const auto& transfer : session->outstandingUserInfoTransfers()) {
        if (pendingProfile(transfer).rfind("pending.plist", 0) == 0) pending.push_back(pendingProfile(transfer));
    }
    // B was first in the queue and had to go, although version 4 names no profile. Version 3 of A
    // is left, followed by the new one without a profile.
    EXPECT_EQ(pending, (std::vector<std::string>{"pending.plist/A", "pending.plist/-"}));

    // Released: the waiting ones arrive, the cancelled never.
    watch->endpoint->setState({true, true, false, false, "PAIRED-WATCH-1"});
    ASSERT_TRUE(waitFor([&] { return watch->count("pending.plist") == 2; }));
    // A cancelled transfer that still got through might come late, so the count is checked again
    // once everything is quiet.
    settle();
    EXPECT_EQ(watch->count("pending.plist"), 2u);
    EXPECT_EQ(watch->last("pending.plist")->value, fnd::Value::array({4}));
}

TEST_F(WatchExchangeTest, aFailingMessageFallsBackToAUserInfoThatLeavesTheCopy) {
    pairWatch();
    // The watch is reachable, so a message is tried first; its error handler must then send the
    // same data as a user info.
    watch->failMessages = true;
    controller->sendDataObject(fnd::Value::array({1, 2}), "netWorth.plist", profileKey);
    ASSERT_TRUE(waitFor([&] { return watch->count("netWorth.plist") == 1; }));
    EXPECT_EQ(watch->last("netWorth.plist")->channel, "userInfo");
    const auto copy = *session->watchDirectoryURL() / "netWorth.plist";
    // No message was acknowledged here, so this copy can only stem from the finished user info.
    EXPECT_TRUE(waitFor([&] { return fs::exists(copy); }));
}

TEST_F(WatchExchangeTest, heldTransfersAcrossTwoRunsLeaveOneOutstandingPerName) {
    pairWatch(false, true);
    controller->generateDataForWatch();
    settle();
    // A change: the second run's objects replace the first run's waiting ones.
    auto cash = std::dynamic_pointer_cast<orv::Balance>(provider->getLogic<orv::BalanceLogic>()->getObject("cash"));
    ASSERT_TRUE(cash);
    // While transfers are held nothing is acknowledged and no copies exist, so the second run
    // sends unchanged objects again too. Each of them has to replace its predecessor, not just the
    // renamed account's.
    cash->setName("Renamed");
    controller->generateDataForWatch();
    settle();
    std::map<std::string, int> perName;
    for (const auto& transfer : session->outstandingUserInfoTransfers()) {
        const auto& info = transfer->userInfo();
        if (info.count("metadata")) ++perName[info.at("metadata")["name"].stringOr("")];
    }
    // Without this check the loop below would pass on an empty queue and prove nothing.
    ASSERT_FALSE(perName.empty());
    for (const auto& [name, n] : perName) EXPECT_EQ(n, 1) << name;
    EXPECT_TRUE(watch->objects().empty());
    watch->endpoint->setState({true, true, false, false, "PAIRED-WATCH-1"});
    ASSERT_TRUE(waitFor([&] { return watch->count("balances.plist") == 1; }));
    // Wait for the queue to drain as well: nothing cancelled or replaced may be left in it after
    // release.
    EXPECT_TRUE(waitFor([&] { return session->outstandingUserInfoTransfers().empty(); }));
}

// The session's notices are handled on its delegate queue and read the state then: a watch
// replaced by another before the notice is handled (seen here as a change of pairing alone)
// still gets everything.
TEST_F(WatchExchangeTest, aWatchReplacedBeforeItsNoticeIsHandledGetsEverything) {
    pairWatch();
    controller->generateDataForWatch();
    ASSERT_TRUE(waitFor([&] { return watch->count("paidTransactions.plist") == 1; }));
    settle();
    // Forgets what has arrived so far, so the counts below concern the new watch alone.
    watch->clear();
    watch->endpoint->setState({true, true, false, false, "PAIRED-WATCH-3"});
    // The directory is named after the watch. Once the name has changed, the copies made for the
    // first watch no longer hold anything back, because the new directory has none.
    ASSERT_TRUE(waitFor([&] {
        const auto directory = session->watchDirectoryURL();
        return directory && directory->filename() == "PAIRED-WATCH-3";
    }));
    pairWatch(true, false, "PAIRED-WATCH-3");
    EXPECT_TRUE(waitFor([&] { return watch->count("paidTransactions.plist") == 1; }));
    // Read without a wait of its own: this relies on the balances having arrived by the time the
    // paid transactions have.
    EXPECT_EQ(watch->count("balances.plist"), 1u);
}

TEST_F(WatchExchangeTest, unpairAndPairSendsEverythingAgain) {
    pairWatch();
    controller->generateDataForWatch();
    ASSERT_TRUE(waitFor([&] { return watch->count("paidTransactions.plist") == 1; }));
    settle();
    watch->endpoint->setState({false, false, false, false, ""});
    ASSERT_TRUE(waitFor([&] { return !session->isPaired(); }));
    // Cleared only after the session has seen the unpairing, so that nothing meant for the old
    // watch is counted for the new one.
    watch->clear();
    pairWatch(true, false, "PAIRED-WATCH-2");
    ASSERT_TRUE(waitFor([&] { return watch->count("paidTransactions.plist") == 1; }));
    // Includes the currencies, which did not change: their saved copy belongs to the earlier watch
    // and must not keep them from the new one. Exactly one of each shows that pairing starts no
    // second full sending.
    for (const char* name : {"currencies.plist", "balances.plist", "categories.plist", "expensesTab.plist",
                             "incomesTab.plist", "netWorth.plist", "planTransactions.plist"}) {
        EXPECT_EQ(watch->count(name), 1u) << name;
    }
}

}  // namespace
