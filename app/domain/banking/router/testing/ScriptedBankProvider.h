/*
 * Gives tests a bank provider whose behaviour is plain fields and whose history is a list of text
 * lines. An incoming call is first written down as its name plus arguments, then returns a
 * scripted value or hands a reply to one shared dispatcher, which picks the thread. Tests set the
 * script fields, let the code under test run, wait for a line with a given beginning, and then
 * compare the lines or the kept loads. One mutex covers the record and the delegate, while the
 * script fields are read without it, so they should be set before another thread can call in.
 */
#pragma once

// A bank provider driven by the test: it records every call (in order, from any thread),
// answers its completions on a chosen thread after a chosen delay (on the installed clock, so
// a manual clock makes the delay virtual), and does with a handed-over load what the test
// scripts.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBInternalRefreshConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv::testing {

// A few members leave no line in the record: the URL scheme, the source type, the delegate's
// getter and setter, and the duplicate-support flag. A test cannot wait for or count those.
class ScriptedBankProvider : public OBBankProviderProtocol {
public:
    // Where a completion runs: within the call, on the main queue, or on the provider's own
    // serial queue.
    enum class AnswerThread { caller, main, own };

    // The source number becomes part of the queue's label, so the queues of two providers with
    // different sources can be told apart.
    explicit ScriptedBankProvider(OBBankSource source, std::string scheme = "orvane-test")
        : source_(source),
          scheme_(std::move(scheme)),
          queue_(fnd::DispatchQueue::makeSerial("ScriptedBankProvider." + std::to_string(source))) {
    }

    // MARK: Script

    AnswerThread answerThread = AnswerThread::caller;
    // Used for the main and own threads only; with the caller thread the reply runs within the
    // call and this value is ignored.
    double answerDelay = 0;
    bool needsLoad = false;
    // Starts as an empty list rather than none, so an unscripted load succeeds with no banks.
    std::optional<BankList> banksAnswer = BankList{};
    // Shared by the replies that can carry an error, and it stays set until the test clears it. It
    // does not blank the scripted value: to imitate a failed bank load, set this and also set
    // `banksAnswer` to none.
    std::optional<fnd::Error> errorAnswer;
    BankList searchAnswer;
    BankList cacheAnswer;
    BankList preferredAnswer;
    // Overrides the list of codes below: when true, the answer is true for whatever bank is asked
    // about.
    bool connected = false;
    // Codes answered connected besides `connected`; the check is by exact code.
    std::vector<std::string> connectedCodes;
    // Null by default, so an unscripted fetch by bank completes with neither a connection nor an
    // error.
    ConnectionPtr connectionAnswer;
    // Like `banksAnswer`, an empty list by default; none has to be set by hand to imitate a
    // failure.
    std::optional<ConnectionList> connectionsAnswer = ConnectionList{};
    std::optional<std::string> connectionIdAnswer;
    bool duplicatesSupported = false;
    // What the provider does with a handed-over load (on the router's queue), besides
    // recording it; nothing by default, so the load keeps the slot.
    std::function<void(const std::shared_ptr<OBLoadTransactionsData>&)> onLoad;

    // MARK: Record

