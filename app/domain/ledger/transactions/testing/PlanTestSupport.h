#pragma once

// Plans, dates and time zones for the tests of occurrences, saves and reminders: calendar
// dates in UTC, a default time zone set for the test, and planned series stored through the
// transaction logic.

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace orv::testing {

// The instant of a UTC wall-clock time.
inline fnd::Date utcDate(int year, int month, int day, int hour = 12, int minute = 0,
                         int second = 0) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return fnd::Date(static_cast<double>(timegm(&parts)));
}

// Sets the default time zone for the life of the object.
class ScopedDefaultTimeZone {
public:
    explicit ScopedDefaultTimeZone(int64_t secondsFromGMT) {
        fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(secondsFromGMT));
    }
    ~ScopedDefaultTimeZone() { fnd::TimeZone::resetDefaultTimeZone(); }
    ScopedDefaultTimeZone(const ScopedDefaultTimeZone&) = delete;
    ScopedDefaultTimeZone& operator=(const ScopedDefaultTimeZone&) = delete;
};

// A planned expense (class 1) from `first`, repeating by the periodicity type; not stored.
inline std::shared_ptr<Transaction> plannedSeries(const std::string& key, fnd::Date first,
                                                  int64_t periodicityType, double sum = 10,
                                                  std::optional<fnd::Date> endDate = std::nullopt,
                                                  int32_t count = 1) {
    auto plan = Transaction::create();
    plan->setPrimaryKey(key);
    plan->setTransactionClassType(Transaction::kClassPlanned);
    plan->setTransactionTypeIdentifier(Transaction::kExpense);
    plan->setSum(sum);
    plan->setSplitArray({});
    plan->addCategories(nullptr)->setSum(sum);
    plan->setDate(first);
    auto rule = Periodicity::create();
    rule->setPeriodicityType(periodicityType);
    rule->setCount(count);
    rule->setEndDate(endDate);
    plan->setPeriodicity(rule);
    return plan;
}

inline std::vector<std::string> keysOfList(const TransactionLogic::TransactionList& list) {
    std::vector<std::string> keys;
    for (const auto& transaction : list) {
        keys.push_back(transaction->primaryKey());
    }
    return keys;
}

inline std::vector<fnd::Date> datesOfList(const TransactionLogic::TransactionList& list) {
    std::vector<fnd::Date> dates;
    for (const auto& transaction : list) {
        dates.push_back(transaction->date().value_or(fnd::Date()));
    }
    return dates;
}

}  // namespace orv::testing
