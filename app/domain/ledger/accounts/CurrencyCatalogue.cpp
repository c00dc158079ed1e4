// The catalogue upkeep of CurrencyLogic: the currencies of a new profile, the symbols of the
// current locale and the currencies that appear later.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/ledger/accounts/CurrencyLocaleData.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/CurrencySymbols.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Currency.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {

namespace currency_catalogue {

// The string table's name of a code, or "" when the table does not translate it.
std::string localizedName(CurrencyLocaleData& data, const std::string& code) {
    // The string table hands back the code itself when it has no entry, so "XYZ" answered by "XYZ"
    // becomes "".
    std::string name = data.localizedString(code);
    return name == code ? std::string() : name;
}

// What a refresh that rolls back must give back in memory: the symbols the rows keep, and no
// cached record of a row that is gone.
struct CatalogueUndo {
    // Each pair holds the record itself and the symbol it had before a change, as a rollback
    // restores rows but not objects in memory.
    std::vector<std::pair<std::shared_ptr<Currency>, std::string>> formerSymbols;
    std::vector<std::string> added;
};

// Registers the undo with the savepoint open now on this thread.
std::shared_ptr<CatalogueUndo> undoOnRollback(const std::shared_ptr<DatabaseProvider>& owner) {
    // Shared by the caller, which goes on filling it after the registration, and the callback,
    // which reads it only at rollback. A copy taken here would still be empty.
    auto undo = std::make_shared<CatalogueUndo>();
    // Held weakly so that the waiting callback does not keep the provider alive; if the provider
    // has gone, there is no cache left to tidy.
    std::weak_ptr<DatabaseProvider> weakOwner = owner;
    ledger_statements::onRollback(owner, [undo, weakOwner] {
        for (const auto& [currency, symbol] : undo->formerSymbols) {
            currency->setSymbol(symbol);
        }
        if (auto open = weakOwner.lock()) {
            for (const std::string& code : undo->added) {
                open->removeObjectForKey(code);
            }
        }
    });
    return undo;
}

}  // namespace currency_catalogue

namespace ccat = currency_catalogue;

// Rebuilds the whole table in one savepoint, in two passes over the locale data. The first takes
// the codes that have a symbol in the current locale, the second goes through the locales for
// currencies still absent; `added` keeps a code from being inserted twice. Accounts without a
// currency get the default at the end.
fnd::Status CurrencyLogic::fillNewDatabase() {
    auto owner = database();
    if (!owner || !owner->connection()) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    auto data = CurrencyLocaleData::shared();
    const std::string current = data->currentLocaleIdentifier();
    const std::string currentCode = data->currencyCode(current);
    std::set<std::string, std::less<>> added;

    auto insert = [&](const std::string& code, const std::string& symbol) -> fnd::Status {
        const std::string localized = ccat::localizedName(*data, code);
        auto currency = Currency::create();
        currency->setKey(code);
        // The string table's name wins over the locale's display name, and only a currency named
        // by the table is marked general below.
        currency->setName(localized.empty() ? data->displayNameForCurrencyCode(current, code)
                                            : localized);
        currency->setSymbol(symbol);
        currency->setRate(1);
        currency->setIsDefault(code == currentCode);
        currency->setIsFavorite(code == currentCode);
        currency->setIsGeneral(!localized.empty());
        currency->setDecimalPlaces(decimalPlacesForCurrencyKey(code));
        added.insert(code);
        return addDirectObject(*currency);
    };

    return ledger_statements::inSavepoint(owner, className(), [&]() -> fnd::Status {
        fnd::Status status = run("DELETE FROM `currency`", {});
        // Every currency with a symbol of its own in the current locale.
        for (const std::string& code : data->ISOCurrencyCodes()) {
            // A failed write is noticed at the start of the next round or by the tests after this
            // loop. Returning the error makes the savepoint undo the clearing of the table too.
            if (!status.ok()) {
                return status;
            }
            const std::string symbol = CurrencySymbols::localeSymbol(*data, current, code);
            // A symbol equal to the code does not count as one: if the current locale gives "CHF"
            // for CHF, the code is left to the second pass, which stores the symbol of the first
            // locale that uses it.
            if (symbol.empty() || symbol == code || added.count(code) != 0) {
                continue;
            }
            status = insert(code, symbol);
        }
        // Then the currency of every locale, with that locale's symbol.
        for (const std::string& locale : data->availableLocaleIdentifiers()) {
            if (!status.ok()) {
                return status;
            }
            const std::string code = data->currencyCode(locale);
            if (code.empty()) {
                continue;
            }
            if (added.count(code) == 0) {
                status = insert(code, data->currencySymbol(locale));
            } else if (locale == current) {
                status = run("UPDATE `currency` SET `isDefault`=1, `isFavorite`=1 WHERE key=?",
                             {fnd::Value(code)});
            }
        }
        if (!status.ok()) {
            return status;
        }
        // Runs last because the subquery reads the default from the rows just inserted. SQL's `=`
        // does not match NULL, hence the separate test for it.
        return run(
            "UPDATE balance SET currencyKey = (SELECT key FROM `currency` WHERE `isDefault`=1) "
            "WHERE currencyKey = '' or currencykey isnull ",
            {});
    });
}

