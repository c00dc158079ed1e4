/*
 * Tests the login store's keys, removals and preferred banks, then the cache on top of it, against
 * the real app-wide settings in a sandbox. The fixture fills the store with sixteen connection ids
 * whose texts spell out their own source, bank, profile and user, so a wrong key shows up as a
 * wrong text. For the cache, a forwarding store counts reads and can hold one of them up, which
 * makes it visible whether an answer came from the map or the store and lets a test keep the queue
 * busy at a chosen moment. The last test mixes lookups and changes across threads.
 */
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// The app-wide settings of a fresh data folder holding, for both Salt Edge sources, the ids of
// two users in two profiles at two banks, and one entry of something else.
class LoginsStoreTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Drops the shared settings object after the base fixture is set up, so entries of an
        // earlier test do not carry over into this one.
        OVUserDefaults::resetStandardUserDefaults();
        for (auto* manager : {&saltedge_, &partners_}) {
            for (const char* bank : {"bank_a", "bank_b"}) {
                for (const char* profile : {"P1", "P2"}) {
                    for (const char* user : {"u1", "u2"}) {
                        manager->saveConnectionId(idOf(*manager, bank, profile, user), bank, profile, user);
                    }
                }
            }
        }
        // The key ends in the profile "P1" but lacks the connection prefix, so it shows that a
        // removal by profile needs both parts to match.
        store().setObject(fnd::Value("kept"), "ThemeManagerCurrentTheme_P1");
    }
    void TearDown() override {
        // The reverse of SetUp: the settings object is reset while the base fixture is still in
        // place.
        OVUserDefaults::resetStandardUserDefaults();
        SandboxTest::TearDown();
    }
    static OVUserDefaultsProtocol& store() { return OVUserDefaults::standardUserDefaults(); }
    static std::string idOf(const OBLoginsDataManagerV2& manager, const std::string& bank,
                            const std::string& profile, const std::string& user) {
        // Joined with dashes where the keys use underscores, for example "Saltedge-bank_a-P1-u1",
        // so a stored text cannot be confused with its key.
        return manager.providerSourceName() + "-" + bank + "-" + profile + "-" + user;
    }
    // The keys of the store that name a connection.
    static std::set<std::string> connectionKeys() {
        std::set<std::string> keys;
        for (const auto& [key, value] : store().dictionaryRepresentation()) {
            if (key.starts_with("Connection_")) keys.insert(key);
        }
        return keys;
    }

    // Both managers write to the same store, and one source name begins with the other, which is
    // the case where a loose prefix would mix them up.
    OBLoginsDataManagerV2 saltedge_{store(), "Saltedge"};
    OBLoginsDataManagerV2 partners_{store(), "SaltedgePartners"};
};

TEST_F(LoginsStoreTest, KeysAndLookups) {
    EXPECT_EQ(saltedge_.connectionKey("bank_a", "P1", "u1"), "Connection_Saltedge_bank_a_P1_u1");
    // The trailing underscore stays when the user id is empty; removal for every user and lookups
    // with nobody signed in both depend on it.
    EXPECT_EQ(saltedge_.connectionKey("bank_a", "P1", ""), "Connection_Saltedge_bank_a_P1_");
    EXPECT_EQ(partners_.preferredBankKey("P1"), "PrefferedBank_SaltedgePartners_P1_");
    // Read from the store directly, so the literal key and the stored type are checked without
    // going through the manager's own key builder.
    EXPECT_EQ(store().objectForKey("Connection_SaltedgePartners_bank_b_P2_u2"),
              fnd::Value("SaltedgePartners-bank_b-P2-u2"));
    EXPECT_EQ(saltedge_.connectionId("bank_b", "P2", "u1"), "Saltedge-bank_b-P2-u1");
    EXPECT_FALSE(saltedge_.connectionId("bank_c", "P1", "u1"));
    // A value of another kind is no id.
    store().setObject(fnd::Value(int64_t{42}), saltedge_.connectionKey("bank_n", "P1", "u1"));
    EXPECT_FALSE(saltedge_.connectionId("bank_n", "P1", "u1"));
    // Saving none removes the key.
    saltedge_.saveConnectionId(std::nullopt, "bank_a", "P1", "u1");
    EXPECT_FALSE(saltedge_.connectionId("bank_a", "P1", "u1"));
    EXPECT_TRUE(store().objectForKey("Connection_Saltedge_bank_a_P1_u1").isNull());
}

