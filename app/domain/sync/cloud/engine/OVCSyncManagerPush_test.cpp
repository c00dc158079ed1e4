// The push step over a profile made from resources/database.sql and the engine's own store,
// with an interface client that answers as the test scripts it and keeps every request.
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/model/Payee.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKeysRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPushRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/cloud/store/OVCUserLogin.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using testing::SyncEngineTest;

// Answers every request as scripted for its path, on the caller's thread, and keeps the
// requests. Unscripted: the file keys of the profiles asked for, and a push taking every
// profile it carried.
class ScriptedPushClient : public OVAPIClientProtocol {
public:
    // One scripted reply. If transport is set it wins and the envelope is ignored; if it is not,
    // the envelope has to be set, because sendRequest dereferences it. An answer given without
    // times stays in force until it is replaced.
    struct Answer {
        std::optional<std::string> envelope;  // the reply's JSON text
        std::optional<fnd::Error> transport;  // or a request that got no reply
        int times = -1;                       // how many requests it answers; -1 every one
    };

    // Notes the request and picks its answer under the lock, then builds the response and
    // completes outside it. A request that is scripted to fail is kept like the others, so paths()
    // shows attempts and not successes.
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        std::optional<Answer> scripted;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (auto found = answers_.find(request->resourcePath()); found != answers_.end()) {
                scripted = found->second;
                // Counts down limited answers. With times 1 the first request takes the answer and
                // erases it, and the next one gets the default; -1 fails the first comparison and
                // is never counted.
                if (found->second.times > 0 && --found->second.times == 0) {
                    answers_.erase(found);
                }
            }
        }
        // The request names its own response class, so the engine gets the type it expects for
        // that path.
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        if (scripted && scripted->transport) {
            response->initWithError(scripted->transport);
        } else {
            const std::string text = scripted ? *scripted->envelope : defaultEnvelope(*request);
            auto json = OVJSON::jsonWithJSONString(text);
            // A scripted text that is not valid JSON fails the test here, but the response is
            // still completed, with null, so the engine is not left waiting.
            EXPECT_TRUE(json.ok()) << text;
            response->initWithJSON(json.ok() ? json.value() : nullptr);
        }
        // Called with the lock released, because the engine may send its next request from inside
        // the completion and the mutex is not recursive.
        completion(response);
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

    // Replaces any earlier answer for the path, which lets a loop over cases script the same path
    // again and again.
    void answer(const std::string& path, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[path] = std::move(answer);
    }
    std::vector<std::string> paths() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> paths;
        for (const auto& request : requests_) paths.push_back(request->resourcePath());
        return paths;
    }
    // Searches from the newest request backwards and returns null if none of that type was kept,
    // which is how a test sees that a kind of request was not sent.
    template <typename Request>
    std::shared_ptr<Request> last() const {
        std::lock_guard lock(mutex_);
        for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
            if (auto found = std::dynamic_pointer_cast<Request>(*it)) return found;
        }
        return nullptr;
    }
    // Forgets the requests but leaves the scripted answers in force.
    void clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

private:
    // Writes a successful reply from what the request itself contains, so most tests need no
    // script.
    static std::string defaultEnvelope(const OVAPIRequestProtocol& request) {
        std::string members;
        // One entry for each profile id asked for, with a key id derived from it: profile X gets
        // "key-X". The key data is the same for all of them.
        if (const auto* keys = dynamic_cast<const OVSyncAPIEncryptionKeysRequest*>(&request)) {
            for (const auto& id : keys->profileIds()) {
                members += (members.empty() ? "" : ",") + std::string("\"") + id +
                           "\":{\"KeyId\":\"key-" + id +
                           "\",\"KeyData\":\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\","
                           "\"KeyMD5\":\"AAAAAAAAAAAAAAAAAAAAAA==\"}";
            }
            return "{\"Status\":0,\"Response\":{" + members + "},\"Error\":null}";
        }
        // Lists each profile the push carried as pushed, so by default none counts as left out by
        // the server.
        if (const auto* push = dynamic_cast<const OVSyncAPIPushRequest*>(&request)) {
            for (const auto& profile : push->profiles()) {
                members += (members.empty() ? "" : ",") + std::string("\"") +
                           profile->profileID().value_or("") + "\":{}";
            }
            return "{\"Status\":0,\"Response\":{\"PushedProfiles\":{" + members +
                   "}},\"Error\":null}";
        }
        // Any other request succeeds with an empty response.
        return "{\"Status\":0,\"Response\":{},\"Error\":null}";
    }

    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<OVAPIRequestProtocol>> requests_;
    std::map<std::string, Answer> answers_;
};

// A session with alice signed in that notes a sign-out.
class PushTestSession : public CloudAccountSession {
public:
    bool isLoggedIn() const override { return !signedOut; }
    std::optional<std::string> userId() const override {
        return signedOut ? std::nullopt : std::optional<std::string>("alice");
    }
    // Completes at once and leaves the mark in signedOut, which the failure test reads and sets
    // back between its cases.
    void localSignOut(std::function<void()> completion) override {
        signedOut = true;
        if (completion) completion();
    }
    void setSyncManager(const std::weak_ptr<fnd::Object>&) override {}
    // Completes at once with false and no value, so no test has to wait for an answer here.
    void handleUserDeletedError(const fnd::Error&, DeletedUserCompletion completion) override {
        completion(false, std::nullopt);
    }
    // Atomic because the engine can set it from its own threads while the test reads it.
    std::atomic<bool> signedOut{false};
};

