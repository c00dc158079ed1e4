#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/PickerView.h"

namespace orv {

// One row of a list picker: the text shown and the value handed back.
struct PickerItem {
    std::string title;
    fnd::Value object;
};

// A one-wheel picker over a list of titled values, its own data source and
// delegate; the chosen value goes back through the return handler. Rows are
// 40 points high, centred, in the theme's tint colour and date-picker font.
class CustomPickerView : public ui::PickerView,
                         public ui::PickerViewDataSource,
                         public ui::PickerViewDelegate {
public:
    static constexpr const char* kClassName = "CustomPickerView";
    static constexpr double kRowHeight = 40;
    // The wheel is this much narrower than the picker.
    static constexpr double kWheelInset = 30;
    using ReturnHandler = std::function<void(const fnd::Value& object)>;

    explicit CustomPickerView(const fnd::Rect& frame = {}, std::vector<PickerItem> data = {});

    const std::vector<PickerItem>& dataArray() const { return dataArray_; }
    // Stores the rows, makes the picker its own data source and delegate and
    // reloads it.
    void setDataArray(std::vector<PickerItem> data);
    void setReturnHandler(ReturnHandler handler) { returnHandler_ = std::move(handler); }
    // The value of the selected row; none without rows.
    std::optional<fnd::Value> selectedObject();
    // Selects the first row carrying `object`; nothing when none does.
    void selectObject(const fnd::Value& object);
    // On the tablet the wheel follows the frame's width after a reload.
    void updatePickerWidth();

    int64_t numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int64_t pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int64_t component) override;
    double pickerViewWidthForComponent(ui::PickerView& picker, int64_t component) override;
    double pickerViewRowHeightForComponent(ui::PickerView& picker, int64_t component) override;
    std::shared_ptr<ui::View> pickerViewViewForRow(ui::PickerView& picker, int64_t row,
                                                   int64_t component,
                                                   std::shared_ptr<ui::View> reusing) override;
    void pickerViewDidSelectRow(ui::PickerView& picker, int64_t row, int64_t component) override;

protected:
    void didInit() override;

private:
    void colourLines();
    void becomeOwnSource();

    std::vector<PickerItem> dataArray_;
    ReturnHandler returnHandler_;
};

}  // namespace orv
