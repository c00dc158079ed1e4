/*
 * Reads and writes the rows of the `currency` table and keeps their rates consistent with the
 * current default currency. Methods that return currencies go through getObjectWithStatement,
 * which hands out one cached object per code, so lists, lookups and the default share the same
 * instances. A rate counts units of a currency per unit of the default; a new default therefore
 * divides the other rates by its own former rate and then takes 1. Such a switch changes rows and
 * shared objects together inside inSavepoint, which puts both back on failure. Observers are told
 * after the savepoint has ended, when rows and objects agree again.
 */
#include "app/domain/ledger/accounts/CurrencyLogic.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Currency.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/Sync.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace currency_rows {

// The row of a currency, made from its declared columns.
const StoredColumns& columns() {
    // Built on the first call and shared afterwards; C++ guarantees that a function-local static
    // is initialised once even when several threads arrive together.
    static const StoredColumns made = StoredColumns::of<Currency>("currency");
    return made;
}

// For three codes the object shows the code instead of the stored symbol, so a KRW row holding "₩"
// reads as "KRW". The row itself is not touched here. Both getObjectWithStatement and reloadObject
// fill through this function; if reloadObject skipped the replacement, its comparison would find
// such a currency changed at each reload.
void fillFromRow(Currency& currency, const StatementPtr& statement) {
    columns().read(currency, statement);
    const std::string& code = currency.key();
    if (code == "IRR" || code == "KHR" || code == "KRW") {
        currency.setSymbol(code);
    }
}

// Changes the caller's object as well as what gets inserted, so the two agree. It runs on inserts
// and not on updates: a later edit may store "$" for UYU again.
void applyInsertRules(Currency& currency) {
    if (currency.key() == "UYU" && currency.storedSymbol() == "$") {
        currency.setSymbol("$U");
    }
}

// Compares codes byte by byte, so upper case sorts before lower case. The elements are
// dereferenced without a check; the list must hold no null pointers.
void sortByCode(CurrencyLogic::CurrencyList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->key() < b->key(); });
}

// A default's rate becomes a divisor in rebase, hence the refusal of 0, negative values, NaN and
// infinity. NaN needs no case of its own, as isfinite is already false for it.
bool usableRate(double rate) {
    return std::isfinite(rate) && rate > 0;
}

}  // namespace currency_rows

namespace crows = currency_rows;

CurrencyLogic::CurrencyLogic(const std::shared_ptr<BaseProvider>& provider,
                             const std::string& objectClass)
    : BaseSyncLogic(provider, objectClass) {}

void CurrencyLogic::registerLogic() {
    LogicFactory::shared().registerLogic<CurrencyLogic>("CurrencyLogic");
}

// The lookup is case-sensitive and falls back to 2 for any code in neither set: "KWD" gives 3,
// "BTC" gives 8, while "btc", "JPY" and an empty code give 2.
int64_t CurrencyLogic::decimalPlacesForCurrencyKey(const std::string& code) {
    static const std::set<std::string, std::less<>> kThree = {"BHD", "JOD", "OMR",
                                                              "TND", "KWD", "IQD"};
    static const std::set<std::string, std::less<>> kEight = {
        "BTC",  "1INCH", "AAVE", "ADA",   "ALGO",  "ANKR", "ATOM", "BAL",  "BAND", "BAT",  "BCH",
        "BNT",  "BSV",   "COMP", "CRV",   "CVC",   "DAI",  "DASH", "DNT",  "ENJ",  "EOS",  "ETC",
        "ETH",  "ETH2",  "FIL",  "FORTH", "GBX",   "GRT",  "IMP",  "KNC",  "LINK", "LRC",  "LTC",
        "MANA", "MATIC", "MKR",  "NKN",   "NMR",   "NU",   "OGN",  "OMG",  "OXT",  "REN",  "REP",
        "SKL",  "SNX",   "STN",  "STORJ", "SUSHI", "UMA",  "UNI",  "USDC", "USDT", "WBTC", "XAG",
        "XAU",  "XLM",   "XPD",  "XPT",   "XRP",   "XTZ",  "YFI",  "ZEC",  "ZRX"};
    if (kThree.count(code) != 0) {
        return 3;
    }
    return kEight.count(code) != 0 ? 8 : 2;
}

