/*
 * Stands in for a bank provider and for a connect flow's listener, so that a test can see which
 * calls were made and in what order. The provider turns operations into text lines in one shared
 * list and calls completions before it returns, on the caller's thread. Answers come from public
 * fields, which a test sets before the call that is to use them. The plain queries give fixed or
 * stored values and leave no line.
 */
#pragma once

// Test doubles of the provider interface and its delegates that record what reaches them.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"

namespace orv::testing {

// A connection delegate that keeps what it heard.
class RecordingConnectionDelegate : public OBConnectionDelegate {
public:
    // Stored as it comes, so a null connection still adds an entry and the size of the list counts
    // the successes.
    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) override {
        connections.push_back(connection);
    }
    void failedCreateConnectionWithError(const fnd::Error& error) override { errors.push_back(error); }

    std::vector<std::shared_ptr<OVAPIOnlineBankingConnection>> connections;
    std::vector<fnd::Error> errors;
};

// A provider that writes one line per operation and answers completions at once with the
// answers set on it.
class RecordingBankProvider : public OBBankProviderProtocol {
public:
    std::string customUrlScheme() const override { return "orvane-test"; }
    OBBankSource providerSourceType() const override { return source; }
    // The delegate is held weakly, so this gives null once its owner has let it go, as well as
    // before one was set.
    std::shared_ptr<OBConnectionDelegate> connectionDelegate() const override {
        return connectionDelegate_.lock();
    }
    void setConnectionDelegate(const std::shared_ptr<OBConnectionDelegate>& delegate) override {
        connectionDelegate_ = delegate;
    }
    bool needsLoadBanks() const override { return false; }
    void loadBanksWithCompletion(BanksCompletion completion) override {
        record("loadBanks");
        // An empty list without an error, whatever errorAnswer holds; that field does not reach
        // this method.
        completion(BankList{}, std::nullopt);
    }
    void searchBanksWithName(const std::string& name, SearchCompletion completion) override {
        record("searchBanks " + name);
        completion({});
    }
    BankPtr searchBankFromCacheWithBankCode(const std::string& bankCode) override {
        record("searchBankFromCache " + bankCode);
        // The cache misses for every code, so a caller takes its path for an unknown bank.
        return nullptr;
    }
    // Answers empty and writes no line, so a test that compares the whole of calls does not see
    // that it was asked.
    BankList preferredBanksForProfile(const ProfilePtr&) override { return {}; }
    bool isBankConnectedForBank(const BankPtr&, const ProfilePtr&) override { return false; }
    void connectBankWithBank(const BankPtr& bank,
                             const std::shared_ptr<OBConnectionDelegate>&) override {
        // The bank must not be null, since its code goes into the line. The delegate passed here
        // is ignored, and a test that needs an outcome has to tell the delegate itself.
        record("connectBank " + bank->bankCode());
    }
    void reconnectBankWithBank(const BankPtr& bank,
                               const std::shared_ptr<OBConnectionDelegate>&) override {
        record("reconnectBank " + bank->bankCode());
    }
    void openUrlWithUrl(const std::string& url, const std::optional<std::string>&) override {
        // The second argument is dropped from the line, so a test cannot tell from calls whether
        // it was given.
        record("openUrl " + url);
    }
    void continueConnectBankWithBank(const BankPtr& bank, const ProfilePtr&) override {
        record("continueConnectBank " + bank->bankCode());
    }
    void cancelConnectBankWithBank(const BankPtr& bank) override {
        record("cancelConnectBank " + bank->bankCode());
    }
    void bankUsedWithBank(const BankPtr& bank, const ProfilePtr&) override {
        record("bankUsed " + bank->bankCode());
    }
    void bankUnusedWithBank(const BankPtr& bank, const ProfilePtr&) override {
        record("bankUnused " + bank->bankCode());
    }
    // Records the request and tells the delegate nothing. A missing id is written out, so attempt
    // 2 without one reads "fetchConnection (none) attempt 2".
    void fetchConnection(const std::optional<std::string>& connectionId,
                         const std::shared_ptr<OBConnectionDelegate>& delegate,
                         int64_t attemptNumber) override {
        // Kept so that a test can answer the fetch later through this delegate, provided that
        // someone else still owns it.
        lastDelegate = delegate;
        record("fetchConnection " + connectionId.value_or("(none)") + " attempt " +
               std::to_string(attemptNumber));
    }
    void fetchConnectionWithBank(const BankPtr& bank, int64_t attemptNumber,
                                 ConnectionCompletion completion) override {
        record("fetchConnectionWithBank " + bank->bankCode() + " attempt " +
               std::to_string(attemptNumber));
        // Both fields are passed as they stand, with no check that just one is set. Set
        // errorAnswer for a failure or connectionAnswer for a success.
        completion(connectionAnswer, errorAnswer);
    }
    std::optional<std::string> connectionWithBank(const BankPtr&) override { return std::nullopt; }
    void disconnectAccountWithAccount(const std::shared_ptr<banking::OBAccount>&,
                                      const ProfilePtr&) override {
        record("disconnectAccount");
    }
    void removeDataWithProfilePrimaryKey(const std::string& key) override { record("removeData " + key); }
    void cleanNotUsedConnectionsWithProfilePrimaryKey(const std::string& key) override {
        record("cleanNotUsedConnections " + key);
    }
    void loadAccountsWithBank(const BankPtr& bank, bool, AccountsCompletion completion) override {
        record("loadAccounts " + bank->bankCode());
        // There is never an account list here, even with no error set, so by default the caller
        // gets neither accounts nor an error.
        completion(std::nullopt, errorAnswer);
    }
    void loadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>&) override {
        record("loadTransactions");
    }
    void continueLoadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>&) override {
        record("continueLoadTransactions");
    }
    void cancelAllOperations() override { record("cancelAllOperations"); }
    bool isMarkTransactionAsDuplicateSupported() const override { return false; }
    void loadDuplicateTransactionsForBalance(const std::shared_ptr<Balance>&, const IterableStatePtr&,
                                             DuplicatesCompletion completion) override {
        record("loadDuplicateTransactions");
        // As with accounts, there is no result even when errorAnswer is empty.
        completion(std::nullopt, nullptr, errorAnswer);
    }
    void markTransactionAsDuplicateForBalance(const std::shared_ptr<Balance>&,
                                              const std::vector<std::string>&,
                                              ErrorCompletion completion) override {
        record("markTransactionAsDuplicate");
        completion(errorAnswer);
    }
    void unmarkTransactionAsDuplicateForBalance(const std::shared_ptr<Balance>&,
                                                const std::vector<std::string>&,
                                                ErrorCompletion completion) override {
        record("unmarkTransactionAsDuplicate");
        completion(errorAnswer);
    }
    void loadConnectionsWithCompletion(ConnectionsCompletion completion) override {
        record("loadConnections");
        // Succeeds with an empty list even while errorAnswer is set, unlike the delete below.
        completion(ConnectionList{}, std::nullopt);
    }
    void deleteConnectionWithId(const std::string& connectionId, const BankPtr&,
                                DeleteCompletion completion) override {
        record("deleteConnection " + connectionId);
        // Success is the absence of an error: with errorAnswer unset this passes true and no
        // error, with it set false and that error.
        completion(!errorAnswer, errorAnswer);
    }

    // What providerSourceType reports; change it to have the double pose as a provider of another
    // source.
    OBBankSource source = OBBankHelper::kSaltedge;
    ConnectionPtr connectionAnswer;
    // Stays in force until it is reset, so one setting fails each later operation that reads it.
    std::optional<fnd::Error> errorAnswer;
    // Lines in call order. An operation writes its line before it calls the completion, so work
    // started from the completion comes after it. Read the list once the calling threads are done,
    // as the lock covers just the append.
    std::vector<std::string> calls;
    // Written by fetchConnection alone, not by connectBankWithBank or reconnectBankWithBank. Being
    // weak, it does not keep the delegate alive, so lock it and check for null.
    std::weak_ptr<OBConnectionDelegate> lastDelegate;

protected:
    // Open to subclasses, so that an override can add its own lines. The lock is released on
    // return, before a completion runs; holding it longer would deadlock a completion that calls
    // the provider again, because the mutex is not recursive.
    void record(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls.push_back(std::move(line));
    }

private:
    std::mutex mutex_;
    std::weak_ptr<OBConnectionDelegate> connectionDelegate_;
};

}  // namespace orv::testing
