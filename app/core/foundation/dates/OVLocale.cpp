/*
 * Chooses the formatting locale afresh on each call, so a locale service registered later takes
 * effect on the next one.
 */
#include "app/core/foundation/dates/OVLocale.h"

#include "app/core/foundation/dates/LocaleManager.h"

namespace orv {

fnd::Locale OVLocale::localeForFormatter() {
    if (auto service = LocaleManager::shared().localeService()) {
        if (auto locale = service->currentLocale())
            return *locale;
    }
    return fnd::Locale::currentLocale();
}

fnd::Locale OVLocale::localeForFormatterWithGregorianCalendar() {
    fnd::Locale locale = localeForFormatter();
    if (locale.calendarIdentifier() == "gregorian")
        return locale;
    // Rebuilding from components loses the calendar keyword: ja_JP@calendar=japanese becomes
    // ja_JP.
    return fnd::Locale(
        fnd::Locale::localeIdentifierFromComponents(locale.languageCode(), locale.countryCode()));
}

}  // namespace orv
