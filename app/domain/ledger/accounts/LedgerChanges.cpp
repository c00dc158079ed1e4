#include "app/domain/ledger/accounts/LedgerChanges.h"

#include <algorithm>
#include <utility>

#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

LedgerChanges& LedgerChanges::shared() {
    static LedgerChanges* const changes = new LedgerChanges();
    return *changes;
}

LedgerChanges::Token LedgerChanges::addListener(Listener listener) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Token token = next_++;
    listeners_.push_back({token, std::make_shared<Listener>(std::move(listener))});
    return token;
}

void LedgerChanges::removeListener(Token token) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::erase_if(listeners_, [token](const Entry& entry) { return entry.token == token; });
}

void LedgerChanges::publish(const std::shared_ptr<BaseProvider>& owner, LedgerChange change,
                            std::function<void()> notice) {
    // An import publishes a change a row: with nobody listening and nothing to post, nothing
    // waits for the commit. A listener hears of the changes published after it was added.
    if (!owner || (!notice && !listening())) {
        return;
    }
    ledger_statements::afterCommit(
        owner, [this, change = std::move(change), notice = std::move(notice)] {
            if (notice) {
                notice();
            }
            if (change.keys.empty() || !listening()) {
                return;
            }
            fnd::DispatchQueue::main().async([this, change] { deliver(change); });
        });
}

bool LedgerChanges::listening() {
    std::lock_guard<std::mutex> guard(mutex_);
    return !listeners_.empty();
}

void LedgerChanges::deliver(const LedgerChange& change) {
    std::vector<std::shared_ptr<Listener>> listening;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const Entry& entry : listeners_) {
            listening.push_back(entry.listener);
        }
    }
    // Called without the lock: a listener may add or remove listeners.
    for (const auto& listener : listening) {
        (*listener)(change);
    }
}

}  // namespace orv
