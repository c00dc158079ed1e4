// Building the line records: every data line of the file becomes a CsvTransaction.

#include "app/domain/import/csv/CsvFileParser.h"

#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/import/csv/CsvImportFields.h"
#include "app/domain/import/ofx/Csv.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace csv_building {

// Lines whose categories are looked for inside one read transaction.
constexpr size_t kLinesPerRead = 1000;

// The margin is absolute and tiny, about 2.2e-16, so an amount of 0.01 does not count as zero. It
// separates "no amount" from an amount and guards the division by a currency rate.
bool isZero(double value) { return std::fabs(value) < DBL_EPSILON; }

// An empty text also counts as blank, as the search finds nothing in it either.
bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// The part of an import id before a repeat's "#" suffix.
std::string baseOf(const std::string& importId) {
    // The plain id is an md5 text, so the first "#" can only begin a suffix: "H#K" gives "H", and
    // "H" stays "H".
    const size_t hash = importId.find('#');
    return hash == std::string::npos ? importId : importId.substr(0, hash);
}

// Gives callers a split to write to even when the list is empty, by adding one without a category.
std::shared_ptr<SplitTransaction> firstSplit(Transaction& transaction) {
    if (transaction.splitArray().empty()) {
        return transaction.addCategories(nullptr);
    }
    return transaction.splitArray().front();
}

}  // namespace csv_building

// The CSV imports the ledger holds, by the import id of their line without a repeat's suffix:
// the ids and transaction keys, the plain id first. Each build claims them line by line, so the
// copies of a repeated line find their own stored transactions.
struct CsvFileParser::StoredImports {
    struct Entry {
        std::string importId;
        std::string primaryKey;
        // The texts the import kept in the line's `csv` row.
        std::string description;
        std::string payee;
    };
    // Keyed by the plain id, so "H" and "H#K" share one list, in the order of the query.
    std::unordered_map<std::string, std::vector<Entry>> byBase;
    // For a plain id, the index of the next entry to try in its list, not the number of
    // transactions handed out.
    std::unordered_map<std::string, size_t> claimed;
};

// Starts from a new, empty StoredImports even without a provider, so the claims of an earlier
// build do not carry over into this one.
void CsvFileParser::loadStoredImports() {
    storedImports_ = std::make_unique<StoredImports>();
    if (!provider_) {
        return;
    }
    // The same rows the ledger's CSV matching answers: live, visible imports of type 2 that are
    // no opening balance or adjustment.
    StatementPtr statement = provider_->prepareStatement(
        "SELECT t.importId, t.primaryKey, c.description, c.payee FROM transactions t LEFT JOIN "
        "csv c ON c.primaryKey = t.importId WHERE t.importType = 2 AND t.isDeleted = 0 AND "
        "t.isHidden = 0 AND t.transactionType <> 7 AND t.transactionType <> 8 AND t.importId IS "
        "NOT NULL AND t.importId <> '' ORDER BY t.importId");
    // The loop tests `statement` before each step, while the columns are read and the statement is
    // finalized through this second handle.
    const StatementPtr keep = statement;
    while (statement && provider_->sqlite3_step(statement) == SQLITE_ROW) {
        std::string importId = statementColumnString(keep, 0);
        // The list is looked up before the id is moved into the entry; in the other order baseOf
        // would read a moved-from string.
        auto& list = storedImports_->byBase[csv_building::baseOf(importId)];
        StoredImports::Entry entry{std::move(importId), statementColumnString(keep, 1),
                                   statementColumnString(keep, 2), statementColumnString(keep, 3)};
        // Sorted by id, the plain id ("H") comes before its repeats ("H#...").
        list.push_back(std::move(entry));
    }
    if (keep) {
        provider_->sqlite_finalize(keep);
    }
}