    std::vector<std::string> calls() const {
        // Returns a copy taken under the lock, so the test can walk through it while other threads
        // go on recording.
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    size_t count(const std::string& prefix) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t found = 0;
        for (const auto& call : calls_) {
            // `rfind` with position 0 matches at the start of the line only, so "connectBank" does
            // not count "reconnectBank b1". A short prefix can still match too much:
            // "fetchConnection" also counts "fetchConnectionWithBank" lines, while
            // "fetchConnection " with the trailing space does not.
            found += call.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return found;
    }
    // Waits (for real time) until `n` calls beginning with `prefix` were recorded.
    bool waitFor(const std::string& prefix, size_t n, double seconds = 5) const {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate runs with the lock held, before sleeping and again after each wake-up, so
        // calls recorded before the wait began count too. On timeout the result is the predicate's
        // last value, that is, false while fewer than `n` lines match.
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            size_t found = 0;
            for (const auto& call : calls_) {
                found += call.rfind(prefix, 0) == 0 ? 1 : 0;
            }
            return found >= n;
        });
    }
    std::vector<std::shared_ptr<OBLoadTransactionsData>> loads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return loads_;
    }
    // Drops lines and loads together, so later counts start from zero. The script fields and the
    // delegate stay as they are.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
        loads_.clear();
    }
    // The balance keys of a request, joined by ",".
    static std::string keysOf(const OBLoadTransactionsData& data) {
        std::string keys;
        for (const auto& balance : data.balances()) {
            // The separator goes in only once something has been written: balances "a" and "b"
            // give "a,b", and no balances give the empty text.
            keys += (keys.empty() ? "" : ",") + balance->primaryKey();
        }
        return keys;
    }

    // MARK: OBBankProviderProtocol

    std::string customUrlScheme() const override { return scheme_; }
    OBBankSource providerSourceType() const override { return source_; }
    std::shared_ptr<OBConnectionDelegate> connectionDelegate() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The delegate is held weakly, so this is null when none was set or when its owner has let
        // it go.
        return connectionDelegate_.lock();
    }
    void setConnectionDelegate(const std::shared_ptr<OBConnectionDelegate>& delegate) override {
        std::lock_guard<std::mutex> lock(mutex_);
        connectionDelegate_ = delegate;
    }
    bool needsLoadBanks() const override {
        record("needsLoadBanks");
        return needsLoad;
    }
    void loadBanksWithCompletion(BanksCompletion completion) override {
        record("loadBanks");
        // The answers are copied into the reply at the moment of the call. Changing the script
        // afterwards does not alter a reply that is still waiting, and since the reply does not
        // capture the provider, it can run after the provider is gone.
        answer(
            [completion, banks = banksAnswer, error = errorAnswer] { completion(banks, error); });
    }
    void searchBanksWithName(const std::string& name, SearchCompletion completion) override {
        record("searchBanks " + name);
        // Completes within the call whatever `answerThread` says, with the scripted list
        // unfiltered by `name`.
        completion(searchAnswer);
    }
    BankPtr searchBankFromCacheWithBankCode(const std::string& bankCode) override {
        record("searchBankFromCache " + bankCode);
        for (const auto& bank : cacheAnswer) {
            // Exact match on the code, first hit wins. Entries are dereferenced, so the scripted
            // cache must not hold null banks.
            if (bank->bankCode() == bankCode) {
                return bank;
            }
        }
        return nullptr;
    }
    BankList preferredBanksForProfile(const ProfilePtr&) override {
        record("preferredBanks");
        return preferredAnswer;
    }
    bool isBankConnectedForBank(const BankPtr& bank, const ProfilePtr&) override {
        // Accepts a null bank, recorded as "(none)"; the other methods that take a bank read its
        // code directly and need a real one.
        record("isBankConnected " + (bank ? bank->bankCode() : std::string("(none)")));
        if (connected) {
            return true;
        }
        for (const auto& code : connectedCodes) {
            if (bank && bank->bankCode() == code) {
                return true;
            }
        }
        return false;
    }
    void connectBankWithBank(const BankPtr& bank,
                             const std::shared_ptr<OBConnectionDelegate>&) override {
        // Only recorded: the delegate passed in is not kept or told anything, so a test that needs
        // a connect result has to report it itself.
        record("connectBank " + bank->bankCode());
    }
    void reconnectBankWithBank(const BankPtr& bank,
                               const std::shared_ptr<OBConnectionDelegate>&) override {
        record("reconnectBank " + bank->bankCode());
    }
    void openUrlWithUrl(const std::string& url,
                        const std::optional<std::string>& sourceApplication) override {
        record("openUrl " + url + " " + sourceApplication.value_or("(none)"));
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
    void fetchConnection(const std::optional<std::string>& connectionId,
                         const std::shared_ptr<OBConnectionDelegate>&, int64_t attempt) override {
        // This overload has no completion and so never answers. The line reads, for example,
        // "fetchConnection (none) attempt 2" when no id is given.
        record("fetchConnection " + connectionId.value_or("(none)") + " attempt " +
               std::to_string(attempt));
    }
    void fetchConnectionWithBank(const BankPtr& bank, int64_t attempt,
                                 ConnectionCompletion completion) override {
        record("fetchConnectionWithBank " + bank->bankCode() + " attempt " +
               std::to_string(attempt));
        answer([completion, connection = connectionAnswer, error = errorAnswer] {
            completion(connection, error);
        });
    }
    std::optional<std::string> connectionWithBank(const BankPtr& bank) override {
        record("connectionWithBank " + bank->bankCode());
        return connectionIdAnswer;
    }
    void disconnectAccountWithAccount(const std::shared_ptr<banking::OBAccount>&,
                                      const ProfilePtr&) override {
        // The line carries no account key, so a test can count these calls but not tell which
        // account was meant.
        record("disconnectAccount");
    }
    void removeDataWithProfilePrimaryKey(const std::string& key) override {
        record("removeData " + key);
    }
    void cleanNotUsedConnectionsWithProfilePrimaryKey(const std::string& key) override {
        record("cleanNotUsedConnections " + key);
    }
    void loadAccountsWithBank(const BankPtr& bank, bool isReloading,
                              AccountsCompletion completion) override {
        record("loadAccounts " + bank->bankCode() + (isReloading ? " reloading" : ""));
        // No scripted account list exists: the list is always none, and `errorAnswer` is the part
        // a test can choose.
        answer([completion, error = errorAnswer] { completion(std::nullopt, error); });
    }
    void loadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>& data) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stored before the line is recorded, so that a test woken by
            // `waitFor("loadTransactions", 1)` already finds the request in `loads()`.
            loads_.push_back(data);
        }
        // For a bank "b1" and balances "a" and "b" the line is "loadTransactions b1 [a,b]".
        record("loadTransactions " + data->bank()->bankCode() + " [" + keysOf(*data) + "]");
        if (onLoad) {
            // Runs after the line is recorded and with the mutex free, so the handler may itself
            // call `calls()` or `loads()`. For the same reason a waiter may wake before the
            // handler has finished.
            onLoad(data);
        }
    }
    void continueLoadTransactionsWithData(
        const std::shared_ptr<OBLoadTransactionsData>& data) override {
        // Does not add to `loads()` and does not run `onLoad`; only the first hand-over does.
        record("continueLoadTransactions " + data->bank()->bankCode());
    }
    void cancelAllOperations() override { record("cancelAllOperations"); }
    bool isMarkTransactionAsDuplicateSupported() const override { return duplicatesSupported; }
    void loadDuplicateTransactionsForBalance(const std::shared_ptr<Balance>&,
                                             const IterableStatePtr&,
                                             DuplicatesCompletion completion) override {
        record("loadDuplicateTransactions");
        answer([completion, error = errorAnswer] { completion(std::nullopt, nullptr, error); });
    }
    void markTransactionAsDuplicateForBalance(const std::shared_ptr<Balance>&,
                                              const std::vector<std::string>& ids,
                                              ErrorCompletion completion) override {
        record("markTransactionAsDuplicate " + join(ids));
        answer([completion, error = errorAnswer] { completion(error); });
    }
    void unmarkTransactionAsDuplicateForBalance(const std::shared_ptr<Balance>&,
                                                const std::vector<std::string>& ids,
                                                ErrorCompletion completion) override {
        record("unmarkTransactionAsDuplicate " + join(ids));
        answer([completion, error = errorAnswer] { completion(error); });
    }
    void loadConnectionsWithCompletion(ConnectionsCompletion completion) override {
        record("loadConnections");
        answer([completion, connections = connectionsAnswer, error = errorAnswer] {
            completion(connections, error);
        });
    }
    void deleteConnectionWithId(const std::string& connectionId, const BankPtr&,
                                DeleteCompletion completion) override {
        record("deleteConnection " + connectionId);
        // Success follows from the error: with no `errorAnswer` the reply is true and none,
        // otherwise false and the error.
        answer([completion, error = errorAnswer] { completion(!error, error); });
    }

