#pragma once

// The period arithmetic the range bar and the period list show: the dates of a
// period type now, the range of two chosen dates, the names of the types and
// the types offered for actual figures. The kit knows no calendar of periods;
// the library that has one registers it at start-up. Until then (and in tests
// without one) there are no types, no names and no ranges.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

class DatePeriodSource {
public:
    // A range's bounds; both absent when there is no range.
    struct Bounds {
        std::optional<fnd::Date> startDate;
        std::optional<fnd::Date> endDate;
    };

    virtual ~DatePeriodSource() = default;

    // The custom range of two chosen dates.
    virtual Bounds rangeWithStartDate(std::optional<fnd::Date> startDate,
                                      std::optional<fnd::Date> endDate) const = 0;
    // The range of a period type now.
    virtual Bounds rangeWithPeriodType(int64_t type) const = 0;
    // The name shown for a period type; empty for an unknown type.
    virtual std::string periodTypeName(int64_t type) const = 0;
    // The types offered for actual figures, in order.
    virtual std::vector<int64_t> factPeriodTypes() const = 0;

    static std::shared_ptr<const DatePeriodSource> shared() {
        std::lock_guard lock(slotMutex());
        return slot();
    }
    static void setShared(std::shared_ptr<const DatePeriodSource> source) {
        std::lock_guard lock(slotMutex());
        slot() = std::move(source);
    }

    // The registered source's answers, or none without one.
    static Bounds sharedRangeWithStartDate(std::optional<fnd::Date> startDate,
                                           std::optional<fnd::Date> endDate) {
        auto source = shared();
        return source ? source->rangeWithStartDate(startDate, endDate) : Bounds{};
    }
    static Bounds sharedRangeWithPeriodType(int64_t type) {
        auto source = shared();
        return source ? source->rangeWithPeriodType(type) : Bounds{};
    }
    static std::string sharedPeriodTypeName(int64_t type) {
        auto source = shared();
        return source ? source->periodTypeName(type) : std::string();
    }
    static std::vector<int64_t> sharedFactPeriodTypes() {
        auto source = shared();
        return source ? source->factPeriodTypes() : std::vector<int64_t>();
    }

private:
    static std::shared_ptr<const DatePeriodSource>& slot() {
        static std::shared_ptr<const DatePeriodSource> current;
        return current;
    }
    static std::mutex& slotMutex() {
        static std::mutex mutex;
        return mutex;
    }
};

}  // namespace orv