// Hands out the stored copies of a line one after another. With "H" and "H#K" stored, the first
// line hashed to H gets "H", the second gets "H#K" and a third gets null, which makes it a new
// line. The texts are touched only when a transaction is returned.
std::shared_ptr<Transaction> CsvFileParser::claimStoredImport(const std::string& importId,
                                                              Csv& texts) {
    if (!storedImports_ || !provider_) {
        return nullptr;
    }
    auto found = storedImports_->byBase.find(importId);
    if (found == storedImports_->byBase.end()) {
        return nullptr;
    }
    // The first request for an id creates its counter at 0. It is a reference, so the steps below
    // move the stored counter.
    size_t& next = storedImports_->claimed[importId];
    auto transactions = provider_->getLogic<TransactionLogic>();
    while (transactions && next < found->second.size()) {
        // The counter moves on even when the transaction cannot be loaded, so an entry is tried at
        // most once per build.
        const auto& entry = found->second[next++];
        if (auto stored = transactions->getTransaction(entry.primaryKey)) {
            texts.setDescriptionText(entry.description);
            texts.setPayee(entry.payee);
            return stored;
        }
    }
    return nullptr;
}

// Runs the build in a fixed order: stored imports are loaded before the first line asks for one,
// records are built line by line, currencies are settled once the whole list is known, and
// categories are looked up last, when the sums are already converted.
CsvFileParser::Records CsvFileParser::configureTransactionArray() {
    OV_LOG_INFO("CsvFileParser: Start configure transactions array.");
    parseTimeFormat(dataForColumnWithTypeWithoutHeader(11));
    parseDateAndTime();
    parseAmount();
    loadStoredImports();
    // The set and its count are reset together: a count of 0 matches the empty record list, so
    // transactionByLineArray does not rebuild the set for the first line.
    usedImportIds_.clear();
    usedImportIdsCount_ = 0;

    Records records;
    // Runs parallel to the records: one text is added per kept record, so index i means the same
    // line in both lists.
    std::vector<std::string> currencyTexts;
    const int64_t currencyColumn = hasTypeOnSomeColumn(8) ? columnForType(8) : kNotFound;
    for (size_t row = hasHeader() ? 1 : 0; row < dataArray_.size(); ++row) {
        std::optional<std::string> line;
        // A row without a raw line gets no import id and can't be matched with a stored import.
        if (row < dataLineArray_.size()) {
            line = dataLineArray_[row];
        }
        auto record = transactionByLineArray(dataArray_[row], line, records);
        if (!record || !record->transaction()) {
            continue;
        }
        const auto& transaction = *record->transaction();
        // A line needs an account to be kept. For a transfer the second account alone is enough;
        // for other kinds it is not.
        const bool keep = transaction.cashFlow() ||
                          (transaction.transactionTypeIdentifier() == Transaction::kTransfer &&
                           transaction.secondCashFlow());
        if (!keep) {
            continue;
        }
        // Only kept lines reserve their id, so a dropped line does not force a suffix onto a later
        // copy of the same text.
        if (transaction.importId()) {
            usedImportIds_.insert(*transaction.importId());
        }
        records.push_back(std::move(record));
        // Must follow the push: transactionByLineArray compares this count with the list's size
        // and rebuilds the id set when they differ.
        usedImportIdsCount_ = records.size();
        if (currencyColumn != kNotFound && currencyColumn >= 0 &&
            static_cast<size_t>(currencyColumn) < dataArray_[row].size()) {
            currencyTexts.push_back(dataArray_[row][currencyColumn]);
        } else {
            // An empty text holds the place of a line too short to have the currency cell; without
            // it the later texts would slip onto the wrong records.
            currencyTexts.emplace_back();
        }
    }

    if (currencyColumn != kNotFound) {
        convertCurrencies(records, currencyTexts);
    }

    // Categories are looked up only when the file has no category column but has a payee or a
    // description to go by.
    if (!hasTypeOnSomeColumn(1) && (hasTypeOnSomeColumn(7) || hasTypeOnSomeColumn(6))) {
        // Lines of one payee, or of one description, ask the ledger once.
        finderMemo_ = std::make_shared<FinderMemo>();
        // The look-ups of a run of lines share one read transaction: the database is locked
        // for reading once per run instead of once per query, and other users of the
        // connection get their turn between runs. Nothing is written inside.
        size_t linesInRead = 0;
        // The guard below holds a reference to this flag, so it sees the value at the moment the
        // block is left.
        bool reading = false;
        // However the loop ends, the read is ended and the answers are dropped.
        struct EndOfLookUps {
            // Ends the last, unfinished run. With 2500 look-ups the loop commits after 1000 and
            // 2000, and the remaining 500 are ended here; with exactly 2000 no read is open any
            // more.
            ~EndOfLookUps() {
                if (reading) {
                    provider->commitTransaction();
                }
                memo.reset();
            }
            const bool& reading;
            BaseProvider* provider;
            std::shared_ptr<FinderMemo>& memo;
        } endOfLookUps{reading, provider_.get(), finderMemo_};
        for (const auto& record : records) {
            const auto& transaction = record->transaction();
            // Stored transactions keep the categories they have, and so does a line that already
            // has one. Neither counts towards the run.
            if (record->imported() || transaction->firstCategoryInSplit()) {
                continue;
            }
            if (!reading) {
                // If the read can't be started, the look-up goes on without it and the next line
                // tries again.
                reading = provider_ && provider_->beginTransaction();
                linesInRead = 0;
            }
            auto category = findCategoryByTransaction(*record);
            // The counter rises only while a read is open. The commit comes before the category is
            // set on the split, so the run covers the look-up alone.
            if (reading && ++linesInRead == csv_building::kLinesPerRead) {
                provider_->commitTransaction();
                reading = false;
            }
            if (!category) {
                continue;
            }
            if (!transaction->splitArray().empty()) {
                const auto& split = transaction->splitArray().front();
                split->setCategory(category);
                // The split takes the transaction's sum as it stands now, after convertCurrencies,
                // so both stay in the account's currency.
                split->setSum(transaction->sum());
            } else {
                transaction->addCategories(category)->setSum(transaction->sum());
            }
        }
    }
    // From here on claimStoredImport finds nothing, so a line built outside a build is treated as
    // new until loadStoredImports runs again.
    storedImports_.reset();
    // The kept list shares its record objects with the returned one, so a change to a record shows
    // in both.
    lastBuild_ = records;
    OV_LOG_INFO("CsvFileParser: End configure transactions array.");
    return records;
}

