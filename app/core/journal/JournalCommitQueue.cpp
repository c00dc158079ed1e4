#include "app/core/journal/JournalCommitQueue.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

struct JournalCommitQueue::Operation {
    enum class Kind { Remember, Forget, Send, Notice };
    Kind kind = Kind::Remember;
    SyncDataMark mark;
    SyncPtr entry;
    std::function<void(const SyncPtr&)> send;
    std::weak_ptr<BaseLogic> logic;
};

namespace {

// The entry and the record it carries as they are now, detached from every cache: an archive
// of the entry read back. None when the entry cannot be archived.
SyncPtr detachedJournalEntry(const SyncPtr& entry) {
    fnd::Result<fnd::Data> data = AnyCoder::archivedDataWithRootObject(entry);
    if (!data.ok()) {
        return nullptr;
    }
    fnd::Result<fnd::ArchiveValue> read = AnyCoder::unarchiveObjectWithData(*data);
    SyncPtr copy = read.ok() ? read->objectAs<Sync>() : nullptr;
    if (copy) {
        copy->setAccountPK(entry->accountPK());
    }
    return copy;
}

}  // namespace

// The operations of one transaction, joined to its outermost savepoint, in the order they were
// made. Levels end in the reverse order they began, so the operations a level's rollback takes
// back are always the newest ones: each operation's guard (PositionGuard) knows its position,
// and a rollback cuts the list back to the first position of the level. A logic's observers
// are told once however many changes touched it, so only its first notice is kept (a later
// one could only go with it, or after it).
class JournalCommitQueue::Batch : public TransactionWork {
public:
    explicit Batch(std::weak_ptr<JournalCommitQueue> queue) : queue_(std::move(queue)) {}

    size_t size() const { return operations_.size(); }

    // Whether the operation would add nothing to what the batch holds: a second notice of a
    // logic.
    bool holds(const Operation& operation) const {
        if (operation.kind != Operation::Kind::Notice) {
            return false;
        }
        return std::any_of(noticed_.begin(), noticed_.end(), [&](const auto& told) {
            return !told.first.owner_before(operation.logic) &&
                   !operation.logic.owner_before(told.first);
        });
    }

    void add(Operation operation) {
        if (operation.kind == Operation::Kind::Notice) {
            noticed_.emplace_back(operation.logic, operations_.size());
        }
        operations_.push_back(std::move(operation));
    }

    // A level rolled back: the operations made from `count` on go with it.
    void takeBackFrom(size_t count) {
        if (count >= operations_.size()) {
            return;
        }
        operations_.resize(count);
        std::erase_if(noticed_, [count](const auto& told) { return told.second >= count; });
    }

    void willCommit() override {
        close();
        const bool confirmedAtOnce = !JournalHooks::readingCloud();
        confirmedAtOnce_ = confirmedAtOnce;
        std::vector<SyncDataChecker::Operation> markOperations;
        // The marks are read only here: they move into the list (a rollback after this undoes
        // what was applied, not the operations).
        markOperations.reserve(operations_.size());
        for (Operation& operation : operations_) {
            if (operation.kind == Operation::Kind::Remember) {
                markOperations.push_back({true, std::move(operation.mark)});
            } else if (operation.kind == Operation::Kind::Forget ||
                       (confirmedAtOnce && operation.kind == Operation::Kind::Send)) {
                markOperations.push_back({false, std::move(operation.mark)});
            }
        }
        applied_ = SyncDataChecker::applyInOrder(std::move(markOperations));
        if (!confirmedAtOnce) {
            detachSentEntries();
        }
    }

    void didRollBack() override {
        close();
        SyncDataChecker::undo(applied_);
        applied_ = {};
        operations_.clear();
        noticed_.clear();
    }

    void didCommit() override {
        // Entries confirmed with the marks before the commit are handed over only to a sync
        // manager that came (or was switched on) since: without one, a send would only forget
        // their marks again.
        if (!confirmedAtOnce_ || JournalHooks::readingCloud()) {
            SyncDataChecker::DeferredForgetting forgetting;
            for (const Operation& operation : operations_) {
                if (operation.kind == Operation::Kind::Send && operation.send) {
                    operation.send(operation.entry);
                }
            }
        }
        // Each logic's first notice is the only one kept (add).
        std::vector<std::shared_ptr<BaseLogic>> told;
        for (const auto& [logic, position] : noticed_) {
            if (std::shared_ptr<BaseLogic> alive = logic.lock()) {
                told.push_back(std::move(alive));
            }
        }
        operations_.clear();
        noticed_.clear();
        for (const auto& logic : told) {
            logic->perform();
        }
    }

private:
    // Each entry to send becomes a copy of itself as the transaction leaves it.
    void detachSentEntries() {
        for (Operation& operation : operations_) {
            if (operation.kind != Operation::Kind::Send || !operation.entry) {
                continue;
            }
            if (SyncPtr copy = detachedJournalEntry(operation.entry)) {
                operation.entry = std::move(copy);
            } else {
                OV_LOG_WARN("The journal entry of " + operation.entry->itemId() +
                            " cannot be archived; it is sent as it stands.");
            }
        }
    }