// Adds Bitcoin, and BYN for a profile that has only BYR, then refreshes the symbols. A single
// write that fails does not end the work, as the lambda returns success in any case; observers are
// told once, after the savepoint.
void CurrencyLogic::checkUnknownCurrency() {
    auto owner = database();
    if (!owner) {
        return;
    }
    auto data = CurrencyLocaleData::shared();
    // Worked out before the savepoint, which holds the profile's connection.
    const auto symbols = CurrencySymbols::symbolTable(*data, data->currentLocaleIdentifier());
    // The default's switch reaches these logics; they are made before the savepoint too (the
    // registry's lock ranks before the connection's).
    (void)journalLogic();
    (void)owner->getLogicForType("Categories");
    bool changed = false;
    const fnd::Status status =
        ledger_statements::inSavepoint(owner, className(), [&]() -> fnd::Status {
            // Read once, before the additions; refreshCurrencySymbols asks for the codes again,
            // after them.
            const std::vector<std::string> codes = getCurrencyCodes();
            auto has = [&codes](const char* code) {
                return std::find(codes.begin(), codes.end(), code) != codes.end();
            };
            const bool open = owner->connection() != nullptr;
            auto undo = ccat::undoOnRollback(owner);
            if (!has("BTC") && open) {
                auto bitcoin = Currency::create();
                bitcoin->setKey("BTC");
                bitcoin->setName(data->localizedString("Bitcoin"));
                bitcoin->setSymbol("BTC");
                bitcoin->setIsGeneral(true);
                bitcoin->setDecimalPlaces(decimalPlacesForCurrencyKey("BTC"));
                changed = addCurrency(*bitcoin).ok();
                if (changed) {
                    undo->added.push_back("BTC");
                }
            }
            if (has("BYN")) {
                auto byn = getCurrency("BYN");
                if (byn && byn->storedSymbol() == "BYR") {
                    // The former symbol is noted first, because setSymbol overwrites it in the
                    // record.
                    undo->formerSymbols.emplace_back(byn, byn->storedSymbol());
                    byn->setSymbol("BYN");
                    // The edit stands left of `||` so that it always runs; with `changed` first,
                    // an earlier success would skip the write. The refresh below is ordered the
                    // same way.
                    changed = editObjectWithoutPerform(byn).ok() || changed;
                }
            } else if (open && has("BYR")) {
                if (auto byr = getCurrency("BYR")) {
                    // The new row takes its name, rate and flags from BYR, whose own row stays. A
                    // BYR symbol of "Br" is kept as "Br", while "BYR" becomes "BYN"; a default BYR
                    // makes BYN a favourite.
                    auto byn = Currency::create();
                    byn->setKey("BYN");
                    byn->setName(byr->name());
                    byn->setSymbol(byr->storedSymbol() == "BYR" ? std::string("BYN")
                                                                : byr->storedSymbol());
                    byn->setRate(byr->rate());
                    byn->setIsGeneral(byr->isGeneral());
                    byn->setIsFavorite(byr->isFavorite() || byr->isDefault());
                    byn->setDecimalPlaces(decimalPlacesForCurrencyKey("BYN"));
                    const bool added = addDirectObject(*byn).ok();
                    if (added) {
                        undo->added.push_back("BYN");
                    }
                    if (added && byr->isDefault()) {
                        if (auto stored = getCurrency("BYN")) {
                            (void)editDefaultCurrency(stored);
                        }
                    }
                    changed = true;
                }
            }
            changed = refreshCurrencySymbols(*data, *symbols, *undo) || changed;
            return fnd::Status();
        });
    // `changed` can be true although the savepoint failed and the rows went back, so both are
    // tested before observers are told.
    if (status.ok() && changed) {
        perform();
    }
}