// Works in two passes that can't be merged: the first settles the currencies of the accounts made
// by the import, the second converts amounts into them. Converting earlier could use a currency
// that a later line still changes. Both lists must have the same length, as they are read by one
// index.
void CsvFileParser::convertCurrencies(const Records& records,
                                      const std::vector<std::string>& currencyTexts) {
    auto currencies = provider_ ? provider_->getLogic<CurrencyLogic>() : nullptr;
    if (!currencies) {
        return;
    }
    std::unordered_map<std::string, std::shared_ptr<Currency>> known;
    // Asks the ledger once per distinct text. A text without a currency is remembered as null, so
    // it isn't asked again either.
    auto currencyOf = [&](const std::string& text) -> std::shared_ptr<Currency> {
        if (text.empty()) {
            return nullptr;
        }
        auto found = known.find(text);
        if (found == known.end()) {
            found = known.emplace(text, currencies->getCurrency(text)).first;
        }
        return found->second;
    };
    // Created accounts are filed under their name plus "4", for both account columns. The pointers
    // are compared too, so another account that merely has the same name does not pass.
    auto madeHere = [this](const std::shared_ptr<Balance>& account) {
        if (!account) {
            return false;
        }
        auto found = createdDataDictionary_.find(account->name() + "4");
        return found != createdDataDictionary_.end() && found->second == account;
    };
    std::shared_ptr<Currency> defaultCurrency;
    if (auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider_)) {
        defaultCurrency = std::dynamic_pointer_cast<Currency>(database->defaultCurrency());
    }

    // An account made by this import keeps its lines' currency when they agree; lines naming
    // different currencies give it the default currency.
    std::unordered_set<const Balance*> settled;
    for (size_t i = 0; i < records.size(); ++i) {
        auto currency = currencyOf(currencyTexts[i]);
        if (!currency || records[i]->imported()) {
            continue;
        }
        const auto& transaction = records[i]->transaction();
        for (const auto& account : {transaction->cashFlow(), transaction->secondCashFlow()}) {
            // Once an account is settled, further lines can't change it; otherwise they would be
            // compared with the default currency just given.
            if (!madeHere(account) || settled.count(account.get())) {
                continue;
            }
            // insertObject overwrites a made account's currency as lines come in, so it now holds
            // the latest one. With lines in EUR and then USD on one account it holds USD; the EUR
            // line differs here, and the account gets the default currency.
            const auto own = account->currency();
            const std::string ownKey = own ? fnd::UnicodeString::lowercase(own->key()) : "";
            if (ownKey != fnd::UnicodeString::lowercase(currencyTexts[i])) {
                if (defaultCurrency) {
                    account->setCurrency(defaultCurrency);
                }
                // Marked even when there is no default currency; the account then keeps the
                // currency it has.
                settled.insert(account.get());
            }
        }
    }

    // Amounts in another currency than their account's are converted by the two rates.
    for (size_t i = 0; i < records.size(); ++i) {
        auto currency = currencyOf(currencyTexts[i]);
        // Stored transactions keep their amounts, a line without a known currency is taken to be
        // in its account's, and a zero rate would divide by zero below.
        if (!currency || records[i]->imported() || csv_building::isZero(currency->rate())) {
            continue;
        }
        const auto& transaction = records[i]->transaction();
        auto account = transaction->cashFlow();
        if (account && account->currency() && !account->currency()->isEqualToCurrency(*currency)) {
            // Multiplies by the account's rate and divides by the line's: 100 in a currency of
            // rate 2, on an account of rate 1, becomes 100 * 1 / 2 = 50.
            const double sum = transaction->sum() * account->currency()->rate() / currency->rate();
            csv_building::firstSplit(*transaction)->setSum(sum);
            transaction->setSum(sum);
        }
        // The second side is converted by its own account's rate, so the two sums of a transfer
        // between accounts of different currencies may end up different.
        auto second = transaction->secondCashFlow();
        if (second && second->currency() && !second->currency()->isEqualToCurrency(*currency)) {
            transaction->setSecondSum(transaction->secondSum() * second->currency()->rate() /
                                      currency->rate());
        }
    }
}