// Null when the provider is gone or is not a DatabaseProvider, so callers test the result before
// using it.
std::shared_ptr<DatabaseProvider> CurrencyLogic::database() const {
    return std::dynamic_pointer_cast<DatabaseProvider>(provider());
}

fnd::Status CurrencyLogic::run(const std::string& sql, const std::vector<fnd::Value>& values) {
    return ledger_statements::run(provider(), className(), sql, values);
}

// MARK: Reading

std::shared_ptr<BaseObject> CurrencyLogic::getObject(const std::string& code, bool cash) {
    // This id stands for whichever currency is the default at the moment, not for a row key, so it
    // has to be resolved before the cache and the table are searched.
    if (code == kDefaultCurrencySyncItemID) {
        return getDefaultCurrency();
    }
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    // A cached object wins over its row, so changes made to it in memory are visible here before
    // they are saved.
    if (auto cached = std::dynamic_pointer_cast<Currency>(owner->getObject(code, "Currency"))) {
        return cached;
    }
    std::shared_ptr<BaseObject> found;
    StatementPtr statement = owner->prepareStatement("SELECT * FROM `currency` WHERE `key`=?");
    const StatementPtr keep = statement;
    if (statement && statement->bindValues({fnd::Value(code)}) == SQLITE_OK &&
        owner->sqlite3_step(statement) == SQLITE_ROW) {
        found = getObjectWithStatement(keep, cash);
    }
    // Reached with or without a row, and also after a failed bind, so the statement is released on
    // each of these paths.
    owner->sqlite_finalize(keep);
    return found;
}

std::shared_ptr<Currency> CurrencyLogic::getCurrency(const std::string& code) {
    return std::dynamic_pointer_cast<Currency>(getObject(code, true));
}

// Turns the statement's current row into the shared object of its code. When that code is cached,
// the other columns of the row are ignored; reloadObject is the way to bring newer row values into
// a cached object.
std::shared_ptr<BaseObject> CurrencyLogic::getObjectWithStatement(const StatementPtr& statement,
                                                                  bool /*cash*/) {
    auto owner = provider();
    if (!statement || !owner) {
        return nullptr;
    }
    const std::string code = crows::columns().key(statement);
    if (auto cached = std::dynamic_pointer_cast<Currency>(owner->getObject(code, "Currency"))) {
        return cached;
    }
    auto currency = Currency::create();
    crows::fillFromRow(*currency, statement);
    // Cached before the rate is corrected, so the object being corrected is the one that later
    // lookups return.
    owner->setObject(currency, code);
    // The default is the unit the other rates are measured in, so its own must be 1. This runs
    // when the object is first built, not on cache hits, and the object keeps the 1 even if the
    // write to the row fails.
    if (currency->isDefault() && currency->rate() != 1) {
        currency->setRate(1);
        (void)editCurrencyRate(*currency);
    }
    return currency;
}

// Refreshes the object in place, so everyone holding the pointer sees the new values. An object
// whose row no longer exists is left as it is.
void CurrencyLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto currency = std::dynamic_pointer_cast<Currency>(object);
    auto owner = provider();
    if (!currency || !owner) {
        return;
    }
    StatementPtr statement = owner->prepareStatement("SELECT * FROM `currency` WHERE `key`=?");
    const StatementPtr keep = statement;
    if (statement && statement->bindValues({fnd::Value(currency->key())}) == SQLITE_OK &&
        owner->sqlite3_step(statement) == SQLITE_ROW) {
        // The shared currency is read by the screens on the main thread while the loads reload
        // it on their queues for fresh rates: the row goes into a scratch copy first and the
        // shared object is written only when the stored row really differs from it.
        const auto stored = Currency::create();
        crows::fillFromRow(*stored, keep);
        if (crows::columns().insertValues(*stored) != crows::columns().insertValues(*currency)) {
            // The copy runs from `stored` into `currency`: the argument is the target, not the
            // source.
            stored->copyCurrency(*currency);
        }
    }
    owner->sqlite_finalize(keep);
}

