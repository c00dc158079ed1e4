// The commit queue under nested levels: what a level's rollback takes back of the changes made
// inside one outer transaction (and what it leaves), and the observers told once a logic.

#include "app/core/journal/JournalCommitQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/journal/SyncDataChecker.h"
#include "app/core/journal/testing/JournalTestSupport.h"

namespace orv {
namespace {

class JournalCommitQueueTest : public testing::JournalTest {
public:
    // Adds a payee named `name` inside the levels open now; `told` lets it notice the payees'
    // observers.
    void add(const std::string& name, bool told = true) {
        auto payee = makePayee(name);
        ASSERT_TRUE(payees->addObject(payee, {.perform = told}).ok()) << name;
        keys[name] = payee->primaryKey();
    }
    void begin() { ASSERT_TRUE(provider->beginTransaction()); }
    void commit() { ASSERT_TRUE(provider->commitTransaction()); }
    void rollBack() { ASSERT_TRUE(provider->rollbackTransaction()); }

    std::vector<std::string> sentNames() {
        std::vector<std::string> names;
        for (const auto& sent : cloud->sentEntries()) {
            for (const auto& [name, key] : keys) {
                if (sent.entry->itemId() == key) {
                    names.push_back(name);
                }
            }
        }
        return names;
    }
    std::vector<std::string> markedNames() {
        std::vector<std::string> names;
        for (const auto& mark : SyncDataChecker::storedMarks()) {
            for (const auto& [name, key] : keys) {
                if (mark.itemPK == key) {
                    names.push_back(name);
                }
            }
        }
        return names;
    }