// Runs each removal on a full store and compares the keys that vanished with the expected set, so
// taking too many fails just like taking too few.
TEST_F(LoginsStoreTest, RemovalsTakeExactlyTheKeysTheirTestsSelect) {
    struct RemovalCase {
        const char* name;
        std::function<void(OBLoginsDataManagerV2& saltedge, OBLoginsDataManagerV2& partners)> remove;
        std::set<std::string> removed;
    };
    const std::vector<RemovalCase> cases = {
        {"one bank, profile and user",
         [](OBLoginsDataManagerV2& saltedge, OBLoginsDataManagerV2& partners) {
             (void)saltedge;
             (void)partners; saltedge.removeConnectionIds("bank_a", "P1", "u1"); },
         {"Connection_Saltedge_bank_a_P1_u1"}},
        {"an empty user id takes every user's",
         [](OBLoginsDataManagerV2& saltedge, OBLoginsDataManagerV2& partners) {
             (void)saltedge;
             (void)partners; saltedge.removeConnectionIds("bank_a", "P1", ""); },
         {"Connection_Saltedge_bank_a_P1_u1", "Connection_Saltedge_bank_a_P1_u2"}},
        {"the profile of one source leaves the other source alone",
         [](OBLoginsDataManagerV2& saltedge, OBLoginsDataManagerV2& partners) {
             (void)saltedge;
             (void)partners; saltedge.removeProviderConnectionIds("P2"); },
         {"Connection_Saltedge_bank_a_P2_u1", "Connection_Saltedge_bank_a_P2_u2",
          "Connection_Saltedge_bank_b_P2_u1", "Connection_Saltedge_bank_b_P2_u2"}},
        {"and the reverse",
         [](OBLoginsDataManagerV2& saltedge, OBLoginsDataManagerV2& partners) {
             (void)saltedge;
             (void)partners; partners.removeProviderConnectionIds("P1"); },
         {"Connection_SaltedgePartners_bank_a_P1_u1", "Connection_SaltedgePartners_bank_a_P1_u2",
          "Connection_SaltedgePartners_bank_b_P1_u1", "Connection_SaltedgePartners_bank_b_P1_u2"}},
        {"a profile no key names", [](OBLoginsDataManagerV2& saltedge, OBLoginsDataManagerV2& partners) {
             (void)saltedge;
             (void)partners; saltedge.removeProviderConnectionIds("P3"); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Refills the store for every case; otherwise the keys removed by one case would be
        // missing for the next.
        TearDown();
        SetUp();
        const auto before = connectionKeys();
        // Two sources, two banks, two profiles and two users make 16 keys. The theme entry is not
        // counted, as its key does not start with "Connection_".
        ASSERT_EQ(before.size(), 16u);
        c.remove(saltedge_, partners_);
        std::set<std::string> removed;
        for (const auto& key : before) {
            // The keys are read again after the removal; those present before and absent now are
            // the removed ones.
            if (!connectionKeys().contains(key)) removed.insert(key);
        }
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(store().objectForKey("ThemeManagerCurrentTheme_P1"), fnd::Value("kept"));
    }
}

// Checks that a repeated bank is not listed twice, that lists are separate per profile and per
// source, and that values of the wrong shape read as empty and are replaced by the next add.
TEST_F(LoginsStoreTest, PreferredBanksKeepTheirOrderAndIgnoreWhatIsNoListOfTexts) {
    EXPECT_TRUE(saltedge_.preferredBankCodes("P1").empty());
    saltedge_.addPreferredBank("b2", "P1");
    saltedge_.addPreferredBank("b1", "P1");
    // The repeat neither adds a second b2 nor moves the first one behind b1.
    saltedge_.addPreferredBank("b2", "P1");
    EXPECT_EQ(saltedge_.preferredBankCodes("P1"), (std::vector<std::string>{"b2", "b1"}));
    EXPECT_TRUE(saltedge_.preferredBankCodes("P2").empty());
    EXPECT_TRUE(partners_.preferredBankCodes("P1").empty());

    // A bare text, an array whose second item is a number, and a dictionary. The array matters
    // most: its first item is a valid text and must still not be returned.
    for (const fnd::Value& stored : {fnd::Value("b1"), fnd::Value::array({"b1", int64_t{2}}),
                                     fnd::Value::dictionary({{"b1", "x"}})}) {
        SCOPED_TRACE(stored.description());
        store().setObject(stored, saltedge_.preferredBankKey("P3"));
        EXPECT_TRUE(saltedge_.preferredBankCodes("P3").empty());
        saltedge_.addPreferredBank("b9", "P3");
        // Only b9 is left, so nothing of the unusable value was carried into the new list.
        EXPECT_EQ(saltedge_.preferredBankCodes("P3"), (std::vector<std::string>{"b9"}));
    }
}

// Counts the store's reads of connection keys, over the real app-wide store.
class CountingStore : public OVUserDefaultsProtocol {
public:
    // Keeps a reference only, so the wrapped store must outlive this object.
    explicit CountingStore(OVUserDefaultsProtocol& inner) : inner_(inner) {}
    void protectedDataDidBecomeAvailable() override {}
    fnd::Value objectForKey(const std::string& key) override {
        if (key.starts_with("Connection_")) {
            // Counted before the hook runs, so a read that is being held up is already included in
            // the count.
            ++reads;
            if (beforeConnectionRead) beforeConnectionRead(key);
        }
        return inner_.objectForKey(key);
    }
    void setObject(const fnd::Value& value, const std::string& key) override { inner_.setObject(value, key); }
    void removeObjectForKey(const std::string& key) override { inner_.removeObjectForKey(key); }
    void registerDefaults(const fnd::Value::Dictionary& defaults) override { inner_.registerDefaults(defaults); }
    fnd::Value::Dictionary dictionaryRepresentation() override { return inner_.dictionaryRepresentation(); }
    bool synchronize() override {
        // Counts calls whatever the wrapped store returns, since the tests check how often a write
        // asks for it.
        ++synchronizations;
        return inner_.synchronize();
    }
    // The typed reads are forwarded without counting; the manager fetches connection ids through
    // objectForKey, so the count covers them.
    bool boolForKey(const std::string& key) override { return inner_.boolForKey(key); }
    int64_t integerForKey(const std::string& key) override { return inner_.integerForKey(key); }
    std::optional<std::string> stringForKey(const std::string& key) override { return inner_.stringForKey(key); }
    std::optional<fnd::Value::Array> arrayForKey(const std::string& key) override { return inner_.arrayForKey(key); }
    void setBool(bool value, const std::string& key) override { inner_.setBool(value, key); }
    void setInteger(int64_t value, const std::string& key) override { inner_.setInteger(value, key); }
    void setDouble(double value, const std::string& key) override { inner_.setDouble(value, key); }

    // Atomic because a read can happen in a block of the cache's queue or on another thread while
    // the test looks at the number.
    std::atomic<int> reads{0};
    std::atomic<int> synchronizations{0};
    // Runs before each read of a connection id (set before the store is shared).
    std::function<void(const std::string&)> beforeConnectionRead;

private:
    OVUserDefaultsProtocol& inner_;
};

// Includes writes that change nothing, such as a removal without a match or a bank already listed:
// these must synchronize once too.
TEST_F(LoginsStoreTest, EveryWriteEndsWithOneSynchronize) {
    CountingStore counting(store());
    OBLoginsDataManagerV2 manager(counting, "Saltedge");
    struct WriteCase {
        const char* name;
        std::function<void()> write;
    };
    // The cases run in order on one store and build on each other: the second removes what the
    // first saved, and the last adds the bank of the one before.
    const std::vector<WriteCase> cases = {
        {"save", [&] { manager.saveConnectionId(std::string("c"), "bank_z", "P1", "u1"); }},
        {"save none", [&] { manager.saveConnectionId(std::nullopt, "bank_z", "P1", "u1"); }},
        {"remove a profile's ids", [&] { manager.removeProviderConnectionIds("P1"); }},
        {"remove nothing", [&] { manager.removeConnectionIds("bank_q", "P9", "u9"); }},
        {"add a bank", [&] { manager.addPreferredBank("b1", "P1"); }},
        {"add it again", [&] { manager.addPreferredBank("b1", "P1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so the expected count is 1 rather than a running total.
        counting.synchronizations = 0;
        c.write();
        EXPECT_EQ(counting.synchronizations.load(), 1);
    }
    EXPECT_EQ(manager.preferredBankCodes("P1"), (std::vector<std::string>{"b1"}));
    // Gone through the removal of P1's ids above, while the same bank and user under P2 keeps its
    // id.
    EXPECT_FALSE(manager.connectionId("bank_a", "P1", "u1"));
    EXPECT_EQ(manager.connectionId("bank_a", "P2", "u1"), "Saltedge-bank_a-P2-u1");
}

// Follows the read count through a hit, repeated misses and changes, to show which lookups reach
// the store.
TEST_F(LoginsStoreTest, TheCacheReadsTheSignedInUsersIdOnceAndNeverRemembersAMiss) {
    CountingStore counting(store());
    auto manager = std::make_shared<OBLoginsDataManagerV2>(counting, "SaltedgePartners");
    OBLoginsCache cache(manager, std::make_shared<testing::FixedAccountSession>("u2"), "P1");

    // Without a bank code the lookup returns before the map or the store is touched, hence no
    // read.
    EXPECT_FALSE(cache.connectionId(std::nullopt));
    EXPECT_EQ(counting.reads.load(), 0);
    EXPECT_EQ(cache.connectionId("bank_a"), "SaltedgePartners-bank_a-P1-u2");
    // Answered by the map. If the fill queued by the first lookup is still pending, this one waits
    // behind it, so the count stays at 1 whatever the timing.
    EXPECT_EQ(cache.connectionId("bank_a"), "SaltedgePartners-bank_a-P1-u2");
    EXPECT_EQ(counting.reads.load(), 1);
    // A miss reads the store each time, so an id saved later is found.
    EXPECT_FALSE(cache.connectionId("bank_c"));
    EXPECT_FALSE(cache.connectionId("bank_c"));
    // One read for bank_a and one for each of the two misses on bank_c make 3.
    EXPECT_EQ(counting.reads.load(), 3);
    manager->saveConnectionId(std::string("late"), "bank_c", "P1", "u2");
    EXPECT_EQ(cache.connectionId("bank_c"), "late");
    // Changes go to the map only.
    cache.updateConnectionId("bank_a", std::nullopt);
    // Removing the entry makes the next lookup miss the map and fetch the unchanged id from the
    // store again.
    EXPECT_EQ(cache.connectionId("bank_a"), "SaltedgePartners-bank_a-P1-u2");
    cache.updateConnectionId("bank_a", std::string("replaced"));
    EXPECT_EQ(cache.connectionId("bank_a"), "replaced");
    // The manager still returns the old id, so "replaced" exists in the cache's map alone.
    EXPECT_EQ(manager->connectionId("bank_a", "P1", "u2"), "SaltedgePartners-bank_a-P1-u2");
    // Ignored without a bank code: the call returns before anything is counted or queued.
    cache.updateConnectionId(std::nullopt, std::string("ignored"));
}

// A lookup made after a change answers the change, also while the cache's queue is busy with
// another lookup's read of the store (the map alone would still hold the value before it).
TEST_F(LoginsStoreTest, ALookupAfterAChangeAnswersItWhileTheQueueIsBusy) {
    CountingStore counting(store());
    // The first promise tells the test that the read of bank_c has begun; the second keeps that
    // read, and with it the queue, waiting until the test lets go.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    counting.beforeConnectionRead = [&](const std::string& key) {
        if (key.find("bank_c") != std::string::npos) {
            // A promise can be set only once, so bank_c must be looked up exactly once in this
            // test; a second read would throw here.
            entered.set_value();
            released.wait();
        }
    };
    auto manager = std::make_shared<OBLoginsDataManagerV2>(counting, "SaltedgePartners");
    OBLoginsCache cache(manager, std::make_shared<testing::FixedAccountSession>("u2"), "P1");
    ASSERT_EQ(cache.connectionId("bank_a"), "SaltedgePartners-bank_a-P1-u2");
    // The second lookup gets past the fill queued by the first. From then on the map holds the old
    // id and no change is pending, which is the state where an answer from the map alone would be
    // out of date after the change below.
    ASSERT_EQ(cache.connectionId("bank_a"), "SaltedgePartners-bank_a-P1-u2");
    std::thread busy([&] { EXPECT_FALSE(cache.connectionId("bank_c")); });
    // Makes sure the queue is occupied before the change is queued; otherwise the change could be
    // applied at once and the test would show nothing.
    entered.get_future().wait();
    // Returns without waiting although the queue is blocked, leaving the change counted but not
    // applied.
    cache.updateConnectionId("bank_a", std::string("replaced"));
    // The queue is let go a little later; the answer must not depend on when.
    std::thread releaser([&] {
        // Gives the lookup below time to start while the queue is still blocked. The release needs
        // a thread of its own, because that lookup blocks the test's thread until it happens.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.set_value();
    });
    // The pending change steers this lookup past the map's old id and onto the queue, where it
    // runs behind the change.
    EXPECT_EQ(cache.connectionId("bank_a"), "replaced");
    // Both threads use locals of this test, so they are joined before those go out of scope.
    busy.join();
    releaser.join();
    cache.updateConnectionId("bank_a", std::nullopt);
    EXPECT_EQ(cache.connectionId("bank_a"), "SaltedgePartners-bank_a-P1-u2");
}

TEST_F(LoginsStoreTest, TheCacheWithNobodySignedInReadsTheKeyEndingInAnUnderscore) {
    // Stored under "Connection_Saltedge_bank_a_P1_". The fixture's ids for u1 and u2 at the same
    // bank and profile begin with that key, so the lookup must match it exactly to return this
    // text.
    saltedge_.saveConnectionId(std::string("anonymous"), "bank_a", "P1", "");
    auto manager = std::make_shared<OBLoginsDataManagerV2>(store(), "Saltedge");
    // A session without a user id makes the cache read with an empty one.
    OBLoginsCache cache(manager, std::make_shared<testing::FixedAccountSession>(std::nullopt), "P1");
    EXPECT_EQ(cache.connectionId("bank_a"), "anonymous");
}

// Lookups that fill the map and changes from four threads at once (ThreadSanitizer watches).
TEST_F(LoginsStoreTest, TheCacheFromFourThreads) {
    auto manager = std::make_shared<OBLoginsDataManagerV2>(store(), "Saltedge");
    OBLoginsCache cache(manager, std::make_shared<testing::FixedAccountSession>("u1"), "P2");
    std::vector<std::thread> threads;
    // Mismatches are tallied over all threads and checked once after they have been joined.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const std::string bank = round % 2 == 0 ? "bank_a" : "bank_b";
                // Only the last thread makes changes, in rounds 0, 7, 14 and so on up to 196; its
                // other rounds are lookups like those of the other threads.
                if (t == 3 && round % 7 == 0) {
                    // Goes to a bank that no thread looks up, so the answers for bank_a and bank_b
                    // must stay the same while changes are pending.
                    cache.updateConnectionId(std::string("bank_x"), std::to_string(round));
                    continue;
                }
                if (cache.connectionId(bank) != "Saltedge-" + bank + "-P2-u1") ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // The last multiple of 7 below 200 is 196. One thread queued all these changes and the queue
    // is serial, so they apply in order and the last one stays; a lookup made while some are
    // pending waits for them.
    EXPECT_EQ(cache.connectionId(std::string("bank_x")), "196");
}

}  // namespace
}  // namespace orv