CsvFileParser::Records CsvFileParser::prepareToImport() {
    (void)needSelectDateType();
    // The answer of the call above is dropped: the build runs whatever it says.
    return configureTransactionArray();
}

// Builds one record in stages. A stored copy is claimed first and ends the work. Otherwise the
// line gets its import id, simple cells are inserted in column order, and the cells that depend on
// others are collected and inserted afterwards: defaults, then amounts, then texts. Last, a
// transfer gets its missing side filled in.
std::shared_ptr<CsvTransaction> CsvFileParser::transactionByLineArray(
    const std::vector<std::string>& fields, const std::optional<std::string>& lineString,
    const Records& otherTransactions) {
    if (fields.empty()) {
        return nullptr;
    }
    auto record = CsvImportFields::makeCsvTransaction();
    auto transaction = record->transaction();
    std::optional<std::string> importId;
    if (lineString) {
        // The hash covers the raw line, so two lines share an id only if their texts match in
        // full, spacing included.
        importId = HashFunctions::md5(*lineString);
        // A claimed line keeps the texts stored with it: the look-alike test on the preview
        // compares them.
        if (auto stored = claimStoredImport(*importId, *CsvImportFields::csvOf(*record))) {
            // The stored transaction replaces the new one and the method returns, so none of the
            // line's cells can overwrite what the ledger holds.
            record->setTransaction(stored);
            record->setImported(true);
            record->setIsIncome(stored->isIncome());
            return record;
        }
        // The set of ids in use answers for the records kept so far; rebuilt when the caller
        // hands other records than the build's own.
        if (usedImportIdsCount_ != otherTransactions.size()) {
            usedImportIds_.clear();
            for (const auto& other : otherTransactions) {
                if (other && other->transaction() && other->transaction()->importId()) {
                    usedImportIds_.insert(*other->transaction()->importId());
                }
            }
            usedImportIdsCount_ = otherTransactions.size();
        }
        // A repeated line, or one whose plain id a stored copy holds, gets an id of its own.
        const bool storedPlain = storedImports_ && storedImports_->byBase.count(*importId);
        // The suffix keeps ids apart while baseOf can still find the shared part: a second line
        // "H" becomes "H#" plus a new key, and a later build lists it under "H" again.
        if (usedImportIds_.count(*importId) || storedPlain) {
            *importId += "#" + BaseObject::generateNewPrimaryKey();
        }
        transaction->setImportId(importId);
    }
    // Gives the sum and the category a split to go to from the start. A second account removes it
    // again, see type 5 in insertObject.
    transaction->addCategories(nullptr);

    std::map<int32_t, double> numbers;
    std::map<int32_t, std::string> texts;
    std::map<int32_t, std::string> amountTexts;
    bool dateRead = false;
    // Cells beyond the known column types, and types beyond a short line's cells, are ignored.
    const size_t columns = std::min(fields.size(), dataTypeArray_.size());
    for (size_t column = 0; column < columns; ++column) {
        const int32_t type = dataTypeArray_[column];
        const std::string& text = fields[column];
        if (type == 0 || csv_building::isBlank(text)) {
            continue;
        }
        switch (type) {
            // Held back, since each depends on another field: the category on the income flag, the
            // currency on the accounts, the time on the date. The second account waits because it
            // drops the splits.
            case 1:
            case 5:
            case 8:
            case 11:
                texts[type] = text;
                break;
            case 2:
            case 12:
            case 14:
            case 15: {
                const auto found = parsedAmounts_.find(text);
                // An amount missing from the parsed ones counts as 0, and amountNotRead then
                // decides whether that is a problem to report.
                const double value = found != parsedAmounts_.end() ? found->second : 0;
                if (found != parsedAmounts_.end() ? unreadAmounts_.contains(text)
                                                  : amountNotRead(text)) {
                    record->addProblem(CsvTransaction::kProblemAmountUnread);
                }
                // A zero in the expense or income column is left out, or it would overwrite the
                // other column: with expense 25 and income 0.00, inserting the 0 would leave an
                // income of 0.
                if ((type != 14 && type != 15) || !csv_building::isZero(value)) {
                    numbers[type] = value;
                }
                break;
            }
            case 3:
                // The flag only serves the problem report; the cell is inserted either way.
                dateRead = dateForString(text).has_value();
                insertValue(text, record, type);
                break;
            default:
                insertValue(text, record, type);
                break;
        }
    }
    // Also reached when the date cell is blank or lies beyond the end of the line, as the flag
    // then stays false.
    if (hasTypeOnSomeColumn(3) && !dateRead) {
        record->addProblem(CsvTransaction::kProblemDateUnread);
    }
    // A line whose amount cell is blank has no amount, not an amount of 0.00: with an amount
    // column its cell, with expense and income columns one of the two, must hold one.
    auto blankAt = [&](int32_t type) {
        // A missing column is not blank; a column the line is too short to reach is.
        const int64_t column = columnForType(type);
        return column != kNotFound && column >= 0 &&
               (static_cast<size_t>(column) >= fields.size() ||
                csv_building::isBlank(fields[static_cast<size_t>(column)]));
    };
    const bool pair = hasTypeOnSomeColumn(14) || hasTypeOnSomeColumn(15);
    // The amount column decides alone if there is one. Otherwise expense "12" with a blank income
    // is fine, while two blank cells are a problem; if the file has just one of the pair, that one
    // must be filled.
    if ((hasTypeOnSomeColumn(2) && blankAt(2)) ||
        (!hasTypeOnSomeColumn(2) && pair && (!hasTypeOnSomeColumn(14) || blankAt(14)) &&
         (!hasTypeOnSomeColumn(15) || blankAt(15)))) {
        record->addProblem(CsvTransaction::kProblemAmountUnread);
    }

    // Fills in the account and date chosen for the whole file where no column gives them. This
    // comes before the texts, because the currency needs the account and the time needs the date.
    for (int32_t type : missingRequiredTypesForInsert()) {
        switch (type) {
            case 4:
                insertObject(fnd::ObjectPtr(missingData_.account), record, type);
                break;
            case 3:
                if (missingData_.date) {
                    insertObject(*missingData_.date, record, type);
                }
                break;
            case 5:
                // Inserting a second account turns the line into a transfer, so the default one is
                // used only for a line that is a transfer already or carries a second amount.
                if (transaction->transactionTypeIdentifier() == Transaction::kTransfer ||
                    numbers.count(12)) {
                    insertObject(fnd::ObjectPtr(missingData_.secondAccount), record, type);
                }
                break;
            default:
                break;
        }
    }
    // The amounts go in before the category because they can set the income flag by which it is
    // found. If expense and income both hold a value, 15 comes last and its sum stays.
    for (int32_t type : {2, 12, 14, 15}) {
        if (auto found = numbers.find(type); found != numbers.end()) {
            insertObject(found->second, record, type);
        }
    }
    // The second account is last on purpose: it clears the splits, and with them a category
    // inserted just before.
    for (int32_t type : {1, 8, 11, 5}) {
        if (auto found = texts.find(type); found != texts.end()) {
            insertValue(found->second, record, type);
        }
    }
    if (transaction->description() == " ") {
        transaction->setDescription("");
    }

    if (transaction->transactionTypeIdentifier() == Transaction::kTransfer) {
        auto swap = [&transaction] {
            auto first = transaction->cashFlow();
            transaction->setCashFlow(transaction->secondCashFlow());
            transaction->setSecondCashFlow(first);
        };
        // Without a second amount both sides of the transfer get the same sum.
        if (!hasTypeOnSomeColumn(12) && csv_building::isZero(transaction->secondSum())) {
            transaction->setSecondSum(transaction->sum());
            // `numbers` still has the sign that the sum may have lost. With A chosen for the file,
            // B in the cell and +50, the accounts A and B change places to B and A; with -50 they
            // stay.
            if (!hasTypeOnSomeColumn(4) && hasTypeOnSomeColumn(5) && numbers.count(2) &&
                numbers[2] > 0) {
                swap();
            }
        } else if (!hasTypeOnSomeColumn(2) && !hasTypeOnSomeColumn(14) &&
                   !hasTypeOnSomeColumn(15) && csv_building::isZero(transaction->sum())) {
            transaction->setSum(transaction->secondSum());
            // The mirror case: only the first account comes from a column and only the second
            // amount is given, so its sign decides about the exchange.
            if (!hasTypeOnSomeColumn(5) && hasTypeOnSomeColumn(4) && numbers.count(12) &&
                numbers[12] > 0) {
                swap();
            }
        }
    }
    return record;
}