// Counts the iterations the engine starts (user iterations here: alice is signed in and the
// switch is off), which is how a push's request for the next one shows.
class CountingPushSteps : public OVCSyncIterationSteps {
public:
    // Counts and leaves the state untouched, so an iteration that a push asks for brings in no
    // data of its own.
    void pullChanges(OVCSyncManager&, const std::shared_ptr<OVCSyncIterationState>&) override {
        ++started;
    }
    void handleItemsChanges(OVCSyncManager&, const std::shared_ptr<OVCSyncIterationState>&) override {}
    // Does nothing, because runPush calls the engine's push directly. An iteration started
    // afterwards therefore adds no second push to the client's requests.
    void pushChanges(OVCSyncManager&, const std::shared_ptr<OVCSyncIterationState>&) override {}
    std::atomic<int> started{0};
};

// Runs the engine's real push over its real store, with the client, the session and the iteration
// steps replaced. A test fills a state from newState(), runs it with runPush(), and then compares
// the requests the client kept with the dates and marks in the store. Those dates are chosen so
// that a value left as it was differs from one the push has written.
class OVCSyncManagerPushTest : public SyncEngineTest {
protected:
    // The page reader finds attachments through the transactions' logics.
    static void SetUpTestSuite() {
        // The static here hides the base's SetUpTestSuite, which googletest would then not call,
        // so it is called by hand.
        SyncEngineTest::SetUpTestSuite();
        registerTransactionLogics();
    }
    void SetUp() override {
        SyncEngineTest::SetUp();
        // A fatal failure in the base's SetUp returns from that function alone, so it has to be
        // looked for before going on.
        if (HasFatalFailure()) {
            return;
        }
        // The fixture's engine gives way to one over the scripted client, on the same store.
        engine.reset();
        fnd::testing::settleQueues();
        client = std::make_shared<ScriptedPushClient>();
        engine = OVCSyncManager::initWithAPIClient(client, profiles);
        ASSERT_TRUE(engine && engine->store());
        session = std::make_shared<PushTestSession>();
        engine->setOvcAuth(session);
        steps = std::make_shared<CountingPushSteps>();
        engine->setIterationSteps(steps);
        // Clears the note of the id last synchronised for alice, so the helper reports a change at
        // the start of each test, whatever an earlier one left in the defaults.
        OVUserDefaults::standardUserDefaults().removeObjectForKey("lastKestrixUserIdSynced_alice");
        helper = std::make_shared<OVKestrixUserIdHelper>(fnd::UbiquitousKeyValueStore::defaultStore());
        engine->setKestrixUserIdHelper(helper);
        journal = provider->getLogic<SyncLogic>();
        ASSERT_TRUE(journal);

        current = std::make_shared<OVCProfileSyncRecord>();
        current->setProfileId(profileKey);
        current->setProfile(profile);
        current->setLocalRestoreDate(1'700'000'000'000);
        // Later than the last sent date below it, so the open profile counts as changed since it
        // was last sent.
        current->setLocalModificationDate(1'700'000'500'000);
        current->setLastSentLocalModificationDate(1'700'000'400'000);
        // With both a backup id and its key id the record needs no new backup, so keys are asked
        // for the open profile just when its page holds a file.
        current->setBackupUID("backup-open");
        current->setBackupKeyId("key-open");
        // Date 0 lies before all entries the tests add, so reading after this mark starts at the
        // beginning of the journal.
        current->setNextItemsPageIdentifier(SyncItemsPageIdentifier("OVCSync", 0));
        current->setSourceID("APP");
        engine->store()->insertOrUpdateProfileRecord(current);

        auto alice = std::make_shared<OVCUser>();
        alice->setUserId("alice");
        alice->setName("Alice");
        alice->setLocalModificationDate(1'700'000'600'000);
        engine->store()->insertOrUpdateUser(alice);
        // Earlier than the user's modification date. The failure tests expect exactly this value
        // afterwards, and the successful ones 1'700'000'900'000 from changedUser().
        engine->store()->saveLastSendLocalModificationDate(1'700'000'100'000, "alice");
    }

