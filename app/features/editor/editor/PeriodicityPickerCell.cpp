/*
 * Shows a repetition as two wheels, a count and a unit, and keeps a Periodicity in step with them.
 * The cell is both data source and delegate of its picker, so the wheels ask it for rows, widths
 * and labels. setForBudget chooses the unit titles and setItem places the wheels; after that
 * pickerViewDidSelectRow carries wheel changes back to the item and tells the opener. The titles
 * in dataArray_ are labels and keys at once: selectedType turns the selected one back into a type.
 */
#include "app/features/editor/editor/PeriodicityPickerCell.h"

#include <algorithm>
#include <cmath>

#include "app/core/model/Periodicity.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/pickers/PickerViewExtensions.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

constexpr double kCellWidth = 320;
constexpr double kPickerHeight = 162;
// A row label is this much narrower than its component's row.
constexpr double kLabelInset = 10;

}  // namespace

struct PeriodicityPickerCellLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        auto cell = context.make<PeriodicityPickerCell>();
        cell->setFrame({0, 0, kCellWidth, kPickerHeight});
        cell->contentView()->setFrame(cell->bounds());
        auto picker = ui::create<ui::PickerView>(fnd::Rect(0, 0, kCellWidth, kPickerHeight));
        picker->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
        picker->setAccessibilityIdentifier("customPeriodicity.picker");
        cell->contentView()->addSubview(picker);
        // picker_ is a weak pointer and doesn't keep the picker alive once this function returns;
        // the view tree has to do that.
        cell->picker_ = picker;
        return {cell};
    }
};

void PeriodicityPickerCell::registerLayout() {
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<PeriodicityPickerCell, BaseTableCell>(kClassName);
    }
    ui::Layouts::add(kClassName, &PeriodicityPickerCellLayout::build);
}

// Types that share a row differ only by count: 2 and 3 both land on row 1, and 4, 6 and 7 on row
// 2. Type 0 gives row 4, one past a list of four units, which setItem catches before it selects.
int64_t PeriodicityPickerCell::unitRowForType(int64_t type) {
    switch (type) {
        case 0:
            return 4;
        case 1:
            return 0;
        case 2:
        case 3:
            return 1;
        case 4:
        case 6:
        case 7:
            return 2;
        case 5:
            return 3;
        default:
            return 0;
    }
}

void PeriodicityPickerCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    dataArray_ = Periodicity::customTitleTransactionArray();
    wirePicker();
}

void PeriodicityPickerCell::wirePicker() {
    if (auto wheels = picker()) {
        auto me = std::static_pointer_cast<PeriodicityPickerCell>(shared_from_this());
        // Source and delegate are set before the reload, which asks them for the rows.
        wheels->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(me));
        wheels->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(me));
        if (auto indicator = UIColorOrvane::pickerSelectionIndicatorColor()) {
            PickerViewExtensions::customizeSelectionIndicatorWithColor(*wheels, *indicator);
        }
        wheels->reloadAllComponents();
    }
}

void PeriodicityPickerCell::setForBudget(bool forBudget) {
    forBudget_ = forBudget;
    dataArray_ = forBudget ? Periodicity::customTitleBudgetArray()
                           : Periodicity::customTitleTransactionArray();
    // Measured again before the reload: pickerViewWidthForComponent measures by itself only while
    // a width is 0, so it would go on answering with the width of the old titles.
    measureColumns();
    wirePicker();
}

// Takes the widest text of each wheel and adds the padding: a longest title of 60.4 rounds to 60
// and gives 71. Even with no titles dataWidth_ is 11, so after one run the lazy test in
// pickerViewWidthForComponent no longer fires.
void PeriodicityPickerCell::measureColumns() {
    const fnd::Font font = UIFontOrvane::datePickerLabelFont();
    auto measurer = fnd::TextMeasurer::shared();
    double longest = 0;
    for (const auto& title : dataArray_) {
        longest = std::max(longest, std::round(measurer->sizeOfString(title, font).width));
    }
    dataWidth_ = longest + kColumnPadding;
    double widest = 0;
    for (int number = 0; number <= kMaxCount; ++number) {
        widest = std::max(widest, measurer->sizeOfString(std::to_string(number), font).width);
    }
    numberWidth_ = std::round(widest) + kColumnPadding;
}