// The rows decide which currencies are listed, but the objects returned are the cached ones: a
// currency marked favourite in memory and not yet saved is missing from the favourites. Ordering
// by code happens here, so the queries passed in need no ORDER BY.
CurrencyLogic::CurrencyList CurrencyLogic::currenciesOf(const std::string& sql) {
    CurrencyList list;
    auto owner = provider();
    if (!owner) {
        return list;
    }
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
        if (auto currency =
                std::dynamic_pointer_cast<Currency>(getObjectWithStatement(keep, true))) {
            list.push_back(currency);
        }
    }
    owner->sqlite_finalize(keep);
    crows::sortByCode(list);
    return list;
}

std::shared_ptr<Currency> CurrencyLogic::getDefaultCurrency() {
    auto owner = database();
    if (!owner || !owner->connection()) {
        return nullptr;
    }
    CurrencyList marked = currenciesOf("SELECT * FROM `currency` WHERE `isDefault`=1");
    if (!marked.empty()) {
        // If several rows are marked, the list's order makes the lowest code win, so EUR comes
        // before USD.
        return marked.front();
    }
    auto fallback = getCurrency(kFallbackDefaultCode);
    if (!fallback) {
        return nullptr;
    }
    // Marked before the edit because editObjectWithoutPerform reads isDefault from the object to
    // detect a new default and re-base the rates. The result of the edit is dropped, so the
    // fallback is returned even when the write is refused.
    fallback->setIsDefault(true);
    fallback->setIsFavorite(true);
    (void)editObject(fallback);
    return fallback;
}

std::vector<fnd::ObjectPtr> CurrencyLogic::getArray() {
    CurrencyList list = getCurrencies();
    return {list.begin(), list.end()};
}

CurrencyLogic::CurrencyList CurrencyLogic::getCurrencies() {
    return currenciesOf("SELECT * FROM `currency`");
}

// Favourite takes precedence over general: the next two lists exclude favourites, so a currency
// that is both appears in this list alone.
CurrencyLogic::CurrencyList CurrencyLogic::getFavoriteCurrencyArray() {
    return currenciesOf("SELECT * FROM `currency` WHERE `isFavorite`=1");
}

CurrencyLogic::CurrencyList CurrencyLogic::getGeneralCurrencyArray() {
    return currenciesOf("SELECT * FROM `currency` WHERE `isGeneral`=1 AND `isFavorite`=0");
}

CurrencyLogic::CurrencyList CurrencyLogic::getOtherCurrencyArray() {
    return currenciesOf("SELECT * FROM `currency` WHERE `isGeneral`=0 AND `isFavorite`=0");
}

// Reads the codes straight from the rows, without creating or caching Currency objects.
std::vector<std::string> CurrencyLogic::getCurrencyCodes() {
    std::vector<std::string> codes;
    auto owner = provider();
    if (!owner) {
        return codes;
    }
    StatementPtr statement = owner->prepareStatement("SELECT key FROM `currency` ORDER BY key");
    const StatementPtr keep = statement;
    while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
        codes.push_back(statementColumnString(keep, 0));
    }
    owner->sqlite_finalize(keep);
    return codes;
}

CurrencyLogic::CurrencyList CurrencyLogic::getUsedCurrencies() {
    auto owner = provider();
    CurrencyList used;
    if (!owner) {
        return used;
    }
    std::vector<std::string> codes;
    // Accounts are queried first, and a code already collected is not added again, so one used by
    // both an account and a plan item keeps its place among the accounts.
    for (const char* sql : {"SELECT DISTINCT currencyKey FROM balance",
                            "SELECT DISTINCT currencyKey FROM planItem"}) {
        StatementPtr statement = owner->prepareStatement(sql);
        const StatementPtr keep = statement;
        while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
            std::string code = statementColumnString(keep, 0);
            if (std::find(codes.begin(), codes.end(), code) == codes.end()) {
                codes.push_back(std::move(code));
            }
        }
        owner->sqlite_finalize(keep);
    }
    for (const std::string& code : codes) {
        // A code that accounts or plan items mention but the table does not hold is dropped.
        if (auto currency = getCurrency(code)) {
            used.push_back(currency);
        }
    }
    auto defaultCurrency = getDefaultCurrency();
    // Compared with the collected codes, so a default that is already in use is not listed twice.
    if (defaultCurrency &&
        std::find(codes.begin(), codes.end(), defaultCurrency->key()) == codes.end()) {
        used.push_back(defaultCurrency);
    }
    return used;
}

