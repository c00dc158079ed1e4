/*
 * Drives observation tokens through a small observable object and checks what is delivered, to
 * whom, on which thread and for how long. Account announces its changes, and a block or a Row
 * records them. The tests then release the token, the target or the observed object in different
 * orders to pin down that the token alone decides how long observation lasts and that it owns
 * neither of the other two.
 */
#include "app/core/foundation/objects/KeyValueObserver.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orv {
namespace {

using Change = KeyValueObserver::Change;

// The observed side: setName() stores the new name first and then announces it with both values,
// so a receiver that reads the account already sees the new one.
class Account : public fnd::Object, public fnd::KeyValueObservable {
public:
    void setName(const std::string& name) {
        std::string old = name_;
        name_ = name;
        didChangeValueForKey("name", fnd::Value(old), fnd::Value(name_));
    }
    // Supplies the current value for the initial call, which no setName() has announced; "start"
    // in the delivery test comes from here.
    fnd::PropertyValue valueForKeyForObservation(const std::string& key) const override {
        return key == "name" ? fnd::Value(name_) : fnd::Value();
    }

private:
    std::string name_ = "start";
};

// The target side: keeps each change it is given, so tests can count the calls as well as inspect
// them.
class Row : public fnd::Object {
public:
    void nameChanged(const Change& change) { changes.push_back(change); }
    std::vector<Change> changes;
};

std::string newName(const Change& change) {
    auto it = change.find(fnd::kKeyValueChangeNewKey);
    return it == change.end() ? std::string("<none>") : it->second.value().stringOr("<not text>");
}

TEST(KeyValueObserverTest, NullObjectGivesNoToken) {
    std::shared_ptr<Account> none;
    auto row = std::make_shared<Row>();
    EXPECT_EQ(KeyValueObserver::observeObject(none, "name", [](const Change&) {}), nullptr);
    EXPECT_EQ(KeyValueObserver::observeObject(none, "name", row, &Row::nameChanged), nullptr);
}

TEST(KeyValueObserverTest, DeliversUntilTheTokenIsReleased) {
    auto account = std::make_shared<Account>();
    // Declared before the token, so it outlives the block that refers to it.
    std::vector<std::string> seen;
    auto token = KeyValueObserver::observeObject(
        account, "name", fnd::kKeyValueObservingOptionNew | fnd::kKeyValueObservingOptionInitial,
        [&](const Change& change) { seen.push_back(newName(change)); });
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->observedObject(), account);
    EXPECT_EQ(token->keyPath(), "name");

    account->setName("Cash");
    // The first entry is the initial call made during registration, the second the change itself.
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "Cash"}));

    token.reset();
    account->setName("Bank");
    EXPECT_EQ(seen.size(), 2u);
    // Checks the observed object too: the registration must be gone, not merely silent.
    EXPECT_FALSE(account->hasObservers("name"));
}

TEST(KeyValueObserverTest, FormsWithoutOptionsDeliverNoValuesAndNoInitialCall) {
    auto account = std::make_shared<Account>();
    auto row = std::make_shared<Row>();
    auto token = KeyValueObserver::observeObject(account, "name", row, &Row::nameChanged);
    EXPECT_TRUE(row->changes.empty());
    account->setName("Cash");
    ASSERT_EQ(row->changes.size(), 1u);
    // With no options the change is still delivered, but the entry for the new value is absent.
    EXPECT_EQ(newName(row->changes[0]), "<none>");
    EXPECT_EQ(token->target(), row);
}

TEST(KeyValueObserverTest, ObjectGoneFirstAndTargetGoneAreSafe) {
    auto account = std::make_shared<Account>();
    auto row = std::make_shared<Row>();
    auto token = KeyValueObserver::observeObject(account, "name", fnd::kKeyValueObservingOptionNew,
                                                 row, &Row::nameChanged);
    std::weak_ptr<Row> weakRow = row;
    // This was the last strong reference to the row, so it is destroyed here while the token lives
    // on.
    row.reset();
    EXPECT_TRUE(weakRow.expired());  // the token does not keep its target
    account->setName("Cash");        // nobody left to call

    account.reset();
    EXPECT_EQ(token->observedObject(), nullptr);
    token.reset();  // nothing left to unregister from
}

TEST(KeyValueObserverTest, BlockWinsOverTarget) {
    auto account = std::make_shared<Account>();
    auto row = std::make_shared<Row>();
    int blockCalls = 0;
    auto token = KeyValueObserver::observeObject(account, "name", row, &Row::nameChanged);
    // The block is set after registration and still takes effect, since the receiver is chosen
    // anew at each delivery.
    token->setChangeBlock([&](const Change&) { ++blockCalls; });
    account->setName("Cash");
    EXPECT_EQ(blockCalls, 1);
    EXPECT_TRUE(row->changes.empty());
}

TEST(KeyValueObserverTest, CallsArriveOnTheChangingThread) {
    auto account = std::make_shared<Account>();
    std::thread::id callThread;
    auto token = KeyValueObserver::observeObject(
        account, "name", [&](const Change&) { callThread = std::this_thread::get_id(); });
    std::thread::id changer;
    std::thread worker([&] {
        changer = std::this_thread::get_id();
        account->setName("Cash");
    });
    // Joining first makes both thread ids, written on the worker, ready to be read here.
    worker.join();
    EXPECT_EQ(callThread, changer);
}

TEST(KeyValueObserverTest, TokensOnTheSameKeyPathAreIndependent) {
    auto account = std::make_shared<Account>();
    int first = 0;
    int second = 0;
    auto a = KeyValueObserver::observeObject(account, "name", [&](const Change&) { ++first; });
    auto b = KeyValueObserver::observeObject(account, "name", [&](const Change&) { ++second; });
    account->setName("Cash");
    // Releasing one token must leave the other registered: the first counts "Cash" alone and stays
    // at 1, the second counts "Cash" and "Bank" and reaches 2.
    a.reset();
    account->setName("Bank");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

}  // namespace
}  // namespace orv
