/*
 * Checks the search source against a real index file, with a hand-moved clock and a queue that
 * only records, so each check decides when time passes and when a pass runs. The fixture installs
 * these parts together with an environment naming the current profile, the provider and the index.
 * Checks then call a handler, the switch or a pass directly, or save transactions and let the
 * notifications reach the shared source. Results are read back from the index, the stored settings
 * and the recorded queue. Work may still be under way on other threads, so the index and the
 * queues have to be settled before a result is read.
 */
#include "app/features/lists/spotlight/SearchDataSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/UserAccount.h"
#include "app/features/lists/spotlight/OVGenerateSearchItemsGlobalOperation.h"
#include "app/features/lists/spotlight/SearchItemTexts.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/GlobalExecutionManaging.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/spotlight/SearchableIndex.h"

namespace orv {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Items put under this domain are the ones a pass or a switch-off removes. Checks that need an
// item to outlive both put it under another domain.
constexpr const char* kDomain = SearchDataSource::kDomainIdentifier;

// The global queue as the source sees it: operations and cancellations are kept.
class RecordingQueue : public GlobalExecutionManaging {
public:
    // Holds the operation without running it, so a queued pass never writes to the index behind a
    // check's back. Checks that need a pass to run call it themselves on their own thread.
    void addOperation(std::shared_ptr<fnd::Operation> operation) override {
        std::lock_guard lock(mutex);
        added.push_back(std::move(operation));
    }
    // Notes the class name and leaves the operations in `added` alone, so a cancellation shows up
    // in `cancelled` and never as a lower count of added operations.
    void cancelOperationsWithClass(const std::string& className) override {
        std::lock_guard lock(mutex);
        cancelled.push_back(className);
    }
    void lockExecution() override {}
    void unlockExecution() override {}
    // Takes the lock because an operation may be added from another thread once the delay has run
    // out. Code that reads `added` directly should settle the queues first.
    size_t addedCount() {
        std::lock_guard lock(mutex);
        return added.size();
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<fnd::Operation>> added;
    std::vector<std::string> cancelled;
};

// Ties the source to a current profile, a provider and an index that the check controls. The
// environment is static, so the shared source reads the same three as the source made here.
class SearchDataSourceTest : public testing::RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        // With a manual clock the delay before a pass ends only when a check advances the time, so
        // no check sleeps and no pass is queued unexpectedly.
        clock = std::make_shared<fnd::ManualClock>(fnd::Date(1'700'000'000.0));
        fnd::Clock::install(clock);
        queue = std::make_shared<RecordingQueue>();
        GlobalExecutionManaging::setShared(queue);
        index = cs::SearchableIndex::create(root() / "SearchIndex" / "index.sqlite");
        home = profile("HOME");
        work = profile("WORK");
        setCurrent(home);
        SearchDataSource::Environment environment;
        // The profile is looked up at each call and not captured once, so setCurrent takes effect
        // in the middle of a check, even while a pass is running.
        environment.currentProfile = [this] {
            std::lock_guard lock(currentMutex);
            return current;
        };
        // The pass asks for the provider after it has started, which makes this the place where a
        // check can step in halfway: the hook runs first, then the pass gets its provider and
        // carries on.
        environment.openProvider = [this]() -> std::shared_ptr<BaseProvider> {
            if (onOpenProvider) {
                onOpenProvider();
            }
            return provider;
        };
        environment.index = [this] { return index; };
        SearchDataSource::setEnvironment(environment);
        source = SearchDataSource::create();
    }
    // Waits for the index and the queues before the environment is taken away, because its
    // functions point into this fixture and late work could still call them. The empty environment
    // puts the application's own sources back, and the base fixture goes last, in the reverse of
    // SetUp.
    void TearDown() override {
        index->waitUntilIdle();
        fnd::testing::settleQueues();
        SearchDataSource::setEnvironment({});
        GlobalExecutionManaging::setShared(nullptr);
        fnd::Clock::install(nullptr);
        RegistrationTest::TearDown();
    }

    // The key doubles as the name and is also the entry under which the profile's switch is
    // stored. A password matters only to the switch's default: without one it starts on, with one
    // it starts off.
    static std::shared_ptr<UserAccount> profile(const std::string& key, bool password = false) {
        auto made = UserAccount::create();
        made->setPrimaryKey(key);
        made->setName(key);
        if (password) {
            made->setPasswordHash(std::string("hash"));
        }
        return made;
    }
    void setCurrent(std::shared_ptr<UserAccountRecord> profile) {
        std::lock_guard lock(currentMutex);
        current = std::move(profile);
    }
    static fnd::Value storedSwitches() {
        return OVUserDefaults::standardUserDefaults().objectForKey(
            SearchDataSource::kUserAccountsDictionaryKey);
    }
    // Passes handed to the global queue once the delay ran out.
    size_t passesQueuedAfterDelay() {
        // The first settling lets a request just made register its delay with the clock; advancing
        // earlier would start that delay too late. The second lets the expired delay hand its pass
        // to the queue. The result is the total since the queue was last emptied, not the number
        // added by this call.
        fnd::testing::settleQueues();
        clock->advance(SearchDataSource::kGenerateDelay);
        fnd::testing::settleQueues();
        return queue->addedCount();
    }
    // Waits for pending index writes, then sorts the keys, so that expectations can list them
    // alphabetically whatever order the search returns. For example, the matches "other-domain"
    // and "bakery" come back as "bakery", "other-domain".
    std::vector<std::string> found(const std::string& text) {
        index->waitUntilIdle();
        std::vector<std::string> keys;
        for (const auto& match : index->search(text)) {
            keys.push_back(match.uniqueIdentifier);
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Writes past the source, straight into the index, so the item has no transaction behind it.
    // Under the default domain a full pass removes it and does not write it again, which is how
    // checks tell whether the domain was emptied.
    void indexForeignItem(const std::string& key, const std::string& title,
                          const std::string& domain = kDomain) {
        cs::SearchableItemAttributeSet set;
        set.title = title;
        index->indexSearchableItems({cs::SearchableItem(key, domain, set)});
        index->waitUntilIdle();
    }
    // Saves through the ledger's own logic, so the usual notifications go out and a shared source
    // that is already listening hears them. The given key becomes the item's identifier in the
    // index, which is what found() returns.
    std::shared_ptr<Transaction> saved(int32_t type, double sum, const std::string& key,
                                       std::function<void(Transaction&)> fill = {}) {
        auto made = transaction(type, sum);
        made->setPrimaryKey(key);
        made->setCashFlow(checking());
        // The callback runs before the default category is considered, so splits it adds are kept
        // as they are. An expense filled with Lunch 5 and Food 3 keeps those two, while one
        // without splits gets a single Food split over the whole sum.
        if (fill) {
            fill(*made);
        }
        if ((type == Transaction::kExpense || type == Transaction::kIncome) &&
            made->splitArray().empty()) {
            // With a category the title shows the note in brackets.
            made->addCategories(food())->setSum(sum);
        }
        // A non-fatal check, since the fatal kind returns without a value and cannot be used in a
        // function that returns one. After a failed save the caller still gets the transaction.
        EXPECT_TRUE(transactions->addObject(made).ok());
        return made;
    }
    // Made on first use and then kept, so that several saved transactions share one category
    // instead of each adding another "Food".
    std::shared_ptr<Categories> food() {
        if (!food_) {
            food_ = category("Food", 2);
        }
        return food_;
    }
    std::shared_ptr<Balance> checking() {
        if (!checking_) {
            checking_ = addAccount("Checking", Balance::kCashFlow, 0);
        }
        return checking_;
    }
    std::string dateText(const Transaction& transaction) const {
        return OVDateFormatters::dateFormatterShortDateShortTime()->stringFromDate(
            *transaction.date());
    }
    // Looks the name up in the provider, so expected texts follow the stored type names and repeat
    // no literal. The identifier has to exist, because the result is used without a check.
    std::string typeName(int32_t identifier) const {
        return provider->getLogic<TransactionTypeLogic>()
            ->getTransactionTypeByIdentifier(identifier)
            ->name();
    }
    // Runs one pass on this thread with `operation`.
    void runPass(fnd::Operation& operation) { source->generateSearchItemsInOperation(operation); }

    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<RecordingQueue> queue;
    std::shared_ptr<cs::SearchableIndex> index;
    std::shared_ptr<UserAccount> home, work;
    // Guards `current`, which a check may replace while the source asks for it from another
    // thread.
    std::mutex currentMutex;
    std::shared_ptr<UserAccountRecord> current;
    // Empty unless a check needs something to happen inside a pass. It runs each time the provider
    // is asked for, so it stays in force until it is cleared.
    std::function<void()> onOpenProvider;
    std::shared_ptr<SearchDataSource> source;
    std::shared_ptr<Balance> checking_;
    std::shared_ptr<Categories> food_;
};

// MARK: The switch

TEST_F(SearchDataSourceTest, SwitchDefaultsByPasswordAndIsStoredAtTheFirstQuestion) {
    auto locked = profile("LOCKED", true);
    // With no profile open, the switch call further down concerns a profile that is not the open
    // one, so it stores the setting and starts nothing.
    setCurrent(nullptr);
    EXPECT_TRUE(SearchDataSource::isSpotlightSearchActivatedForAccount(home));
    EXPECT_FALSE(SearchDataSource::isSpotlightSearchActivatedForAccount(locked));
    EXPECT_FALSE(SearchDataSource::isSpotlightSearchActivatedForAccount(nullptr));
    const fnd::Value switches = storedSwitches();
    const auto* stored = switches.dictionary();
    ASSERT_TRUE(stored);
    // Two entries, HOME and LOCKED: asking about no profile answered false and stored nothing.
    EXPECT_EQ(stored->size(), 2u);
    EXPECT_TRUE(stored->at("HOME").boolValue());
    EXPECT_FALSE(stored->at("LOCKED").boolValue());

    // Once stored, the password no longer decides.
    home->setPasswordHash(std::string("now with one"));
    EXPECT_TRUE(SearchDataSource::isSpotlightSearchActivatedForAccount(home));
    SearchDataSource::setSpotlightSearchActivated(true, locked);
    EXPECT_TRUE(SearchDataSource::isSpotlightSearchActivatedForAccount(locked));
    EXPECT_EQ(queue->addedCount(), 0u);
}

// MARK: Handlers

// Each notification for the open profile against an index of the same profile, of another one
// or of none, with the switch on or off: the indexed key, the completed flag and whether a pass
// is queued.
TEST_F(SearchDataSourceTest, HandlersKeepTheIndexedProfileAndFlag) {
    // Whom the index belongs to before the handler runs: the open profile HOME, the other profile
    // WORK, or nobody.
    enum class Indexed { Same, Other, Absent };
    struct Case {
        const char* notification;
        Indexed indexed;
        bool switchOn;
        bool flagAfter;
        bool passQueued;
    };
    const char* didLoad = DatabaseProvider::kDidLoadDataProviderNotification;
    const char* lastLoaded = AccountDataProvider::kLastUserAccountLoadedNotification;
    const char* restore = DatabaseProvider::kRestoreBackupNotification;
    // Opening a database queues a pass whenever the switch is on, even if the index is already
    // this profile's and complete. Loading the last profile queues one only if the indexed profile
    // changed. Restoring a backup clears the flag in each case, because the same profile may now
    // hold other transactions. With the switch off no pass is queued, yet the indexed key still
    // moves to HOME and the flag still falls when the key changed.
    const std::vector<Case> cases = {
        {didLoad, Indexed::Same, true, true, true},
        {didLoad, Indexed::Same, false, true, false},
        {didLoad, Indexed::Other, true, false, true},
        {didLoad, Indexed::Other, false, false, false},
        {didLoad, Indexed::Absent, true, false, true},
        {didLoad, Indexed::Absent, false, false, false},
        {lastLoaded, Indexed::Same, true, true, false},
        {lastLoaded, Indexed::Same, false, true, false},
        {lastLoaded, Indexed::Other, true, false, true},
        {lastLoaded, Indexed::Other, false, false, false},
        {lastLoaded, Indexed::Absent, true, false, true},
        {lastLoaded, Indexed::Absent, false, false, false},
        {restore, Indexed::Same, true, false, true},
        {restore, Indexed::Same, false, false, false},
        {restore, Indexed::Other, true, false, true},
        {restore, Indexed::Other, false, false, false},
        {restore, Indexed::Absent, true, false, true},
        {restore, Indexed::Absent, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.notification) + " indexed " +
                     std::to_string(static_cast<int>(c.indexed)) + " switch " +
                     (c.switchOn ? "on" : "off"));
        // Keeps the counts per case. The delay of the case before has already run out inside
        // passesQueuedAfterDelay, so none of its passes can arrive late and be counted here.
        queue->added.clear();
        // Stored straight, so that nothing is scheduled before the handler runs.
        auto& defaults = OVUserDefaults::standardUserDefaults();
        defaults.setObject(fnd::Value::dictionary({{"HOME", fnd::Value(c.switchOn)}}),
                           SearchDataSource::kUserAccountsDictionaryKey);
        source->setLastIndexedAccountPK(c.indexed == Indexed::Same    ? std::optional("HOME")
                                        : c.indexed == Indexed::Other ? std::optional("WORK")
                                                                      : std::nullopt);
        // Set after the key, so that each case starts from a complete index and a flag found
        // cleared afterwards was cleared by the handler.
        source->setIsIndexingCompleted(true);

        const std::string name = c.notification;
        if (name == didLoad) {
            source->didLoadDataProvider();
        } else if (name == lastLoaded) {
            source->lastUserAccountLoaded();
        } else {
            source->restoreBackup();
        }

        EXPECT_EQ(source->lastIndexedAccountPK(), std::optional<std::string>("HOME"));
        EXPECT_EQ(source->isIndexingCompleted(), c.flagAfter);
        EXPECT_EQ(passesQueuedAfterDelay(), c.passQueued ? 1u : 0u);
    }
}

// The first settling fixes the start of the delay before time moves. After 0.9 seconds nothing is
// queued; the further 0.1 reaches the full 1.0 of kGenerateDelay and exactly one pass appears.
TEST_F(SearchDataSourceTest, PassIsQueuedOneSecondLaterAtLowPriority) {
    source->generateSearchItems();
    fnd::testing::settleQueues();
    clock->advance(0.9);
    fnd::testing::settleQueues();
    EXPECT_EQ(queue->addedCount(), 0u);
    clock->advance(0.1);
    fnd::testing::settleQueues();
    ASSERT_EQ(queue->addedCount(), 1u);
    auto operation = std::dynamic_pointer_cast<OVGenerateSearchItemsGlobalOperation>(queue->added[0]);
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->queuePriority(), -4);
}

TEST_F(SearchDataSourceTest, WithoutAProfileHandlersChangeNothing) {
    setCurrent(nullptr);
    // The index belongs to WORK and is complete. With no profile open there is nobody to hand it
    // to, so both settings have to survive the two handlers and no pass may follow.
    source->setLastIndexedAccountPK(std::string("WORK"));
    source->setIsIndexingCompleted(true);
    source->didLoadDataProvider();
    source->lastUserAccountLoaded();
    EXPECT_EQ(source->lastIndexedAccountPK(), std::optional<std::string>("WORK"));
    EXPECT_TRUE(source->isIndexingCompleted());
    EXPECT_EQ(passesQueuedAfterDelay(), 0u);
}

// MARK: Full pass

TEST_F(SearchDataSourceTest, FullPassWritesTheOpenProfilesIndexedTransactionsOnly) {
    // The planned expense and the balance adjustment also carry "Bakery" in their descriptions, so
    // either would turn up in the search if the pass wrote it.
    saved(Transaction::kExpense, 12.5, "bakery", [](Transaction& t) { t.setDescription("Bakery"); });
    saved(Transaction::kIncome, 100, "salary", [](Transaction& t) { t.setDescription("Salary"); });
    saved(Transaction::kExpense, 3, "planned", [](Transaction& t) {
        t.setDescription("Bakery plan");
        t.setTransactionClassType(Transaction::kClassPlanned);
    });
    saved(Transaction::kBalanceAdjustment, 3, "adjust",
          [](Transaction& t) { t.setDescription("Bakery adjust"); });
    indexForeignItem("old-work-item", "Bakery of the other profile");
    indexForeignItem("other-domain", "Bakery elsewhere", "com.example.other");
    source->setLastIndexedAccountPK(std::string("HOME"));
    // The pass has to find the flag cleared, since with a complete index it ends before emptying
    // or writing anything.
    source->setIsIndexingCompleted(false);

    fnd::Operation operation;
    runPass(operation);

    EXPECT_THAT(found("bakery"), ElementsAre("bakery", "other-domain"));
    EXPECT_TRUE(source->isIndexingCompleted());
    // Exactly the rows an independent reading of the table counts as indexed, plus the item of
    // the other domain.
    const int64_t indexed =
        count("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` IN (0, 3) AND "
              "`transactionType` NOT IN (7, 8) AND `isDeleted`=0");
    EXPECT_EQ(index->itemCount(), indexed + 1);

    // Complete: the next pass ends at once and leaves what another writer put in.
    indexForeignItem("late", "Bakery late");
    fnd::Operation again;
    runPass(again);
    EXPECT_THAT(found("bakery"), ElementsAre("bakery", "late", "other-domain"));
}

// The index changes profile while a pass writes the old one: the pass runs to its end, but the
// index is not marked complete, so the new profile's pass rebuilds it.
TEST_F(SearchDataSourceTest, PassFinishingAfterAProfileChangeLeavesTheFlagNo) {
    // The pass starts while the index belongs to HOME. When it asks for the provider, the hook
    // opens WORK, which moves the key to WORK and clears the flag. At its end the pass finds a key
    // other than the one it started with and leaves the flag cleared. Setting it would make the
    // next pass for WORK end at once over HOME's items.
    saved(Transaction::kExpense, 12.5, "bakery", [](Transaction& t) { t.setDescription("Bakery"); });
    source->setLastIndexedAccountPK(std::string("HOME"));
    source->setIsIndexingCompleted(false);
    onOpenProvider = [this] {
        onOpenProvider = nullptr;
        setCurrent(work);
        source->lastUserAccountLoaded();
    };
    fnd::Operation operation;
    runPass(operation);
    EXPECT_EQ(source->lastIndexedAccountPK(), std::optional<std::string>("WORK"));
    EXPECT_FALSE(source->isIndexingCompleted());

    // Likewise when the change arrives as a database opening.
    source->setLastIndexedAccountPK(std::string("HOME"));
    source->setIsIndexingCompleted(false);
    setCurrent(home);
    onOpenProvider = [this] {
        onOpenProvider = nullptr;
        setCurrent(work);
        source->didLoadDataProvider();
    };
    fnd::Operation second;
    runPass(second);
    EXPECT_FALSE(source->isIndexingCompleted());
}

TEST_F(SearchDataSourceTest, CancelledPassLeavesTheFlagAndStopsWriting) {
    // Five transactions match the search, t0 to t4, so a pass that went on writing after its
    // cancellation would leave matches behind and not an empty result.
    for (int i = 0; i < 5; ++i) {
        saved(Transaction::kExpense, 1 + i, "t" + std::to_string(i),
              [](Transaction& t) { t.setDescription("Bakery"); });
    }
    // What the saves put in (when the shared source heard them) goes: only the pass writes.
    index->deleteAllSearchableItems();
    source->setLastIndexedAccountPK(std::string("HOME"));
    source->setIsIndexingCompleted(false);

    // Cancelled before the deletion: nothing is touched.
    indexForeignItem("keep", "Bakery kept");
    fnd::Operation before;
    before.cancel();
    runPass(before);
    EXPECT_THAT(found("bakery"), ElementsAre("keep"));

    // Cancelled while the deletion ran: the domain is empty and nothing is written.
    fnd::Operation during;
    // Cancels from inside the pass, at the moment it asks for the provider. The "keep" item is
    // gone afterwards, so the emptying did take place, and the check before each item then stops
    // the writing.
    onOpenProvider = [&] { during.cancel(); };
    runPass(during);
    EXPECT_THAT(found("bakery"), IsEmpty());
    EXPECT_FALSE(source->isIndexingCompleted());
}

TEST_F(SearchDataSourceTest, PassWithoutAnOpenProfileStillCompletes) {
    indexForeignItem("stale", "Bakery");
    source->setLastIndexedAccountPK(std::string("HOME"));
    // The environment is replaced as a whole, so the profile and the index are given again. Left
    // unset, they would be read from the application itself.
    SearchDataSource::Environment environment;
    environment.currentProfile = [this] { return home; };
    environment.openProvider = [] { return std::shared_ptr<BaseProvider>(); };
    environment.index = [this] { return index; };
    SearchDataSource::setEnvironment(environment);
    fnd::Operation operation;
    runPass(operation);
    EXPECT_THAT(found("bakery"), IsEmpty());
    // Without a provider there is nothing to write, yet the pass reached its end for the same
    // profile, so an empty index counts as complete.
    EXPECT_TRUE(source->isIndexingCompleted());
}

TEST_F(SearchDataSourceTest, SwitchForTheOpenProfileStartsAPassOrEmptiesTheIndex) {
    indexForeignItem("item", "Bakery");
    indexForeignItem("other-domain", "Bakery", "com.example.other");
    source->setIsIndexingCompleted(true);

    // Not the open profile: only stored.
    SearchDataSource::setSpotlightSearchActivated(false, work);
    // HOME is the open profile, so switching WORK off queues nothing, removes nothing and cancels
    // nothing.
    EXPECT_EQ(passesQueuedAfterDelay(), 0u);
    EXPECT_THAT(found("bakery"), ElementsAre("item", "other-domain"));
    EXPECT_TRUE(queue->cancelled.empty());

    // Switching the open profile off cancels queued passes by class, empties the one domain and
    // marks the index stale. The item of the other domain has to survive this.
    SearchDataSource::setSpotlightSearchActivated(false, home);
    index->waitUntilIdle();
    EXPECT_THAT(found("bakery"), ElementsAre("other-domain"));
    EXPECT_FALSE(source->isIndexingCompleted());
    EXPECT_THAT(queue->cancelled, ElementsAre(OVGlobalOperation::classNameOf(
                                      typeid(OVGenerateSearchItemsGlobalOperation))));

    SearchDataSource::setSpotlightSearchActivated(true, home);
    EXPECT_EQ(passesQueuedAfterDelay(), 1u);
}

// MARK: Saved transactions

TEST_F(SearchDataSourceTest, SavedTransactionsFollowTheIndexOnlyWithTheSwitchOn) {
    // The fixture's own source does not observe notifications; the shared one does, so it has to
    // exist before the first save. It reads the same environment and therefore writes to this
    // fixture's index. It goes on listening for the rest of the process.
    ASSERT_TRUE(SearchDataSource::sharedInstance());
    SearchDataSource::setSpotlightSearchActivated(true, home);
    auto bakery = saved(Transaction::kExpense, 12.5, "bakery",
                        [](Transaction& t) { t.setDescription("Bakery"); });
    EXPECT_THAT(found("bakery"), ElementsAre("bakery"));

    bakery->setDescription("Patisserie");
    // The edited transaction keeps its key, so the new item takes the place of the old one: the
    // former text finds nothing and the new text finds the same identifier.
    ASSERT_TRUE(transactions->editObject(bakery).ok());
    EXPECT_THAT(found("bakery"), IsEmpty());
    EXPECT_THAT(found("patisserie"), ElementsAre("bakery"));

    // Planned from now on: the old item stays.
    bakery->setDescription("Planned cake");
    bakery->setTransactionClassType(Transaction::kClassPlanned);
    ASSERT_TRUE(transactions->editObject(bakery).ok());
    // A planned transaction gets no item, and the edit does not remove the one it had, so the
    // search still answers with the text from before the edit.
    EXPECT_THAT(found("patisserie"), ElementsAre("bakery"));

    auto coffee = saved(Transaction::kExpense, 2, "coffee",
                        [](Transaction& t) { t.setDescription("Coffee"); });
    EXPECT_THAT(found("coffee"), ElementsAre("coffee"));
    ASSERT_TRUE(transactions->deleteObject(coffee).ok());
    EXPECT_THAT(found("coffee"), IsEmpty());

    // Switched off: nothing more reaches the index, and a deletion leaves the item.
    SearchDataSource::setSpotlightSearchActivated(true, home);
    auto tea = saved(Transaction::kExpense, 2, "tea", [](Transaction& t) { t.setDescription("Tea"); });
    // Stored straight into the settings, because switching off through the source would also empty
    // the index. Tea's item would then be gone for that reason, and the check could not show that
    // the deletion left it alone.
    OVUserDefaults::standardUserDefaults().setObject(
        fnd::Value::dictionary({{"HOME", fnd::Value(false)}}),
        SearchDataSource::kUserAccountsDictionaryKey);
    ASSERT_TRUE(transactions->deleteObject(tea).ok());
    saved(Transaction::kExpense, 2, "juice", [](Transaction& t) { t.setDescription("Juice"); });
    EXPECT_THAT(found("tea"), ElementsAre("tea"));
    EXPECT_THAT(found("juice"), IsEmpty());
}

// Each saved transaction tells the source, which asks whether the profile's switch is on: a
// read, which never writes the app-wide settings file. The notices of a thousand edits write it
// not once (the journal's own marks of the edits are writes of the ledger, not of this source).
TEST_F(SearchDataSourceTest, EditNoticesNeverWriteTheSettingsFile) {
    // Writes are counted by the file storage itself, so the settings have to be backed by it here.
    auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(
        OVUserDefaults::standardUserDefaults().storage());
    ASSERT_TRUE(file);
    // Stores the switch beforehand. A profile without a setting gets one at the first question,
    // and that write would otherwise fall among the counted notices.
    SearchDataSource::setSpotlightSearchActivated(true, home);
    auto bakery = saved(Transaction::kExpense, 12.5, "bakery",
                        [](Transaction& t) { t.setDescription("Bakery"); });
    index->waitUntilIdle();
    fnd::testing::settleQueues();
    file->waitForPendingWork();
    // Taken once the index, the queues and the file are at rest, so that writes caused by the
    // switch and the save belong to the starting count.
    const uint64_t writes = file->writeCount();
    for (int i = 0; i < 1000; ++i) {
        bakery->setDescription("Bakery " + std::to_string(i));
        // Posts the notification itself and skips the ledger's edit, which writes marks of its
        // own. What remains to be counted comes from the notices alone.
        fnd::NotificationCenter::defaultCenter().post("TransactionWasEditedNotification", nullptr,
                                                      {{"transaction", fnd::ObjectPtr(bakery)}});
    }
    index->waitUntilIdle();
    fnd::testing::settleQueues();
    file->waitForPendingWork();
    EXPECT_EQ(file->writeCount(), writes);
    // Shows that the notices were really handled and not merely ignored without a write: the last
    // of the thousand descriptions, "Bakery 999", is in the index under the one identifier.
    EXPECT_THAT(found("999"), ElementsAre("bakery"));
}

// MARK: Item texts

TEST_F(SearchDataSourceTest, ItemTextsOfSavedTransactions) {
    auto savings = addAccount("Savings", Balance::kCashFlow, 0);
    // The account's description is expected in brackets after its name in the item's description,
    // as "Checking (main)", but not in a transfer's title, which stays "Checking > Savings".
    checking()->setDescription("main");
    // Made before the Lunch row, which names Food as its parent.
    auto food = this->food();
    ASSERT_EQ(exec("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) "
                   "VALUES ('Lunch', 'Lunch', 2, 'Food')"),
              SQLITE_DONE);
    auto lunch = provider->getLogic<CategoryLogic>()->getCategory("Lunch");
    ASSERT_TRUE(food && lunch);
    auto work = ClassType::create();
    work->setName("Work");
    ASSERT_TRUE(provider->getLogic<ClassTypeLogic>()->addObject(work).ok());
    auto shop = Payee::create();
    shop->setName("Shop");
    ASSERT_TRUE(provider->getLogic<PayeeLogic>()->addObject(shop).ok());

    struct Case {
        std::string name;
        std::shared_ptr<Transaction> transaction;
        // Computed from the saved transaction, because its sums and date are formatted texts that
        // are best taken from the transaction and not written out here.
        std::function<SearchItemTexts(const Transaction&)> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"transfer", saved(Transaction::kTransfer, 10, "move", [&](Transaction& t) {
                         t.setSecondCashFlow(savings);
                         t.setSecondSum(12);
                     }),
                     [&](const Transaction& t) {
                         const std::string d = dateText(t);
                         return SearchItemTexts{
                             "Checking > Savings",
                             t.sumString() + " > " + t.secondSumString() + "\n" + d + "\n" +
                                 typeName(Transaction::kTransfer),
                             {t.sumString(), t.secondSumString(), d}};
                     }});
    // The bracket in the title joins check number, payee and description in that order. The
    // keywords run from the sum and the date to the class and then the categories, in the order of
    // the splits.
    cases.push_back(
        {"split expense with a class and details",
         saved(Transaction::kExpense, 8, "split",
               [&](Transaction& t) {
                   t.setClassType(work);
                   t.setPayee(shop);
                   t.setCheckNumber("42");
                   t.setDescription("team");
                   t.addCategories(lunch)->setSum(5);
                   t.addCategories(food)->setSum(3);
               }),
         [&](const Transaction& t) {
             const std::string d = dateText(t);
             return SearchItemTexts{
                 t.titleString() + " (#42 Shop team)",
                 t.sumString() + " Checking (main)\n" + d + "\n" +
                     typeName(Transaction::kExpense) + " (Work)",
                 {t.sumString(), d, "Work", "Lunch", "Food"}};
         }});
    // saved() adds a category only to expenses and incomes, so this one has none to build a title
    // from. The type's name stands in, and the note "just a note" appears nowhere in the item.
    cases.push_back({"empty title gives the type's name, without the details",
                     saved(Transaction::kAssetIn, 3, "bare",
                           [&](Transaction& t) {
                               t.setDescription("just a note");
                               t.setClassType(work);
                           }),
                     [&](const Transaction& t) {
                         const std::string d = dateText(t);
                         return SearchItemTexts{typeName(Transaction::kAssetIn),
                                                t.sumString() + " Checking (main)\n" + d + "\n" +
                                                    typeName(Transaction::kAssetIn) + " (Work)",
                                                {t.sumString(), d, "Work"}};
                     }});
    // A class named as a category: listed as the class, and the category not again.
    auto foodClass = ClassType::create();
    foodClass->setName("Food");
    ASSERT_TRUE(provider->getLogic<ClassTypeLogic>()->addObject(foodClass).ok());
    cases.push_back({"class named like a category",
                     saved(Transaction::kIncome, 4, "income",
                           [&](Transaction& t) {
                               t.setClassType(foodClass);
                               t.addCategories(lunch)->setSum(4);
                           }),
                     [&](const Transaction& t) {
                         const std::string d = dateText(t);
                         return SearchItemTexts{
                             t.titleString(),
                             t.sumString() + " Checking (main)\n" + d + "\n" +
                                 typeName(Transaction::kIncome) + " (Food)",
                             {t.sumString(), d, "Food", "Lunch"}};
                     }});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Texts are asked for only after the transaction is known to be one that gets an item. The
        // keywords are then compared in order, so a reordering fails as well as a missing word.
        ASSERT_TRUE(SearchItemTexts::isIndexed(*c.transaction));
        const auto got = SearchItemTexts::forTransaction(*c.transaction);
        const auto want = c.expected(*c.transaction);
        EXPECT_EQ(got.title, want.title);
        EXPECT_EQ(got.contentDescription, want.contentDescription);
        EXPECT_THAT(got.keywords, ElementsAreArray(want.keywords));
    }
    // The expected title above is built from titleString() itself, so the literal pins down what
    // that gives: the full title is "Lunch, Food (#42 Shop team)". The case is picked by position,
    // so the split expense has to stay second.
    EXPECT_EQ(cases[1].transaction->titleString(), "Lunch, Food");
}

