#pragma once

// What a load told each account at its end: a status delegate that records every "ended" status
// with its error's code.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "platform/foundation/Error.h"

namespace orv::testing {

// An error's code, -1 for none.
inline int64_t codeOf(const std::optional<fnd::Error>& error) { return error ? error->code : -1; }

// Every status 6 each account was given, with its error's code (-1 for none).
class EndedStatuses : public OBLoadTransactionsStatusDelegate {
public:
    void loadingStatusChangedWithBalance(const std::shared_ptr<Balance>& balance, OBLoadTransactionsStatus status,
                                         const std::optional<fnd::Error>& error) override {
        if (status != OBLoadTransactionsStatus::ended) return;
        std::lock_guard lock(mutex_);
        ended_[balance ? balance->primaryKey() : ""].push_back(codeOf(error));
    }
    std::vector<int64_t> of(const std::string& key) {
        std::lock_guard lock(mutex_);
        return ended_[key];
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<int64_t>> ended_;
};

}  // namespace orv::testing