std::vector<std::string> CurrencyLogic::currencyKeysArray() {
    std::vector<std::string> keys;
    for (const auto& currency : getCurrencies()) {
        if (!currency->key().empty()) {
            keys.push_back(fnd::UnicodeString::lowercase(currency->key()));
        }
    }
    return keys;
}

std::vector<std::string> CurrencyLogic::unresolvedDependenciesOfObject(
    const std::shared_ptr<BaseObject>& /*record*/) {
    return {};
}

// MARK: Writing

fnd::Status CurrencyLogic::addDirectObject(Currency& currency) {
    // Applied before the values are taken from the object; the other way round, the row would get
    // the symbol as it was.
    crows::applyInsertRules(currency);
    return run(crows::columns().insertSql(), crows::columns().insertValues(currency));
}

fnd::Status CurrencyLogic::addCurrency(Currency& currency) {
    crows::applyInsertRules(currency);
    // A name is enough to make the currency general, even when its own flag is off. The values
    // below replace those of the row only: an object with rate 5 is stored with 1 and still says
    // 5. It is not put into the cache either.
    const bool general = !currency.name().empty() || currency.isGeneral();
    // Added from the catalogue: at the rate 1, neither default nor favourite.
    return run(
        crows::columns().insertSql(),
        crows::columns().insertValues(currency, {{"rate", fnd::Value(1.0)},
                                                 {"isDefault", fnd::Value(0)},
                                                 {"isFavorite", fnd::Value(0)},
                                                 {"isGeneral", fnd::Value(general ? 1 : 0)}}));
}

std::shared_ptr<Currency> CurrencyLogic::currencyWithKey(const std::string& key) {
    return std::dynamic_pointer_cast<Currency>(getObject(key, true));
}

fnd::Status CurrencyLogic::addCurrency(const std::shared_ptr<Currency>& currency) {
    if (!currency) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    // Unlike the overload taking a reference, this one stores the currency's own rate and flags
    // and caches the object; perform is off, so observers hear nothing.
    return addObject(currency, {.perform = false});
}

fnd::Status CurrencyLogic::addObject(const std::shared_ptr<BaseObject>& record,
                                     const WriteOptions& options) {
    auto currency = std::dynamic_pointer_cast<Currency>(record);
    if (!currency) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    // The row goes first: when the insert fails, for instance on a code that already exists, the
    // cache is not touched and nobody is notified.
    fnd::Status status = addDirectObject(*currency);
    if (status.ok()) {
        BaseLogic::addObject(currency);
        if (options.perform) {
            perform();
        }
    }
    return status;
}

// Writes the object's whole state, so unsaved changes to any of its columns reach the row too.
// editCurrencyRate is the narrow alternative.
fnd::Status CurrencyLogic::writeRow(const Currency& currency) {
    return run(crows::columns().updateSql(), crows::columns().updateValues(currency));
}

fnd::Status CurrencyLogic::editObjectWithoutPerform(const std::shared_ptr<Currency>& currency) {
    auto owner = database();
    if (!currency || !owner) {
        return fnd::Error(kErrorDomain, currency ? kErrorClosed : kErrorNoRecord);
    }
    auto current = std::dynamic_pointer_cast<Currency>(owner->defaultCurrency());
    // Compared by code with the default the provider holds, not with the rows. Saving the current
    // default again therefore causes no second re-basing.
    const bool becomesDefault =
        currency->isDefault() && (!current || current->key() != currency->key());
    // Stricter than the check further down: a currency whose stored rate is already 0 may still be
    // edited, but it cannot become the default, because the other rates would be divided by that
    // 0.
    if (becomesDefault && !crows::usableRate(currency->rate())) {
        return fnd::Error("CurrencyLogic", kErrorRefusedRate);
    }
    // Only a new rate or a new default currency moves converted amounts: an edit that keeps
    // them (a currency made a favourite as an account is saved) recounts nothing.
    const std::optional<double> storedRate = ledger_statements::firstDouble(
        owner, "SELECT `rate` FROM `currency` WHERE `key` = ?", {fnd::Value(currency->key())});
    // A rate of 0 converts every amount to 0: a new rate must be usable (a rate stored before
    // is left as it is).
    if ((!storedRate || *storedRate != currency->rate()) && !crows::usableRate(currency->rate())) {
        return fnd::Error("CurrencyLogic", kErrorRefusedRate);
    }
    // Decided before the write, while the rate read from the row is still the old one. A currency
    // without a row counts as having a new rate.
    const bool ratesMove = becomesDefault || !storedRate || *storedRate != currency->rate();
    fnd::Status status = inSavepoint([&]() -> fnd::Status {
        fnd::Status status = writeRow(*currency);
        if (!status.ok() || !becomesDefault) {
            return status;
        }
        // The former default loses its mark in the same savepoint, so a failure cannot leave two
        // rows marked. Its rate is still the old one here; the re-basing below converts it.
        if (current) {
            current->setIsDefault(false);
            status = writeRow(*current);
        }
        if (status.ok()) {
            // Must come before updateDefautCurrency, which takes the currency to re-base on from
            // the provider.
            owner->setDefaultCurrency(currency);
            status = updateDefautCurrency();
        }
        return status;
    });
    // Waits for the savepoint to succeed, so accounts are not recounted with rates that were
    // rolled back.
    if (status.ok() && ratesMove) {
        recountAccountsAfterRates();
    }
    return status;
}

