#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/foundation/Date.h"
#include "platform/ui/TableView.h"

namespace orv {

class Periodicity;

// The repetition's end: no end, or on a date chosen in a picker row under the second row. The
// first pick of "on a date" proposes the end of the day one unit of the repetition after the
// earliest date (the count is not applied). Changes apply at once and are answered each time.
// Rows "endPeriodicity.none", "endPeriodicity.date", "endPeriodicity.picker".
class EndPeriodicityViewController : public BaseScreen,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "EndPeriodicityViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kPickerIdentifier = "endDatePickerCell";
    static constexpr double kPickerRowHeight = 162;

    using ReturnHandler = std::function<void()>;

    const std::shared_ptr<Periodicity>& periodicity() const { return periodicity_; }
    void setPeriodicity(std::shared_ptr<Periodicity> periodicity) {
        periodicity_ = std::move(periodicity);
    }
    const std::optional<fnd::Date>& minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<fnd::Date> date) { minimumDate_ = date; }
    void setReturnHandler(ReturnHandler handler) { returnHandler_ = std::move(handler); }
    bool datePickerShowed() const { return datePickerShowed_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }

    fnd::Size preferredContentSize() const override { return fnd::Size(375, 562); }
    void viewDidLoad() override;
    std::string className() const override { return kClassName; }

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

protected:
    void relabel() override;

private:
    void answer();
    void endDatePicked(fnd::Date date);

    std::shared_ptr<Periodicity> periodicity_;
    std::optional<fnd::Date> minimumDate_;
    ReturnHandler returnHandler_;
    std::weak_ptr<ui::TableView> tableView_;
    bool datePickerShowed_ = false;
};

}  // namespace orv
