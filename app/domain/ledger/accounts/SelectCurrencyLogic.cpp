/*
 * Turns a picker row number into a title or a currency, and a currency back into its row, by
 * arithmetic on the sizes of three lists. Both directions use the same offsets, so a change of
 * layout has to be made in objectForRow and rowForObject together. The answers agree only when the
 * caller passes the same lists to both.
 */
#include "app/domain/ledger/accounts/SelectCurrencyLogic.h"

#include <algorithm>

#include "app/core/model/Currency.h"
#include "app/core/settings/InterfaceLanguage.h"

namespace orv {

namespace currency_picker_rows {

std::string titleOf(const std::string& key) {
    return InterfaceLanguage::localizedBundle().localizedString(key, "", "Localizable");
}

// Gives the first index at which the list holds this very pointer, or -1 when it does not.
int64_t positionOf(const SelectCurrencyLogic::CurrencyList& list,
                   const std::shared_ptr<Currency>& object) {
    auto found = std::find(list.begin(), list.end(), object);
    return found == list.end() ? -1 : int64_t(found - list.begin());
}

}  // namespace currency_picker_rows

namespace cpr = currency_picker_rows;

std::string SelectCurrencyLogic::favoriteTitle() {
    return cpr::titleOf("FavoriteCurrencyGroupTitle");
}
std::string SelectCurrencyLogic::generalTitle() {
    return cpr::titleOf("GeneralCurrencyGroupTitle");
}
std::string SelectCurrencyLogic::otherTitle() {
    return cpr::titleOf("OtherCurrencyGroupTitle");
}

SelectCurrencyLogic::Row SelectCurrencyLogic::objectForRow(int32_t row,
                                                           const CurrencyList& favoriteArray,
                                                           const CurrencyList& generalArray,
                                                           const CurrencyList& otherArray) {
    // Widened to 64 bits so that the sums and differences below cannot overflow, even for a row
    // near the int32_t limits.
    const int64_t r = row;
    const int64_t f = int64_t(favoriteArray.size());
    const int64_t g = int64_t(generalArray.size());
    const int64_t o = int64_t(otherArray.size());
    if (r == 0) {
        return {favoriteTitle(), nullptr};
    }
    if (r >= 1 && r <= f) {
        return {std::nullopt, favoriteArray[size_t(r - 1)]};
    }
    if (r == f + 1) {
        return {generalTitle(), nullptr};
    }
    // With F=3 and G=2, rows 5 and 6 give general indexes 0 and 1; with G=0 no row fits.
    if (r > f + 1 && r < f + g + 2) {
        return {std::nullopt, generalArray[size_t(r - f - 2)]};
    }
    if (r == f + g + 2) {
        return {otherTitle(), nullptr};
    }
    // With F=3, G=2 and O=1, row 8 gives index 0, and row 9 falls through to the empty row.
    if (r > f + g + 2 && r - f - g - 3 < o) {
        return {std::nullopt, otherArray[size_t(r - f - g - 3)]};
    }
    return {};
}

int64_t SelectCurrencyLogic::rowForObject(const std::shared_ptr<Currency>& object,
                                          const CurrencyList& favoriteArray,
                                          const CurrencyList& generalArray,
                                          const CurrencyList& otherArray) {
    if (!object) {
        return kNotFound;
    }
    const int64_t f = int64_t(favoriteArray.size());
    const int64_t g = int64_t(generalArray.size());
    // The lists are searched in display order, so a currency held by two groups gets its row in
    // the earlier one.
    if (int64_t at = cpr::positionOf(favoriteArray, object); at >= 0) {
        return at + 1;
    }
    if (int64_t at = cpr::positionOf(generalArray, object); at >= 0) {
        return at + f + 2;
    }
    if (int64_t at = cpr::positionOf(otherArray, object); at >= 0) {
        return at + f + g + 3;
    }
    return kNotFound;
}

}  // namespace orv
