#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

class BaseProvider;

// One committed write of the ledger: what kind of record it touched, how, which rows (by
// primary key) and in which profile. A category or a budget plan line marked deleted is told as
// deleted.
struct LedgerChange {
    enum class Object { transaction, account, category, planLine };
    enum class Action { inserted, updated, deleted };

    Object object = Object::transaction;
    Action action = Action::updated;
    std::vector<std::string> keys;
    std::string profileKey;

    bool operator==(const LedgerChange&) const = default;
};

// The one place a ledger write announces itself. A store publishes each write as it makes it;
// the announcement waits for the outermost savepoint the writing thread has open to commit and
// is dropped when it rolls back, so a listener never hears of rows that are not stored.
//
// Once committed, the notification the write's listeners have always heard (the `notice`, a
// "TransactionWas…Notification" say) is posted on the writing thread, and the typed event
// reaches every listener on the main queue, where the stored rows are already the new ones.
class LedgerChanges {
public:
    using Listener = std::function<void(const LedgerChange&)>;
    using Token = uint64_t;

    static LedgerChanges& shared();

    // Hears every change published from now on once committed, on the main queue, until
    // removed.
    Token addListener(Listener listener);
    void removeListener(Token token);

    // Publishes the write once it commits (at once when no savepoint is open on this thread).
    // A change without keys wrote no row: only its notice is posted.
    void publish(const std::shared_ptr<BaseProvider>& owner, LedgerChange change,
                 std::function<void()> notice = {});

private:
    bool listening();
    void deliver(const LedgerChange& change);

    struct Entry {
        Token token;
        std::shared_ptr<Listener> listener;
    };
    std::mutex mutex_;
    std::vector<Entry> listeners_;
    Token next_ = 1;
};

}  // namespace orv