void PeriodicityPickerCell::setItem(const std::shared_ptr<Periodicity>& item) {
    // A null item detaches the cell: pickerViewDidSelectRow then finds nothing to write to.
    item_ = item;
    auto wheels = picker();
    if (!item || !wheels) {
        return;
    }
    wheels->reloadAllComponents();
    // Row 0 stands for a count of 1, hence the minus one. A count outside 1 to 31 goes to the
    // nearest end: 0 gives row 0 and 40 gives row 30.
    const int64_t countRow = std::clamp<int64_t>(item->convertCount() - 1, 0, kMaxCount - 1);
    wheels->selectRow(countRow, 0, false);
    // A once periodicity has no unit of its own: the wheel stays on the first unit (day),
    // never past the list.
    const int64_t unitRow = unitRowForType(item->periodicityType());
    wheels->selectRow(unitRow < int64_t(dataArray_.size()) ? unitRow : 0, 1, false);
    // Type and count are read back from the wheels so that the item holds what they show. The
    // item's own values had to be read first, since these writes replace them.
    item->setPeriodicityType(selectedType());
    item->setCount(int32_t(wheels->selectedRowInComponent(0) + 1));
}

int64_t PeriodicityPickerCell::selectedType() {
    auto wheels = picker();
    // Without a picker the row is -1 and takes the same fallback as a row past the titles.
    const int64_t row = wheels ? wheels->selectedRowInComponent(1) : -1;
    if (row < 0 || size_t(row) >= dataArray_.size()) {
        return 1;
    }
    return Periodicity::convertStringToPeriodicityType(dataArray_[size_t(row)]);
}

int64_t PeriodicityPickerCell::numberOfComponentsInPickerView(ui::PickerView&) {
    return 2;
}

int64_t PeriodicityPickerCell::pickerViewNumberOfRowsInComponent(ui::PickerView&,
                                                                 int64_t component) {
    return component == 0 ? kMaxCount : int64_t(dataArray_.size());
}

double PeriodicityPickerCell::pickerViewWidthForComponent(ui::PickerView&, int64_t component) {
    if (numberWidth_ <= 0 || dataWidth_ <= 0) {
        measureColumns();
    }
    return component == 0 ? numberWidth_ : dataWidth_;
}

double PeriodicityPickerCell::pickerViewRowHeightForComponent(ui::PickerView&, int64_t) {
    return kRowHeight;
}

std::optional<std::string> PeriodicityPickerCell::pickerViewTitleForRow(ui::PickerView&,
                                                                        int64_t row,
                                                                        int64_t component) {
    if (component == 0) {
        return std::to_string(row + 1);
    }
    return row >= 0 && size_t(row) < dataArray_.size() ? std::optional(dataArray_[size_t(row)])
                                                       : std::nullopt;
}

std::shared_ptr<ui::View> PeriodicityPickerCell::pickerViewViewForRow(
    ui::PickerView& picker, int64_t row, int64_t component, std::shared_ptr<ui::View> reusing) {
    // The cast gives null for a missing view as well as for one that isn't a label, and both lead
    // to a new label.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) {
        // The component's row size, as this cell gives it to the picker.
        const double width = pickerViewWidthForComponent(picker, component);
        label = ui::create<ui::Label>(
            fnd::Rect(0, 0, std::max(0.0, width - kLabelInset), kRowHeight));
    }
    fnd::ParagraphStyle style;
    // Counts are pushed right and units left, so the number and its unit meet where the two wheels
    // touch.
    style.alignment = component == 0 ? fnd::TextAlignment::Right : fnd::TextAlignment::Left;
    if (label->textAlignment() != style.alignment) {
        label->setTextAlignment(style.alignment);
    }
    fnd::TextAttributes attributes;
    attributes.font = UIFontOrvane::datePickerLabelFont();
    attributes.foregroundColor =
        UITableViewCellExtensions::textColor(*this).value_or(cg::Color::black()).rgba();
    attributes.paragraphStyle = style;
    // A label given the text it shows already would ask for another layout pass.
    fnd::AttributedString text(pickerViewTitleForRow(picker, row, component).value_or(""),
                               attributes);
    if (label->attributedText() != text) {
        label->setAttributedText(std::move(text));
    }
    return label;
}

void PeriodicityPickerCell::pickerViewDidSelectRow(ui::PickerView& picker, int64_t, int64_t) {
    if (auto indicator = UIColorOrvane::pickerSelectionIndicatorColor()) {
        PickerViewExtensions::customizeSelectionIndicatorWithColor(picker, *indicator);
    }
    auto rule = item();
    if (!rule) {
        return;
    }
    // Both wheels are read afresh, so it doesn't matter which of them moved.
    const int32_t count = int32_t(picker.selectedRowInComponent(0) + 1);
    rule->setCount(count);
    // One unit is plain, more is custom: 1 week sets false, 2 weeks sets true. checkCustomType
    // comes last because it folds the count and type just written.
    rule->setIsCustom(count > 1);
    rule->setPeriodicityType(selectedType());
    rule->checkCustomType();
    if (returnHandler_) {
        returnHandler_();
    }
}

void PeriodicityPickerCell::applyTheme() {
    BaseTableCell::applyTheme();
    if (auto wheels = picker()) {
        if (auto tint = UIColorOrvane::tintColor()) {
            wheels->setTintColor(*tint);
        }
    }
}

}  // namespace orv
