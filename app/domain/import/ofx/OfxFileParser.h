#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/domain/import/ofx/OfxTokenizer.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

class Balance;
class BaseProvider;
class OfxFile;
class OfxTransaction;
class Payee;
class TransactionLogic;

// Reads one bank or credit-card statement file (OFX in its SGML or XML form, QFX the same) into
// statement-line pairs (OfxTransaction), each keyed for the import account and prepared as a
// ledger transaction, plus the statement's account id, account type, period and balance.
//
// The file goes through OfxTokenizer; the walk looks for a fixed set of elements in a fixed
// order (status, account, period, lines, balances; then the next statement of the file). A
// file that is refused or read to no normal end answers NO with the reason in lastError();
// the pairs of a failed parse are dropped. A refusal by the bank (a status code other than 0)
// names the bank's code and message; a file of balances without one line says so. A line
// whose posting date cannot be read (DTPOSTED missing, empty or impossible, and no DTAVAIL
// that reads) is kept without a date. Runs on the caller's thread; stopParsing may come
// from another thread at any time and makes the parse answer NO.
//
// The statement file records (".dictionaryOfHashOfxFiles.plist" in the documents folder) are
// read and written here too (OfxFileParserRecords.cpp): under one process lock, through a
// temporary file and a rename.
class OfxFileParser {
public:
    using PairList = std::vector<std::shared_ptr<OfxTransaction>>;

    // One statement of the file (a file may hold several: a checking and a card statement in
    // their message sets): its own account id, period, balance and lines.
    struct Statement {
        std::string accountId;
        std::string accountType;
        // A credit-card statement (its balance is what is owed, kept positive).
        bool creditCard = false;
        std::optional<fnd::Date> dateStart;
        std::optional<fnd::Date> dateEnd;
        // The statement balance as the file gives it (the available balance when it comes
        // first, else the ledger balance) and its date.
        double balance = 0;
        std::optional<fnd::Date> balanceDate;
        // The live account of the profile that carries the account id, when one does.
        std::shared_ptr<Balance> boundAccount;
        // The statement's lines, oldest first (lines without a date first).
        PairList transactions;
    };

    // Value tokens longer than this refuse the file.
    static constexpr size_t kMaxValueTokenBytes = 9999;

    // A parser of the file for the profile of `provider` (the open profile's when none is
    // given): its transaction logic is taken now, its currency symbols when first needed (an
    // amount that reads as none).
    explicit OfxFileParser(std::filesystem::path filePath,
                           std::shared_ptr<BaseProvider> provider = nullptr);
    ~OfxFileParser();

    // Reads the file; YES at a normal end. Also answers NO when stopped.
    bool parse();
    void stopParsing() { stop_.store(true); }
    bool isStopped() const { return stop_.load(); }

    const std::filesystem::path& filePath() const { return filePath_; }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string name) { fileName_ = std::move(name); }
    const std::optional<fnd::Date>& dateStart() const { return dateStart_; }
    const std::optional<fnd::Date>& dateEnd() const { return dateEnd_; }
    const std::string& accountId() const { return accountId_; }
    void setAccountId(std::string id) { accountId_ = std::move(id); }
    const std::string& accountType() const { return accountType_; }
    double availableBalanceSum() const { return availableBalanceSum_; }
    const std::optional<fnd::Date>& availableBalanceDate() const { return availableBalanceDate_; }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }
    const PairList& transactions() const { return transactions_; }
    // The statements of the last successful parse, in file order; every line of transactions()
    // is in exactly one of them. The account id, period and balance above are the last
    // statement's.
    const std::vector<Statement>& statements() const { return statements_; }
    void setTransactions(PairList pairs) { transactions_ = std::move(pairs); }
    bool imported() const { return imported_; }
    bool parsing() const { return parsing_.load(); }
    // Why the last parse answered NO; none after a success.
    const std::optional<OfxFailure>& lastError() const { return lastError_; }
    const std::vector<std::string>& currencySymbols() const;

    // The fallback import account: walking the pairs from the last, the statement-side account
    // of the first imported pair whose account is live and a cash account or credit card.
    std::shared_ptr<Balance> getOfxCashForTransactionsArray(const PairList& pairs) const;
    // Gives every repeated pair, and the first pair of its key, a unique key; the repeated
    // pairs' FITIDs get "#1", "#2", ... per FITID. Same pairs, same order.
    PairList progressRepeatedTransactionsFromArray(PairList pairs) const;
    // Prepares one read line: recognised as imported (the stored transaction, not selected),
    // or made a new income or expense with a positive amount, import marks, description,
    // import id and payee.
    std::shared_ptr<OfxTransaction> insertData(std::shared_ptr<OfxTransaction> pair);
    // The payee of a new line: the profile's payee named like the text; else, with dates,
    // the amount and masked card numbers left out of the text, the payee named like the rest;
    // else a new payee of the text when it held no such word; else none.
    void fillPayee(OfxTransaction& pair);

    // A statement amount: the last of "," and "." is the decimal point, a lone "," too.
    static double amountOfText(const std::string& text);

    // MARK: Statement file records

    // The record of the file at `path` (by the MD5 of its bytes); none without one.
    static std::optional<fnd::Value> getPreferenceForOFXFilePath(
        const std::filesystem::path& path);
    // Stores this parser's record: file name, statement account id, import account, period
    // and the flag.
    bool createPreferenceOfOFXFile(bool imported);
    // Stores a record under the MD5 of the documents folder's file it names; NO when the
    // records file cannot be read or written (it is then left as it was).
    static bool addFileToDictionaryOfHashs(const fnd::Value& record);
    // Quick scan of this parser's file into `file`: period, statement account id, and imported
    // when a stored OFX import carries one of its FITIDs under the statement's account id.
    void fillOfxFilePreferenceAndCreate(OfxFile& file);

private:
    class Walk;

    // insertData; `knownNew` when the line's key was just looked up and found no stored
    // transaction, so it is not asked again.
    std::shared_ptr<OfxTransaction> prepareLine(std::shared_ptr<OfxTransaction> pair,
                                                bool knownNew);

    std::filesystem::path filePath_;
    std::shared_ptr<BaseProvider> provider_;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    // Every locale's currency symbol, gathered once when first asked for.
    mutable std::once_flag currencySymbolsOnce_;
    mutable std::vector<std::string> currencySymbols_;
    std::string fileName_;
    std::optional<fnd::Date> dateStart_;
    std::optional<fnd::Date> dateEnd_;
    std::string accountId_;
    std::string accountType_;
    double availableBalanceSum_ = 0;
    std::optional<fnd::Date> availableBalanceDate_;
    std::shared_ptr<Balance> balance_;
    PairList transactions_;
    std::vector<Statement> statements_;
    bool imported_ = false;
    std::atomic<bool> parsing_{false};
    std::atomic<bool> stop_{false};
    std::optional<OfxFailure> lastError_;
    // While a parse runs: the profile's payee found for each text looked up (none kept too).
    // The profile is not changed by the parse, so a text is searched for once.
    std::optional<std::unordered_map<std::string, std::shared_ptr<Payee>>> payeeSearches_;
};

}  // namespace orv
