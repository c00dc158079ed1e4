// TransactionFeeds: the two walks over every registered transaction that feed the system search
// index and the watch. Rows are read by column straight from one statement, without the
// logic's caches; accounts, classes, payees and categories come from their logics' caches.

#include <sqlite3.h>

#include <algorithm>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/transactions/SplitTransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace transaction_feeds {

// One row of the walk, with the records its keys name (none for an empty or unknown key).
struct FeedRow {
    std::string key;
    double sum = 0;
    std::string description;
    fnd::Date date;
    int32_t type = 0;
    // Null when the column is empty or names no known account, so the walks test each before use.
    std::shared_ptr<Balance> cashFlow, secondCashFlow, assets, liabilities;
    double secondSum = 0;
    std::shared_ptr<BaseObject> classType;
    double principal = 0;
    double extraPayment = 0;
    std::shared_ptr<BaseObject> payee;
    bool isBalanceChange = false;
    std::string checkNumber;
    // Stand in for cashFlow and secondCashFlow when those are null; in the search text obSum and
    // obSecondSum then replace sum and secondSum.
    std::shared_ptr<Balance> obCashFlow, obSecondCashFlow;
    double obSum = 0;
    double obSecondSum = 0;
    std::string typeName;
    SplitTransactionLogic::LineList lines;
};

// The logics a walk looks records up in, asked for once.
struct FeedLookups {
    // The helpers below test these pointers before use and give null or a fallback when a logic is
    // missing.
    std::shared_ptr<BalanceLogic> balances;
    std::shared_ptr<ClassTypeLogic> classes;
    std::shared_ptr<PayeeLogic> payees;
    std::shared_ptr<TransactionTypeLogic> types;
    std::shared_ptr<SplitTransactionLogic> lines;
    std::shared_ptr<Currency> defaultCurrency;

    explicit FeedLookups(BaseProvider& owner)
        : balances(owner.getLogic<BalanceLogic>()),
          classes(owner.getLogic<ClassTypeLogic>()),
          payees(owner.getLogic<PayeeLogic>()),
          types(owner.getLogic<TransactionTypeLogic>()),
          lines(owner.getLogic<SplitTransactionLogic>()) {
        // Serves as the currency of a row that names no first account, asset or liability.
        if (auto currencies = owner.getLogic<CurrencyLogic>()) {
            defaultCurrency = currencies->getDefaultCurrency();
        }
    }

    std::shared_ptr<Balance> account(const std::string& key) const {
        return balances && !key.empty() ? balances->sharedAccount(key) : nullptr;
    }
    // Shared by classes and payees, hence the logic as a parameter. The cast gives null if the
    // record found is of another kind, so the caller sees it as missing.
    static std::shared_ptr<BaseObject> item(const std::shared_ptr<GuideItemLogic>& logic,
                                            const std::string& key) {
        return logic && !key.empty() ? std::dynamic_pointer_cast<BaseObject>(logic->getObject(key))
                                     : nullptr;
    }
    // Prefers the name from TransactionTypeLogic and falls back on the model's own type when the
    // logic or its record is missing.
    std::string typeName(int32_t identifier) const {
        auto type = types ? types->getTransactionTypeByIdentifier(identifier) : nullptr;
        return type ? type->name() : TransactionType::typeWithIdentifier(identifier)->name();
    }
};

// name() is reached through BaseSyncObject; a null record or one of another class gives an empty
// string, which appendWord then leaves out.
std::string nameOf(const std::shared_ptr<BaseObject>& record) {
    auto named = std::dynamic_pointer_cast<BaseSyncObject>(record);
    return named ? named->name() : std::string();
}

