// Importing statement lines into the ledger (OfxFileLogic).

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/import/ofx/ImportFollowUp.h"
#include "app/domain/import/ofx/ImportTransactionLog.h"
#include "app/domain/import/ofx/ImportTransactionLogLogic.h"
#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxBalance.h"
#include "app/domain/import/ofx/OfxBalanceLogic.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/import/ofx/OfxLogic.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {
namespace ofx_import {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

OfxImportHooks& storedHooks() {
    static OfxImportHooks hooks;
    return hooks;
}

bool isZero(double amount) {
    return std::fabs(amount) < DBL_EPSILON;
}

int placesOf(const std::shared_ptr<Currency>& currency) {
    return currency ? static_cast<int>(currency->decimalPlaces()) : 2;
}

fnd::Date dateOf(const OfxTransaction& line) {
    const auto& transaction = line.transaction();
    return transaction && transaction->date() ? *transaction->date() : fnd::Date(0);
}

// What writing a line changes in memory, put back when its savepoint rolls back.
struct LineState {
    explicit LineState(const OfxTransaction& line)
        : imported(line.imported()),
          transactionKey(line.transaction()->primaryKey()),
          importId(line.transaction()->importId()),
          description(line.transaction()->description()),
          payee(line.transaction()->payee()),
          userId(line.transaction()->userId()),
          createdByAppAction(line.transaction()->createdByAppAction()),
          lineKey(line.ofx() ? line.ofx()->lineKey() : std::string()) {}

    void restore(OfxTransaction& line) const {
        line.setImported(imported);
        const auto& transaction = line.transaction();
        transaction->setPrimaryKey(transactionKey);
        transaction->setImportId(importId);
        transaction->setDescription(description);
        transaction->setPayee(payee);
        transaction->setUserId(userId);
        transaction->setCreatedByAppAction(createdByAppAction);
        if (auto ofx = line.ofx()) {
            ofx->setLineKey(lineKey);
        }
    }

    bool imported;
    std::string transactionKey;
    std::optional<std::string> importId;
    std::string description;
    std::shared_ptr<Payee> payee;
    std::string userId;
    bool createdByAppAction;
    std::string lineKey;
};

}  // namespace ofx_import

OfxImportHooks OfxImportHooks::shared() {
    std::lock_guard lock(ofx_import::hooksMutex());
    return ofx_import::storedHooks();
}

void OfxImportHooks::setShared(OfxImportHooks hooks) {
    std::lock_guard lock(ofx_import::hooksMutex());
    ofx_import::storedHooks() = std::move(hooks);
}

bool OfxFileLogic::checkOfxTransactionBeforeImport(const OfxTransaction& line) {
    if (!line.selected()) {
        return true;
    }
    const auto& transaction = line.transaction();
    // A line whose date the statement did not give waits until the user sets one.
    if (!transaction || !transaction->date()) {
        return false;
    }
    switch (transaction->transactionTypeIdentifier()) {
        case Transaction::kTransfer:
            if (!transaction->secondCashFlow()) {
                return false;
            }
            break;
        case Transaction::kAssetIn:
        case Transaction::kAssetOut:
            if (!transaction->assets()) {
                return false;
            }
            break;
        case Transaction::kLiabilityGrows:
        case Transaction::kLiabilityPayment:
            if (!transaction->liabilities()) {
                return false;
            }
            break;
        default:
            break;
    }
    return transaction->cashFlow() != nullptr;
}

