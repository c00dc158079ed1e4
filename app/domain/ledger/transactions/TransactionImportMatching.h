#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionCollaborator.h"
#include "app/core/storage/Statement.h"

namespace orv {

class Balance;
class BaseObject;
class Categories;
class ClassType;
class OBTransaction;
class OfxLine;
class OfxTransaction;

// Import matching of the transaction logic (TransactionImportMatching.cpp).
//
// What the OFX, CSV and online-banking imports (and the merge of received changes) ask of
// the stored transactions: was a statement line imported, which transaction holds an import
// id, which hand-entered or file-imported transactions may duplicate a bank transaction,
// where the other half of a transfer between two bank accounts lies, and which category,
// class or account imports of the same kind received last. Read-only; every key, id and date
// is bound. An OFX short key is matched as a range of the `importId` index (letter case
// kept); CSV id prefixes with LIKE (letter case ignored) with "%", "_" and "\" of the id
// escaped, so only the trailing "%" is a wildcard. Amounts compare exactly; a day
// window runs from the start to the end of the local day. System types (7, 8) never match
// an import id. Statements answered here are the caller's to finalise; none for a missing
// id or line.
class TransactionImportMatching : public TransactionCollaborator {
public:
    // OFX imports (type 1) of the key, deleted and hidden ones too.
    std::shared_ptr<Transaction> getTransactionByOfxId(const std::string& importId);
    // The OFX import of the transaction's import id.
    TransactionPtr getTransactionByOfxId(const Transaction& transaction);
    // OFX imports of the key whose first account is the account.
    StatementPtr statementTransactionByOfxId(const std::string& ofxKey,
                                             const std::string& cashFlowPrimaryKey);
    TransactionPtr getTransactionByOfxId(const std::string& ofxKey,
                                         const std::string& cashFlowPrimaryKey);
    bool existTransactionByOfxId(const std::string& ofxKey, const std::string& cashFlowPrimaryKey);
    // Live, visible OFX imports whose key starts with the short id ("{account id}#{FITID}#"),
    // letter case kept.
    TransactionPtr getTransactionByShortOfxId(const std::string& shortId);
    bool existTransactionByShortOfxId(const std::string& shortId);
    // Live, visible OFX imports under the short id; for a credit line, or a line without a
    // FITID, only those whose stored line has the same TRTYPE, MEMO, date (whole seconds) and
    // sum (a credit line's stored line must be one too).
    StatementPtr statementForTransactionByShortOfxId(const std::optional<std::string>& shortId,
                                                     const OfxLine* ofx);
    // The first of them for the line (with its short id), or for the pair (with its short key).
    TransactionPtr getTransactionByOfx(const OfxLine& ofx);
    // The transaction imported from a received statement line (a record implementing OfxLine), as
    // for the line; none for any other record.
    std::shared_ptr<Transaction> getTransactionByOfx(
        const std::shared_ptr<BaseObject>& statementLine);
    StatementPtr statementForTransactionByOfxTransaction(const OfxTransaction& ofxTransaction);
    TransactionPtr getTransactionByOfxTransaction(const OfxTransaction& ofxTransaction);
    // Whether the pair's statement line was imported already.
    bool existTransaction(const OfxTransaction& ofxTransaction);
    // The import ids of the live, visible OFX imports that start with `prefix` (the rows the
    // short-id look-ups choose from), in byte order; none when there are more than `limit` or
    // the read fails. One read answers the look-ups of many lines of one statement account.
    std::optional<std::vector<std::string>> ofxImportIdsWithPrefix(const std::string& prefix,
                                                                   size_t limit);
    // Live, visible CSV imports (type 2) whose id matches the id as a LIKE pattern, without
    // wildcards of its own (`withPrefix` appends the "%"); the second form reads the key only.
    StatementPtr statementForTransactionByCsvId(const std::optional<std::string>& csvId,
                                                bool withPrefix = false);
    StatementPtr statementForExistTransactionByCsvId(const std::optional<std::string>& csvId);
    bool existTransactionByCsvId(const std::optional<std::string>& csvId);
    // The import of the CSV id, else the first whose id starts with it (a repeated line's id
    // carries a "#" suffix).
    std::shared_ptr<Transaction> getTransactionByCsvId(const std::string& importId);
    // The transaction of the import id, whatever its kind: a live row of the id first; then,
    // for online banking (type above 2) with the provider's category record (`accountId`,
    // `transactionId`), a live import of that type under the same provider ids; then a deleted
    // row of the id (so the importer sees the user deleted it), then a deleted one under the
    // provider ids. The account key takes no part.
    std::shared_ptr<Transaction> getTransactionByImportId(
        const std::string& importId, int32_t importType,
        const std::shared_ptr<BaseObject>& onlineCategory, const std::string& accountKey);
    // Registered, live, visible transactions not imported by online banking, on the bank
    // transaction's local day, with its amount: for money in, an income into the account or a
    // transfer into it; for money out, an expense or a transfer out of it.
    TransactionList getDuplicateTransactionsForTransaction(const OBTransaction& loaded,
                                                           const std::shared_ptr<Balance>& balance);
    // Another registered, live, visible transaction of the same type, local day, account and
    // amount (the destination and its amount when there is one).
    TransactionPtr getTransferDuplicateOfTransaction(const Transaction& transaction);
    // The other half of a transfer between two bank accounts for a bank transaction arriving in
    // the account: an online-banking import of the opposite direction in another account with
    // the same amount on the same local day, or a transfer of that amount between another
    // account and this one (or whose other side is still empty). Candidates are read by date and
    // row id; the last decides: it is the answer when its other account is missing or in the
    // account's currency, else there is none.
    TransactionPtr getTransactionByOnlineTransfer(const OBTransaction& loaded,
                                                  const std::shared_ptr<Balance>& balance);
    // Of two categories, the one OFX imports with the same SIC code (payee) used last.
    std::shared_ptr<Categories> getLastCategoryByOfxTransactionsCategory2SIC(
        const std::string& category1, const std::string& category2, const std::string& sic);
    std::shared_ptr<Categories> getLastCategoryByOfxTransactionsCategory2PAYEE(
        const std::string& category1, const std::string& category2, const std::string& payee);
    // Of two categories, the one imports of every kind used last (keys the category logic does
    // not know are passed over).
    std::shared_ptr<Categories> getLastCategoryByOfxTransactions(const std::string& category1,
                                                                 const std::string& category2);
    // Of two categories, the one not-OFX, not-CSV imports with the provider category text used
    // last.
    std::shared_ptr<Categories> getLastCategoryByOnlineTransactionTransactions(
        const std::string& providerCategory, const std::string& firstCategory,
        const std::string& secondCategory);
    // Of two categories, the one imported (class 3) transactions used last (unknown keys passed
    // over).
    std::shared_ptr<Categories> getLastCategoryByOnlineTransactions(
        const std::string& firstCategory, const std::string& secondCategory);
    // OFX imports with a line of the category.
    int64_t ofxTransactionsArrayCountByCategory(const std::string& categoryKey);
    // The categories of the pair's income side that OFX imports with its line's SIC code
    // (payee) used, each once, in the statement's order; the payee form only among
    // `categoryArray` when one is given. Empty without a SIC code (payee).
    std::vector<std::shared_ptr<Categories>> getCategoryArrayByOfxTransactionSIC(
        const OfxTransaction& ofxTransaction);
    std::vector<std::shared_ptr<Categories>> getCategoryArrayByOfxTransactionPAYEE(
        const OfxTransaction& ofxTransaction,
        const std::optional<std::vector<std::shared_ptr<Categories>>>& categoryArray);
    // The class of the latest OFX import with the line's SIC code (payee); none without one.
    std::shared_ptr<ClassType> getClassTypeByOfxTransactionSIC(
        const OfxTransaction& ofxTransaction);
    std::shared_ptr<ClassType> getClassTypeByOfxTransactionPayee(
        const OfxTransaction& ofxTransaction);
    // The first account (`isIncome`) or second account, else its online-banking twin, of the
    // latest imported transfer naming either key on that side, as the first known account.
    std::shared_ptr<Balance> getLastBalanceByOnlineTransactions(const std::string& firstBalance,
                                                                const std::string& secondBalance,
                                                                bool isIncome);
    // OFX imports of the income kinds (1, 4, 5) or the expense kinds (0, 3, 6) paired with
    // their stored statement lines; pairs without one are dropped.
    std::vector<std::shared_ptr<OfxTransaction>> getOfxTransactionsArray(bool income);
    // Live, visible online-banking imports of the transaction's first account dated between the
    // start of the day two months before it and the end of the day two months after it (both
    // bounds strict), with their provider category records; those without one are dropped.
    std::vector<std::shared_ptr<OBTransaction>> getOnlineTransactionsForUpdateCategory(
        const Transaction& transaction);

protected:
    explicit TransactionImportMatching(TransactionLogic& logic) : TransactionCollaborator(logic) {}
};

}  // namespace orv
