/*
 * Pins down what observers hear, and when, using two sets of sample classes. ObservedAccount
 * announces by hand and answers the old value through an override, while KvoBank, KvoAccount and
 * KvoOwner declare property tables and hold one another, which makes key paths of two and three
 * steps possible. The tests register callbacks that record their calls, change the objects and
 * compare the record. Besides the content of deliveries, they cover removal, death of the observed
 * object and the calling thread.
 */
#include "platform/foundation/KeyValueObserving.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/KeyValueCoding.h"
#include "platform/foundation/Object.h"

namespace fnd {
namespace {

class ObservedAccount : public Object, public KeyValueObservable {
public:
    int64_t balance() const { return balance_; }
    void setBalance(int64_t balance) {
        // Must come before the assignment, because the one-argument form reads the old value
        // through valueForKeyForObservation.
        willChangeValueForKey("balance");
        const int64_t old = balance_;
        balance_ = balance;
        didChangeValueForKey("balance", Value(old), Value(balance));
    }
    // This class declares no property table, so the inherited lookup would find no balance.
    PropertyValue valueForKeyForObservation(const std::string& key) const override {
        return key == "balance" ? Value(balance_) : Value();
    }

private:
    // The starting value that appears as "old" or as the initial "new" in the option cases.
    int64_t balance_ = 1;
};

struct Delivery {
    std::string keyPath;
    KeyValueChange change;
    void* context;
};

// Builds an expected dictionary: the "kind" entry with the set value 1 is always there, and extra
// adds the entries that depend on the options.
KeyValueChange change(std::initializer_list<std::pair<const std::string, PropertyValue>> extra) {
    KeyValueChange result{{"kind", Value(1)}};
    for (const auto& [key, value] : extra) {
        result[key] = value;
    }
    return result;
}

TEST(KeyValueObservingTest, OptionsShapeTheChangeDictionaries) {
    using Changes = std::vector<KeyValueChange>;
    const KeyValueChange prior = change({{"notificationIsPrior", Value(true)}});
    struct Case {
        const char* name;
        unsigned options;
        Changes expected;  // at registration, then for setBalance(2)
    };
    // setBalance(2) leads to a will and a did announcement. Only Prior lets the first through, and
    // it carries no "new" since the value is not set yet, so the last case expects {prior, old 1}
    // and then {new 2, old 1}.
    const Case cases[] = {
        {"none", 0, {change({})}},
        {"new", kKeyValueObservingOptionNew, {change({{"new", Value(2)}})}},
        {"old", kKeyValueObservingOptionOld, {change({{"old", Value(1)}})}},
        {"new and old",
         kKeyValueObservingOptionNew | kKeyValueObservingOptionOld,
         {change({{"new", Value(2)}, {"old", Value(1)}})}},
        {"initial", kKeyValueObservingOptionInitial, {change({}), change({})}},
        {"initial and new",
         kKeyValueObservingOptionInitial | kKeyValueObservingOptionNew,
         {change({{"new", Value(1)}}), change({{"new", Value(2)}})}},
        {"prior", kKeyValueObservingOptionPrior, {prior, change({})}},
        {"prior, old and new",
         kKeyValueObservingOptionPrior | kKeyValueObservingOptionOld | kKeyValueObservingOptionNew,
         {change({{"notificationIsPrior", Value(true)}, {"old", Value(1)}}),
          change({{"new", Value(2)}, {"old", Value(1)}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto account = std::make_shared<ObservedAccount>();
        int context = 0;
        std::vector<Delivery> deliveries;
        account->addObserver(
            "balance", c.options, &context,
            [&](const std::string& keyPath, const KeyValueChange& change, void* ctx) {
                deliveries.push_back({keyPath, change, ctx});
            });
        account->setBalance(2);
        Changes changes;
        for (const auto& delivery : deliveries) {
            EXPECT_EQ(delivery.keyPath, "balance");
            EXPECT_EQ(delivery.context, &context);
            changes.push_back(delivery.change);
        }
        // Whole dictionaries are compared, so an entry that was not asked for fails the case too.
        EXPECT_EQ(changes, c.expected);
    }
}

TEST(KeyValueObservingTest, OnlyTheObservedKeyIsDelivered) {
    ObservedAccount account;
    int calls = 0;
    account.addObserver("name", kKeyValueObservingOptionNew, nullptr,
                        [&](const std::string&, const KeyValueChange&, void*) { ++calls; });
    account.setBalance(5);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(account.hasObservers("name"));
    EXPECT_FALSE(account.hasObservers("balance"));
    // Announcements go by the key alone: the account has no name, yet its observer is called.
    account.didChangeValueForKey("name", Value("a"), Value("b"));
    EXPECT_EQ(calls, 1);
}

TEST(KeyValueObservingTest, RemovalByIdAndByContext) {
    ObservedAccount account;
    int first = 0, second = 0, third = 0;
    int contextA = 0, contextB = 0;
    auto counter = [](int& count) {
        return [&count](const std::string&, const KeyValueChange&, void*) { ++count; };
    };
    const uint64_t firstId = account.addObserver("balance", 0, &contextA, counter(first));
    account.addObserver("balance", 0, &contextB, counter(second));
    account.addObserver("balance", 0, &contextB, counter(third));
    EXPECT_NE(firstId, 0u);

    account.removeObserver(firstId);
    // The most recent registration with that key path and context goes first.
    account.removeObserver("balance", &contextB);
    account.setBalance(2);
    // first went by id and third, the later of the two with contextB, by context, which leaves
    // only second to count the change.
    EXPECT_EQ((std::vector<int>{first, second, third}), (std::vector<int>{0, 1, 0}));

    account.removeObserver(firstId);               // already gone
    account.removeObserver("balance", &contextA);  // none left with that context
    account.removeObserver("balance", &contextB);
    account.setBalance(3);
    EXPECT_EQ((std::vector<int>{first, second, third}), (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(account.hasObservers());
}

TEST(KeyValueObservingTest, RemovalInsideACallbackTakesEffectAtOnce) {
    ObservedAccount account;
    std::vector<std::string> calls;
    // Declared ahead and captured by reference, because the ids are known only after addObserver
    // returns.
    uint64_t secondId = 0;
    uint64_t firstId = 0;
    firstId = account.addObserver("balance", 0, nullptr,
                                  [&](const std::string&, const KeyValueChange&, void*) {
                                      calls.push_back("first");
                                      account.removeObserver(firstId);
                                      account.removeObserver(secondId);
                                  });
    secondId = account.addObserver(
        "balance", 0, nullptr,
        [&](const std::string&, const KeyValueChange&, void*) { calls.push_back("second"); });
    // Both observers are in the copied list for this change, but the first callback marks the
    // second as removed before its turn. The next change finds no observer at all.
    account.setBalance(2);
    account.setBalance(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(KeyValueObservingTest, ObservedObjectMayDieWithObserversAttached) {
    auto account = std::make_shared<ObservedAccount>();
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<ObservedAccount> weak = account;
    int calls = 0;
    // The first observer releases the last reference during the change.
    account->addObserver("balance", 0, nullptr,
                         [&](const std::string&, const KeyValueChange&, void*) {
                             ++calls;
                             // Destroys the account while its didChangeValueForKey is running; the
                             // delivery goes on with its own hold on the registry and the
                             // observations.
                             account.reset();
                         });
    // The callback owns a copy of captured, whose use count therefore shows whether the callback
    // still exists.
    account->addObserver(
        "balance", 0, nullptr,
        [&calls, captured](const std::string&, const KeyValueChange&, void*) { ++calls; });
    EXPECT_EQ(captured.use_count(), 2);
    // didChangeValueForKey is the last statement of setBalance, so no member is touched after the
    // object has gone.
    account->setBalance(2);
    EXPECT_TRUE(weak.expired());
    // The object is gone, so the second observer is not called; its callback
    // has been released.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(captured.use_count(), 1);
    // What a token does after its object died: nothing to remove.
    if (auto alive = weak.lock()) {
        alive->removeObserver(1);
    }
}

TEST(KeyValueObservingTest, CallbacksRunOnTheChangingThread) {
    ObservedAccount account;
    std::thread::id calledOn;
    account.addObserver("balance", 0, nullptr,
                        [&](const std::string&, const KeyValueChange&, void*) {
                            calledOn = std::this_thread::get_id();
                        });
    std::thread::id changer;
    // join returns before the ids are read, so the plain variables need no lock.
    std::thread([&] {
        changer = std::this_thread::get_id();
        account.setBalance(9);
    }).join();
    EXPECT_EQ(calledOn, changer);
    EXPECT_EQ(account.balance(), 9);
}

// Objects with declared, observable properties: a bank with a name, an account that holds a
// bank (its setter announces itself) and a limit that only key-value coding announces, and an
// owner that holds an account.
class KvoBank : public Object, public KeyValueObservable {
public:
    // Announces by itself, but the property table below adds name_ as a plain member, so setting
    // by key does not pass through here.
    void setName(std::string name) { changeObservedValue("name", name_, std::move(name)); }
    std::string name_;
    ORV_DECLARE_PROPERTIES(KvoBank);
};

class KvoAccount : public Object, public KeyValueObservable {
public:
    const std::shared_ptr<KvoBank>& bank() const { return bank_; }
    void setBank(std::shared_ptr<KvoBank> bank) {
        changeObservedValue("bank", bank_, std::move(bank));
    }
    int64_t limit = 0;
    ORV_DECLARE_PROPERTIES(KvoAccount);

private:
    std::shared_ptr<KvoBank> bank_;
};

class KvoOwner : public Object, public KeyValueObservable {
public:
    void setAccount(std::shared_ptr<KvoAccount> account) {
        changeObservedValue("account", account_, std::move(account));
    }
    std::shared_ptr<KvoAccount> account_;
    ORV_DECLARE_PROPERTIES(KvoOwner);
};

ORV_PROPERTIES(KvoBank, Object) {
    p.add("name", &KvoBank::name_);
}
ORV_PROPERTIES(KvoAccount, Object) {
    // announcesChanges keeps setValueForKey from adding its own will and did around setBank, which
    // already sends them.
    p.add("bank", &KvoAccount::bank, &KvoAccount::setBank).announcesChanges();
    p.add("limit", &KvoAccount::limit);
}
ORV_PROPERTIES(KvoOwner, Object) {
    p.add("account", &KvoOwner::account_);
}

std::shared_ptr<KvoBank> bank(std::string name) {
    auto made = std::make_shared<KvoBank>();
    made->name_ = std::move(name);
    return made;
}

// Leaves out Initial, so a change gives a will entry and a did entry and registration gives none.
constexpr unsigned kEverything =
    kKeyValueObservingOptionNew | kKeyValueObservingOptionOld | kKeyValueObservingOptionPrior;

// Collects what an observer hears.
struct Heard {
    std::vector<std::string> keyPaths;
    std::vector<KeyValueChange> changes;
    KeyValueObservable::Callback callback() {
        // Captures this, so a Heard must stay at the same address for as long as its callback can
        // be called.
        return [this](const std::string& keyPath, const KeyValueChange& change, void*) {
            keyPaths.push_back(keyPath);
            changes.push_back(change);
        };
    }
};

KeyValueChange did(PropertyValue oldValue, PropertyValue newValue) {
    return change({{"old", std::move(oldValue)}, {"new", std::move(newValue)}});
}
// Has no "new" entry even for kEverything, because willChangeValueForKey does not know the new
// value.
KeyValueChange will(PropertyValue oldValue) {
    return change({{"old", std::move(oldValue)}, {"notificationIsPrior", Value(true)}});
}

TEST(KeyValueObservingTest, ChangesOfObjectPropertiesCarryTheObjects) {
    auto account = std::make_shared<KvoAccount>();
    auto first = bank("First");
    auto second = bank("Second");
    Heard heard;
    account->addObserver("bank", kEverything, nullptr, heard.callback());
    account->setBank(first);
    account->setBank(second);
    account->setBank(nullptr);
    // Three changes give six entries, will before did each time, so index 3 below is the did entry
    // of the move from first to second.
    EXPECT_EQ(heard.changes, (std::vector<KeyValueChange>{
                                 will(PropertyValue()), did(PropertyValue(), first), will(first),
                                 did(first, second), will(second), did(second, PropertyValue())}));
    // Objects compare by identity: the very objects were reported.
    EXPECT_EQ(heard.changes[3].at("new").object(), second);
}

// "bank.name" on an account: a rename of the bank it holds is heard, a change of bank is
// heard with the two banks' names, and the observation moves to the new bank.
TEST(KeyValueObservingTest, KeyPathsFollowTheObjectTheFirstKeyHolds) {
    auto account = std::make_shared<KvoAccount>();
    auto first = bank("First");
    auto second = bank("Second");
    Heard heard;
    const uint64_t id = account->addObserver("bank.name", kEverything, nullptr, heard.callback());
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<KeyValueChange> expected;
    };
    // The steps build on each other. Setting the second bank reports "Renamed" as the old name,
    // because the name is read from the first bank at that moment, and renaming a bank left behind
    // expects an empty list since its registration was taken away.
    const Step steps[] = {
        {"first bank set",
         [&] { account->setBank(first); },
         {will(PropertyValue()), did(PropertyValue(), "First")}},
        {"first bank renamed",
         [&] { setValueForKey(*first, "name", Value("Renamed")); },
         {will("First"), did("First", "Renamed")}},
        {"second bank set",
         [&] { account->setBank(second); },
         {will("Renamed"), did("Renamed", "Second")}},
        {"old bank renamed", [&] { first->setName("Unheard"); }, {}},
        {"second bank renamed",
         [&] { second->setName("Two"); },
         {will("Second"), did("Second", "Two")}},
        {"bank removed",
         [&] { account->setBank(nullptr); },
         {will("Two"), did("Two", PropertyValue())}},
        {"removed bank renamed", [&] { second->setName("Unheard"); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        heard.changes.clear();
        heard.keyPaths.clear();
        step.act();
        EXPECT_EQ(heard.changes, step.expected);
        // Renames reach the callback through a registration for "name" on the bank, yet must show
        // the full path.
        for (const std::string& keyPath : heard.keyPaths) {
            EXPECT_EQ(keyPath, "bank.name");
        }
    }
    EXPECT_FALSE(first->hasObservers());
    EXPECT_FALSE(second->hasObservers());

    // Removing the observer leaves nothing on the bank it reached.
    account->setBank(first);
    EXPECT_TRUE(first->hasObservers("name"));
    account->removeObserver(id);
    EXPECT_FALSE(first->hasObservers());
    EXPECT_FALSE(account->hasObservers());
}

TEST(KeyValueObservingTest, LongerKeyPathsAndTheInitialValue) {
    auto owner = std::make_shared<KvoOwner>();
    auto account = std::make_shared<KvoAccount>();
    account->setBank(bank("First"));
    owner->setAccount(account);
    Heard heard;
    // Without Prior each change gives one entry. The registration chain runs from the owner
    // through the account to its bank.
    owner->addObserver(
        "account.bank.name",
        kKeyValueObservingOptionNew | kKeyValueObservingOptionOld | kKeyValueObservingOptionInitial,
        nullptr, heard.callback());
    // Heard from the third level, then the next line from the second, where the account's own link
    // moves to the new bank.
    account->bank()->setName("Renamed");
    account->setBank(bank("Second"));
    auto other = std::make_shared<KvoAccount>();
    other->setBank(bank("Third"));
    // Changes the first step, so old is read through the former account as "Second" and new
    // through other as "Third".
    owner->setAccount(other);
    // The former account was left in the step before, so this adds no entry and four remain.
    account->setBank(bank("Unheard"));
    EXPECT_EQ(heard.changes,
              (std::vector<KeyValueChange>{change({{"new", "First"}}), did("First", "Renamed"),
                                           did("Renamed", "Second"), did("Second", "Third")}));
}

TEST(KeyValueObservingTest, AnObjectThatDiesLeavesNothingOnTheObjectsItReached) {
    auto first = bank("First");
    Heard heard;
    {
        auto account = std::make_shared<KvoAccount>();
        account->setBank(first);
        account->addObserver("bank.name", kKeyValueObservingOptionNew, nullptr, heard.callback());
        // The account's link has registered on the bank, and the end of the block destroys the
        // account, which must take that registration away.
        EXPECT_TRUE(first->hasObservers("name"));
    }
    EXPECT_FALSE(first->hasObservers());
    first->setName("Unheard");
    EXPECT_TRUE(heard.changes.empty());
}

// Key-value setting announces the change of a plain member, and leaves a setter that
// announces itself to do so once.
TEST(KeyValueObservingTest, SettingByKeyAnnouncesTheChangeOnce) {
    auto account = std::make_shared<KvoAccount>();
    auto first = bank("First");
    Heard limits;
    Heard banks;
    account->addObserver("limit", kEverything, nullptr, limits.callback());
    // New alone gives one entry per announced change, so a doubled announcement would show as two
    // entries.
    account->addObserver("bank", kKeyValueObservingOptionNew, nullptr, banks.callback());
    // limit has no setter of its own; the old 0 is read before the store and the new 5 after it.
    EXPECT_TRUE(setValueForKey(*account, "limit", Value(5)));
    EXPECT_TRUE(setValueForKey(*account, "bank", PropertyValue(first)));
    EXPECT_EQ(limits.changes,
              (std::vector<KeyValueChange>{will(Value::integer(0)),
                                           did(Value::integer(0), Value::integer(5))}));
    EXPECT_EQ(banks.changes, (std::vector<KeyValueChange>{change({{"new", first}})}));
    EXPECT_EQ(account->limit, 5);
}

}  // namespace
}  // namespace fnd
