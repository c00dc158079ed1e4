#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class Periodicity;

// The custom repetition: one row of wheels editing a copy of the given periodicity. Done copies
// it into the given one, closes (for a plan line the list under it too) and answers; back drops
// the copy. Done "customPeriodicity.done".
class CustomPeriodicityViewController : public BaseScreen,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "CustomPeriodicityViewController";
    static constexpr const char* kPickerCellIdentifier = "periodicityPickerCell";
    static constexpr double kPickerRowHeight = 162;

    using ReturnPeriodicityHandler = std::function<void(const std::shared_ptr<Periodicity>&)>;

    std::shared_ptr<Periodicity> periodicity() const { return periodicity_.lock(); }
    // Keeps the periodicity (weakly) and edits a copy of it.
    void setPeriodicity(const std::shared_ptr<Periodicity>& periodicity);
    const std::shared_ptr<Periodicity>& editingPeriodicity() const { return editingPeriodicity_; }
    bool forBudget() const { return forBudget_; }
    void setForBudget(bool forBudget) { forBudget_ = forBudget; }
    void setReturnPeriodicityHandler(ReturnPeriodicityHandler handler) {
        returnPeriodicityHandler_ = std::move(handler);
    }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    const std::shared_ptr<ui::BarButtonItem>& doneButton() const { return doneButton_; }

    void doneButtonTap();

    void viewDidLoad() override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;

protected:
    void relabel() override;

private:
    std::weak_ptr<Periodicity> periodicity_;
    std::shared_ptr<Periodicity> editingPeriodicity_;
    bool forBudget_ = false;
    ReturnPeriodicityHandler returnPeriodicityHandler_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> doneButton_;
};

}  // namespace orv