// Turns a cell's text into the kind of object its type needs and passes it to insertObject. A name
// that valuesDictionary_ doesn't list is dropped without a problem being recorded.
void CsvFileParser::insertValue(const std::string& text,
                                const std::shared_ptr<CsvTransaction>& record, int32_t type) {
    if (text.empty() || !record) {
        return;
    }
    CsvFieldObject object;
    switch (type) {
        case 1:
        case 4:
        case 5:
        case 7:
        case 10:
        case 13: {
            const auto dictionary = valuesDictionary_.find(type);
            if (dictionary == valuesDictionary_.end()) {
                return;
            }
            // Income categories are listed under a longer key, so one name can stand for an income
            // and an expense category. The record's income flag must therefore be set before its
            // category is inserted.
            const bool income = type == 1 && record->isIncome();
            const auto entry = dictionary->second.find(income ? text + kIncomeCategoryKey : text);
            if (entry == dictionary->second.end()) {
                return;
            }
            fnd::ObjectPtr value = entry->second;
            // A listed name without an object is one to create. The result is not written back
            // here; later lines get the same object through createdDataDictionary_.
            if (!value) {
                value = createObjectWithNameIfNeed(text, type, record->isIncome());
            }
            if (type == 1) {
                auto category = std::dynamic_pointer_cast<Categories>(value);
                // A category of the other direction is refused: flow type 1 goes with income, any
                // other with expense.
                if (!category || (category->flowType() == 1) != record->isIncome()) {
                    return;
                }
                if (auto csv = CsvImportFields::csvOf(*record)) {
                    csv->setCategoryName(text);
                }
            }
            object = value;
            break;
        }
        case 3:
            object = parseDateString(text);
            break;
        case 8: {
            auto currencies = provider_ ? provider_->getLogic<CurrencyLogic>() : nullptr;
            auto currency = currencies ? currencies->getCurrency(text) : nullptr;
            // The key must equal the cell's text exactly, so a currency found under a different
            // spelling is not used.
            if (!currency || currency->key() != text) {
                return;
            }
            object = fnd::ObjectPtr(currency);
            break;
        }
        case 11:
            object = parseTimeString(text);
            break;
        default:
            object = text;
            break;
    }
    insertObject(object, record, type);
}