    // Starts from the record as the store holds it now, with no items, profiles, user or next
    // mark. The chain token 41 is arbitrary, and a test checks that it reaches the request
    // unchanged.
    std::shared_ptr<OVCSyncIterationState> newState() {
        auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(
            engine->store()->fetchProfileRecordWithProfileID(profileKey), {}, {});
        state->setCurrentProfileChainToken(41);
        return state;
    }
    // The page after the stored mark, put into the state as the pull puts it.
    void readLocalPage(const std::shared_ptr<OVCSyncIterationState>& state, int64_t count = 100) {
        const auto mark = engine->store()->fetchProfileRecordWithProfileID(profileKey)
                              ->nextItemsPageIdentifier()
                              .value_or(SyncItemsPageIdentifier("OVCSync", 0));
        // Reads at most count entries after the mark. Whether more are waiting goes into the state
        // below, and that flag is what makes the push ask for another iteration.
        SyncItemsPagedData page = journal->arrayStartFromPageIdentifier(mark, count);
        state->localItemsChanges() = page.items();
        state->setNextItemsPageIdentifier(page.nextPageIdentifier());
        state->setItemsQueued(page.isItemsQueued());
    }
    // A payee row with its journal entry at `seconds`.
    void journalPayee(const std::string& key, double seconds, uint64_t action = 2) {
        // A deletion gets a journal entry but no row. The row is written by SQL, so the entry's
        // date is the one the test gives.
        if (action != Sync::kActionDelete) {
            ASSERT_EQ(exec("INSERT OR REPLACE INTO `payee` (`primaryKey`, `name`) VALUES ('" + key +
                           "', 'Payee " + key + "')"),
                      SQLITE_DONE);
        }
        ASSERT_TRUE(journal->addObject(journalEntry(key, "payee", action, seconds)).ok());
    }
    // Makes an entry without adding it to the journal, so the same helper serves the stored
    // entries and the loose ones that tests put straight into a state.
    static SyncPtr journalEntry(const std::string& key, const std::string& table, uint64_t action,
                                double seconds) {
        SyncPtr made = Sync::create();
        made->setItemId(key);
        made->setTableName(table);
        made->setAction(action);
        made->setSystemDate(fnd::Date(seconds));
        made->setSourceID("APP");
        return made;
    }
    // A page entry carrying its payee, as the journal's page hands it over.
    static SyncPtr payeeChange(const std::string& key, uint64_t action, double seconds) {
        SyncPtr made = journalEntry(key, "payee", action, seconds);
        auto payee = std::make_shared<Payee>();
        payee->setPrimaryKey(key);
        payee->setName(action == Sync::kActionDelete ? "" : "Payee " + key);
        // An entry that does not come from the journal has no object loaded for it, so the payee
        // is attached here.
        made->setObject(payee);
        return made;
    }
    // An attachment file in the open profile's folder with its journal entry.
    std::string journalAttachment(const std::string& name, double seconds, bool withFile = true) {
        // The key is new for each call and is both the file's path below the objects folder and
        // the entry's item id. With withFile false the entry exists but its file does not.
        const std::string key = fnd::makeUUIDString() + "/images/" + name + ".jpg";
        const auto folder = provider->getObjectsDataPath();
        EXPECT_TRUE(folder);
        if (withFile && folder) {
            std::filesystem::create_directories((*folder / key).parent_path());
            std::ofstream(*folder / key, std::ios::binary) << "jpeg bytes of " << name;
        }
        EXPECT_TRUE(journal->addObject(journalEntry(key, "custom_attachment", 1, seconds)).ok());
        return key;
    }
    // Pushes on the processing queue, as the iteration does; answers how many iterations the
    // push asked for.
    int runPush(const std::shared_ptr<OVCSyncIterationState>& state) {
        // The difference from this count is the result, so iterations of earlier pushes are not
        // counted again.
        const int before = steps->started.load();
        std::atomic<bool> done{false};
        engine->processingQueue()->async([&] {
            engine->pushChanges(state);
            done = true;
        });
        // Runs the main queue while the push works on the processing queue. Blocking the main
        // thread instead could hold up work the push hands to it.
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 30));
        fnd::testing::settleQueues();
        // An iteration the push asked for may have started by now. Waiting until it ends makes the
        // count final and leaves nothing running into the next step of the test.
        fnd::testing::runMainUntil([&] { return !engine->isSyncRunning(); }, 10);
        fnd::testing::settleQueues();
        return steps->started.load() - before;
    }
    std::shared_ptr<OVCProfileSyncRecord> stored() {
        return engine->store()->fetchProfileRecordWithProfileID(profileKey);
    }
    // Gives each item as "id:action", such as "A:3", in the order of the request, so one
    // comparison covers order, choice and action. No request gives an empty list.
    static std::vector<std::string> objectIdsOf(const std::shared_ptr<OVSyncAPIPushRequest>& push) {
        std::vector<std::string> ids;
        if (push) {
            for (const auto& item : push->items()) {
                ids.push_back(item->objectID().value_or("") + ":" +
                              std::to_string(item->syncAction().value_or(0)));
            }
        }
        return ids;
    }
    // Makes a profile that is listed and stored as a local change: it was last sent 1000 ms before
    // its modification. For 1'700'000'720'000 the last sent date is 1'700'000'719'000, which is
    // what a test finds when the push did not record the profile.
    std::shared_ptr<OVCProfileSyncRecord> changedProfile(const std::string& id, int64_t modified) {
        auto listed = addListedProfile(id, "Listed " + id);
        auto record = std::make_shared<OVCProfileSyncRecord>();
        record->setProfileId(id);
        record->setProfile(listed);
        record->setSyncAction(OVCSyncManager::kActionEdit);
        record->setLocalModificationDate(modified);
        record->setLastSentLocalModificationDate(modified - 1000);
        record->setBackupUID("backup-" + id);
        record->setBackupKeyId("key-" + id);
        record->setSourceID("APP");
        engine->store()->insertOrUpdateProfileRecord(record);
        return record;
    }
    // Gives alice a date later than both stored ones, without saving her here. With a login she
    // also carries the helper's current id, which a successful push then notes as synchronised.
    std::shared_ptr<OVCUser> changedUser(bool withLogin) {
        auto user = engine->store()->fetchUserWithUserID(std::string("alice"));
        user->setLocalModificationDate(1'700'000'900'000);
        if (withLogin) {
            auto login = std::make_shared<OVCUserLogin>();
            login->setKestrixUserId(helper->KestrixUserId());
            user->setLogin(login);
        }
        return user;
    }

    std::shared_ptr<ScriptedPushClient> client;
    std::shared_ptr<PushTestSession> session;
    std::shared_ptr<CountingPushSteps> steps;
    std::shared_ptr<OVKestrixUserIdHelper> helper;
    std::shared_ptr<SyncLogic> journal;
    std::shared_ptr<OVCProfileSyncRecord> current;
};

