#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionCollaborator.h"
#include "platform/foundation/Value.h"

namespace orv {

// The two walks over every registered transaction that feed the system search index and the
// watch (TransactionFeeds.cpp). Rows are read by column straight from one statement, without
// the logic's caches.
class TransactionFeeds : public TransactionCollaborator {
public:
    // Receives one entry of the search index: its title, content description, the
    // transaction's key and its keywords; setting `*stop` ends the walk.
    using SearchIndexBlock = std::function<void(
        const std::string& title, const std::string& contentDescription, const std::string& key,
        const std::vector<std::string>& keywords, bool* stop)>;
    // Receives one transaction in the watch's dictionary form; setting `*stop` ends the walk.
    using WatchBlock = std::function<void(const fnd::Value& dictionary, bool* stop)>;
    // Every live registered transaction but the system types, in the table's row order.
    void enumerateAllTransactionsUsingBlock(const SearchIndexBlock& block);
    // Every live registered transaction, system types included, in the table's row order.
    void enumerateAllTransactionsForWatchKitUsingBlock(const WatchBlock& block);

protected:
    explicit TransactionFeeds(TransactionLogic& logic) : TransactionCollaborator(logic) {}
};

}  // namespace orv