// Writes one typed value into the record. The alternative held must suit the type: 1, 4, 5, 7, 8,
// 10 and 13 read an object pointer directly, 2, 11, 12, 14 and 15 read a number, and 6 and 9 a
// text.
void CsvFileParser::insertObject(const CsvFieldObject& object,
                                 const std::shared_ptr<CsvTransaction>& record, int32_t type) {
    if (std::holds_alternative<std::monostate>(object) || !record || !record->transaction()) {
        return;
    }
    const fnd::ObjectPtr* item = std::get_if<fnd::ObjectPtr>(&object);
    // A default that was not chosen arrives as a null object and leaves the field as it is.
    if (item && !*item) {
        return;
    }
    auto& transaction = *record->transaction();
    double number = 0;
    if (const double* value = std::get_if<double>(&object)) {
        number = *value;
    }
    const std::string* text = std::get_if<std::string>(&object);
    auto csv = CsvImportFields::csvOf(*record);
    // With a type column the kind comes from that column, so amounts do not change it.
    const bool typeColumn = hasTypeOnSomeColumn(13);
    auto setKindByIncome = [&] {
        if (!typeColumn) {
            setKind(transaction, record->isIncome() ? Transaction::kIncome : Transaction::kExpense);
        }
    };

    switch (type) {
        case 1:
            if (auto category = std::dynamic_pointer_cast<Categories>(*item)) {
                csv_building::firstSplit(transaction)->setCategory(category);
            }
            break;
        case 2: {
            double value = number;
            // Without a type column the sign becomes the direction: -12.5 is stored as an expense
            // of 12.5, and 0 counts as income. With one, the value keeps its sign.
            if (!typeColumn) {
                record->setIsIncome(value >= 0);
                value = std::fabs(value);
            }
            csv_building::firstSplit(transaction)->setSum(value);
            transaction.setSum(value);
            if (transaction.transactionTypeIdentifier() == Transaction::kTransfer &&
                !hasTypeOnSomeColumn(12)) {
                transaction.setSecondSum(value);
            }
            setKindByIncome();
            break;
        }
        case 3:
            if (const fnd::Date* date = std::get_if<fnd::Date>(&object)) {
                transaction.setDate(*date);
            } else {
                // A value that is present but holds no date falls back to the current time.
                transaction.setDate(fnd::Date::now());
            }
            break;
        case 4:
            transaction.setCashFlow(std::dynamic_pointer_cast<Balance>(*item));
            break;
        case 5:
            // A transfer carries no category, so its splits go before the kind changes.
            while (!transaction.splitArray().empty()) {
                transaction.removeSplitTransaction(transaction.splitArray().back());
            }
            setKind(transaction, Transaction::kTransfer);
            transaction.setSecondCashFlow(std::dynamic_pointer_cast<Balance>(*item));
            break;
        case 6:
            if (text) {
                // Several description columns add up in column order: "Shop" and "Berlin" become
                // two lines of one description. The csv texts are set to the joined text each
                // time.
                transaction.setDescription(transaction.description().empty()
                                               ? *text
                                               : transaction.description() + "\n" + *text);
                transaction.setCsvDescription(transaction.description());
                if (csv) {
                    csv->setDescriptionText(transaction.description());
                }
            }
            break;
        case 7:
            if (auto payee = std::dynamic_pointer_cast<Payee>(*item)) {
                transaction.setPayee(payee);
                // The payee object keeps its spelling; only the two csv copies are lowercased.
                const std::string lower = fnd::UnicodeString::lowercase(payee->name());
                if (csv) {
                    csv->setPayee(lower);
                }
                transaction.setCsvPayee(lower);
            }
            break;
        case 8:
            if (auto currency = std::dynamic_pointer_cast<Currency>(*item)) {
                // Only accounts made by this import take the line's currency. Others keep theirs,
                // and convertCurrencies adapts the amount instead.
                for (const auto& account : {transaction.cashFlow(), transaction.secondCashFlow()}) {
                    if (!account) {
                        continue;
                    }
                    auto made = createdDataDictionary_.find(account->name() + "4");
                    if (made != createdDataDictionary_.end() && made->second == account) {
                        account->setCurrency(currency);
                    }
                }
            }
            break;
        case 9:
            if (text) {
                transaction.setCheckNumber(*text);
            }
            break;
        case 10:
            transaction.setClassType(std::dynamic_pointer_cast<ClassType>(*item));
            break;
        case 11:
            // The time is added to the date already set, so the date must be inserted first;
            // without one the time is dropped.
            if (transaction.date()) {
                transaction.setDate(transaction.date()->addingTimeInterval(number));
            }
            break;
        case 12:
            // The second amount sets the income flag but, unlike the other amounts, not the
            // transaction's kind.
            record->setIsIncome(number >= 0);
            transaction.setSecondSum(std::fabs(number));
            break;
        case 13:
            if (auto kind = std::dynamic_pointer_cast<TransactionType>(*item)) {
                transaction.setTransactionType(kind);
                record->setIsIncome(kind->isIncome());
            }
            break;
        case 14:
        case 15:
            if (!typeColumn) {
                // The column gives the direction, not the sign: 30 and -30 in the expense column
                // are both an expense of 30.
                record->setIsIncome(type == 15);
            }
            csv_building::firstSplit(transaction)->setSum(std::fabs(number));
            transaction.setSum(std::fabs(number));
            setKindByIncome();
            break;
        default:
            return;
    }
    // A line a cell: left out of the written log (a statement of 50,000 lines wrote a quarter
    // of a million of them while it was built).
    OV_LOG_DEBUG("CsvFileParser: Insert object to '" + transaction.primaryKey() + "' at '" +
                 CsvImportFields::nameForParameter(type) + "' type.");
}

