/*
 * Converts a page of bank transactions in one pass and gives out the seconds used to order those
 * that carry a date alone. Each record is sorted by its date against the last import and draws on
 * one of two running counters, which live only for the call. `OBSaltedgeModels` builds the actual
 * transaction; null entries, duplicates and failed conversions drop out, so the result can be
 * shorter than the input. The log gets the counts before and after.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeTransactionsConverter.h"

#include <cmath>
#include <mutex>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeTransaction.h"
#include "platform/foundation/Calendar.h"

namespace orv {

namespace transactions_converter_detail {

constexpr const char* kConverterMethodName =
    "convertToOBTransactions:accountIdentifier:bankCode:lastImportDate:";

}  // namespace transactions_converter_detail

// Adds up the clock parts, so 14:30:05 local time gives 14 * 3600 + 30 * 60 + 5 = 52205; a part
// the calendar leaves out counts as 0. The calendar is the shared cached one, so its components
// are read while holding its lock.
int64_t OBSaltedgeTransactionsConverter::secondsIntoLocalDay(fnd::Date date) {
    const auto calendar = OVCalendar::cachedCurrentCalendar();
    const auto lock = OVCalendar::lock();
    std::unique_lock guard(*lock);
    const auto parts = calendar->components(
        fnd::CalendarUnitHour | fnd::CalendarUnitMinute | fnd::CalendarUnitSecond, date);
    return parts.hour.value_or(0) * 3600 + parts.minute.value_or(0) * 60 + parts.second.value_or(0);
}

// The floor matters before 1970: -0.5 becomes -1, where a plain cast would cut it to 0.
int64_t OBSaltedgeTransactionsConverter::wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

std::vector<std::shared_ptr<OBTransaction>> OBSaltedgeTransactionsConverter::convertToOBTransactions(
    const std::vector<std::shared_ptr<OVSaltedgeTransaction>>& transactions,
    const std::string& accountIdentifier, const std::string& bankCode,
    const std::optional<fnd::Date>& lastImportDate) {
    using namespace transactions_converter_detail;
    OVLogServiceFacade::obLogInfoWithMethodName(
        kConverterMethodName, __LINE__,
        "OBSaltedgeTransactionsConverter: Start convert OB transactions to local transaction. "
        "Account id = " + accountIdentifier);
    std::vector<std::shared_ptr<OBTransaction>> converted;
    if (transactions.empty()) {
        return converted;
    }
    converted.reserve(transactions.size());
    int64_t newerCounter = 0;
    // Without a last import no transaction counts as older, and this start value goes unused.
    int64_t olderCounter = lastImportDate ? secondsIntoLocalDay(*lastImportDate) : 0;
    for (const auto& transaction : transactions) {
        if (!transaction) {
            continue;
        }
        if (transaction->duplicated()) {
            OVLogServiceFacade::obLogWarnWithMethodName(
                kConverterMethodName, __LINE__,
                "OBSaltedgeTransactionsConverter: Saltedge transaction marked as duplicate! "
                "Transaction id = " + transaction->id());
            continue;
        }
        // Compared in whole seconds, and strictly: with a last import at noon on 10 March, a
        // transaction stamped at the start of that day is older, while one in the same second as
        // the import is not.
        const bool older = lastImportDate &&
                           wholeSeconds(*lastImportDate) > wholeSeconds(transaction->madeOn());
        // Works on a copy of the chosen counter, which is written back at the end of the loop body
        // so that the next transaction of the same group goes on from there.
        int64_t counter = older ? olderCounter : newerCounter;
        auto made = OBSaltedgeModels::transactionWithSaltegeTransaction(transaction, accountIdentifier,
                                                                        bankCode, counter);
        // A failed conversion is logged and skipped, and the rest of the page still goes through.
        if (!made) {
            OVLogServiceFacade::obLogWarnWithMethodName(
                kConverterMethodName, __LINE__,
                "OBSaltedgeTransactionsConverter: Can't convert loaded saltedge transaction! "
                "Transaction id = " + transaction->id());
        } else {
            converted.push_back(std::move(made));
        }
        // Keeps the next value within one day. If the last import was at 23:59:58, the older group
        // uses 86398 and 86399, then goes on from 0.
        if (counter > kLastSecondOfDay) {
            counter = 0;
        }
        (older ? olderCounter : newerCounter) = counter;
    }
    OVLogServiceFacade::obLogInfoWithMethodName(
        kConverterMethodName, __LINE__,
        "OBSaltedgeTransactionsConverter: End convert OB transactions. It was count = " +
            std::to_string(transactions.size()) + ", has become count = " +
            std::to_string(converted.size()) + ". Account id = " + accountIdentifier);
    return converted;
}

}  // namespace orv