// Keys are asked only when the push uploads something: for a profile record whose backup is
// made first (none yet, or one without its key id) and for the open profile when its page
// holds a file that goes up, each once. Plain objects, a deleted file, a profile with its
// backup, a deleted profile and the user alone push without asking.
TEST_F(OVCSyncManagerPushTest, KeysAreAskedOnlyForWhatIsUploaded) {
    const std::string other = "9B0E4F52-2D1B-4B8E-9E0A-6C1F00000001";
    const std::string keyless = "9B0E4F52-2D1B-4B8E-9E0A-6C1F00000002";
    const std::string deleted = "9B0E4F52-2D1B-4B8E-9E0A-6C1F00000003";
    journalPayee("P-keys", 1'700'000'001);
    const std::string file = journalAttachment("keys", 1'700'000'002);
    const std::string removed = fnd::makeUUIDString() + "/images/removed.jpg";
    ASSERT_TRUE(journal->addObject(journalEntry(removed, "custom_attachment", 3, 1'700'000'003)).ok());
    // The entries come out of the real journal, so they carry what the page reader loads for them.
    // Each case then picks its own from this page by key.
    const auto journalPage =
        journal->arrayStartFromPageIdentifier(SyncItemsPageIdentifier("OVCSync", 0), 100).items();
    ASSERT_EQ(journalPage.size(), 3u);
    // Returns a null entry after reporting the failure, because a lambda with a return value
    // cannot use ASSERT.
    const auto entry = [&](const std::string& key) {
        for (const auto& change : journalPage) {
            if (change->itemId() == key) return change;
        }
        ADD_FAILURE() << "no journal entry of " << key;
        return SyncPtr();
    };
    auto otherRecord = changedProfile(other, 1'700'000'700'000);
    auto keylessRecord = changedProfile(keyless, 1'700'000'710'000);
    keylessRecord->setBackupKeyId(std::nullopt);
    // A deletion with neither backup id nor key id: it shows that a missing backup leads to a key
    // request just for profiles that live on.
    auto deletedRecord = changedProfile(deleted, 1'700'000'720'000);
    deletedRecord->setSyncAction(OVCSyncManager::kActionDelete);
    deletedRecord->setBackupUID(std::nullopt);
    deletedRecord->setBackupKeyId(std::nullopt);

    // No file store is signed in here, so a file's upload fails: the push then goes without
    // items when it has anything else to carry.
    const std::string keys = "/sync/encryption-keys";
    const std::string push = "/sync/push";
    // keysFor lists the profile ids the key request has to name, in order, and is empty when there
    // must be no such request. paths is the whole sequence of requests. uploadFails also means
    // that the push carries no items.
    struct Case {
        const char* name;
        bool user;
        std::vector<std::string> page;
        std::vector<std::shared_ptr<OVCProfileSyncRecord>> profiles;
        std::vector<std::string> keysFor;
        std::vector<std::string> paths;
        bool uploadFails;
    };
    // The last case joins both reasons for keys. One request names the record without its key id
    // first and the open profile second, and the push follows. The file then fails to upload, so
    // the push goes with the profile and the user but without items.
    const Case cases[] = {
        {"nothing", false, {}, {}, {}, {}, false},
        {"the user alone", true, {}, {}, {}, {push}, false},
        {"plain objects", false, {"P-keys"}, {}, {}, {push}, false},
        {"a deleted file", false, {removed, "P-keys"}, {}, {}, {push}, false},
        {"a file among plain objects", true, {"P-keys", file}, {}, {profileKey}, {keys, push}, true},
        {"a profile with its backup", false, {}, {otherRecord}, {}, {push}, false},
        {"a deleted profile", true, {}, {deletedRecord}, {}, {push}, false},
        {"a profile whose backup lost its key id", true, {}, {otherRecord, keylessRecord},
         {keyless}, {keys, push}, false},
        {"a profile without its key id and a file", true, {file}, {keylessRecord},
         {keyless, profileKey}, {keys, push}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the requests of the case before, so paths() and last() speak of this one alone.
        client->clear();
        // A backup made by an earlier case is made again.
        keylessRecord->setBackupUID("backup-" + keyless);
        // The backup id is kept and the key id taken away, because that pair is what has to lead
        // to a new backup.
        keylessRecord->setBackupKeyId(std::nullopt);
        auto state = newState();
        if (c.user) state->setLocalUserChanges(changedUser(false));
        for (const auto& key : c.page) state->localItemsChanges().push_back(entry(key));
        state->localProfilesChanges() = c.profiles;
        runPush(state);
        EXPECT_EQ(state->hasError(), c.uploadFails) << OVCSyncManager::describeError(state->lastError());
        EXPECT_EQ(client->paths(), c.paths);
        auto asked = client->last<OVSyncAPIEncryptionKeysRequest>();
        // No key request is compared as an empty list, so one check covers both who was asked for
        // and that nobody was.
        EXPECT_EQ(asked ? asked->profileIds() : std::vector<std::string>{}, c.keysFor);
        // With nothing to carry there is no push to look at. What is left to check is that the
        // open profile's progress has come to rest.
        if (c.paths.empty()) {
            auto report = engine->progressTracker()->fetchProfileSyncProgressForProfileId(profileKey);
            ASSERT_TRUE(report);
            EXPECT_EQ(report->kind(), OVProfileSyncProgress::kIdle);
            continue;
        }
        auto sent = client->last<OVSyncAPIPushRequest>();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->user() != nullptr, c.user);
        // The payee in the page needs no upload but stays behind together with the file that
        // failed.
        EXPECT_EQ(sent->items().size(), c.uploadFails ? 0u : c.page.size());
        EXPECT_EQ(sent->currentProfileChainToken(), std::optional<int64_t>(41));
        // The request names the open profile even when it carries just the user or other profiles.
        ASSERT_TRUE(sent->currentProfile());
        EXPECT_EQ(sent->currentProfile()->profileID(), profileKey);
    }
}

// One item an object: its latest change (the first of equal ones) at the place of its first.
TEST_F(OVCSyncManagerPushTest, OneItemPerObjectTheLatestChangeAtThePlaceOfTheFirst) {
    // One journal change in short form; the seconds serve as the entry's date.
    struct Change {
        const char* key;
        uint64_t action;
        double seconds;
    };
    struct Case {
        const char* name;
        std::vector<Change> page;
        std::vector<std::string> pushed;
        std::vector<int64_t> pushedSeconds;
    };
    // In the first case A stands first in the page and its latest change is the deletion at 15, so
    // "A:3" with date 15 takes the first place, ahead of B at 11 and C at 14. In the second, the
    // change at 18 comes after the one at 20 and loses to it. In the third, the deletion has the
    // same date as the edit and does not replace it.
    const Case cases[] = {
        {"added, edited twice and deleted, among others",
         {{"A", 1, 10}, {"B", 1, 11}, {"A", 2, 12}, {"A", 2, 13}, {"C", 2, 14}, {"A", 3, 15}},
         {"A:3", "B:1", "C:2"},
         {15, 11, 14}},
        {"an older change after a newer one does not replace it",
         {{"A", 2, 20}, {"A", 2, 18}, {"B", 2, 19}},
         {"A:2", "B:2"},
         {20, 19}},
        {"of equal dates the first stays",
         {{"A", 2, 30}, {"B", 1, 30}, {"A", 3, 30}},
         {"A:2", "B:1"},
         {30, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->clear();
        // The page is put together by hand, which allows orders of dates, such as 20, 18, 19, that
        // need not match the order of the journal.
        auto state = newState();
        for (const auto& change : c.page) {
            state->localItemsChanges().push_back(payeeChange(change.key, change.action, change.seconds));
        }
        runPush(state);
        EXPECT_FALSE(state->hasError());
        auto push = client->last<OVSyncAPIPushRequest>();
        ASSERT_TRUE(push);
        EXPECT_EQ(objectIdsOf(push), c.pushed);
        std::vector<int64_t> seconds;
        for (const auto& item : push->items()) {
            // Items carry milliseconds and the table has seconds: 15 becomes 15'000 on the way out
            // and 15 again here.
            seconds.push_back(item->localModificationDate().value_or(0) / 1000);
            EXPECT_EQ(item->profileID(), profileKey);
            EXPECT_EQ(item->localRestoreDate(), std::optional<int64_t>(1'700'000'000'000));
        }
        EXPECT_EQ(seconds, c.pushedSeconds);
        EXPECT_EQ(stored()->nextItemsPageIdentifier(), SyncItemsPageIdentifier("OVCSync", 0))
            << "a state that names no mark after its items keeps the stored one";
    }
}

// 250 waiting entries go as pages of 100, 100 and 50, each iteration asking for the next one
// and storing the mark after its page; nothing is sent twice and nothing is left out.
TEST_F(OVCSyncManagerPushTest, PagesOfTheJournalGoOneAnIterationUntilNoneWaits) {
    // Three entries in a row share a second through the integer division, and both page ends fall
    // inside such a group: entries 99, 100 and 101 all have the offset 33, and 198, 199 and 200
    // the offset 66. A mark that went by the date alone would lose entries there or send some
    // twice.
    for (int i = 0; i < 250; ++i) {
        journalPayee("P-" + std::to_string(1000 + i), 1'700'000'000 + i / 3);
    }
    std::vector<size_t> counts;
    std::set<std::string> pushed;
    // Three rounds are enough for 250 entries. The fourth finds an empty page and ends the loop,
    // which shows that the last mark lies behind everything.
    for (int iteration = 0; iteration < 4; ++iteration) {
        auto state = newState();
        // Reads after the mark the previous round stored, so the rounds are linked through the
        // store and not through the state.
        readLocalPage(state);
        if (state->localItemsChanges().empty()) break;
        client->clear();
        const int asked = runPush(state);
        ASSERT_FALSE(state->hasError());
        auto push = client->last<OVSyncAPIPushRequest>();
        ASSERT_TRUE(push);
        counts.push_back(push->items().size());
        for (const auto& item : push->items()) {
            // insert() reports false for an id that an earlier page already held.
            EXPECT_TRUE(pushed.insert(item->objectID().value_or("")).second)
                << "sent twice: " << item->objectID().value_or("");
        }
        EXPECT_EQ(stored()->nextItemsPageIdentifier(), state->nextItemsPageIdentifier());
        // The first two pages leave entries waiting and ask for one more iteration each; the third
        // has none behind it and asks for nothing.
        EXPECT_EQ(asked, state->isItemsQueued() ? 1 : 0);
    }
    EXPECT_EQ(counts, (std::vector<size_t>{100, 100, 50}));
    EXPECT_EQ(pushed.size(), 250u);
}

// Success stores what the server took: the pushed profiles' last sent dates (not those of a
// profile it left out), the page mark, the user's last sent date and the synchronised maker-side
// id; the finished notification is posted on the main queue.
TEST_F(OVCSyncManagerPushTest, SuccessStoresWhatTheServerTook) {
    const std::string taken = "9B0E4F52-2D1B-4B8E-9E0A-6C1F00000002";
    const std::string left = "9B0E4F52-2D1B-4B8E-9E0A-6C1F00000003";
    auto takenRecord = changedProfile(taken, 1'700'000'710'000);
    auto leftRecord = changedProfile(left, 1'700'000'720'000);
    // The reply names one of the two profiles sent, so the engine has to go by the reply and not
    // by its own request.
    client->answer("/sync/push", {"{\"Status\":0,\"Response\":{\"PushedProfiles\":{\"" + taken +
                                      "\":{}}},\"Error\":null}",
                                  std::nullopt});
    journalPayee("P-s1", 1'700'000'010);
    journalPayee("P-s2", 1'700'000'011);
    // Makes sure there is something to synchronise, since otherwise the opposite check at the end
    // would hold without the push having done anything.
    ASSERT_TRUE(helper->hasChangesForOVCUserId("alice"));
    std::atomic<int> finished{0};
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        "OVCSendProfilesFinishedNotification", [&](const fnd::Notification&) { ++finished; });

    auto state = newState();
    state->localProfilesChanges() = {takenRecord, leftRecord};
    state->setLocalUserChanges(changedUser(true));
    readLocalPage(state);
    runPush(state);
    ASSERT_FALSE(state->hasError()) << OVCSyncManager::describeError(state->lastError());
    // The notification arrives on the main queue, which moves on just while it is run here.
    fnd::testing::runMainUntil([&] { return finished.load() > 0; }, 5);

    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(engine->store()->fetchProfileRecordWithProfileID(taken)->lastSentLocalModificationDate(),
              1'700'000'710'000);
    EXPECT_EQ(engine->store()->fetchProfileRecordWithProfileID(left)->lastSentLocalModificationDate(),
              1'700'000'719'000)
        << "a profile the server left out stays a local change";
    ASSERT_TRUE(state->nextItemsPageIdentifier());
    EXPECT_EQ(stored()->nextItemsPageIdentifier(), state->nextItemsPageIdentifier());
    // The mark carries the date of the page's last entry, P-s2, in seconds.
    EXPECT_EQ(state->nextItemsPageIdentifier()->systemDate(), 1'700'000'011);
    EXPECT_EQ(engine->store()->lastSendLocalModificationDateForUserID("alice"), 1'700'000'900'000);
    EXPECT_FALSE(helper->hasChangesForOVCUserId("alice"));
    EXPECT_EQ(engine->progressTracker()->fetchProfileSyncProgressForProfileId(taken)->kind(),
              OVProfileSyncProgress::kIdle);
    // The observer holds a reference to the local counter, so it has to go before the test
    // returns.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
}

// A push that fails, however it fails, records nothing: the marks stay and the same changes go
// with the next iteration. The chain guard asks for that iteration at once; a deleted user or a
// removed device signs out.
TEST_F(OVCSyncManagerPushTest, NothingOfAFailedPushIsRecorded) {
    struct Case {
        const char* name;
        ScriptedPushClient::Answer answer;
        bool asksAgain;
        bool signsOut;
    };
    // Builds the reply of a request that reached the interface and was refused: a status other
    // than 0 and the error's type. The first three cases, in contrast, have no reply at all.
    const auto apiError = [](const char* type) {
        return ScriptedPushClient::Answer{
            std::string("{\"Status\":1,\"Response\":null,\"Error\":{\"ErrorType\":\"") + type +
                "\",\"Message\":\"refused\"}}",
            std::nullopt};
    };
    // asksAgain is expected for the chain guard alone and signsOut for the two account errors. The
    // remaining failures do neither and leave the changes to a later iteration.
    const Case cases[] = {
        {"too many requests",
         {std::nullopt, fnd::Error("com.kestrix.OVAPIClientErrorDomain", 1, {})}, false, false},
        {"service unavailable",
         {std::nullopt, fnd::Error("com.kestrix.OVAPIClientErrorDomain", 2, {})}, false, false},
        {"reply cut off", {std::nullopt, fnd::Error("NSURLErrorDomain", -1005, {})}, false, false},
        {"the chain guard", apiError("Sync/ChainGuard"), true, false},
        {"another interface error", apiError("Sync/ProfileNotFound"), false, false},
        {"a deleted user", apiError("Auth/UserDeleted"), false, true},
        {"a removed device", apiError("Auth/DeviceNotAuthorized"), false, true},
    };
    const std::string other = "9B0E4F52-2D1B-4B8E-9E0A-6C1F00000004";
    auto otherRecord = changedProfile(other, 1'700'000'730'000);
    // One profile, one payee and one user serve all cases. Each failure has to leave them unsent,
    // so every case meets the same changes as the first.
    journalPayee("P-f1", 1'700'000'020);
    const auto markBefore = stored()->nextItemsPageIdentifier();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have signed alice out, and a session without a user would change
        // what this case tests.
        session->signedOut = false;
        client->answer("/sync/push", c.answer);

        auto state = newState();
        state->localProfilesChanges() = {otherRecord};
        state->setLocalUserChanges(changedUser(true));
        readLocalPage(state);
        // Shows that the case before left the mark alone; with an empty page the check of the mark
        // below would prove little.
        ASSERT_FALSE(state->localItemsChanges().empty());
        const int asked = runPush(state);
        EXPECT_TRUE(state->hasError());
        EXPECT_EQ(stored()->nextItemsPageIdentifier(), markBefore);
        // The last sent date changedProfile() gave the record, 1000 ms before its modification.
        EXPECT_EQ(engine->store()->fetchProfileRecordWithProfileID(other)->lastSentLocalModificationDate(),
                  1'700'000'729'000);
        EXPECT_EQ(engine->store()->lastSendLocalModificationDateForUserID("alice"), 1'700'000'100'000);
        EXPECT_TRUE(helper->hasChangesForOVCUserId("alice"));
        EXPECT_EQ(asked, c.asksAgain ? 1 : 0);
        EXPECT_EQ(session->signedOut.load(), c.signsOut);
    }
}

// A file upload that fails keeps every item out of the request and the page mark where it was;
// the profiles and the user still go. A deleted file is not uploaded; a file the record no
// longer finds is passed over with its item still sent.
TEST_F(OVCSyncManagerPushTest, AFailedUploadSendsNoItemsButTheProfilesAndTheUser) {
    testing::LogCapture log;
    const std::string other = "9B0E4F52-2D1B-4B8E-9E0A-6C1F00000005";
    auto otherRecord = changedProfile(other, 1'700'000'740'000);
    journalPayee("P-u1", 1'700'000'030);
    // The file exists, so the push does try to upload it and the failure comes from the upload
    // itself.
    journalAttachment("present", 1'700'000'031);
    const auto markBefore = stored()->nextItemsPageIdentifier();
    // No user of the file store is signed in: the upload puts nothing up.
    CloudAccountSession::setShared(nullptr);

    auto state = newState();
    state->localProfilesChanges() = {otherRecord};
    state->setLocalUserChanges(changedUser(false));
    readLocalPage(state);
    runPush(state);
    ASSERT_TRUE(state->hasError());
    EXPECT_TRUE(log.contains("OVCSyncManager: Upload item error:"));
    auto push = client->last<OVSyncAPIPushRequest>();
    ASSERT_TRUE(push);
    // The payee is held back with the file. One mark covers the whole page, and since it does not
    // move, the next push reads both entries again.
    EXPECT_TRUE(push->items().empty());
    ASSERT_EQ(push->profiles().size(), 1u);
    EXPECT_TRUE(push->user());
    EXPECT_EQ(stored()->nextItemsPageIdentifier(), markBefore);
    EXPECT_EQ(engine->store()->fetchProfileRecordWithProfileID(other)->lastSentLocalModificationDate(),
              1'700'000'740'000);
    EXPECT_EQ(engine->store()->lastSendLocalModificationDateForUserID("alice"), 1'700'000'900'000);
    auto report = engine->progressTracker()->fetchProfileSyncProgressForProfileId(profileKey);
    ASSERT_TRUE(report);
    // The request itself went through, but the open profile is still reported as failed, because
    // its items are waiting.
    EXPECT_EQ(report->kind(), OVProfileSyncProgress::kFailed);

    // A deleted file and a file that is gone upload nothing; both items go.
    const std::string gone = journalAttachment("gone", 1'700'000'040, false);
    const std::string old = fnd::makeUUIDString() + "/images/old.jpg";
    ASSERT_TRUE(journal->addObject(journalEntry(old, "custom_attachment", 3, 1'700'000'041)).ok());
    client->clear();
    auto second = newState();
    // Starts at second 39, past the payee at 30 and the file at 31. The stored mark still lies
    // before them, so reading from there would bring the failing upload back.
    second->localItemsChanges() = journal->arrayStartFromPageIdentifier(
                                              SyncItemsPageIdentifier("OVCSync", 1'700'000'039), 100)
                                      .items();
    runPush(second);
    EXPECT_FALSE(second->hasError()) << OVCSyncManager::describeError(second->lastError());
    EXPECT_TRUE(log.contains("OVCSyncManager: Skip upload object 'custom_attachment'"));
    push = client->last<OVSyncAPIPushRequest>();
    ASSERT_TRUE(push);
    // The missing file keeps its action 1 and its place before the deletion, so an absent file
    // costs the upload and not the item.
    EXPECT_EQ(objectIdsOf(push),
              (std::vector<std::string>{gone + ":1", old + ":3"}));
    for (const auto& item : push->items()) {
        ASSERT_TRUE(item->encryptedDataUID());
        EXPECT_EQ(item->encryptedDataUID()->uid(), std::optional<std::string>("EMPTY"))
            << "nothing was uploaded";
    }
}

// Data of a newer format stops the push and shows its alert once per run, however often it
// comes again; another error shows none.
TEST_F(OVCSyncManagerPushTest, TheNewerFormatAlertShowsOncePerRun) {
    std::vector<fnd::Error> shown;
    engine->setErrorAlertPresenter([&](const fnd::Error& error) { shown.push_back(error); });
    // The first and third rounds bring the newer-format error and the second another one, so the
    // test covers both the repeat and an error that must show nothing.
    for (int i = 0; i < 3; ++i) {
        auto state = newState();
        journalPayee("P-n" + std::to_string(i), 1'700'000'050 + i);
        readLocalPage(state);
        // The error is in the state before the push starts, as if an earlier step of the iteration
        // had left it there.
        state->setLastError(i == 1 ? fnd::Error("OVCErrorDomain", 3, {})
                                   : OVCSyncManager::newerFormatError());
        runPush(state);
    }
    // The condition is never true, so the main queue runs for the full 0.2 seconds and a second
    // alert would have time to appear.
    fnd::testing::runMainUntil([] { return false; }, 0.2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].domain, "OrvaneErrorDomain");
    EXPECT_EQ(shown[0].code, -5);
    EXPECT_TRUE(engine->didShowNewVersionDetectedError());
    EXPECT_TRUE(client->paths().empty()) << "nothing is sent with an error";
}

// Another connection writing the engine's store: while it holds the store past the wait the
// push's marks are not half written (the state fails and the same changes go again); when it
// lets go in time, the push's marks and the other writer's row are both kept.
TEST_F(OVCSyncManagerPushTest, AnotherWriterOfTheStoreLeavesThePushWholeOrNotAtAll) {
    const std::string other = "9B0E4F52-2D1B-4B8E-9E0A-6C1F00000006";
    auto otherRecord = changedProfile(other, 1'700'000'750'000);
    journalPayee("P-w1", 1'700'000'060);
    const auto markBefore = stored()->nextItemsPageIdentifier();
    const auto storePath = root() / "Documents" / ".ovc" / "syncStore.db";
    ASSERT_TRUE(std::filesystem::exists(storePath)) << storePath;
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(storePath.c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once and the open transaction keeps it. Other
    // connections cannot write until the COMMIT that ends it.
    const auto holdStore = [&] {
        ASSERT_EQ(sqlite3_exec(writer,
                               "BEGIN IMMEDIATE; UPDATE \"user\" SET \"name\" = 'Alice B' "
                               "WHERE \"userId\" = 'alice';",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    };
    // Each call makes a new state from the store, with the same profile, user and journal page, so
    // the second push is a true repeat of the first.
    const auto pushAll = [&] {
        auto state = newState();
        state->localProfilesChanges() = {otherRecord};
        state->setLocalUserChanges(changedUser(false));
        readLocalPage(state);
        runPush(state);
        return state;
    };

    // Nothing releases the lock during this push, so the engine's wait for it has to run out.
    holdStore();
    auto held = pushAll();
    EXPECT_TRUE(held->hasError());
    ASSERT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // Read after the other writer has committed: mark, profile date and user date must all still
    // be the old ones, since one new value among them would be a push half recorded.
    EXPECT_EQ(stored()->nextItemsPageIdentifier(), markBefore);
    EXPECT_EQ(engine->store()->fetchProfileRecordWithProfileID(other)->lastSentLocalModificationDate(),
              1'700'000'749'000);
    EXPECT_EQ(engine->store()->lastSendLocalModificationDateForUserID("alice"), 1'700'000'100'000);

    holdStore();
    // The lock is held for half a second into the second push and then released by the COMMIT, so
    // the engine has to wait but can still write.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sqlite3_exec(writer, "UPDATE \"user\" SET \"name\" = 'Alice C' WHERE \"userId\" = 'alice';"
                             "COMMIT",
                     nullptr, nullptr, nullptr);
    });
    auto waited = pushAll();
    // Joined before the checks, so the other writer's last statement is complete when its row is
    // read.
    release.join();
    EXPECT_FALSE(waited->hasError()) << OVCSyncManager::describeError(waited->lastError());
    EXPECT_EQ(stored()->nextItemsPageIdentifier(), waited->nextItemsPageIdentifier());
    EXPECT_EQ(engine->store()->fetchProfileRecordWithProfileID(other)->lastSentLocalModificationDate(),
              1'700'000'750'000);
    EXPECT_EQ(engine->store()->lastSendLocalModificationDateForUserID("alice"), 1'700'000'900'000);
    // The other writer's name has to survive, so storing the user's last sent date must not write
    // back the name the push read earlier.
    EXPECT_EQ(engine->store()->fetchUserWithUserID(std::string("alice"), false)->name(),
              std::optional<std::string>("Alice C"));
    sqlite3_close(writer);
}

// Through the engine's iteration: a push refused with "Sync/ChainGuard" fails its iteration,
// and the next one (pull, then push) follows at once instead of after the 10-second retry.
class ChainGuardSteps : public OVCSyncIterationSteps {
public:
    explicit ChainGuardSteps(std::function<void(const std::shared_ptr<OVCSyncIterationState>&)> page)
        : page_(std::move(page)) {}
    // Passes over iterations without a profile record, which concern the user alone. In the others
    // it fills the state as a pull would, with a token that grows by one each time.
    void pullChanges(OVCSyncManager&, const std::shared_ptr<OVCSyncIterationState>& state) override {
        if (state->currentProfileRecord()) {
            ++dataPulls;
            state->setCurrentProfileChainToken(dataPulls.load());
            page_(state);
        }
    }
    void handleItemsChanges(OVCSyncManager&, const std::shared_ptr<OVCSyncIterationState>&) override {}
    // Calls the engine's real push and then notes its outcome for each iteration that has a
    // profile.
    void pushChanges(OVCSyncManager& manager,
                     const std::shared_ptr<OVCSyncIterationState>& state) override {
        manager.pushChanges(state);
        if (state->currentProfileRecord() && state->hasError() && failed.empty()) {
            // The main thread takes the request for the next iteration while this one still
            // holds the lock, as a main thread with nothing else to do does.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // Holds the first failed iteration open until the request for the next one is visible,
            // so the request is known to arrive while the iteration is still running. The
            // five-second limit keeps a missing request from hanging the test.
            while (!manager.needsSynchronize() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (state->currentProfileRecord()) {
            failed.push_back(state->hasError());
            errors.push_back(OVCSyncManager::describeError(state->lastError()));
        }
    }
    // Atomic because the test polls it from the main thread while iterations run. The two vectors
    // below have no such protection and are read after the sync has stopped.
    std::atomic<int> dataPulls{0};
    std::vector<bool> failed;
    std::vector<std::string> errors;

private:
    std::function<void(const std::shared_ptr<OVCSyncIterationState>&)> page_;
};

TEST_F(OVCSyncManagerPushTest, TheChainGuardRunsTheNextIterationAtOnce) {
    journalPayee("P-g1", 1'700'000'070);
    // The pull step reads the journal through the fixture, so the second iteration finds the same
    // payee after the mark that has not moved.
    auto guarded = std::make_shared<ChainGuardSteps>(
        [this](const std::shared_ptr<OVCSyncIterationState>& state) { readLocalPage(state); });
    // The last value lets the answer serve one push. The second push falls back to the default
    // reply and succeeds.
    client->answer("/sync/push",
                   {"{\"Status\":1,\"Response\":null,\"Error\":{\"ErrorType\":\"Sync/ChainGuard\","
                    "\"Message\":\"chain\"}}",
                    std::nullopt, 1});
    // The session's own requests for an iteration are taken while no steps are registered, so
    // that only the request of the test and those of the push remain.
    engine->setIterationSteps(nullptr);
    // With the switch on the engine runs iterations with profile data; the fixture's other tests
    // leave it off and see user iterations.
    CloudServiceSettings::setCloudSyncEnabled(true);
    engine->handleOVCAuthChangedNotification(true);
    ASSERT_TRUE(engine->isActive());
    fnd::testing::runMainUntil([&] { return !engine->isSyncRunning(); }, 10);
    fnd::testing::settleQueues();
    // Registered after the engine has come to rest, so the first pull these steps count belongs to
    // the request made below.
    engine->setIterationSteps(guarded);
    const auto start = fnd::Date::now();
    engine->setNeedsSynchronize();
    // The limit of 8 seconds lies below the 10-second retry, so a second pull within it cannot
    // have come from the retry.
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return guarded->dataPulls.load() >= 2; }, 8))
        << "the second iteration waited for the retry";
    EXPECT_LT(fnd::Date::now().timeIntervalSince1970() - start.timeIntervalSince1970(), 8);
    // The second iteration may still be pushing. It has to end before the vectors are read and the
    // switch is turned off.
    fnd::testing::runMainUntil([&] { return !engine->isSyncRunning(); }, 10);
    fnd::testing::settleQueues();
    // Turned off before the assertions that follow, since a fatal one would leave the test with
    // the setting still on.
    CloudServiceSettings::setCloudSyncEnabled(false);
    ASSERT_GE(guarded->failed.size(), 2u) << "each iteration pushed after its pull";
    EXPECT_TRUE(guarded->failed[0]);
    EXPECT_NE(guarded->errors[0].find("Sync/ChainGuard"), std::string::npos) << guarded->errors[0];
}

}  // namespace
}  // namespace orv