fnd::Status OfxFileLogic::importOfxTransaction(const std::shared_ptr<OfxTransaction>& line,
                                               bool replace,
                                               const std::optional<std::string>& user) {
    auto owner = provider();
    if (!line || !owner) {
        return {};
    }
    const auto transaction = line->transaction();
    auto statementLine = std::dynamic_pointer_cast<Ofx>(line->statementLine());
    if (!transaction || line->repeated() || !line->selected() ||
        (line->imported() && !replace) || !transaction->cashFlow()) {
        return {};
    }
    auto transactions = owner->getLogic<TransactionLogic>();
    auto lines = owner->getLogic<OfxLogic>();
    if (!transactions || !lines) {
        return {};
    }

    // Amounts to the places of their currencies, with banking rounding.
    const int places = ofx_import::placesOf(transaction->currency());
    transaction->setSum(RoundingMethods::bankingRounding(transaction->sum(), places));
    transaction->setInterest(RoundingMethods::bankingRounding(transaction->interest(), places));
    transaction->setPrincipal(RoundingMethods::bankingRounding(transaction->principal(), places));
    transaction->setExtraPayment(
        RoundingMethods::bankingRounding(transaction->extraPayment(), places));
    transaction->setSecondSum(RoundingMethods::bankingRounding(
        transaction->secondSum(), ofx_import::placesOf(transaction->secondCurrency())));

    // Only a stored payee is kept; an unknown name goes in front of the description.
    if (auto payee = transaction->payee()) {
        auto payees = owner->getLogic<PayeeLogic>();
        auto stored = payees ? payees->searchPayee(payee->name(), false) : nullptr;
        transaction->setPayee(stored);
        if (!stored && !payee->name().empty() &&
            transaction->description().find(payee->name()) == std::string::npos) {
            transaction->setDescription(payee->name() + " " + transaction->description());
        }
    } else {
        OV_LOG_DEBUG("OfxFileLogic: no payee");
    }
    TransactionLogic::clearDataBeforeSavingTransaction(*transaction);

    // The stored counterpart decides between adding and replacing.
    auto counterpart = transactions->getTransactionByOfxTransaction(*line);
    if (line->imported() && !counterpart) {
        line->setImported(false);
    } else if (!line->imported() && counterpart) {
        line->setImported(true);
        transaction->setPrimaryKey(counterpart->primaryKey());
    }
    if (line->imported() && !replace) {
        return {};
    }
    const WriteOptions lineOptions{.perform = false, .sendICloud = false};
    auto saveLine = [&]() -> fnd::Status {
        if (!statementLine) {
            return {};
        }
        return lines->getOfx(statementLine->primaryKey())
                   ? lines->editObject(statementLine, lineOptions)
                   : lines->addObject(statementLine, lineOptions);
    };
    auto stamp = [&] {
        if (user) {
            transaction->setUserId(*user);
        }
        transaction->setCreatedByAppAction(true);
    };
    auto category = transaction->firstCategoryInSplit();
    const std::string memo = statementLine ? statementLine->MEMO() : std::string();

    fnd::Status status;
    if (line->imported()) {
        auto stored = Transaction::create();
        stored->setPrimaryKey(counterpart->primaryKey());
        transactions->reloadObject(stored);
        transactions->unregisterTransaction(stored, false);
        transaction->setPrimaryKey(counterpart->primaryKey());
        transaction->setImportId(counterpart->importId());
        if (statementLine && counterpart->importId()) {
            statementLine->setPrimaryKey(*counterpart->importId());
        }
        stamp();
        status = saveLine();
        if (status.ok()) {
            status = transactions->editWithRegisteredObject(transaction, false, false);
        }
        if (status.ok()) {
            status = addKeyWordsForString(memo, category, false);
        }
    } else {
        status = addKeyWordsForString(memo, category, false);
        if (status.ok()) {
            status = saveLine();
        }
        stamp();
        if (status.ok()) {
            status = transactions->addWithRegisteredObject(
                transaction, WriteOptions{.perform = false, .checkOpening = false});
        }
    }
    if (status.ok()) {
        line->setImported(true);
    }
    return status;
}