void CurrencyLogic::recountAccountsAfterRates() {
    auto owner = database();
    if (auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr) {
        balances->recountAfterRatesChanged();
    }
}

fnd::Status CurrencyLogic::editObject(const std::shared_ptr<BaseObject>& record,
                                      const WriteOptions& options) {
    // A null record, or one that is not a Currency, arrives as null and comes back as
    // kErrorNoRecord.
    fnd::Status status = editObjectWithoutPerform(std::dynamic_pointer_cast<Currency>(record));
    if (status.ok() && options.perform) {
        perform();
    }
    return status;
}

// Touches the rate column alone, so re-basing the whole table does not write other unsaved changes
// of the shared objects. It does not check the rate; callers do that beforehand.
fnd::Status CurrencyLogic::editCurrencyRate(const Currency& currency) {
    return run("UPDATE `currency` SET `rate`=? WHERE key=?",
               {fnd::Value(currency.rate()), fnd::Value(currency.key())});
}

// MARK: Default currency

fnd::Status CurrencyLogic::inSavepoint(const std::function<fnd::Status()>& work) {
    auto owner = database();
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // A rollback restores rows but not objects in memory, so the provider's default and each
    // currency's rate and default mark are noted before the work starts.
    const CurrencyPtr formerDefault = std::dynamic_pointer_cast<Currency>(owner->defaultCurrency());
    struct Kept {
        CurrencyPtr currency;
        double rate;
        bool isDefault;
    };
    std::vector<Kept> kept;
    // Loads the whole table into the cache first, so the objects the work will change are the very
    // ones noted here.
    for (const auto& currency : getCurrencies()) {
        kept.push_back({currency, currency->rate(), currency->isDefault()});
    }
    fnd::Status status = ledger_statements::inSavepoint(owner, className(), work);
    if (status.ok()) {
        return status;
    }
    // Puts back the rate and default mark the objects had on entry. Other fields are not noted, so
    // work that changes them has to undo that itself.
    for (const Kept& each : kept) {
        each.currency->setRate(each.rate);
        each.currency->setIsDefault(each.isDefault);
    }
    owner->setDefaultCurrency(formerDefault);
    return status;
}

// Expects a usable rate and an open savepoint, since it stops at the first failed write with some
// rates already converted. With EUR 1, GBP 0.85 and USD 1.1, re-basing on USD gives EUR 1 / 1.1 ≈
// 0.909 and GBP 0.85 / 1.1 ≈ 0.773, then sets USD to 1.
fnd::Status CurrencyLogic::rebase(const std::shared_ptr<Currency>& newDefault) {
    const double divisor = newDefault->rate();
    for (const auto& currency : getCurrencies()) {
        if (currency->key() == newDefault->key()) {
            continue;
        }
        currency->setRate(currency->rate() / divisor);
        fnd::Status status = editCurrencyRate(*currency);
        if (!status.ok()) {
            return status;
        }
    }
    newDefault->setRate(1);
    return editCurrencyRate(*newDefault);
}