TEST_F(SearchDataSourceTest, OnlyRegisteredAndImportedNonSystemTransactionsHaveItems) {
    struct Case {
        int32_t type, classType;
        bool indexed;
    };
    // Both conditions have to hold. The planned, automatic and frequent expenses fail by class
    // although their type is fine; the opening balance and the adjustment fail by type although
    // their class is registered or imported.
    const std::vector<Case> cases = {
        {Transaction::kExpense, Transaction::kClassRegistered, true},
        {Transaction::kTransfer, Transaction::kClassImported, true},
        {Transaction::kLiabilityPayment, Transaction::kClassRegistered, true},
        {Transaction::kExpense, Transaction::kClassPlanned, false},
        {Transaction::kExpense, Transaction::kClassAutomatic, false},
        {Transaction::kExpense, Transaction::kClassFrequent, false},
        {Transaction::kOpeningBalance, Transaction::kClassRegistered, false},
        {Transaction::kBalanceAdjustment, Transaction::kClassImported, false},
    };
    for (const auto& c : cases) {
        auto made = transaction(c.type, 1);
        made->setTransactionClassType(c.classType);
        EXPECT_EQ(SearchItemTexts::isIndexed(*made), c.indexed)
            << "type " << c.type << " class " << c.classType;
        source->createTransactionSearchItem(made);
    }
    index->waitUntilIdle();
    // One item for each of the three rows marked true; the other five calls left no item in the
    // index.
    EXPECT_EQ(index->itemCount(), 3);
}

}  // namespace
}  // namespace orv