fnd::Status OfxFileLogic::importArray(const Lines& input, bool replace, fnd::Date importDate,
                                      const std::shared_ptr<Balance>& account,
                                      const std::string& ofxAccountId,
                                      const std::optional<fnd::Date>& ofxBalanceDate,
                                      double ofxBalance, const Cancelled& cancelled) {
    auto owner = provider();
    if (!owner || !account) {
        return {};
    }
    // Whole seconds, as the rows keep it: the log's records and the account's last import
    // date must compare equal.
    importDate = fnd::Date(std::floor(importDate.timeIntervalSince1970()));
    // The logics are asked for before any savepoint begins.
    auto transactions = owner->getLogic<TransactionLogic>();
    auto balances = owner->getLogic<BalanceLogic>();
    auto log = owner->getLogic<ImportTransactionLogLogic>();
    auto statements = owner->getLogic<OfxBalanceLogic>();
    auto statementLines = owner->getLogic<OfxLogic>();
    (void)owner->getLogic<PayeeLogic>();
    if (!transactions || !balances || !log || !statements) {
        return {};
    }
    // Who the shared profile's user is, asked before any savepoint holds the profile.
    const std::optional<std::string> user =
        AccountLifecycleHooks::shared().currentProfileUserKey
            ? AccountLifecycleHooks::shared().currentProfileUserKey()
            : std::nullopt;
    // Asked only by the opening check, which only a statement balance starts.
    const int32_t countBefore =
        ofx_import::isZero(ofxBalance) ? -1 : transactions->transactionsCountForBalance(account);

    Lines lines;
    for (const auto& line : input) {
        if (line && line->transaction()) {
            lines.push_back(line);
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return ofx_import::dateOf(*a) < ofx_import::dateOf(*b);
    });

    // The follow-up this import owes its accounts (ImportFollowUp), filled as the lines are met.
    ImportFollowUp followUp;
    followUp.kind = ImportFollowUp::Kind::Statement;
    followUp.importDate = importDate;
    followUp.accountKey = account->primaryKey();
    followUp.accountWasEmpty = countBefore == 0;
    followUp.statementBalance = ofxBalance;
    followUp.statementBalanceDate = ofxBalanceDate;
    followUp.statementAccountId = ofxAccountId;
    std::set<std::string> touched;
    auto touch = [&](const std::shared_ptr<Balance>& other, fnd::Date date) {
        if (other && touched.insert(other->primaryKey()).second) {
            followUp.firstDates.emplace_back(other->primaryKey(), date);
        }
    };
    if (!lines.empty()) {
        touch(account, ofx_import::dateOf(*lines.front()));
    }

    // Each line is a savepoint of its own inside a batch transaction: a failed line rolls back
    // alone, and the lines of a batch reach the disk (and the account figures) together when
    // the batch commits. A batch ends at its count of lines or once it has written for the
    // batch time; the connection is free between batches. The follow-up is written in the
    // last batch's transaction, so that lines and follow-up reach the disk together; an import
    // of several batches first leaves a mark that has its follow-up finished later should it
    // stop between them.
    const size_t linesPerCommit = ImportFollowUps::linesPerCommit();
    const std::chrono::milliseconds batchTime = ImportFollowUps::batchTime();
    std::optional<std::filesystem::path> mark;
    fnd::Status failure;
    bool stopped = false;
    std::vector<std::pair<std::shared_ptr<OfxTransaction>, ofx_import::LineState>> pending;
    std::vector<std::shared_ptr<OfxTransaction>> written;
    auto batchStart = std::chrono::steady_clock::now();
    auto commitBatch = [&]() -> bool {
        if (pending.empty()) {
            return true;
        }
        const bool committed = owner->commitTransaction();
        for (auto& [line, before] : pending) {
            if (committed) {
                written.push_back(line);
            } else {
                before.restore(*line);
            }
        }
        pending.clear();
        return committed;
    };
    for (const auto& line : lines) {
        const auto& transaction = line->transaction();
        const fnd::Date date = ofx_import::dateOf(*line);
        touch(transaction->secondCashFlow(), date);
        touch(transaction->assets(), date);
        touch(transaction->liabilities(), date);
        touch(transaction->cashFlow(), date);

        if (pending.empty()) {
            if (!owner->beginTransaction()) {
                failure = fnd::Error(kErrorDomain, kErrorImportFailed);
                break;
            }
            batchStart = std::chrono::steady_clock::now();
        }
        ofx_import::LineState before(*line);
        // The line is all or nothing: its writes share one savepoint, and a write that fails
        // anywhere inside takes the whole line back.
        if (!owner->beginWholeTransaction()) {
            failure = fnd::Error(kErrorDomain, kErrorImportFailed);
            if (pending.empty()) {
                owner->rollbackTransaction();
            }
            break;
        }
        fnd::Status status = importOfxTransaction(line, replace, user);
        if (status.ok()) {
            auto record = log->getObjectByTransactionPrimaryKey(transaction->primaryKey());
            const bool existed = record != nullptr;
            if (!record) {
                record = ImportTransactionLog::create();
            }
            record->setTransactionPrimaryKey(transaction->primaryKey());
            record->setBalancePrimaryKey(account->primaryKey());
            record->setImportedDate(importDate);
            const WriteOptions options{.perform = false};
            status = existed ? log->editObject(record, options) : log->addObject(record, options);
        }
        if (status.ok() && !owner->commitTransaction()) {
            status = fnd::Error(kErrorDomain, kErrorImportFailed);
        } else if (!status.ok()) {
            owner->rollbackTransaction();
        }
        if (!status.ok()) {
            // The statement line may have been written (and cached) before the write that
            // failed: its row is gone with the line, so the cache must not answer it, or a
            // second import would take it for stored and only update it.
            if (auto statementLine = std::dynamic_pointer_cast<Ofx>(line->statementLine());
                statementLine && statementLines) {
                statementLines->checkRemoveObject(statementLine);
                owner->removeObjectForKey(statementLine->primaryKey());
            }
            before.restore(*line);
            OV_LOG_ERROR("OfxFileLogic: a line could not be imported");
            failure = status;
            if (pending.empty()) {
                owner->rollbackTransaction();
            }
            break;
        }
        if (followUp.firstLineKey.empty()) {
            followUp.firstLineKey = transaction->primaryKey();
        }
        pending.emplace_back(line, std::move(before));
        FaultPoints::reach("ofx.line");
        if (cancelled && cancelled()) {
            stopped = true;
            break;
        }
        if (pending.size() >= linesPerCommit ||
            std::chrono::steady_clock::now() - batchStart >= batchTime) {
            // More lines follow in another transaction: the mark first (again with each batch,
            // for the accounts it met), so that a stop between them still has the follow-up
            // written.
            mark = ImportFollowUps::writeMark(*owner, followUp, mark);
            FaultPoints::reach("ofx.mark");
            if (!commitBatch()) {
                failure = fnd::Error(kErrorDomain, kErrorImportFailed);
                break;
            }
            FaultPoints::reach("ofx.batch");
            ImportFollowUps::letWaitersIn(*owner);
        }
    }
    bool followUpWritten = false;
    if (!pending.empty() || !written.empty()) {
        // The follow-up joins the last batch; after a failure at the start of a batch (none
        // open), it takes a transaction of its own.
        const bool batchOpen = !pending.empty();
        bool inTransaction = batchOpen || owner->beginTransaction();
        fnd::Status followed = fnd::Error(kErrorDomain, kErrorImportFailed);
        if (inTransaction && FaultPoints::reach("ofx.lines")) {
            followed = writeStatementFollowUp(followUp, account);
        }
        if (followed.ok() && FaultPoints::reach("ofx.followUp")) {
            if (batchOpen) {
                if (!commitBatch()) {
                    followed = fnd::Error(kErrorDomain, kErrorImportFailed);
                }
            } else if (!owner->commitTransaction()) {
                followed = fnd::Error(kErrorDomain, kErrorImportFailed);
            }
            inTransaction = false;
            followUpWritten = followed.ok();
        }
        if (inTransaction) {
            // The follow-up could not be written: the last batch goes with it, and the import
            // answers the failure (a second import writes those lines again).
            owner->rollbackTransaction();
            for (auto& [line, before] : pending) {
                before.restore(*line);
            }
            pending.clear();
        }
        if (!followed.ok() && failure.ok()) {
            failure = followed;
        }
        FaultPoints::reach("ofx.committed");
    }
    // A mark stays only while lines of the import are stored without their follow-up.
    if (mark && (followUpWritten || written.empty())) {
        ImportFollowUps::removeMark(*mark);
    }
    const int64_t processed = static_cast<int64_t>(written.size());
    const std::string lastItemId =
        written.empty() ? std::string() : written.back()->transaction()->primaryKey();
    if (!stopped && failure.ok()) {
        if (auto notice = OfxImportHooks::shared().sendImportDate) {
            notice(importDate, processed, lastItemId);
        }
    }
    if (processed > 0) {
        account->refreshStatus();
        transactions->perform();
    }
    return failure;
}

