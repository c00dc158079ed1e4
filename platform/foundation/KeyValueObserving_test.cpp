#include "platform/foundation/KeyValueObserving.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Object.h"

namespace fnd {
namespace {

class ObservedAccount : public Object, public KeyValueObservable {
public:
    int64_t balance() const { return balance_; }
    void setBalance(int64_t balance) {
        willChangeValueForKey("balance");
        const int64_t old = balance_;
        balance_ = balance;
        didChangeValueForKey("balance", Value(old), Value(balance));
    }
    Value valueForKeyForObservation(const std::string& key) const override {
        return key == "balance" ? Value(balance_) : Value();
    }

private:
    int64_t balance_ = 1;
};

struct Delivery {
    std::string keyPath;
    Value::Dictionary change;
    void* context;
};

Value::Dictionary change(std::initializer_list<std::pair<const std::string, Value>> extra) {
    Value::Dictionary result{{"kind", Value(1)}};
    for (const auto& [key, value] : extra) {
        result[key] = value;
    }
    return result;
}

TEST(KeyValueObservingTest, OptionsShapeTheChangeDictionaries) {
    using Changes = std::vector<Value::Dictionary>;
    const Value::Dictionary prior = change({{"notificationIsPrior", Value(true)}});
    struct Case {
        const char* name;
        unsigned options;
        Changes expected;  // at registration, then for setBalance(2)
    };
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
            [&](const std::string& keyPath, const Value::Dictionary& change, void* ctx) {
                deliveries.push_back({keyPath, change, ctx});
            });
        account->setBalance(2);
        Changes changes;
        for (const auto& delivery : deliveries) {
            EXPECT_EQ(delivery.keyPath, "balance");
            EXPECT_EQ(delivery.context, &context);
            changes.push_back(delivery.change);
        }
        EXPECT_EQ(changes, c.expected);
    }
}

TEST(KeyValueObservingTest, OnlyTheObservedKeyIsDelivered) {
    ObservedAccount account;
    int calls = 0;
    account.addObserver("name", kKeyValueObservingOptionNew, nullptr,
                        [&](const std::string&, const Value::Dictionary&, void*) { ++calls; });
    account.setBalance(5);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(account.hasObservers("name"));
    EXPECT_FALSE(account.hasObservers("balance"));
    account.didChangeValueForKey("name", Value("a"), Value("b"));
    EXPECT_EQ(calls, 1);
}

TEST(KeyValueObservingTest, RemovalByIdAndByContext) {
    ObservedAccount account;
    int first = 0, second = 0, third = 0;
    int contextA = 0, contextB = 0;
    auto counter = [](int& count) {
        return [&count](const std::string&, const Value::Dictionary&, void*) { ++count; };
    };
    const uint64_t firstId = account.addObserver("balance", 0, &contextA, counter(first));
    account.addObserver("balance", 0, &contextB, counter(second));
    account.addObserver("balance", 0, &contextB, counter(third));
    EXPECT_NE(firstId, 0u);

    account.removeObserver(firstId);
    // The most recent registration with that key path and context goes first.
    account.removeObserver("balance", &contextB);
    account.setBalance(2);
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
    uint64_t secondId = 0;
    uint64_t firstId = 0;
    firstId = account.addObserver("balance", 0, nullptr,
                                  [&](const std::string&, const Value::Dictionary&, void*) {
                                      calls.push_back("first");
                                      account.removeObserver(firstId);
                                      account.removeObserver(secondId);
                                  });
    secondId = account.addObserver(
        "balance", 0, nullptr,
        [&](const std::string&, const Value::Dictionary&, void*) { calls.push_back("second"); });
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
                         [&](const std::string&, const Value::Dictionary&, void*) {
                             ++calls;
                             account.reset();
                         });
    account->addObserver(
        "balance", 0, nullptr,
        [&calls, captured](const std::string&, const Value::Dictionary&, void*) { ++calls; });
    EXPECT_EQ(captured.use_count(), 2);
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
                        [&](const std::string&, const Value::Dictionary&, void*) {
                            calledOn = std::this_thread::get_id();
                        });
    std::thread::id changer;
    std::thread([&] {
        changer = std::this_thread::get_id();
        account.setBalance(9);
    }).join();
    EXPECT_EQ(calledOn, changer);
    EXPECT_EQ(account.balance(), 9);
}

}  // namespace
}  // namespace fnd
