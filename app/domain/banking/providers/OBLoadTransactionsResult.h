#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class OBTransaction;

// One account's loaded transactions and the cursors the next load continues from, kept by a
// load logic until the import.
struct OBLoadTransactionsResult {
    std::string balancePrimaryKey;
    std::optional<std::vector<std::shared_ptr<OBTransaction>>> obTransactions;
    std::optional<std::string> nextId;
    std::optional<std::string> pendingNextId;
    // The next sync cursor learnt for the account, stored only with this result's import.
    std::optional<std::string> cursor;
};

}  // namespace orv
