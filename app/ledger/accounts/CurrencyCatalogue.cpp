// The catalogue upkeep of CurrencyLogic: the currencies of a new profile, the symbols of the
// current locale and the currencies that appear later.

#include <algorithm>
#include <set>

#include "app/ledger/accounts/CurrencyLocaleData.h"
#include "app/ledger/accounts/CurrencyLogic.h"
#include "app/ledger/accounts/CurrencySymbols.h"
#include "app/ledger/accounts/LedgerStatements.h"
#include "app/model/Currency.h"
#include "app/storage/DatabaseProvider.h"

namespace orv {

namespace currency_catalogue {

// The string table's name of a code, or "" when the table does not translate it.
std::string localizedName(CurrencyLocaleData& data, const std::string& code) {
    std::string name = data.localizedString(code);
    // An answer equal to the code counts as no translation. fillNewDatabase uses the empty result
    // to fall back on the locale data's display name and to leave the currency out of the general
    // ones.
    return name == code ? std::string() : name;
}

}  // namespace currency_catalogue

namespace ccat = currency_catalogue;

// Empties the table and fills it in two passes inside one savepoint: first the codes for which the
// current locale has a symbol, then the currencies of the available locales. The first pass to
// take a code decides its symbol. ISO codes that neither pass takes can still be added later by
// checkCurrencySymbols.
fnd::Status CurrencyLogic::fillNewDatabase() {
    auto owner = database();
    if (!owner || !owner->connection()) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    auto data = CurrencyLocaleData::shared();
    const std::string current = data->currentLocaleIdentifier();
    const std::string currentCode = data->currencyCode(current);
    // Many locales share one currency, so this set keeps a code from being inserted twice.
    std::set<std::string, std::less<>> added;

    auto insert = [&](const std::string& code, const std::string& symbol) -> fnd::Status {
        const std::string localized = ccat::localizedName(*data, code);
        auto currency = Currency::create();
        currency->setKey(code);
        currency->setName(localized.empty() ? data->displayNameForCurrencyCode(current, code)
                                            : localized);
        currency->setSymbol(symbol);
        currency->setRate(1);
        currency->setIsDefault(code == currentCode);
        currency->setIsFavorite(code == currentCode);
        currency->setIsGeneral(!localized.empty());
        currency->setDecimalPlaces(decimalPlacesForCurrencyKey(code));
        // Recorded before the write's result is known. That is harmless, because a failed write
        // ends the work at the next status check.
        added.insert(code);
        return addDirectObject(*currency);
    };

    return ledger_statements::inSavepoint(owner, className(), [&]() -> fnd::Status {
        fnd::Status status = run("DELETE FROM `currency`", {});
        // Every currency with a symbol of its own in the current locale.
        for (const std::string& code : data->ISOCurrencyCodes()) {
            if (!status.ok()) {
                return status;
            }
            const std::string symbol = CurrencySymbols::localeSymbol(*data, current, code);
            // A symbol equal to the code says nothing new, so such a code waits for the second
            // pass, where a locale that uses it may supply a better one.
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
            // The first locale listed for a code supplies its symbol, and later locales with the
            // same currency insert nothing.
            if (added.count(code) == 0) {
                status = insert(code, data->currencySymbol(locale));
            } else if (locale == current) {
                status = run("UPDATE `currency` SET `isDefault`=1, `isFavorite`=1 WHERE key=?",
                             {fnd::Value(code)});
            }
        }
        // Catches a failure of the last insert or update, which the check at the head of the loop
        // no longer sees.
        if (!status.ok()) {
            return status;
        }
        // Balances without a currency take the default one. This has to follow both passes, since
        // the subquery reads the row they marked as default.
        return run(
            "UPDATE balance SET currencyKey = (SELECT key FROM `currency` WHERE `isDefault`=1) "
            "WHERE currencyKey = '' or currencykey isnull ",
            {});
    });
}

// Adds bitcoin when it is absent, carries BYR over to BYN, then lets checkCurrencySymbols complete
// the table. The code list is read once at the start, so the tests below see the table as it was
// on entry.
void CurrencyLogic::checkUnknownCurrency() {
    auto owner = database();
    if (!owner) {
        return;
    }
    auto data = CurrencyLocaleData::shared();
    const std::vector<std::string> codes = getCurrencyCodes();
    auto has = [&codes](const char* code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    const bool open = owner->connection() != nullptr;
    bool bitcoinAdded = false;
    if (!has("BTC") && open) {
        auto bitcoin = Currency::create();
        bitcoin->setKey("BTC");
        bitcoin->setName(data->localizedString("Bitcoin"));
        bitcoin->setSymbol("BTC");
        bitcoin->setIsGeneral(true);
        bitcoin->setDecimalPlaces(decimalPlacesForCurrencyKey("BTC"));
        // Only a successful insert asks for the notice at the end; symbol changes send their own
        // from checkCurrencySymbols.
        bitcoinAdded = addCurrency(*bitcoin).ok();
    }
    if (has("BYN")) {
        auto byn = getCurrency("BYN");
        if (byn && byn->storedSymbol() == "BYR") {
            byn->setSymbol("BYN");
            (void)editObject(byn);
        }
    } else if (open && has("BYR")) {
        // BYN is built from the BYR row before checkCurrencySymbols runs. That method would add a
        // missing ISO code through addCurrency, with rate 1 and without BYR's rate, name or flags.
        if (auto byr = getCurrency("BYR")) {
            auto byn = Currency::create();
            byn->setKey("BYN");
            byn->setName(byr->name());
            // Only a symbol that is the old code is replaced: "BYR" becomes "BYN", while any other
            // symbol is kept.
            byn->setSymbol(byr->storedSymbol() == "BYR" ? std::string("BYN") : byr->storedSymbol());
            byn->setRate(byr->rate());
            byn->setIsGeneral(byr->isGeneral());
            byn->setIsFavorite(byr->isFavorite() || byr->isDefault());
            byn->setDecimalPlaces(decimalPlacesForCurrencyKey("BYN"));
            // A default BYR hands its role to BYN. The object is fetched again because
            // addDirectObject writes only the row, and the switch needs the shared cached object.
            // The rate was copied first, so a default at rate 1 gives BYN rate 1 and dividing the
            // other rates by it leaves them as they were.
            if (addDirectObject(*byn).ok() && byr->isDefault()) {
                if (auto stored = getCurrency("BYN")) {
                    (void)editDefaultCurrency(stored);
                }
            }
            checkCurrencySymbols();
            perform();
            return;
        }
    }
    checkCurrencySymbols();
    if (bitcoinAdded) {
        perform();
    }
}

// Walks the ISO codes, adds those without a row and rewrites stored symbols that differ from
// symbolForCode. Stored codes outside the ISO list are left alone. However many rows change, one
// notice is sent at the end.
void CurrencyLogic::checkCurrencySymbols() {
    auto owner = database();
    if (!owner) {
        return;
    }
    auto data = CurrencyLocaleData::shared();
    const std::string current = data->currentLocaleIdentifier();
    const std::vector<std::string> stored = getCurrencyCodes();
    const std::set<std::string, std::less<>> known(stored.begin(), stored.end());
    auto defaultCurrency = std::dynamic_pointer_cast<Currency>(owner->defaultCurrency());
    bool changed = false;
    for (const std::string& code : data->ISOCurrencyCodes()) {
        if (known.count(code) == 0) {
            if (!owner->connection()) {
                break;
            }
            auto fresh = Currency::create();
            fresh->setKey(code);
            fresh->setName(ccat::localizedName(*data, code));
            fresh->setSymbol(CurrencySymbols::symbolForCode(*data, current, code));
            fresh->setDecimalPlaces(decimalPlacesForCurrencyKey(code));
            // The call stands to the left of the || so that it runs even when changed is already
            // true; the symbol edit below does the same.
            changed = addCurrency(*fresh).ok() || changed;
        }
        CurrencyPtr currency = getCurrency(code);
        // Also reached when the insert above failed, in which case the walk goes on with the next
        // code.
        if (!currency) {
            continue;
        }
        const std::string symbol = CurrencySymbols::symbolForCode(*data, current, code);
        if (symbol != currency->storedSymbol()) {
            currency->setSymbol(symbol);
            changed = editObjectWithoutPerform(currency).ok() || changed;
        }
        if (defaultCurrency && code == defaultCurrency->key()) {
            // Gives the provider the object just read and perhaps edited, so that its default
            // shows the new symbol.
            owner->setDefaultCurrency(currency);
        }
    }
    if (changed) {
        perform();
    }
}

// Collects "$", the default currency's symbol and the locales' symbols. The order matters to a
// caller that tries them in turn against a text: with "kr." ahead of "kr", the longer symbol is
// tried first.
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
