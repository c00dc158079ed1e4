#pragma once

#include "platform/foundation/Locale.h"

namespace orv {

// The locale of every localised date and number text.
class OVLocale {
public:
    // The locale service's current locale, else the platform's current locale.
    static fnd::Locale localeForFormatter();
    // The formatter locale when it uses the Gregorian calendar; otherwise a
    // locale of only its language and country, which drops the calendar.
    static fnd::Locale localeForFormatterWithGregorianCalendar();
};

}  // namespace orv
