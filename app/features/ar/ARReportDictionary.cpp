/*
 * Builds the parts that the AR reports have in common: the header fields of a report dictionary,
 * the demonstration report read from a bundled JSON file, and the month titles and bounds. A
 * loader asks reportDictionary for the header and then adds its own items and periods. When it has
 * no figures it turns to demoData, whose result is already a whole report. Nothing is kept between
 * calls; locale, profile and current date come in through the context.
 */
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/Currency.h"
#include "app/features/ar/ARReportData.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

std::string ARReportData::culture(const fnd::Locale& locale) {
    return locale.languageCode() + "-" + locale.countryCode();
}

fnd::Value::Dictionary ARReportData::reportDictionary(const Context& context,
                                                      const std::string& displayName,
                                                      const Arguments& arguments) {
    // No symbol is passed, so the longer overload takes it from the profile's default currency.
    return reportDictionary(context, displayName, std::nullopt, "C2", arguments);
}

fnd::Value::Dictionary ARReportData::reportDictionary(const Context& context,
                                                      const std::string& displayName,
                                                      const std::optional<std::string>& symbol,
                                                      const std::string& currencyFormat,
                                                      const Arguments& arguments) {
    fnd::Value::Dictionary report;
    report["name"] = displayName;
    report["culture"] = culture(context.locale);
    std::optional<std::string> shown = symbol;
    // A symbol given by the caller wins, even an empty one, because only its presence is tested.
    // With neither a symbol nor a default currency the key is left out of the report.
    if (!shown && context.profile) {
        if (auto currency =
                std::dynamic_pointer_cast<Currency>(context.profile->defaultCurrency())) {
            shown = currency->symbol();
        }
    }
    if (shown) {
        report["currencySymbol"] = *shown;
    }
    report["currencyFormat"] = currencyFormat;
    // Flags are written as the strings "true" and "false", not as JSON booleans. They come last,
    // so an argument named like a header field replaces that field.
    for (const auto& [key, value] : arguments) {
        report[key] = value ? "true" : "false";
    }
    return report;
}

std::optional<fnd::Value::Dictionary> ARReportData::demoData(const std::string& resource,
                                                             const std::string& displayName) {
    // A resource that is missing, unreadable, malformed or not a dictionary at its top level gives
    // nullopt, and the callers then add no report at all.
    const auto path = fnd::Bundle::mainBundle().pathForResource(resource, "json");
    if (!path) {
        return std::nullopt;
    }
    std::ifstream file(*path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    auto parsed = OVJSONSerialization::JSONObjectWithString(text.str());
    if (!parsed.ok()) {
        std::fprintf(stderr, "Error parsing JSON:\n%s\n",
                     fnd::Value(parsed.error().fullUserInfo()).description().c_str());
        return std::nullopt;
    }
    if (!parsed.value().isDictionary()) {
        std::fprintf(stderr, "Error parsing JSON:\n%s\n", "not a report dictionary");
        return std::nullopt;
    }
    fnd::Value::Dictionary report = *parsed.value().dictionary();
    // These three fields replace those of the same name in the file, so the title follows the
    // caller and the demo mark is present whatever the file holds.
    report["name"] = displayName;
    report["demoData"] = "true";
    report["demoDataMsg"] = localizedText("NoTransactionsTitle");
    return report;
}

std::string ARReportData::periodTitle(const Context& context, fnd::Date month) {
    const auto calendar = OVCalendar::cachedCurrentCalendar();
    fnd::DateFormatter formatter;
    formatter.setLocale(context.locale);
    // The formatter must share the calendar's time zone; otherwise midnight on the first of a
    // month could be printed as the month before.
    formatter.setTimeZone(calendar->timeZone());
    // Months of the current year go by name alone, others carry the year. With now in March 2024,
    // January 2024 becomes "January" and December 2023 becomes "Dec 2023" in an English locale.
    if (OVDateBounds::isEqualToDate(month, context.now, fnd::CalendarUnitYear)) {
        const auto names = formatter.standaloneMonthSymbols();
        // Calendar months count from 1 and the names from 0. An index outside the list falls
        // through to the format with the year.
        const int64_t index = calendar->component(fnd::CalendarUnitMonth, month) - 1;
        if (index >= 0 && index < static_cast<int64_t>(names.size())) {
            return fnd::UnicodeString::capitalized(names[index], context.locale.localeIdentifier());
        }
    }
    formatter.setDateFormat("MMM yyyy");
    return formatter.stringFromDate(month);
}

fnd::Date ARReportData::monthStart(fnd::Date date, int64_t offset) {
    // Going to the first of the month before adding keeps the day from mattering: 31 March with
    // offset -1 gives 1 March, then 1 February.
    return OVDateBounds::dateByAddingCalendarUnit(OVDateBounds::startOfMonth(date),
                                                  fnd::CalendarUnitMonth, offset);
}

fnd::Date ARReportData::monthEnd(fnd::Date monthStart) {
    return OVDateBounds::endOfMonth(monthStart);
}

}  // namespace orv
