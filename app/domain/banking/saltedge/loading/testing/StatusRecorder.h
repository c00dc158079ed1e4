/*
 * Files each reported status under its balance's primary key, behind a mutex, as loads may report
 * from other threads. A null balance goes under the empty key, and the error is dropped.
 */
#pragma once

// A loading-status delegate that keeps every status each account was given, in order.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"

namespace orv::testing {

class StatusRecorder : public OBLoadTransactionsStatusDelegate {
public:
    void loadingStatusChangedWithBalance(const std::shared_ptr<Balance>& balance, OBLoadTransactionsStatus status,
                                         const std::optional<fnd::Error>&) override {
        std::lock_guard lock(mutex_);
        statuses_[balance ? balance->primaryKey() : ""].push_back(status);
    }
    // Returns a copy, so later reports do not change it; an unknown key gives an empty list.
    std::vector<OBLoadTransactionsStatus> sequence(const std::string& balanceKey) {
        std::lock_guard lock(mutex_);
        return statuses_[balanceKey];
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<OBLoadTransactionsStatus>> statuses_;
};

}  // namespace orv::testing
