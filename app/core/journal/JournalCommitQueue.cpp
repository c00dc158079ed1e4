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
    // Set when the savepoint the operation was made in rolls back.
    std::shared_ptr<bool> dropped = std::make_shared<bool>(false);
};

namespace {

// Drops one operation when its savepoint rolls back.
class JournalOperationGuard : public TransactionWork {
public:
    explicit JournalOperationGuard(std::shared_ptr<bool> dropped) : dropped_(std::move(dropped)) {}
    void didRollBack() override { *dropped_ = true; }

private:
    std::shared_ptr<bool> dropped_;
};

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

// The operations of one transaction, joined to its outermost savepoint.
class JournalCommitQueue::Batch : public TransactionWork {
public:
    explicit Batch(std::weak_ptr<JournalCommitQueue> queue) : queue_(std::move(queue)) {}

    void add(Operation operation) { operations_.push_back(std::move(operation)); }

    void willCommit() override {
        close();
        const bool confirmedAtOnce = !JournalHooks::current().cloud;
        std::vector<SyncDataChecker::Operation> markOperations;
        // The marks are read only here: they move into the list (a rollback after this undoes
        // what was applied, not the operations).
        markOperations.reserve(operations_.size());
        for (Operation& operation : operations_) {
            if (*operation.dropped) {
                continue;
            }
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
    }

    void didCommit() override {
        {
            SyncDataChecker::DeferredForgetting forgetting;
            for (const Operation& operation : operations_) {
                if (!*operation.dropped && operation.kind == Operation::Kind::Send &&
                    operation.send) {
                    operation.send(operation.entry);
                }
            }
        }
        std::vector<std::shared_ptr<BaseLogic>> told;
        for (const Operation& operation : operations_) {
            if (*operation.dropped || operation.kind != Operation::Kind::Notice) {
                continue;
            }
            std::shared_ptr<BaseLogic> logic = operation.logic.lock();
            if (logic && std::find(told.begin(), told.end(), logic) == told.end()) {
                told.push_back(logic);
            }
        }
        operations_.clear();
        for (const auto& logic : told) {
            logic->perform();
        }
    }

private:
    // Each entry to send becomes a copy of itself as the transaction leaves it.
    void detachSentEntries() {
        for (Operation& operation : operations_) {
            if (*operation.dropped || operation.kind != Operation::Kind::Send || !operation.entry) {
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
    SyncDataChecker::Applied applied_;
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
    if (!provider->addTransactionWork(std::make_shared<JournalOperationGuard>(operation.dropped))) {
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