fnd::Status OfxFileLogic::writeStatementFollowUp(const ImportFollowUp& followUp,
                                                 const std::shared_ptr<Balance>& account) {
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    auto log = owner ? owner->getLogic<ImportTransactionLogLogic>() : nullptr;
    auto statements = owner ? owner->getLogic<OfxBalanceLogic>() : nullptr;
    if (!account || !transactions || !balances || !log || !statements) {
        return fnd::Error(kErrorDomain, kErrorImportFailed);
    }
    const double ofxBalance = followUp.statementBalance;
    const bool emptyBefore = !ofx_import::isZero(ofxBalance) && followUp.accountWasEmpty;
    // The sum with the lines written, for the opening check and the statement balance's
    // comparison; counted only when one of them will read it.
    const bool sumAsked = emptyBefore || followUp.statementBalanceDate.has_value();
    const double sumBefore = sumAsked ? balances->getSumForObject(account, false) : 0;
    if (emptyBefore && std::fabs(ofxBalance - sumBefore) >= DBL_EPSILON) {
        (void)transactions->updateOpenningTransactionForBalance(account, ofxBalance - sumBefore);
    }
    ImportFollowUps::moveOpeningBalances(*owner, followUp);

    // What the account shows of the import, put back should the transaction roll back.
    struct Shown {
        std::optional<fnd::Date> updateFrom;
        std::optional<fnd::Date> lastUpdate;
        std::string accountId;
        double sum;
        double clearedSum;
    };
    const Shown shown{account->ofxUpdateFromDate(), account->ofxLastUpdateDate(),
                      account->ofxAccountId(), account->sum(), account->clearedSum()};
    ledger_statements::onRollback(owner, [account, shown] {
        account->setOfxUpdateFromDate(shown.updateFrom);
        account->setOfxLastUpdateDate(shown.lastUpdate);
        account->setOfxAccountId(shown.accountId);
        account->setSum(shown.sum);
        account->setClearedSum(shown.clearedSum);
    });
    const fnd::Date importDate = followUp.importDate;
    if (auto earliest = transactions->getLastDateDCTransactionForCashFlow(account)) {
        if (!account->ofxUpdateFromDate() || *account->ofxUpdateFromDate() < *earliest) {
            account->setOfxUpdateFromDate(earliest);
        }
    }
    if (account->ofxUpdateFromDate() && *account->ofxUpdateFromDate() > importDate) {
        account->setOfxUpdateFromDate(importDate);
    }
    if (!balances->getCashFlowByOfxAccountId(followUp.statementAccountId, "")) {
        account->setOfxAccountId(followUp.statementAccountId);
    }
    account->setOfxLastUpdateDate(importDate);

    auto record = statements->getObjectByBalancePrimaryKey(account->primaryKey());
    const bool existed = record != nullptr;
    if (!record) {
        record = OfxBalance::create();
    }
    record->setBalancePrimaryKey(account->primaryKey());
    record->setOfxBalanceDate(followUp.statementBalanceDate);
    record->setOfxBalance(ofxBalance);
    record->setIgnoreDuplicate(false);
    fnd::Status saved = existed ? statements->editObject(record) : statements->addObject(record);
    if (saved.ok() && record->ofxBalanceDate() &&
        std::fabs(sumBefore - ofxBalance) < DBL_EPSILON) {
        saved = statements->ignoreAdjustmentForBalance(account);
    }
    if (!saved.ok()) {
        return saved;
    }

    const double sum = balances->getSumForObject(account, false);
    const bool reconciled = account->useReconcile();
    const double clearedSum = reconciled ? balances->getSumForObject(account, true) : 0;
    account->setSum(sum);
    if (reconciled) {
        account->setClearedSum(clearedSum);
    }
    saved = balances->editObject(account, WriteOptions{.perform = false});
    // The lines of this transaction add their amounts to the account's figures when it commits;
    // the figures its rows give (counted above, the lines included) are set after them.
    ledger_statements::afterCommit(owner, [account, sum, reconciled, clearedSum] {
        account->setSum(sum);
        if (reconciled) {
            account->setClearedSum(clearedSum);
        }
    });
    if (saved.ok() && ofx_import::isZero(ofxBalance) &&
        !log->hasLastImportedTransactionsDuplicatesForCashFlow(account)) {
        saved = statements->ignoreAdjustmentForBalance(account);
    }
    return saved;
}

}  // namespace orv
