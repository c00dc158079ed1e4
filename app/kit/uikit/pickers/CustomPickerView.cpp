/*
 * Shows a list of titled values on a single wheel and answers the picker's questions about its
 * rows from that list. The object registers itself as delegate and data source once it is
 * constructed, and again when the rows are replaced. From then on the wheel calls back for counts,
 * sizes and labels, and a chosen row's value goes to the return handler. Row numbers are checked
 * against the list before use, so one outside it gives no value, an empty title or no call.
 */
#include "app/kit/uikit/pickers/CustomPickerView.h"

#include "app/kit/uikit/pickers/PickerViewExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"

namespace orv {

// Stores the rows and no more: registering as delegate needs a shared pointer to this object,
// which doesn't exist until construction has finished, so didInit does it.
CustomPickerView::CustomPickerView(const fnd::Rect& frame, std::vector<PickerItem> data)
    : ui::PickerView(frame), dataArray_(std::move(data)) {}

void CustomPickerView::didInit() {
    ui::PickerView::didInit();
    becomeOwnSource();
}

void CustomPickerView::becomeOwnSource() {
    auto self = this->self<CustomPickerView>();
    setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));
    setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
}

void CustomPickerView::setDataArray(std::vector<PickerItem> data) {
    // The rows must be in place before the reload, which asks this object for them.
    dataArray_ = std::move(data);
    becomeOwnSource();
    reloadAllComponents();
}

std::optional<fnd::Value> CustomPickerView::selectedObject() {
    const int64_t row = selectedRowInComponent(0);
    // The guard covers an empty list as well as a row left over from a longer one.
    if (row < 0 || row >= static_cast<int64_t>(dataArray_.size())) {
        return std::nullopt;
    }
    return dataArray_[static_cast<size_t>(row)].object;
}

void CustomPickerView::selectObject(const fnd::Value& object) {
    for (size_t row = 0; row < dataArray_.size(); ++row) {
        if (dataArray_[row].object == object) {
            selectRow(static_cast<int64_t>(row), 0, false);
            return;
        }
    }
}

// The reload makes the wheel ask for its width again, which is worked out from the current frame.
// On other devices this does nothing.
void CustomPickerView::updatePickerWidth() {
    if (ui::Environment::current().isPad()) {
        becomeOwnSource();
        reloadAllComponents();
    }
}

// Runs whenever a row's view is built or a row is chosen, so the lines take the theme's present
// colour at those moments. Without a theme colour they keep the one they have.
void CustomPickerView::colourLines() {
    if (auto color = UIColorOrvane::pickerSelectionIndicatorColor()) {
        PickerViewExtensions::customizeSelectionIndicatorWithColor(*this, *color);
    }
}

int64_t CustomPickerView::numberOfComponentsInPickerView(ui::PickerView& /*picker*/) {
    return 1;
}

int64_t CustomPickerView::pickerViewNumberOfRowsInComponent(ui::PickerView& /*picker*/,
                                                            int64_t /*component*/) {
    return static_cast<int64_t>(dataArray_.size());
}

double CustomPickerView::pickerViewWidthForComponent(ui::PickerView& /*picker*/,
                                                     int64_t /*component*/) {
    // A frame 320 points wide gives a wheel of 290.
    return frame().width() - kWheelInset;
}

double CustomPickerView::pickerViewRowHeightForComponent(ui::PickerView& /*picker*/,
                                                         int64_t /*component*/) {
    return kRowHeight;
}

std::shared_ptr<ui::View> CustomPickerView::pickerViewViewForRow(
    ui::PickerView& /*picker*/, int64_t row, int64_t /*component*/,
    std::shared_ptr<ui::View> reusing) {
    colourLines();
    // The cast gives null both when there is no view to reuse and when it isn't a label; a new
    // label is made in either case.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) {
        label = ui::create<ui::Label>();
        label->setFont(UIFontOrvane::titleCellFont());
    }
    fnd::ParagraphStyle centred;
    centred.alignment = fnd::TextAlignment::Center;
    fnd::TextAttributes attributes;
    attributes.font = UIFontOrvane::datePickerLabelFont();
    // Black stands in when the theme has no tint colour.
    attributes.foregroundColor = UIColorOrvane::tintColor().value_or(cg::Color::black()).rgba();
    attributes.paragraphStyle = centred;
    // One branch is a temporary, so the expression yields a string of its own and the reference
    // keeps it alive to the end of the function.
    const std::string& title = row >= 0 && row < static_cast<int64_t>(dataArray_.size())
                                   ? dataArray_[static_cast<size_t>(row)].title
                                   : std::string();
    if (label->textAlignment() != fnd::TextAlignment::Center) {
        label->setTextAlignment(fnd::TextAlignment::Center);
    }
    // A label given the text it shows already would ask for another layout pass.
    fnd::AttributedString text(title, attributes);
    if (label->attributedText() != text) {
        label->setAttributedText(std::move(text));
    }
    return label;
}

void CustomPickerView::pickerViewDidSelectRow(ui::PickerView& /*picker*/, int64_t row,
                                              int64_t /*component*/) {
    colourLines();
    if (returnHandler_ && row >= 0 && row < static_cast<int64_t>(dataArray_.size())) {
        // The handler gets a reference to the stored value, so it must copy what it needs before
        // it replaces the rows.
        returnHandler_(dataArray_[static_cast<size_t>(row)].object);
    }
}

}  // namespace orv