// Creates an object for a name once and returns the same one afterwards. Both account columns
// share the ending "4": "Cash" is filed as "Cash4" from either, so transfers and plain lines meet
// in one account. Other types give null.
fnd::ObjectPtr CsvFileParser::createObjectWithNameIfNeed(const std::string& name, int32_t type,
                                                         bool isIncome) {
    const std::string key = name + (type == 1 && isIncome ? kIncomeCategoryKey : "") +
                            std::to_string(type == 5 ? 4 : type);
    if (auto found = createdDataDictionary_.find(key); found != createdDataDictionary_.end()) {
        return found->second;
    }
    fnd::ObjectPtr made;
    switch (type) {
        case 4:
        case 5: {
            auto account = Balance::create();
            account->setBalanceType(Balance::kCashFlow);
            account->setName(name);
            made = account;
            break;
        }
        case 1: {
            auto category = Categories::create();
            // These values must match the check in insertValue, which takes 1 as income.
            category->setFlowType(isIncome ? 1 : 2);
            category->setName(name);
            made = category;
            break;
        }
        case 7: {
            auto payee = Payee::create();
            payee->setName(name);
            made = payee;
            break;
        }
        case 10: {
            auto item = ClassType::create();
            item->setName(name);
            made = item;
            break;
        }
        default:
            break;
    }
    OV_LOG_INFO("CsvFileParser: Need create object of '" + CsvImportFields::nameForParameter(type) +
                "' type to database");
    // Null is not filed, so the dictionary holds real objects only.
    if (made) {
        createdDataDictionary_[key] = made;
    }
    return made;
}

// Sets the kind through its ledger object, looked up once per identifier. A failed look-up is
// remembered as null too, and the bare identifier is then set instead.
void CsvFileParser::setKind(Transaction& transaction, int32_t identifier) {
    auto found = kinds_.find(identifier);
    if (found == kinds_.end()) {
        auto kinds = provider_ ? provider_->getLogic<TransactionTypeLogic>() : nullptr;
        found = kinds_.emplace(identifier, kinds ? kinds->getTransactionTypeByIdentifier(identifier)
                                                 : nullptr)
                    .first;
    }
    if (auto kind = std::dynamic_pointer_cast<TransactionType>(found->second)) {
        transaction.setTransactionType(kind);
    } else {
        transaction.setTransactionTypeIdentifier(identifier);
    }
}

// Applies the account chosen for the whole file to a single record; an account column, where there
// is one, takes precedence and the record stays as it is.
void CsvFileParser::insertCashFlowToTransactionIfNeed(
    const std::shared_ptr<CsvTransaction>& record) {
    if (!hasTypeOnSomeColumn(4) && missingData_.account) {
        insertObject(fnd::ObjectPtr(missingData_.account), record, 4);
    }
}

}  // namespace orv
