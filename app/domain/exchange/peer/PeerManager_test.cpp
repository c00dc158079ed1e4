#include "app/domain/exchange/peer/PeerManager.h"
#include "app/domain/exchange/peer/DeviceToDeviceSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/journal/SyncLogic.h"
#include "app/core/model/DeviceSyncLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/OpenProfileServices.h"
#include "app/core/model/Payee.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/exchange/peer/PeerFaultPoints.h"
#include "platform/foundation/Clock.h"
#include "platform/peer/PeerID.h"
#include "platform/peer/testing/PeerRecorder.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Answer = PeerManagerScreens::Answer;
using Outcome = PeerManager::Outcome;

// Records what the manager shows; answers the first-sync question when told to.
class RecordingScreens : public PeerManagerScreens {
public:
    void showFirstSyncQuestion(std::function<void(Answer)> answer) override {
        std::lock_guard<std::mutex> hold(mutex_);
        ++questions;
        this->answer = std::move(answer);
    }
    void hideFirstSyncQuestion() override { ++hidden; }
    void showSuccess() override { ++successes; }
    void showError() override { ++errors; }
    void showOldVersion() override { ++oldVersions; }
    void peerLost() override { ++lost; }
    void peerConnected() override { ++connected; }
    std::function<void(Answer)> takeAnswer() {
        std::lock_guard<std::mutex> hold(mutex_);
        return std::move(answer);
    }

    std::atomic<int> questions{0}, hidden{0}, successes{0}, errors{0}, oldVersions{0}, lost{0},
        connected{0};

private:
    std::mutex mutex_;
    std::function<void(Answer)> answer;
};

// One side of an exchange: a profile database of its own, its journal's transfer files, a
// device record with an identity of its own and the manager.
struct Side {
    std::string device;
    std::string profileKey;  // the profile key its device record names
    std::shared_ptr<DatabaseProvider> profile;
    std::shared_ptr<DeviceSyncLogic> devices;
    std::shared_ptr<BluetoothSyncLogic> transfer;
    std::shared_ptr<RecordingScreens> screens = std::make_shared<RecordingScreens>();
    std::shared_ptr<PeerManager> manager;
    int32_t version = 80;

    int32_t count() const { return profile->systemInfo()->syncCount(); }
    PeerProfile access() {
        PeerProfile access;
        access.deviceSyncLogic = devices;
        access.transfer = transfer;
        access.profileKey = profileKey;
        access.myDeviceSync = [this] {
            auto record = DeviceSync::create();
            record->setDeviceId(device + profileKey);
            record->setDeviceName(device);
            record->setAccountPrimaryKey(profileKey);
            record->setSyncCount(count());
            record->setDeviceSyncCount(count());
            record->setVersion(version);
            record->setSystemDate(fnd::Date::now());
            return record;
        };
        access.syncCount = [this] { return count(); };
        access.saveSyncCount = [this](int32_t next) { return devices->saveNewSyncCount(next); };
        return access;
    }
};

class PeerManagerTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        if (HasFatalFailure()) return;
        // Entries written now are stamped with count 1, as is each profile.
        model->environment->count = 1;
        a.device = "device-a";
        b.device = "device-b";
        a.profileKey = b.profileKey = "PROFILE";
        a.profile = provider;
        b.profile = openLedgerProfile(otherKey);
        ASSERT_TRUE(b.profile);
        for (Side* side : {&a, &b}) {
            side->devices = std::make_shared<DeviceSyncLogic>(side->profile);
            // The test's profiles open without the version check that reads the service row.
            if (!side->profile->systemInfo()) {
                side->profile->setSystemInfo(std::make_shared<SystemInfo>());
            }
            ASSERT_TRUE(side->devices->saveNewSyncCount(1));
            side->transfer =
                std::make_shared<BluetoothSyncLogic>(*side->profile->getLogic<SyncLogic>());
        }
    }
    void TearDown() override {
        for (Side* side : {&a, &b}) {
            if (side->manager) side->manager->clearSession();
            side->manager.reset();
        }
        fnd::Clock::install(nullptr);
        fnd::testing::drainMainQueue();
        if (b.profile) b.profile->closeDatabase();
        LedgerTest::TearDown();
    }

    void savePayee(Side& side, const std::string& name) {
        auto payee = Payee::create();
        payee->setName(name);
        ASSERT_TRUE(side.profile->getLogic<PayeeLogic>()->saveObject(nullptr, payee, {}).ok());
    }
    std::vector<std::string> payees(Side& side) {
        return testing::rowsOf(*side.profile,
                               "SELECT `primaryKey`, `name` FROM `payee` ORDER BY `primaryKey`");
    }
    // Connects the two sides and starts both managers.
    void connect() { connect(a.access(), b.access()); }
    void connect(const PeerProfile& accessA, const PeerProfile& accessB) {
        const int connectedA = a.screens->connected.load();
        const int connectedB = b.screens->connected.load();
        a.manager = PeerManager::make(accessA, a.screens);
        b.manager = PeerManager::make(accessB, b.screens);
        sessionA = mc::Session::make(mc::PeerID::make(a.device));
        sessionB = mc::Session::make(mc::PeerID::make(b.device));
        a.manager->adoptSession(sessionA);
        b.manager->adoptSession(sessionB);
        mc::Session::connectPair(sessionA, sessionB);
        // Each manager starts once its session reports the peer (the exchange may be over, and
        // the peer gone, by the time this looks); starting again changes nothing.
        ASSERT_TRUE(waitFor([&] {
            return a.screens->connected.load() == connectedA + 1 &&
                   b.screens->connected.load() == connectedB + 1;
        }));
        a.manager->startExchange();
        b.manager->startExchange();
    }
    // As connect(), but B starts only once it has handled A's record: the order a peer that
    // hears of the connection first brings about. The managers adopt the sessions once they
    // are connected, so that neither starts on the connection itself.
    void connectWithBStartingLate() {
        a.manager = PeerManager::make(a.access(), a.screens);
        b.manager = PeerManager::make(b.access(), b.screens);
        sessionA = mc::Session::make(mc::PeerID::make(a.device));
        sessionB = mc::Session::make(mc::PeerID::make(b.device));
        mc::Session::connectPair(sessionA, sessionB);
        ASSERT_TRUE(waitFor([&] { return bothConnected(); }));
        a.manager->adoptSession(sessionA);
        b.manager->adoptSession(sessionB);
        a.manager->startExchange();
        ASSERT_TRUE(waitFor([&] { return b.manager->status().agreedCount >= 0; }));
        b.manager->startExchange();
    }
    static bool waitFor(const std::function<bool()>& condition, double seconds = 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (condition()) return true;
            fnd::testing::drainMainQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }
    bool bothConnected() const {
        return !sessionA->connectedPeers().empty() && !sessionB->connectedPeers().empty();
    }
    static bool ended(const Side& side) {
        return side.manager->status().outcome != Outcome::Running;
    }
    void runToTheEnd() {
        ASSERT_TRUE(waitFor([&] { return ended(a) && ended(b); }))
            << "a: " << describe(a) << "; b: " << describe(b);
        fnd::testing::drainMainQueue();
    }
    static std::string describe(const Side& side) {
        const PeerManager::Status status = side.manager->status();
        return PeerManager::outcomeName(status.outcome) + " sending " +
               std::to_string(status.sendDataState) + " receiving " +
               std::to_string(status.receiveDataState) + " agreed " +
               std::to_string(status.agreedCount);
    }
    int32_t remembered(Side& side, const Side& peer) {
        auto row = side.devices->getDeviceSync(peer.device + peer.profileKey);
        return row ? row->syncCount() : -1;
    }
    static bool folderEmpty(const fs::path& folder) {
        return !fs::exists(folder) || fs::is_empty(folder);
    }

    const std::string otherKey = fnd::makeUUIDString();
    Side a, b;
    std::shared_ptr<mc::Session> sessionA, sessionB;
};