// The numbers are zero-based column positions in the transactions table and hold only while SELECT
// * keeps that order. A column inserted in the middle would shift every later one and give wrong
// values without an error; a new one at the end does no harm.
FeedRow readRow(const StatementPtr& s, const FeedLookups& lookups, bool withLines) {
    FeedRow row;
    row.key = statementColumnString(s, 0);
    row.sum = statementColumnDouble(s, 1);
    row.description = statementColumnString(s, 2);
    row.date = fnd::Date(statementColumnDouble(s, 3));
    row.type = statementColumnInt(s, 4);
    row.cashFlow = lookups.account(statementColumnString(s, 5));
    row.secondCashFlow = lookups.account(statementColumnString(s, 6));
    row.assets = lookups.account(statementColumnString(s, 7));
    row.liabilities = lookups.account(statementColumnString(s, 8));
    row.secondSum = statementColumnDouble(s, 9);
    row.classType = FeedLookups::item(lookups.classes, statementColumnString(s, 10));
    row.principal = statementColumnDouble(s, 12);
    row.extraPayment = statementColumnDouble(s, 13);
    row.payee = FeedLookups::item(lookups.payees, statementColumnString(s, 14));
    row.isBalanceChange = statementColumnInt(s, 16) != 0;
    row.checkNumber = statementColumnString(s, 23);
    row.obCashFlow = lookups.account(statementColumnString(s, 28));
    row.obSecondCashFlow = lookups.account(statementColumnString(s, 29));
    row.obSum = statementColumnDouble(s, 30);
    row.obSecondSum = statementColumnDouble(s, 31);
    row.typeName = lookups.typeName(row.type);
    // Loading the lines means one more lookup per row, so a walk that has no use for them can
    // leave it out.
    if (withLines && lookups.lines) {
        row.lines = lookups.lines->splitArrayWithTransactionPrimaryKey(row.key);
    }
    return row;
}

// "A > B" with the online-banking accounts standing in and "..." for a missing side.
std::string transferName(const FeedRow& row) {
    // The row's own account comes first, then the online one, then dots. A row with wallet on the
    // first side and nothing on the second reads "wallet > ...".
    auto side = [](const std::shared_ptr<Balance>& account,
                   const std::shared_ptr<Balance>& online) -> std::string {
        if (account) {
            return account->name();
        }
        return online ? online->name() : "...";
    };
    return side(row.cashFlow, row.obCashFlow) + " > " +
           side(row.secondCashFlow, row.obSecondCashFlow);
}

// The lines' category names in line order, the type's name for a line without one.
std::string categoryNames(const FeedRow& row) {
    std::string names;
    // The position, not the text, decides about the comma, so a line without a category still
    // takes its place: with a type named Expense, "food, Expense". No lines give an empty string.
    for (size_t i = 0; i < row.lines.size(); ++i) {
        const auto& category = row.lines[i] ? row.lines[i]->category() : nullptr;
        names += category ? category->name() : row.typeName;
        if (i + 1 < row.lines.size()) {
            names += ", ";
        }
    }
    return names;
}

// Puts one space between words and adds nothing for an empty one, so "#12", "" and "lunch" become
// "#12 lunch".
void appendWord(std::string& text, const std::string& word) {
    if (word.empty()) {
        return;
    }
    text += (text.empty() ? "" : " ") + word;
}

void addKeyword(std::vector<std::string>& keywords, const std::string& word) {
    if (std::find(keywords.begin(), keywords.end(), word) == keywords.end()) {
        keywords.push_back(word);
    }
}

// Steps the rows of `where`, handing each to `visit` until it asks to stop.
void walkRows(BaseProvider& owner, const std::string& where,
              const std::function<bool(const StatementPtr&)>& visit) {
    // Whole rows, read by column position in the table's layout.
    StatementPtr statement = owner.prepareStatement("SELECT * FROM `transactions` WHERE " + where);
    const StatementPtr keep = statement;
    // A null statement skips the loop, and any result other than a row ends it, an error just like
    // the end of the data.
    while (statement && owner.sqlite3_step(statement) == SQLITE_ROW) {
        if (!visit(keep)) {
            break;
        }
    }
    // Reached after a full walk and after an early stop alike, since a visitor that stops merely
    // leaves the loop.
    owner.sqlite_finalize(keep);
}

}  // namespace transaction_feeds

namespace tfeeds = transaction_feeds;