private:
    static std::string join(const std::vector<std::string>& ids) {
        std::string all;
        for (const auto& id : ids) {
            all += (all.empty() ? "" : ",") + id;
        }
        return all;
    }
    void record(std::string line) const {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(line));
        }
        // Notifies after the lock is released, so a woken waiter does not at once block on the
        // mutex. All waiters are woken because they may be waiting for different prefixes.
        changed_.notify_all();
    }
    // Takes the reply as a bare closure so that completions of different signatures share the same
    // choice of thread.
    void answer(std::function<void()> reply) {
        switch (answerThread) {
            case AnswerThread::caller:
                reply();
                return;
            case AnswerThread::main:
                fnd::DispatchQueue::main().asyncAfter(answerDelay, std::move(reply));
                return;
            case AnswerThread::own:
                queue_->asyncAfter(answerDelay, std::move(reply));
                return;
        }
    }

    OBBankSource source_;
    std::string scheme_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
    // Guards `calls_`, `loads_` and `connectionDelegate_`. It is not recursive, so nothing that
    // calls back into the provider may run while it is held. Mutable, like the record, because
    // const methods record their calls too.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<std::string> calls_;
    std::vector<std::shared_ptr<OBLoadTransactionsData>> loads_;
    std::weak_ptr<OBConnectionDelegate> connectionDelegate_;
};

// An online-banking connection record of the relay with a bank code and a status.
inline std::shared_ptr<OVAPIOnlineBankingConnection> relayConnection(const std::string& code,
                                                                     const std::string& status) {
    // Sets the two fields named here and leaves the rest at their defaults; a test that needs an
    // id has to fill it in.
    auto connection = std::make_shared<OVAPIOnlineBankingConnection>();
    connection->providerCode = code;
    connection->status = status;
    return connection;
}

}  // namespace orv::testing