    // Later changes start a batch of their own.
    void close() {
        if (auto queue = queue_.lock()) {
            std::lock_guard<std::mutex> guard(queue->mutex_);
            if (queue->open_.get() == this) {
                queue->open_.reset();
            }
        }
    }

    std::weak_ptr<JournalCommitQueue> queue_;
    // A deque: a transaction of thousands of changes never moves its operations to grow.
    std::deque<Operation> operations_;
    // The logics noticed, each with the position of its notice, in the order first noticed.
    std::vector<std::pair<std::weak_ptr<BaseLogic>, size_t>> noticed_;
    SyncDataChecker::Applied applied_;
    // Whether the sends counted as confirmed when the marks were written (no sync manager that
    // reads entries: none, or iCloud sync off).
    bool confirmedAtOnce_ = false;
};

// Takes back the operation at its position, and every later one, when the savepoint it joined
// rolls back: the later ones were made in that level too, or in levels inside it.
class JournalCommitQueue::PositionGuard : public TransactionWork {
public:
    PositionGuard(std::weak_ptr<JournalCommitQueue::Batch> batch, size_t count)
        : batch_(std::move(batch)), count_(count) {}
    void didRollBack() override {
        if (auto batch = batch_.lock()) {
            batch->takeBackFrom(count_);
        }
    }

private:
    std::weak_ptr<JournalCommitQueue::Batch> batch_;
    size_t count_;
};

JournalCommitQueue::JournalCommitQueue(std::weak_ptr<BaseProvider> provider)
    : provider_(std::move(provider)) {}

JournalCommitQueue::~JournalCommitQueue() = default;

bool JournalCommitQueue::enqueue(Operation operation) {
    std::shared_ptr<BaseProvider> provider = provider_.lock();
    if (!provider || !provider->inTransactionOnThisThread()) {
        return false;
    }
    // Only the thread that holds the transaction (and with it the connection lock) gets here,
    // so the open batch is this transaction's.
    std::shared_ptr<Batch> batch;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        batch = open_;
    }
    if (!batch) {
        batch = std::make_shared<Batch>(weak_from_this());
        if (!provider->addTransactionWork(batch, true)) {
            return false;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = batch;
    }
    if (batch->holds(operation)) {
        return true;
    }
    if (!provider->addTransactionWork(std::make_shared<PositionGuard>(batch, batch->size()))) {
        return false;
    }
    batch->add(std::move(operation));
    return true;
}

void JournalCommitQueue::remember(SyncDataMark mark) {
    Operation operation;
    operation.kind = Operation::Kind::Remember;
    operation.mark = mark;
    if (!enqueue(std::move(operation))) {
        SyncDataChecker::applyInOrder({{true, std::move(mark)}});
    }
}

void JournalCommitQueue::forget(const std::string& itemPK) {
    Operation operation;
    operation.kind = Operation::Kind::Forget;
    operation.mark.itemPK = itemPK;
    if (!enqueue(std::move(operation))) {
        SyncDataChecker::afterSaveItem(itemPK);
    }
}

void JournalCommitQueue::send(SyncPtr entry, std::function<void(const SyncPtr&)> send) {
    if (!entry) {
        return;
    }
    Operation operation;
    operation.kind = Operation::Kind::Send;
    operation.mark.itemPK = entry->itemId();
    operation.entry = entry;
    operation.send = send;
    if (!enqueue(std::move(operation)) && send) {
        send(entry);
    }
}

void JournalCommitQueue::notice(const std::shared_ptr<BaseLogic>& logic) {
    if (!logic) {
        return;
    }
    Operation operation;
    operation.kind = Operation::Kind::Notice;
    operation.logic = logic;
    if (!enqueue(std::move(operation))) {
        logic->perform();
    }
}

}  // namespace orv