void CurrencyLogic::checkCurrencySymbols() {
    auto owner = database();
    if (!owner) {
        return;
    }
    auto data = CurrencyLocaleData::shared();
    const auto symbols = CurrencySymbols::symbolTable(*data, data->currentLocaleIdentifier());
    bool changed = false;
    const fnd::Status status = ledger_statements::inSavepoint(owner, className(), [&] {
        // The undo is registered before the first change, and the callback keeps it alive once
        // this statement has ended.
        changed = refreshCurrencySymbols(*data, *symbols, *ccat::undoOnRollback(owner));
        return fnd::Status();
    });
    if (status.ok() && changed) {
        perform();
    }
}

// Walks the ISO codes, adds those the table lacks and brings the stored symbols in line with the
// current locale. It opens no savepoint itself, so the caller must have one open and pass the undo
// registered with it. A stored currency outside the ISO list is not visited.
bool CurrencyLogic::refreshCurrencySymbols(CurrencyLocaleData& data,
                                           const CurrencySymbols::Table& symbols,
                                           currency_catalogue::CatalogueUndo& undo) {
    auto owner = database();
    if (!owner) {
        return false;
    }
    const std::string current = data.currentLocaleIdentifier();
    auto symbolOf = [&](const std::string& code) {
        auto found = symbols.find(code);
        return found != symbols.end() ? found->second
                                      : CurrencySymbols::symbolForCode(data, current, code);
    };
    const std::vector<std::string> stored = getCurrencyCodes();
    const std::set<std::string, std::less<>> known(stored.begin(), stored.end());
    auto defaultCurrency = std::dynamic_pointer_cast<Currency>(owner->defaultCurrency());
    bool changed = false;
    for (const std::string& code : data.ISOCurrencyCodes()) {
        if (known.count(code) == 0) {
            // Adding a row needs an open connection; without one the walk ends at the first code
            // the table lacks.
            if (!owner->connection()) {
                break;
            }
            auto fresh = Currency::create();
            fresh->setKey(code);
            fresh->setName(ccat::localizedName(data, code));
            fresh->setSymbol(symbolOf(code));
            fresh->setDecimalPlaces(decimalPlacesForCurrencyKey(code));
            if (addCurrency(*fresh).ok()) {
                undo.added.push_back(code);
                changed = true;
            }
        }
        // This also finds a currency added just above, whose symbol came from the same lookup and
        // needs no second write. A code without a record is passed over.
        CurrencyPtr currency = getCurrency(code);
        if (!currency) {
            continue;
        }
        const std::string symbol = symbolOf(code);
        if (symbol != currency->storedSymbol()) {
            undo.formerSymbols.emplace_back(currency, currency->storedSymbol());
            currency->setSymbol(symbol);
            changed = editObjectWithoutPerform(currency).ok() || changed;
        }
        // The provider's default is replaced by this record, so that it carries the refreshed
        // symbol.
        if (defaultCurrency && code == defaultCurrency->key()) {
            owner->setDefaultCurrency(currency);
        }
    }
    return changed;
}

// Collects "$", the default currency's symbol and those of the available locales, then sorts them
// in descending order. With "$" and "$U" in the list, "$U" comes first, so a search that tries
// them in order meets the longer symbol before its prefix.
std::vector<std::string> CurrencyLogic::currencySymbols() {
    auto data = CurrencyLocaleData::shared();
    std::vector<std::string> symbols = {"$"};
    if (auto defaultCurrency = getDefaultCurrency()) {
        if (!defaultCurrency->symbol().empty()) {
            symbols.push_back(defaultCurrency->symbol());
        }
    }
    for (const std::string& locale : data->availableLocaleIdentifiers()) {
        std::string symbol = data->currencySymbol(locale);
        if (!symbol.empty() && std::find(symbols.begin(), symbols.end(), symbol) == symbols.end()) {
            symbols.push_back(std::move(symbol));
        }
    }
    // Descending: a symbol comes before every symbol that is a prefix of it.
    std::stable_sort(symbols.begin(), symbols.end(), std::greater<>());
    return symbols;
}

}  // namespace orv