fnd::Status CurrencyLogic::updateDefautCurrency() {
    auto owner = database();
    auto current = owner ? std::dynamic_pointer_cast<Currency>(owner->defaultCurrency()) : nullptr;
    if (!current) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // rebase divides without a check of its own, so the rate is tested here for callers that come
    // without having done so.
    if (!crows::usableRate(current->rate())) {
        return fnd::Error("CurrencyLogic", kErrorRefusedRate);
    }
    return rebase(current);
}

fnd::Status CurrencyLogic::switchDefault(const std::shared_ptr<Currency>& currency) {
    auto owner = database();
    // Clearing all marks before setting one leaves a single default even if several rows were
    // marked. The callers have already checked that the currency is not null and has a usable
    // rate.
    fnd::Status status = run("UPDATE `currency` SET `isDefault`=0", {});
    if (status.ok()) {
        status =
            run("UPDATE `currency` SET `isDefault`=1 WHERE `key`=?", {fnd::Value(currency->key())});
    }
    if (!status.ok()) {
        return status;
    }
    auto former = std::dynamic_pointer_cast<Currency>(owner->defaultCurrency());
    if (former && former->key() != currency->key()) {
        former->setIsDefault(false);
    }
    currency->setIsDefault(true);
    // Kept because rebase sets the currency's rate to 1, while the former default's new rate below
    // is still computed from the old value.
    const double x = currency->rate();
    owner->setDefaultCurrency(currency);
    status = rebase(currency);
    // The former default was the unit, so its rate is exactly the inverse, 1 / 1.1 after a switch
    // to a currency at 1.1. This overrides the quotient from rebase, which would differ if the
    // former default's rate had not been exactly 1.
    if (status.ok() && former && former->key() != currency->key()) {
        former->setRate(1 / x);
        status = editCurrencyRate(*former);
    }
    return status;
}

// Categories are reloaded before perform, so observers that react to the notice find them already
// following the new default.
void CurrencyLogic::afterSwitch() {
    if (auto owner = provider()) {
        if (auto categories = std::dynamic_pointer_cast<CategoryCurrencyReloading>(
                owner->getLogicForType("Categories"))) {
            categories->reloadCategoriesCurrency();
        }
    }
    perform();
}

fnd::Status CurrencyLogic::editDefaultCurrencyWithoutSync(
    const std::shared_ptr<Currency>& currency) {
    if (!currency) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    if (!crows::usableRate(currency->rate())) {
        return fnd::Error("CurrencyLogic", kErrorRefusedRate);
    }
    // The switch without its journal side: no entry is written and nothing is sent. Otherwise it
    // takes the same steps as editDefaultCurrency.
    fnd::Status status = inSavepoint([&] { return switchDefault(currency); });
    if (status.ok()) {
        afterSwitch();
    }
    return status;
}

fnd::Status CurrencyLogic::writeJournalEntry() {
    std::shared_ptr<SyncLogic> journal = journalLogic();
    if (!journal) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // The entry is looked up by the fixed id rather than a currency code, so repeated switches
    // renew one entry instead of adding more. It does not name the chosen currency: getObject
    // resolves the id to the current default.
    SyncPtr entry = journal->getSync(kDefaultCurrencySyncItemID);
    const bool isNew = !entry;
    if (isNew) {
        entry = Sync::create();
        entry->setAction(Sync::kActionAdd);
        entry->setTableName(Currency::tableName());
        entry->setItemId(kDefaultCurrencySyncItemID);
    }
    journal->fillSyncNow(*entry);
    return isNew ? journal->addObject(entry) : journal->editObject(entry);
}

fnd::Status CurrencyLogic::editDefaultCurrency(const std::shared_ptr<Currency>& currency) {
    if (!currency) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    if (!crows::usableRate(currency->rate())) {
        return fnd::Error("CurrencyLogic", kErrorRefusedRate);
    }
    fnd::Status status = inSavepoint([&] {
        fnd::Status switched = switchDefault(currency);
        // Written inside the savepoint, so a journal failure also undoes the switch, and a failed
        // switch leaves no entry.
        return switched.ok() ? writeJournalEntry() : switched;
    });
    if (!status.ok()) {
        return status;
    }
    afterSwitch();
    // Sent last, once the switch and its entry are stored. The status returned does not depend on
    // the sending.
    if (auto journal = journalLogic()) {
        journal->sendDefaultCurrency();
    }
    return status;
}

}  // namespace orv
