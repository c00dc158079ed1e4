#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/model/Sync.h"
#include "app/core/journal/SyncDataChecker.h"

namespace orv {

class BaseLogic;
class BaseProvider;

// What a journaled change does beyond its rows: remember or forget its pending mark, send its
// entry, tell the observers of the logics it touched. A change saved inside a transaction of
// the profile's provider does these only when that transaction's outermost savepoint commits,
// and never when its own savepoint (or an enclosing one) rolls back:
// - the marks of the whole transaction are written to the settings in one go, in the order the
//   changes made them, just before the commit (and taken back when the commit fails);
// - after the commit the entries are sent in order (their confirmations that come at once are
//   written in one go), then each logic's observers are told once.
// Outside a transaction each is done at once.
class JournalCommitQueue : public std::enable_shared_from_this<JournalCommitQueue> {
public:
    explicit JournalCommitQueue(std::weak_ptr<BaseProvider> provider);
    ~JournalCommitQueue();
    JournalCommitQueue(const JournalCommitQueue&) = delete;
    JournalCommitQueue& operator=(const JournalCommitQueue&) = delete;

    void remember(SyncDataMark mark);
    void forget(const std::string& itemPK);
    // `send` runs after the commit with the entry (it hands it to the iCloud sync manager,
    // whose confirmation forgets the record's marks). Without a manager that reads entries
    // (none, or iCloud sync off) the confirmation comes at once, so the marks of the
    // transaction count it as a forget, and the entry is neither copied nor handed over (a
    // change received from another device is sent on only while iCloud sync is on). With one the
    // entry handed over is a detached copy taken just before the commit, while the transaction
    // still holds the connection: the manager archives it later, on its own time, when the
    // live entry and record may already be in a second change's hands.
    void send(SyncPtr entry, std::function<void(const SyncPtr&)> send);
    // The logic's observers are told after the commit (BaseLogic::perform).
    void notice(const std::shared_ptr<BaseLogic>& logic);

private:
    class Batch;
    class PositionGuard;
    struct Operation;

    // Joins the operation to the calling thread's transaction; false when there is none.
    bool enqueue(Operation operation);

    std::weak_ptr<BaseProvider> provider_;
    std::mutex mutex_;
    // The batch of the transaction open now, until its commit or rollback begins.
    std::shared_ptr<Batch> open_;
};

}  // namespace orv