void TransactionFeeds::enumerateAllTransactionsUsingBlock(const SearchIndexBlock& block) {
    auto owner = logic_.provider();
    if (!owner || !block) {
        return;
    }
    // Built once ahead of the walk, so the provider is not asked for its logics again on every
    // row.
    const tfeeds::FeedLookups lookups(*owner);
    auto formatter = OVDateFormatters::dateFormatterShortDateShortTime();
    // Types 7 and 8 are left out here, whereas the watch walk lets them through.
    tfeeds::walkRows(
        *owner,
        "(`transactionClassType`=0 OR `transactionClassType`=3) AND (`transactionType`<> 7 AND "
        "`transactionType`<> 8) AND isDeleted=0",
        [&](const StatementPtr& statement) {
            const tfeeds::FeedRow row = tfeeds::readRow(statement, lookups, true);
            // The note collects check number, payee and description in that order, for example
            // "#12 Shop lunch"; missing parts leave no gap.
            std::string note = row.checkNumber.empty() ? "" : "#" + row.checkNumber;
            tfeeds::appendWord(note, tfeeds::nameOf(row.payee));
            tfeeds::appendWord(note, row.description);
            const std::string dateText = formatter ? formatter->stringFromDate(row.date) : "";

            // The currency follows the first account found: cash flow, online account, asset,
            // liability, else the default. The sum changes only for the online account, which has
            // an amount of its own in obSum.
            std::shared_ptr<Currency> firstCurrency = lookups.defaultCurrency;
            double firstSum = row.sum;
            if (row.cashFlow) {
                firstCurrency = row.cashFlow->currency();
            } else if (row.obCashFlow) {
                firstCurrency = row.obCashFlow->currency();
                firstSum = row.obSum;
            } else if (row.assets) {
                firstCurrency = row.assets->currency();
            } else if (row.liabilities) {
                firstCurrency = row.liabilities->currency();
            }
            // Without a second account the second amount is written in the first one's currency.
            std::shared_ptr<Currency> secondCurrency = firstCurrency;
            double secondSum = row.secondSum;
            if (row.secondCashFlow) {
                secondCurrency = row.secondCashFlow->currency();
            } else if (row.obSecondCashFlow) {
                secondCurrency = row.obSecondCashFlow->currency();
                secondSum = row.obSecondSum;
            }
            const std::string first =
                RoundingMethods::bankingRoundingString(firstSum, firstCurrency.get());
            const std::string second =
                RoundingMethods::bankingRoundingString(secondSum, secondCurrency.get());
            std::string account;
            if (row.cashFlow) {
                account = row.cashFlow->description().empty()
                              ? row.cashFlow->name()
                              : row.cashFlow->name() + " (" + row.cashFlow->description() + ")";
            }

            // Both stay empty for a type that matches no case; the title then falls back on the
            // type's name.
            std::string subject, line;
            switch (row.type) {
                case Transaction::kTransfer:
                    subject = tfeeds::transferName(row);
                    line = first + " > " + second;
                    break;
                case Transaction::kAssetIn:
                case Transaction::kAssetOut:
                    subject = row.assets ? row.assets->name() : "";
                    line = first + " " + account;
                    break;
                case Transaction::kLiabilityGrows:
                case Transaction::kLiabilityPayment:
                    subject = row.liabilities ? row.liabilities->name() : "";
                    line = first + " " + account;
                    break;
                case Transaction::kExpense:
                case Transaction::kIncome:
                    subject = tfeeds::categoryNames(row);
                    line = first + " " + account;
                    break;
                default:
                    break;
            }
            // Example: subject "food" and note "#12 Shop" give "food (#12 Shop)". Without a
            // subject the note is dropped and the type's name stands alone.
            std::string title = row.typeName;
            if (!subject.empty()) {
                title = note.empty() ? subject : subject + " (" + note + ")";
            }
            const std::string className = tfeeds::nameOf(row.classType);
            std::string content = line + "\n" + dateText + "\n" + row.typeName;
            if (row.classType) {
                content += " (" + className + ")";
            }

            std::vector<std::string> keywords;
            // The amount goes in as the same rounded text the content shows. second is added for
            // transfers alone, the one type whose content shows it.
            tfeeds::addKeyword(keywords, first);
            if (row.type == Transaction::kTransfer) {
                tfeeds::addKeyword(keywords, second);
            }
            tfeeds::addKeyword(keywords, dateText);
            if (row.classType) {
                tfeeds::addKeyword(keywords, className);
            }
            // A parent is added beside its subcategory, so the row carries both words. Two lines
            // under one parent add the parent once, as addKeyword drops repeats.
            for (const auto& split : row.lines) {
                const auto category = split ? split->category() : nullptr;
                if (!category) {
                    continue;
                }
                tfeeds::addKeyword(keywords, category->name());
                if (auto parent = category->parentCategory()) {
                    tfeeds::addKeyword(keywords, parent->name());
                }
            }
            // Starts as false for each row. The block sets it to stop, while walkRows expects true
            // to go on, hence the negation.
            bool stop = false;
            block(title, content, row.key, keywords, &stop);
            return !stop;
        });
}

