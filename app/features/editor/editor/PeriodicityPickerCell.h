#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/ui/PickerView.h"

namespace orv {

class Periodicity;

// The custom repetition's two wheels: a count of 1 to 31 and a unit (day, week, month, year).
// Given a periodicity (held weakly: the custom screen's copy), the wheels show it and write it
// back unfolded (every two weeks as 2 weeks, every three months as 3 months); a wheel change
// writes the count and unit and folds the standard ones (2 weeks, 3 and 6 months) back into
// their own types. A once periodicity has no unit: the wheel shows "day" and the write-back
// takes it.
class PeriodicityPickerCell : public BaseTableCell,
                              public ui::PickerViewDataSource,
                              public ui::PickerViewDelegate {
public:
    static constexpr const char* kClassName = "PeriodicityPickerCell";
    static constexpr int64_t kMaxCount = 31;
    static constexpr double kRowHeight = 35;
    static constexpr double kColumnPadding = 11;

    using BaseTableCell::BaseTableCell;

    static void registerLayout();
    // The unit wheel's row for a periodicity type.
    static int64_t unitRowForType(int64_t type);

    bool forBudget() const { return forBudget_; }
    void setForBudget(bool forBudget);
    std::shared_ptr<Periodicity> item() const { return item_.lock(); }
    void setItem(const std::shared_ptr<Periodicity>& item);
    void setReturnHandler(Handler handler) { returnHandler_ = std::move(handler); }
    std::shared_ptr<ui::PickerView> picker() const { return picker_.lock(); }
    const std::vector<std::string>& dataArray() const { return dataArray_; }
    double numberWidth() const { return numberWidth_; }
    double dataWidth() const { return dataWidth_; }

    int64_t numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int64_t pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int64_t component) override;
    double pickerViewWidthForComponent(ui::PickerView& picker, int64_t component) override;
    double pickerViewRowHeightForComponent(ui::PickerView& picker, int64_t component) override;
    std::optional<std::string> pickerViewTitleForRow(ui::PickerView& picker, int64_t row,
                                                     int64_t component) override;
    std::shared_ptr<ui::View> pickerViewViewForRow(ui::PickerView& picker, int64_t row,
                                                   int64_t component,
                                                   std::shared_ptr<ui::View> reusing) override;
    void pickerViewDidSelectRow(ui::PickerView& picker, int64_t row, int64_t component) override;

    void awakeFromNib() override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

private:
    friend struct PeriodicityPickerCellLayout;

    void measureColumns();
    void wirePicker();
    // The type of the selected unit; past the list (never expected), daily.
    int64_t selectedType();

    std::weak_ptr<Periodicity> item_;
    std::vector<std::string> dataArray_;
    bool forBudget_ = false;
    Handler returnHandler_;
    std::weak_ptr<ui::PickerView> picker_;
    double numberWidth_ = 0;
    double dataWidth_ = 0;
};

}  // namespace orv