TEST_F(PeerManagerTest, TheSameProfileExchangesBothJournalsAndStoresOneCount) {
    for (int i = 0; i < 30; ++i) savePayee(a, "Of A " + std::to_string(i));
    for (int i = 0; i < 12; ++i) savePayee(b, "Of B " + std::to_string(i));
    connect();
    runToTheEnd();
    EXPECT_EQ(a.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(b.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(a.screens->successes.load(), 1);
    EXPECT_EQ(b.screens->successes.load(), 1);
    EXPECT_EQ(a.screens->questions.load(), 0) << "the same profile asks nothing";
    EXPECT_EQ(payees(a).size(), 42u);
    EXPECT_EQ(payees(a), payees(b));
    // Both store N = the larger count at connection + 1, and remember it of each other.
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(b.count(), 2);
    EXPECT_EQ(remembered(a, b), 2);
    EXPECT_EQ(remembered(b, a), 2);
    for (Side* side : {&a, &b}) {
        EXPECT_TRUE(folderEmpty(side->transfer->files()->sendPath()));
        EXPECT_TRUE(folderEmpty(side->transfer->files()->receivePath()));
    }
}

TEST_F(PeerManagerTest, ASecondExchangeWithoutChangesSendsNothingAndRaisesBothCounts) {
    savePayee(a, "Once");
    connect();
    runToTheEnd();
    ASSERT_EQ(a.count(), 2);
    // New changes from here on are stamped with the new count; none are made.
    model->environment->count = 2;
    connect();
    runToTheEnd();
    EXPECT_EQ(a.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(b.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(a.count(), 3);
    EXPECT_EQ(b.count(), 3);
    EXPECT_EQ(payees(a), payees(b));
    // Changes since then travel, and only they.
    model->environment->count = 3;
    savePayee(b, "Later");
    connect();
    runToTheEnd();
    EXPECT_EQ(payees(a), payees(b));
    EXPECT_EQ(payees(a).size(), 2u);
}

TEST_F(PeerManagerTest, AFailedApplyKeepsTheOldCountAndTheNextExchangeResendsEverything) {
    for (int i = 0; i < 8; ++i) savePayee(a, "Sent twice " + std::to_string(i));
    ASSERT_EQ(b.profile->executeSQL("CREATE TRIGGER `refuse_payee` BEFORE INSERT ON `payee` "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    connect();
    runToTheEnd();
    // B, the side that applies last, could not merge: it stores nothing and says so.
    EXPECT_EQ(b.manager->status().outcome, Outcome::Error);
    EXPECT_EQ(b.screens->errors.load(), 1);
    EXPECT_EQ(b.count(), 1);
    EXPECT_EQ(remembered(b, a), -1);
    EXPECT_TRUE(payees(b).empty());
    b.profile->executeSQL("DROP TRIGGER `refuse_payee`");
    // A stored its new count, but the smaller remembered count wins: everything comes again.
    model->environment->count = 2;
    connect();
    runToTheEnd();
    EXPECT_EQ(a.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(b.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(payees(b), payees(a));
    EXPECT_EQ(payees(b).size(), 8u);
    EXPECT_EQ(a.count(), b.count());
}

TEST_F(PeerManagerTest, TwoProfilesThatNeverMetAskAndTheFirstAnswerDecides) {
    struct Case {
        const char* name;
        Answer answer;
        Outcome outcome;
        bool merged;
    };
    const Case cases[] = {
        // A cancel first: it stores nothing, so the profiles still never met after it.
        {"cancel", Answer::Cancel, Outcome::Cancelled, false},
        {"merge", Answer::Merge, Outcome::Success, true},
    };
    savePayee(a, "Kept by A");
    savePayee(b, "Kept by B");
    b.profileKey = "OTHER PROFILE";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.screens = std::make_shared<RecordingScreens>();
        b.screens = std::make_shared<RecordingScreens>();
        connect();
        ASSERT_TRUE(waitFor([&] {
            return a.screens->questions.load() == 1 && b.screens->questions.load() == 1;
        }));
        EXPECT_TRUE(a.manager->status().questionShown);
        auto answer = a.screens->takeAnswer();
        ASSERT_TRUE(answer);
        answer(c.answer);
        runToTheEnd();
        EXPECT_EQ(a.manager->status().outcome, c.outcome);
        EXPECT_EQ(b.manager->status().outcome, c.outcome);
        // B's question went away when A's answer arrived.
        EXPECT_GE(b.screens->hidden.load(), 1);
        EXPECT_EQ(payees(a) == payees(b), c.merged);
        if (!c.merged) {
            EXPECT_EQ(a.count(), 1) << "a cancelled exchange stores nothing";
        }
    }
}

// The peer's record may be handled before this side has sent its own: what this side learnt
// of the peer from it stays, and the record it then sends carries its own profile's count.
TEST_F(PeerManagerTest, APeerRecordHandledBeforeThisSideStartsIsNotForgotten) {
    // B, the side that starts late, is ahead: the common count is B's + 1 on both sides, which
    // A learns only from the record B sends.
    ASSERT_TRUE(b.devices->saveNewSyncCount(5));
    savePayee(a, "Of A");
    savePayee(b, "Of B");
    connectWithBStartingLate();
    runToTheEnd();
    EXPECT_EQ(a.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(b.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(payees(a), payees(b));
    EXPECT_EQ(payees(a).size(), 2u);
    EXPECT_EQ(a.count(), 6);
    EXPECT_EQ(b.count(), 6);
    EXPECT_EQ(remembered(a, b), 6);
    EXPECT_EQ(remembered(b, a), 6);
}

TEST_F(PeerManagerTest, TwoProfilesThatNeverMetAskOnBothSidesWhateverTheOrderOfTheirRecords) {
    savePayee(a, "Kept by A");
    savePayee(b, "Kept by B");
    b.profileKey = "OTHER PROFILE";
    connectWithBStartingLate();
    ASSERT_TRUE(waitFor([&] {
        return a.screens->questions.load() == 1 && b.screens->questions.load() == 1;
    })) << "a: " << describe(a) << "; b: " << describe(b);
    auto answer = b.screens->takeAnswer();
    ASSERT_TRUE(answer);
    answer(Answer::Merge);
    runToTheEnd();
    EXPECT_EQ(a.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(b.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(payees(a), payees(b));
    EXPECT_EQ(a.count(), b.count());
}

TEST_F(PeerManagerTest, ReplaceSendsTheWholeProfileAndBothStoreTheSameCount) {
    savePayee(a, "In the backup");
    b.profileKey = "OTHER PROFILE";
    // A supplies its profile: a real backup of its folder.
    std::string restoredKey;
    PeerProfile access = a.access();
    access.createBackup = [this]() -> std::optional<fs::path> {
        auto account = UserAccount::create();
        account->setPrimaryKey(profileKey);
        account->setName("Household");
        const fs::path path = fnd::Sandbox::documents() / "Household.back";
        if (!Backuper::sharedBackuper().createBackupFileOfAccount(account, path, false)) {
            return std::nullopt;
        }
        return path;
    };
    PeerProfile receiving = b.access();
    receiving.restoreBackup = [&](const std::shared_ptr<BackupFileInfo>& info) {
        restoredKey = info->accountPrimaryKey();
        return true;
    };
    connect(access, receiving);
    ASSERT_TRUE(waitFor([&] { return b.screens->questions.load() == 1; }));
    auto answer = b.screens->takeAnswer();
    ASSERT_TRUE(answer);
    answer(Answer::Replace);
    runToTheEnd();
    EXPECT_EQ(b.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(a.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(restoredKey, profileKey) << "B restores A's profile under A's key";
    // A's own data is as it was; it remembers B under the profile B now holds, A's.
    EXPECT_EQ(a.count(), 2);
    auto row = a.devices->getDeviceSync(b.device + a.profileKey);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->syncCount(), 2);
    EXPECT_EQ(a.devices->getDeviceSync(a.device + a.profileKey), nullptr)
        << "the row the backup carries is gone again";
    EXPECT_TRUE(folderEmpty(b.transfer->files()->receivePath()));
}

// B's apply of A's files holds B's manager (a fault point keeps it there): B's status still
// answers at once, with the exchange as that step left it, and the apply then ends as ever.
TEST_F(PeerManagerTest, TheStatusAnswersWhileAnApplyRuns) {
    for (int i = 0; i < 5; ++i) savePayee(a, "Applied by B " + std::to_string(i));
    // Held by the handler too: the apply's thread may still be in it when the test ends.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool applying = false;
        bool released = false;
        void release() {
            std::lock_guard<std::mutex> hold(mutex);
            released = true;
            changed.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    FaultPoints::setHandler([gate](const std::string& point) {
        if (point != peer_fault_points::kFileApplied) return true;
        std::unique_lock<std::mutex> hold(gate->mutex);
        // The first apply to get here waits; any other passes.
        if (gate->applying) return true;
        gate->applying = true;
        gate->changed.notify_all();
        gate->changed.wait_for(hold, std::chrono::seconds(120), [&] { return gate->released; });
        return true;
    });
    struct Cleanup {
        std::shared_ptr<Gate> gate;
        ~Cleanup() {
            gate->release();
            FaultPoints::setHandler(nullptr);
        }
    } cleanup{gate};
    // The connection starts both exchanges; this thread calls nothing that takes a manager.
    a.manager = PeerManager::make(a.access(), a.screens);
    b.manager = PeerManager::make(b.access(), b.screens);
    sessionA = mc::Session::make(mc::PeerID::make(a.device));
    sessionB = mc::Session::make(mc::PeerID::make(b.device));
    a.manager->adoptSession(sessionA);
    b.manager->adoptSession(sessionB);
    mc::Session::connectPair(sessionA, sessionB);
    {
        std::unique_lock<std::mutex> hold(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(hold, std::chrono::seconds(60),
                                           [&] { return gate->applying; }));
    }
    // Either side may be the one held; each answers, and one tells of its apply under way.
    auto readingA = std::async(std::launch::async, [&] { return a.manager->status(); });
    auto readingB = std::async(std::launch::async, [&] { return b.manager->status(); });
    const bool answered =
        readingA.wait_for(std::chrono::seconds(20)) == std::future_status::ready &&
        readingB.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "status() waited for the apply";
    gate->release();
    const PeerManager::Status duringA = readingA.get();
    const PeerManager::Status duringB = readingB.get();
    if (answered) {
        int applying = 0;
        for (const PeerManager::Status& during : {duringA, duringB}) {
            if (during.sendDataState != PeerManager::kFinished) continue;
            ++applying;
            EXPECT_EQ(during.outcome, Outcome::Running);
            EXPECT_EQ(during.receiveDataState, PeerManager::kFinished);
            EXPECT_EQ(during.agreedCount, 0);
            EXPECT_EQ(during.profileSyncCount, 1);
        }
        EXPECT_GE(applying, 1);
    }
    runToTheEnd();
    EXPECT_EQ(a.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(b.manager->status().outcome, Outcome::Success);
    EXPECT_EQ(b.manager->status().profileSyncCount, 2);
    EXPECT_EQ(payees(a), payees(b));
}

TEST_F(PeerManagerTest, DifferentDatabaseVersionsEndAtOnceWithTheOldVersionAlert) {
    savePayee(a, "Not sent");
    b.version = 79;
    connect();
    runToTheEnd();
    // Each side finds the versions differ; a side that hears the peer's error first ends in
    // error instead of its own alert.
    EXPECT_GE(a.screens->oldVersions.load() + b.screens->oldVersions.load(), 1);
    for (const Side* side : {&a, &b}) {
        const Outcome outcome = side->manager->status().outcome;
        EXPECT_TRUE(outcome == Outcome::OldVersion || outcome == Outcome::Error)
            << PeerManager::outcomeName(outcome);
    }
    EXPECT_EQ(payees(b).size(), 0u);
    EXPECT_EQ(a.count(), 1);
    EXPECT_EQ(b.count(), 1);
}

// The program registers no model environment of its own: the records then read the open
// profile's own count and version, so that local changes are stamped with the count the next
// exchange sends from, and the device record carries the profile's version.
TEST_F(PeerManagerTest, WithoutARegisteredEnvironmentChangesAreStampedWithTheProfilesOwnCount) {
    struct OpenProfile : OpenProfileServices {
        std::shared_ptr<BaseProvider> provider;
        std::shared_ptr<BaseProvider> openProfileProvider() override { return provider; }
        void repairOpenProfileDatabase() override {}
        void forgetLastProfile() override {}
    };
    auto open = std::make_shared<OpenProfile>();
    open->provider = a.profile;
    const auto previous = OpenProfileServices::shared();
    OpenProfileServices::setShared(open);
    ModelEnvironment::setShared(nullptr);
    ASSERT_TRUE(a.devices->saveNewSyncCount(4));
    a.profile->systemInfo()->setVersionNumber(81);
    auto environment = ModelEnvironment::shared();
    EXPECT_EQ(environment->syncCount(), 4);
    EXPECT_EQ(environment->versionNumber(), 81);
    savePayee(a, "Stamped");
    const auto stamps = testing::rowsOf(*a.profile, "SELECT `syncCount` FROM `sync` WHERE `tableName` = 'payee'");
    EXPECT_EQ(stamps, std::vector<std::string>{"4|"});
    auto mine = a.devices->getMyDeviceSync();
    EXPECT_EQ(mine->deviceSyncCount(), 4);
    EXPECT_EQ(mine->version(), 81);
    ModelEnvironment::setShared(model->environment);
    OpenProfileServices::setShared(previous);
}

// A peer driven by the test: the manager on side A talks to a bare session.
class ScriptedPeerTest : public PeerManagerTest {
protected:
    void start() {
        a.manager = PeerManager::make(a.access(), a.screens);
        sessionA = mc::Session::make(mc::PeerID::make(a.device));
        sessionB = mc::Session::make(mc::PeerID::make("scripted"));
        a.manager->adoptSession(sessionA);
        mc::Session::connectPair(sessionA, sessionB);
        ASSERT_TRUE(waitFor([&] { return bothConnected(); }));
        a.manager->startExchange();
    }
    void send(const MessageSync& message) {
        auto packet = message.packet();
        ASSERT_TRUE(packet.ok());
        ASSERT_TRUE(sessionB->sendData(*packet, sessionB->connectedPeers(),
                                        mc::SessionSendDataMode::reliable)
                        .ok());
    }
    // The handshake as a peer of the same profile whose device id orders first (A leads).
    void handshake() {
        auto record = DeviceSync::create();
        record->setDeviceId("device-0PROFILE");
        record->setAccountPrimaryKey("PROFILE");
        record->setVersion(80);
        record->setSyncCount(1);
        record->setDeviceSyncCount(1);
        auto info = MessageSync::withType(MessageSync::kMessageSystemInfo);
        info->setData(fnd::ArchiveValue(record));
        send(*info);
        auto last = MessageSync::withType(MessageSync::kMessageTypeLastSync);
        last->setData(fnd::ArchiveValue(DeviceSync::create()));
        send(*last);
        ASSERT_TRUE(waitFor([&] { return a.manager->status().receiveDataState == 2; }));
    }
};

TEST_F(ScriptedPeerTest, HostileMessagesEndInErrorAndWriteNothingOutsideTheFolders) {
    const fs::path outside = fnd::Sandbox::documents() / "escaped.plist";
    struct Case {
        const char* name;
        std::function<std::shared_ptr<MessageSync>()> message;
    };
    const auto file = [](const std::string& name) {
        auto message = MessageSync::withType(MessageSync::kMessageData);
        message->setName(name);
        message->setCount(1);
        message->setData(fnd::ArchiveValue(fnd::Value(fnd::Data::fromString("bytes"))));
        return message;
    };
    const Case cases[] = {
        {"a path for a name", [&] { return file("../escaped.plist"); }},
        {"an unknown table", [&] { return file("secrets_0.plist"); }},
        {"a part index past the limit", [&] { return file("payee_0_10001.plist"); }},
        {"a file without bytes",
         [] {
             auto message = MessageSync::withType(MessageSync::kMessageData);
             message->setName("payee_0.plist");
             return message;
         }},
        {"a completion before this side sent anything",
         [] { return MessageSync::withType(MessageSync::kMessageComplete); }},
        {"a request for a file never sent",
         [] {
             auto message = MessageSync::withType(MessageSync::kMessageTypeSendNext);
             message->setNumber(7);
             return message;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.screens = std::make_shared<RecordingScreens>();
        start();
        handshake();
        send(*c.message());
        ASSERT_TRUE(waitFor([&] { return ended(a); }));
        EXPECT_EQ(a.manager->status().outcome, Outcome::Error);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(a.screens->errors.load(), 1);
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_EQ(a.count(), 1);
        EXPECT_TRUE(folderEmpty(a.transfer->files()->receivePath()));
    }
}

TEST_F(ScriptedPeerTest, APacketThatIsNotAnArchiveEndsInError) {
    start();
    const fnd::Data garbage = fnd::Data::fromString("not an archive at all");
    ASSERT_TRUE(sessionB->sendData(garbage, sessionB->connectedPeers(),
                                    mc::SessionSendDataMode::reliable)
                    .ok());
    ASSERT_TRUE(waitFor([&] { return ended(a); }));
    EXPECT_EQ(a.manager->status().outcome, Outcome::Error);
}

TEST_F(ScriptedPeerTest, APeerThatStopsAnsweringEndsTheExchangeAfterTwoMinutes) {
    auto clock = std::make_shared<fnd::ManualClock>();
    fnd::Clock::install(clock);
    start();
    handshake();
    // A leads: it asked for the peer's files and waits. The peer stays connected but silent.
    EXPECT_EQ(a.manager->status().outcome, Outcome::Running);
    clock->advance(PeerManager::kReplySeconds - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(a.manager->status().outcome, Outcome::Running);
    clock->advance(2);
    ASSERT_TRUE(waitFor([&] { return ended(a); }));
    EXPECT_EQ(a.manager->status().outcome, Outcome::Error);
    EXPECT_EQ(a.count(), 1);
}

TEST_F(ScriptedPeerTest, ALostPeerBeforeTheEndTellsTheScreensAndStoresNothing) {
    savePayee(a, "Unsent");
    start();
    handshake();
    sessionB->disconnect();
    ASSERT_TRUE(waitFor([&] { return ended(a); }));
    EXPECT_EQ(a.manager->status().outcome, Outcome::PeerLost);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(a.screens->lost.load(), 1);
    EXPECT_EQ(a.count(), 1);
    EXPECT_TRUE(folderEmpty(a.transfer->files()->sendPath()));
}

// What the sync settings would show around an exchange.
class ShownAroundTheExchange : public DeviceToDeviceScreens {
public:
    void showInvitation(const std::string& displayName, const std::string& code,
                        std::function<void(bool)> answer) override {
        std::lock_guard<std::mutex> hold(mutex_);
        invitationName = displayName;
        invitationCode = code;
        invitation = std::move(answer);
    }
    void presentBrowser(const std::shared_ptr<mc::BrowserViewController>&) override { ++browsers; }
    void showSuccess() override { ++successes; }
    void showBackupError() override { ++backupErrors; }
    void peerLost() override { ++lost; }
    std::function<void(bool)> takeInvitation() {
        std::lock_guard<std::mutex> hold(mutex_);
        return std::move(invitation);
    }
    std::string code() {
        std::lock_guard<std::mutex> hold(mutex_);
        return invitationCode;
    }

    std::atomic<int> browsers{0}, successes{0}, backupErrors{0}, lost{0};
    std::string invitationName;

private:
    std::mutex mutex_;
    std::string invitationCode;
    std::function<void(bool)> invitation;
};

// Two devices find each other through the discovery folder: A's browser invites B, B's user
// sees the code A's row shows and answers.
class DeviceToDeviceTest : public PeerManagerTest {
protected:
    std::shared_ptr<DeviceToDeviceSync> make(Side& side, const std::string& name, bool backupWorks,
                                             const std::shared_ptr<ShownAroundTheExchange>& shown) {
        PeerProfile access = side.access();
        access.createBackup = [backupWorks]() -> std::optional<fs::path> {
            if (!backupWorks) return std::nullopt;
            return fnd::Sandbox::documents() / "before.back";
        };
        auto sync = DeviceToDeviceSync::make(access, shown, name);
        side.manager = sync->manager();
        return sync;
    }
    // The browser's row of the device `name`, once the browser lists it.
    static std::optional<size_t> rowOf(DeviceToDeviceSync& sync, const std::string& name) {
        auto browser = sync.browser();
        if (!browser) return std::nullopt;
        browser->reloadFoundPeers();
        const auto& found = browser->foundPeers();
        for (size_t i = 0; i < found.size(); ++i) {
            if (found[i].entry.displayName == name) return i;
        }
        return std::nullopt;
    }

    mc::testing::RuntimeFolderScope runtime;
};

TEST_F(DeviceToDeviceTest, AnInvitationConnectsOnlyOnceAcceptedWithTheCodeBothDevicesShow) {
    struct Case {
        const char* name;
        bool accept;
    };
    const Case cases[] = {{"declined", false}, {"accepted", true}};
    savePayee(a, "Of A");
    savePayee(b, "Of B");
    auto shownA = std::make_shared<ShownAroundTheExchange>();
    auto shownB = std::make_shared<ShownAroundTheExchange>();
    auto syncA = make(a, "Phone A", true, shownA);
    auto syncB = make(b, "Phone B", true, shownB);
    ASSERT_TRUE(syncA->startBrowser());
    ASSERT_TRUE(syncB->startBrowser());
    EXPECT_EQ(shownA->browsers.load(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<size_t> row;
        ASSERT_TRUE(waitFor([&] { return (row = rowOf(*syncA, "Phone B")).has_value(); }));
        syncA->browser()->invitePeerAtIndex(*row);
        std::function<void(bool)> answer;
        ASSERT_TRUE(waitFor([&] { return static_cast<bool>(answer = shownB->takeInvitation()); }));
        EXPECT_EQ(shownB->invitationName, "Phone A");
        // A's row shows the code B's user is asked to compare, and nothing passed meanwhile.
        ASSERT_TRUE(waitFor([&] {
            auto browser = syncA->browser();
            return browser && !browser->foundPeers()[*row].code.empty();
        }));
        EXPECT_EQ(syncA->browser()->foundPeers()[*row].code, shownB->code());
        EXPECT_EQ(shownB->code().size(), 6u);
        EXPECT_FALSE(a.manager->status().connected);
        EXPECT_EQ(a.manager->status().agreedCount, -1);
        answer(c.accept);
        if (!c.accept) {
            // A's browser stays, ready for another invitation; nothing was exchanged.
            ASSERT_TRUE(waitFor([&] { return shownA->lost.load() == 1; }));
            ASSERT_TRUE(syncA->browser());
            syncA->browser()->reloadFoundPeers();
            EXPECT_EQ(syncA->browser()->foundPeers()[*row].state, "Not connected");
            // The browser waits for another peer; meanwhile the outcome tells of the loss.
            EXPECT_EQ(a.manager->status().outcome, Outcome::PeerLost);
            EXPECT_FALSE(b.manager->status().connected);
            EXPECT_NE(payees(a), payees(b));
            continue;
        }
        // The next peer's exchange runs, and its outcome replaces the loss.
        ASSERT_TRUE(waitFor([&] {
            return a.manager->status().outcome == Outcome::Success &&
                   b.manager->status().outcome == Outcome::Success;
        })) << "a: " << describe(a) << "; b: " << describe(b);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(a.manager->status().outcome, Outcome::Success);
        EXPECT_EQ(b.manager->status().outcome, Outcome::Success);
        EXPECT_EQ(payees(a), payees(b));
        EXPECT_EQ(a.count(), 2);
        EXPECT_EQ(b.count(), 2);
        // The connection ended browsing and advertising on both sides.
        EXPECT_FALSE(syncA->isAdvertising());
        EXPECT_FALSE(syncB->isAdvertising());
        EXPECT_EQ(syncA->browser(), nullptr);
        EXPECT_EQ(shownA->successes.load(), 1);
    }
}

// A ends in error halfway (its receive folder cannot take B's file): B loses its peer and
// browses again, and its outcome says so instead of reading as an exchange under way.
TEST_F(DeviceToDeviceTest, ASideThatEndsInErrorLeavesItsPeerTellingOfTheLoss) {
    savePayee(a, "Of A");
    savePayee(b, "Of B");
    auto shownA = std::make_shared<ShownAroundTheExchange>();
    auto shownB = std::make_shared<ShownAroundTheExchange>();
    auto syncA = make(a, "Phone A", true, shownA);
    auto syncB = make(b, "Phone B", true, shownB);
    const fs::path receiveA = a.transfer->files()->receivePath();
    fs::remove_all(receiveA);
    { std::ofstream blocker(receiveA); }
    ASSERT_TRUE(syncA->startBrowser());
    ASSERT_TRUE(syncB->startBrowser());
    std::optional<size_t> row;
    ASSERT_TRUE(waitFor([&] { return (row = rowOf(*syncA, "Phone B")).has_value(); }));
    syncA->browser()->invitePeerAtIndex(*row);
    std::function<void(bool)> answer;
    ASSERT_TRUE(waitFor([&] { return static_cast<bool>(answer = shownB->takeInvitation()); }));
    answer(true);
    ASSERT_TRUE(waitFor([&] { return a.manager->status().outcome == Outcome::Error; }))
        << "a: " << describe(a);
    ASSERT_TRUE(waitFor([&] {
        return shownB->lost.load() == 1 && syncB->browser() != nullptr &&
               !b.manager->status().connected;
    })) << "b: " << describe(b);
    EXPECT_EQ(b.manager->status().outcome, Outcome::PeerLost);
    EXPECT_EQ(b.count(), 1);
    EXPECT_EQ(a.count(), 1);
    fs::remove(receiveA);
}

TEST_F(DeviceToDeviceTest, AFailedBackupBeforeBrowsingShowsTheErrorAndAdvertisesNothing) {
    auto shown = std::make_shared<ShownAroundTheExchange>();
    auto sync = make(a, "Phone A", false, shown);
    EXPECT_FALSE(sync->startBrowser());
    fnd::testing::drainMainQueue();
    EXPECT_EQ(shown->backupErrors.load(), 1);
    EXPECT_EQ(shown->browsers.load(), 0);
    EXPECT_FALSE(sync->isAdvertising());
    EXPECT_EQ(sync->browser(), nullptr);
}

}  // namespace
}  // namespace orv