void TransactionFeeds::enumerateAllTransactionsForWatchKitUsingBlock(const WatchBlock& block) {
    auto owner = logic_.provider();
    if (!owner || !block) {
        return;
    }
    const tfeeds::FeedLookups lookups(*owner);
    tfeeds::walkRows(
        *owner, "(`transactionClassType`=0 OR `transactionClassType`=3) AND `isDeleted`=0",
        [&](const StatementPtr& statement) {
            // Read ahead of the whole row because it decides whether the split lines are loaded:
            // transfers, opening balances and balance adjustments go without them.
            const int32_t type = statementColumnInt(statement, 4);
            const bool withLines = type != Transaction::kTransfer &&
                                   type != Transaction::kOpeningBalance &&
                                   type != Transaction::kBalanceAdjustment;
            const tfeeds::FeedRow row = tfeeds::readRow(statement, lookups, withLines);
            std::string name;
            std::shared_ptr<Balance> second;
            double secondSum = 0;
            switch (row.type) {
                case Transaction::kTransfer:
                    name = tfeeds::transferName(row);
                    // Uses the row's own second account, not the online one: the name may show an
                    // online account while secondCashFlowPrimaryKey is empty.
                    second = row.secondCashFlow;
                    secondSum = row.secondSum;
                    break;
                case Transaction::kAssetIn:
                case Transaction::kAssetOut:
                    name = row.assets ? row.assets->name() : "";
                    second = row.assets;
                    // The condition covers both tests together: an asset-out row gives its sum, an
                    // asset-in row does so only when it is a balance change, otherwise 0.
                    secondSum =
                        row.type == Transaction::kAssetOut || row.isBalanceChange ? row.sum : 0;
                    break;
                case Transaction::kLiabilityGrows:
                case Transaction::kLiabilityPayment:
                    name = row.liabilities ? row.liabilities->name() : "";
                    second = row.liabilities;
                    // A payment passes on principal and extra payment, not the whole sum: with a
                    // sum of 120, principal 80 and extra 10 this is 90. A growing liability gives
                    // its sum only for a balance change.
                    secondSum = row.type == Transaction::kLiabilityPayment
                                    ? row.principal + row.extraPayment
                                    : (row.isBalanceChange ? row.sum : 0);
                    break;
                case Transaction::kExpense:
                case Transaction::kIncome:
                    name = tfeeds::categoryNames(row);
                    break;
                default:
                    break;
            }
            // Catches types without a case above as well as expenses without lines and a missing
            // asset or liability.
            if (name.empty()) {
                name = row.typeName;
            }
            fnd::Value::Dictionary dictionary{
                {"primaryKey", fnd::Value(row.key)},
                {"name", fnd::Value(name)},
                {"isRegistered", fnd::Value::integer(1)},
                {"transactionTypeIdentifier",
                 fnd::Value::unsignedInteger(static_cast<uint64_t>(row.type))},
                {"cashFlowPrimaryKey", fnd::Value(row.cashFlow ? row.cashFlow->primaryKey() : "")},
                {"date", fnd::Value(row.date)},
                {"sum", fnd::Value(row.sum)},
            };
            // A comparison of numbers, so it relies on the asset and liability identifiers lying
            // between these two. Rows in the range carry both keys even without a second account,
            // the first then as an empty string.
            if (row.type >= Transaction::kTransfer && row.type <= Transaction::kLiabilityPayment) {
                dictionary["secondCashFlowPrimaryKey"] =
                    fnd::Value(second ? second->primaryKey() : std::string());
                dictionary["secondSum"] = fnd::Value(secondSum);
            }
            // categoryPrimaryKey is left out altogether if the first line has no category, whereas
            // a missing account still gets its key with an empty string.
            if (withLines && row.type <= Transaction::kLiabilityPayment) {
                const auto& first = row.lines.empty() ? nullptr : row.lines.front();
                if (first && first->category()) {
                    dictionary["categoryPrimaryKey"] = fnd::Value(first->category()->primaryKey());
                }
                // A single line is already told by categoryPrimaryKey and sum, so the array starts
                // at two.
                if (row.lines.size() >= 2) {
                    fnd::Value::Array lines;
                    for (const auto& split : row.lines) {
                        const auto category = split ? split->category() : nullptr;
                        // A null line keeps its place with an empty key and 0, so the array has as
                        // many entries as the row has lines.
                        lines.push_back(fnd::Value::dictionary(
                            {{"categoryPrimaryKey",
                              fnd::Value(category ? category->primaryKey() : std::string())},
                             {"sum", fnd::Value(split ? split->sum() : 0.0)}}));
                    }
                    dictionary["splitArray"] = fnd::Value(std::move(lines));
                }
            }
            bool stop = false;
            block(fnd::Value(std::move(dictionary)), &stop);
            return !stop;
        });
}

}  // namespace orv
