#pragma once

// What the load-queue and router tests record: every status change the router reports, every
// question a requester hears, and balances bound to banks made in memory.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/providers/testing/OnlineAccounts.h"

namespace orv::testing {

// Writes "key:status" or "key:status:code" for each change, in the order reported.
class RecordingStatusDelegate : public OBLoadTransactionsStatusDelegate {
public:
    void loadingStatusChangedWithBalance(const std::shared_ptr<Balance>& balance,
                                         OBLoadTransactionsStatus status,
                                         const std::optional<fnd::Error>& error) override {
        std::string line = balance->primaryKey() + ":" + loadTransactionsStatusWord(status);
        if (error) {
            line += ":" + std::to_string(error->code);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
        if (error) {
            errors_.push_back(*error);
        }
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::vector<fnd::Error> errors() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return errors_;
    }
    size_t count(const std::string& line) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t found = 0;
        for (const auto& each : lines_) {
            found += each == line ? 1 : 0;
        }
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<fnd::Error> errors_;
};

// A requester that keeps the refresh questions it was asked (on the main queue).
class RecordingRequester : public OBTransactionsDelegate {
public:
    void needsRefreshConnectionWithDataRedirectUrl(const std::shared_ptr<OBLoadTransactionsData>&,
                                                   const std::string& redirectUrl) override {
        std::lock_guard<std::mutex> lock(mutex_);
        questions_.push_back("url " + redirectUrl);
    }
    void needsRefreshConnectionWithDataLinkToken(const std::shared_ptr<OBLoadTransactionsData>&,
                                                 const std::string& linkToken) override {
        std::lock_guard<std::mutex> lock(mutex_);
        questions_.push_back("token " + linkToken);
    }
    std::vector<std::string> questions() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return questions_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> questions_;
};

// A balance of `key` bound to an account of the bank (none: unbound; a bank without code when
// `code` is none).
inline std::shared_ptr<Balance> balanceOfBank(const std::string& key,
                                              std::optional<std::string> code, OBBankSource source,
                                              bool bound = true) {
    auto balance = Balance::create();
    balance->setPrimaryKey(key);
    if (bound) {
        balance->setOnlineAccount(
            testOnlineAccount(testBank(std::move(code), source), "id-" + key));
    }
    return balance;
}

}  // namespace orv::testing