    std::map<std::string, std::string> keys;
};

// Inside one outer transaction, levels of changes begin, commit and roll back; after the outer
// commit exactly the changes whose levels all committed are remembered, sent (in the order
// they were made) and stored, and each logic with a surviving notice is told once.
TEST_F(JournalCommitQueueTest, ARolledBackLevelTakesBackItsOwnChangesAndNoOthers) {
    struct Case {
        const char* name;
        std::function<void(JournalCommitQueueTest&)> steps;
        std::vector<std::string> kept;
        int payeeNotices;
    };
    using T = JournalCommitQueueTest;
    const Case cases[] = {
        {"a level rolled back between committed ones",
         [](T& t) {
             t.add("A");
             t.begin();
             t.add("B");
             t.begin();
             t.add("C");
             t.rollBack();
             t.add("D");
             t.commit();
             t.begin();
             t.add("E");
             t.rollBack();
             t.add("F");
         },
         {"A", "B", "D", "F"},
         1},
        {"a level rolled back after a level inside it committed",
         [](T& t) {
             t.add("A");
             t.begin();
             t.add("B");
             t.begin();
             t.add("C");
             t.commit();
             t.add("D");
             t.rollBack();
             t.add("E");
         },
         {"A", "E"},
         1},
        {"the only change that told the payees rolled back",
         [](T& t) {
             t.begin();
             t.add("A");
             t.rollBack();
             t.add("B", false);
         },
         {"B"},
         0},
        {"the first notice rolled back, a later one stays",
         [](T& t) {
             t.begin();
             t.add("A");
             t.add("B");
             t.rollBack();
             t.add("C", false);
             t.begin();
             t.add("D");
             t.commit();
         },
         {"C", "D"},
         1},
        {"two levels in a row, the first rolled back, then one change at the outer level",
         [](T& t) {
             t.begin();
             t.add("A");
             t.rollBack();
             t.begin();
             t.add("B");
             t.rollBack();
             t.add("C", false);
         },
         {"C"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        keys.clear();
        payeeNotices = 0;
        journalNotices = 0;
        cloud = std::make_shared<testing::FakeCloudSending>();
        SetUp();
        // Marks stay until the held confirmations come, so the remembered ones can be read.
        cloud->holdCompletions = true;
        begin();
        c.steps(*this);
        commit();
        fnd::testing::drainMainQueue();
        EXPECT_EQ(sentNames(), c.kept);
        EXPECT_EQ(markedNames(), c.kept);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `payee`"), static_cast<int64_t>(c.kept.size()));
        EXPECT_EQ(journalRows(), static_cast<int64_t>(c.kept.size()));
        EXPECT_EQ(payeeNotices, c.payeeNotices);
        EXPECT_EQ(journalNotices, 1);
        cloud->completeHeld();
        EXPECT_TRUE(markedNames().empty());
    }
}

// Thousands of changes, each in a level of its own inside one transaction, every third rolled
// back: what stays is every change of the other levels, in order, each logic told once.
TEST_F(JournalCommitQueueTest, ManyLevelsInOneTransaction) {
    cloud->holdCompletions = true;
    std::vector<std::string> kept;
    begin();
    for (int i = 0; i < 600; ++i) {
        const std::string name = "P" + std::to_string(i);
        begin();
        add(name);
        if (i % 3 == 1) {
            rollBack();
        } else {
            commit();
            kept.push_back(name);
        }
    }
    commit();
    fnd::testing::drainMainQueue();
    EXPECT_EQ(sentNames(), kept);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee`"), static_cast<int64_t>(kept.size()));
    EXPECT_EQ(payeeNotices, 1);
    EXPECT_EQ(journalNotices, 1);
}

// With iCloud off an entry is confirmed with the transaction's marks, before the commit: it is
// not handed on after the commit as well (that would only forget its mark a second time). A
// sync manager that comes between the marks and the end of the commit still gets it.
TEST_F(JournalCommitQueueTest, AnEntryConfirmedAtTheCommitGoesOnlyToAManagerThatCameSince) {
    // Turns iCloud on while the transaction commits, after the marks are written.
    class ManagerArrives : public TransactionWork {
    public:
        explicit ManagerArrives(std::shared_ptr<testing::FakeCloudSending> cloud)
            : cloud_(std::move(cloud)) {}
        void willCommit() override {
            JournalHooks hooks = JournalHooks::current();
            hooks.cloud = cloud_;
            JournalHooks::setCurrent(hooks);
        }

    private:
        std::shared_ptr<testing::FakeCloudSending> cloud_;
    };
    const std::string profile = provider->accountPrimaryKey();
    for (const bool arrives : {false, true}) {
        SCOPED_TRACE(arrives ? "a manager comes during the commit" : "iCloud stays off");
        JournalHooks off = JournalHooks::current();
        off.cloud = nullptr;
        JournalHooks::setCurrent(off);
        const std::string key = std::string("entry-") + (arrives ? "1" : "0");
        auto entry = Sync::create();
        entry->setItemId(key);
        entry->setTableName("payee");
        int handedOn = 0;
        begin();
        journal->commitQueue().remember({key, profile, Sync::kActionAdd, true, "payee"});
        journal->commitQueue().send(entry, [&handedOn](const SyncPtr&) { ++handedOn; });
        if (arrives) {
            ASSERT_TRUE(provider->addTransactionWork(std::make_shared<ManagerArrives>(cloud), true));
        }
        commit();
        EXPECT_EQ(handedOn, arrives ? 1 : 0);
        for (const auto& mark : SyncDataChecker::storedMarks()) {
            EXPECT_NE(mark.itemPK, key) << "the confirmed entry's mark is forgotten";
        }
    }
}

// Whether a change's entry is copied and handed over is decided with the marks, just before the
// commit, by whether a sync manager reads entries then (iCloud sync on); a manager that reads
// them by the end of the commit still gets it. Every mark is forgotten once no manager is left
// to confirm it.
TEST_F(JournalCommitQueueTest, AnEntryIsCopiedAndHandedOverOnlyWhileAManagerReadsEntries) {
    // Sets the manager and its switch while the transaction commits, after the marks.
    class SwitchDuringCommit : public TransactionWork {
    public:
        SwitchDuringCommit(std::shared_ptr<testing::FakeCloudSending> cloud, bool on)
            : cloud_(std::move(cloud)), on_(on) {}
        void willCommit() override {
            JournalHooks hooks = JournalHooks::current();
            hooks.cloud = cloud_;
            JournalHooks::setCurrent(hooks);
            cloud_->iCloudOn = on_;
        }

    private:
        std::shared_ptr<testing::FakeCloudSending> cloud_;
        bool on_;
    };
    enum class Manager { None, Off, On };
    struct Case {
        const char* name;
        Manager atTheMarks;
        std::optional<bool> duringCommit;  // the switch as the commit ends; none: unchanged
        bool handedOver;
        bool copied;
        bool markedUntilConfirmed;
    };
    const Case cases[] = {
        {"no manager", Manager::None, std::nullopt, false, false, false},
        {"a manager with iCloud off", Manager::Off, std::nullopt, false, false, false},
        {"a manager with iCloud on", Manager::On, std::nullopt, true, true, true},
        {"iCloud switched on during the commit", Manager::Off, true, true, false, false},
        {"a manager on arrives during the commit", Manager::None, true, true, false, false},
        {"iCloud switched off during the commit", Manager::On, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        keys.clear();
        cloud = std::make_shared<testing::FakeCloudSending>();
        SetUp();
        cloud->holdCompletions = true;
        cloud->iCloudOn = c.atTheMarks == Manager::On;
        if (c.atTheMarks == Manager::None) {
            JournalHooks hooks = JournalHooks::current();
            hooks.cloud = nullptr;
            JournalHooks::setCurrent(hooks);
        }
        auto payee = makePayee("A");
        begin();
        ASSERT_TRUE(payees->addObject(payee).ok());
        keys["A"] = payee->primaryKey();
        if (c.duringCommit) {
            ASSERT_TRUE(provider->addTransactionWork(
                std::make_shared<SwitchDuringCommit>(cloud, *c.duringCommit), true));
        }
        commit();
        const auto sent = cloud->sentEntries();
        ASSERT_EQ(sent.size(), c.handedOver ? 1u : 0u);
        if (c.handedOver) {
            EXPECT_EQ(sent[0].entry->itemId(), payee->primaryKey());
            EXPECT_EQ(sent[0].entry->object() != payee, c.copied);
        }
        EXPECT_EQ(markedNames(), c.markedUntilConfirmed ? std::vector<std::string>{"A"}
                                                        : std::vector<std::string>{});
        cloud->completeHeld();
        EXPECT_TRUE(markedNames().empty());
        // The change itself is the same whoever reads its entry.
        EXPECT_EQ(count("SELECT COUNT(*) FROM `payee`"), 1);
        EXPECT_EQ(journalRows(), 1);
    }
}

}  // namespace
}  // namespace orv
