#include <memory>

#include "app/model/BDateRange.h"
#include "app/uikit/cells/UIKitCells.h"
#include "app/uikit/pickers/DatePeriodSource.h"
#include "app/uikit/pickers/UIKitPickers.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

namespace {

// The model's date ranges as the periods, as the application registers them.
class ModelPeriods final : public orv::DatePeriodSource {
public:
    Bounds rangeWithStartDate(std::optional<fnd::Date> startDate,
                              std::optional<fnd::Date> endDate) const override {
        return boundsOf(orv::BDateRange::dateRangeWithStartDate(startDate, endDate));
    }
    Bounds rangeWithPeriodType(int64_t type) const override {
        return boundsOf(orv::BDateRange::dateRangeWithPeriodType(type));
    }
    std::string periodTypeName(int64_t type) const override {
        return orv::BDateRange::periodTypeName(type);
    }
    std::vector<int64_t> factPeriodTypes() const override {
        return orv::BDateRange::factPeriodTypes();
    }

private:
    static Bounds boundsOf(const std::shared_ptr<orv::BDateRange>& range) {
        return range ? Bounds{range->startDate(), range->endDate()} : Bounds{};
    }
};

}  // namespace

// The pickers' test program starts as the application does: the UI classes,
// the cells, then the pickers, with the model's periods.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitCells::registerServices();
    orv::UIKitPickers::registerServices();
    orv::DatePeriodSource::setShared(std::make_shared<ModelPeriods>());
    return fnd::testing::runAllTests(argc, argv);
}
