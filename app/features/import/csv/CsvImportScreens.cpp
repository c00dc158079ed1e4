/*
 * Builds the CSV import's view trees in code and enters them, with their classes and controller
 * factories, into shared registries. registerServices is the one way in: it stores the builders,
 * and a builder runs when the layout of its class name is asked for. A screen builder lays its
 * views out on a 375 by 667 canvas, lets resizing masks stretch them to the real size, and passes
 * them to the owning screen through its setters. Cell builders pass theirs to the cell they
 * return.
 */
#include "app/features/import/csv/CsvImportScreens.h"

#include "app/features/import/csv/CsvDateFormatViewController.h"
#include "app/features/import/csv/CsvFileListViewController.h"
#include "app/features/import/csv/CsvRequiredValueViewController.h"
#include "app/features/import/csv/CsvSelectParameterViewController.h"
#include "app/features/import/csv/CsvSelectValueViewController.h"
#include "app/features/import/csv/CsvTransactionViewController.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/CustomDatePicker.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"

namespace orv {

namespace {

namespace resize = ui::Autoresizing;

// The lookup goes by name alone, so a repeated call to registerServices adds no class twice, and a
// class already known under that name stays as it is.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// The system separators are off, so a row that needs a line has to draw its own. The caller still
// has to add the table to a parent and choose its resizing mask.
std::shared_ptr<ui::TableView> makeTable(ui::LayoutContext& context, const fnd::Rect& frame,
                                         const std::string& identifier) {
    auto table = context.make<ui::TableView>(frame, ui::TableViewStyle::Grouped);
    table->setBackgroundColor(cg::Color::clear());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setAccessibilityIdentifier(identifier);
    return table;
}

// The text keeps 15 points free on both sides of a 375 wide header (375 - 30 = 345) and 5 above
// and below in a 50 high one. This is only a starting size, as the wording and its height depend
// on the language.
std::shared_ptr<ui::TextView> makeInfoText(ui::LayoutContext& context) {
    auto text = context.make<ui::TextView>(fnd::Rect(15, 5, 345, 40));
    text->setEditable(false);
    text->setScrollEnabled(false);
    text->setBackgroundColor(cg::Color::clear());
    return text;
}

// The column step: the type table (info text as its header, the type row, the picker row) over
// the column's values; the screen lays the two out as the type table's height changes.
ui::Layouts::TopLevelObjects buildColumnScreen(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    root->setBackgroundColor(cg::Color::clear());
    auto types = makeTable(context, {0, 0, 375, 110}, "csv.types");
    // The values start where the types end, and the two fill the canvas: 110 + 557 = 667.
    auto values = makeTable(context, {0, 110, 375, 557}, "csv.values");
    values->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    // Only the width follows the root. The height stays free for the screen to set, while the
    // values table takes up a change in the root's height.
    types->setAutoresizingMask(resize::FlexibleWidth);
    // Subviews added later lie in front, so the type table covers the values wherever the two
    // overlap.
    root->addSubview(values);
    root->addSubview(types);
    auto header = context.make<ui::View>(fnd::Rect(0, 0, 375, 50));
    header->setBackgroundColor(cg::Color::clear());
    auto text = makeInfoText(context);
    header->addSubview(text);
    // The date format screen is built here too and is registered as a subclass of this one, so the
    // same setters serve both. The header has no parent yet; the owner gets it to install.
    if (auto owner = context.ownerAs<CsvSelectParameterViewController>()) {
        owner->setTableView(values);
        owner->setTypeTableView(types);
        owner->setInfoTextView(text);
        owner->setTypeTableHeader(header);
    }
    return {root};
}

// A screen of one table whose header holds the info text.
template <typename Screen>
ui::Layouts::TopLevelObjects buildInfoTableScreen(ui::LayoutContext& context,
                                                  const std::string& identifier) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    root->setBackgroundColor(cg::Color::clear());
    auto table = makeTable(context, {0, 0, 375, 667}, identifier);
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    root->addSubview(table);
    auto header = context.make<ui::View>(fnd::Rect(0, 0, 375, 50));
    header->setBackgroundColor(cg::Color::clear());
    auto text = makeInfoText(context);
    header->addSubview(text);
    if (auto owner = context.ownerAs<Screen>()) {
        owner->setTableView(table);
        owner->setInfoTextView(text);
        // The choice is made at compile time because the two kinds of screen have different header
        // setters, and the branch not taken is never compiled for that screen. The required values
        // screen also gets its header put on the table at once; the other one only receives it.
        if constexpr (std::is_same_v<Screen, CsvRequiredValueViewController>) {
            owner->setTableHeader(header);
            table->setTableHeaderView(header);
        } else {
            owner->setTypeTableHeader(header);
        }
    }
    return {root};
}

// The help text lies in front of the table, with a margin of 15 points on each side: 375 - 30 =
// 345 wide and 667 - 30 = 637 high.
ui::Layouts::TopLevelObjects buildFileList(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    root->setBackgroundColor(cg::Color::clear());
    auto table = makeTable(context, {0, 0, 375, 667}, "csvFiles.table");
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    root->addSubview(table);
    auto empty = context.make<ui::TextView>(fnd::Rect(15, 15, 345, 637));
    empty->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    empty->setEditable(false);
    empty->setBackgroundColor(cg::Color::clear());
    empty->setAccessibilityIdentifier("csvFiles.empty");
    root->addSubview(empty);
    // The screen holds both views as weak pointers, so their place under the root is what keeps
    // them alive after this function returns.
    if (auto owner = context.ownerAs<CsvFileListViewController>()) {
        owner->setTableView(table);
        owner->setNoDataLabel(empty);
    }
    return {root};
}

// The preview: one table over the whole screen.
ui::Layouts::TopLevelObjects buildPreview(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    root->setBackgroundColor(cg::Color::clear());
    auto table = makeTable(context, {0, 0, 375, 667}, "csv.transactions");
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    root->addSubview(table);
    if (auto owner = context.ownerAs<CsvTransactionViewController>()) {
        owner->setTableView(table);
    }
    return {root};
}

// Title above; the picture and the detail below it, placed by the cell.
ui::Layouts::TopLevelObjects buildValueCell(ui::LayoutContext& context) {
    auto cell = context.make<CsvTitleTextCell>();
    cell->setFrame({0, 0, 320, ui::TableView::kDefaultRowHeight + 15});
    auto& content = *cell->contentView();
    auto title = context.make<ui::Label>();
    auto picture = context.make<ui::ImageView>();
    auto detail = context.make<ui::Label>();
    auto custom = context.make<ui::ImageView>();
    auto indicator = context.make<ui::ActivityIndicatorView>();
    // The list names its element type because the five pointers differ in type and a bare braced
    // list could not be deduced. Its order is also the stacking order, back to front.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{title, picture, detail,
                                                                             custom, indicator}) {
        content.addSubview(view);
    }
    // Both pictures start hidden, so a row without an image shows no empty frame. The indicator
    // needs no such line, as its visibility follows its animation.
    picture->setHidden(true);
    custom->setHidden(true);
    indicator->setHidesWhenStopped(true);
    cell->setTitleLabel(title);
    cell->setDetailImageView(picture);
    cell->setDetailLabel(detail);
    cell->setCustomImageView(custom);
    cell->setIndicator(indicator);
    return {cell};
}

// The date row: the field with the title as its floating label, the date wheel under it.
ui::Layouts::TopLevelObjects buildDateCell(ui::LayoutContext& context) {
    auto cell = context.make<CsvSelectDateCell>();
    CellLayouts::buildSwipeRow(context, *cell, false);
    cell->cellContentView->setBackgroundColor(cg::Color::clear());
    auto& content = *cell->contentView();
    auto field = context.make<ui::FloatingLabelTextField>();
    CellLayouts::addConstrained(content, field);
    CellLayouts::activate(field->leadingAnchor().constraintEqualToAnchor(
        content.leadingAnchor(), CellLayouts::kTitleLeading));
    CellLayouts::activate(field->topAnchor().constraintEqualToAnchor(content.topAnchor(), 2));
    // With 2 points above it and a height of the closed row less 4, the field also leaves 2 points
    // free below.
    CellLayouts::activate(
        field->heightAnchor().constraintEqualToConstant(SelectCell::kClosedHeight - 4));
    // The content's edge comes first in this constraint, so a larger constant moves the field's
    // right edge inwards. The cell keeps the constraint so that it can change the inset later.
    cell->setTextFieldRightConstraint(CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
        field->trailingAnchor(), CellLayouts::kTitleLeading)));
    cell->setTextField(field);
    auto picker = context.make<CustomDatePicker>();
    // The wheel begins exactly where the closed row ends, so opening the row uncovers it without
    // moving the field.
    picker->setFrame({0, SelectCell::kClosedHeight, 320, CustomDatePicker::kHeight});
    picker->setAutoresizingMask(resize::FlexibleWidth);
    picker->setHidden(true);
    picker->setClipsToBounds(true);
    content.addSubview(picker);
    cell->setPickerView(picker);
    return {cell};
}

// The factory captures nothing, since the screen's type is part of the template, and each call
// creates a new controller. The cast gives the registry the base type it stores.
template <typename Screen>
void addScreen(const char* identifier) {
    ControllerRegistry::add(identifier, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::create<Screen>());
    });
}

}  // namespace

void CsvImportScreens::registerServices() {
    registerClassOnce<CsvSelectParameterViewController, ui::ViewController>();
    // The superclass has to be registered before this line, which names it as the parent.
    registerClassOnce<CsvDateFormatViewController, CsvSelectParameterViewController>();
    registerClassOnce<CsvSelectValueViewController, ui::ViewController>();
    registerClassOnce<CsvRequiredValueViewController, ui::ViewController>();
    registerClassOnce<CsvFileListViewController, ui::ViewController>();
    registerClassOnce<CsvTransactionViewController, ui::ViewController>();
    registerClassOnce<CsvTitleTextCell, TitleTextCell>();
    registerClassOnce<CsvSelectDateCell, SelectDateCell>();
    ui::Layouts::add(CsvSelectParameterViewController::kClassName, buildColumnScreen);
    ui::Layouts::add(CsvDateFormatViewController::kClassName, buildColumnScreen);
    // The shared builder also needs an accessibility id, so a lambda supplies it and leaves the
    // one-argument form the registry takes.
    ui::Layouts::add(CsvSelectValueViewController::kClassName, [](ui::LayoutContext& context) {
        return buildInfoTableScreen<CsvSelectValueViewController>(context, "csv.values");
    });
    ui::Layouts::add(CsvRequiredValueViewController::kClassName, [](ui::LayoutContext& context) {
        return buildInfoTableScreen<CsvRequiredValueViewController>(context, "csv.required");
    });
    ui::Layouts::add(CsvFileListViewController::kClassName, buildFileList);
    ui::Layouts::add(CsvTransactionViewController::kClassName, buildPreview);
    ui::Layouts::add(CsvTitleTextCell::kClassName, buildValueCell);
    ui::Layouts::add(CsvSelectDateCell::kClassName, buildDateCell);

    // Layouts are filed under class names, but controllers under the ids by which they are opened.
    // The file list uses its class name for both.
    addScreen<CsvSelectParameterViewController>(CsvViewController::kColumnScreenID);
    addScreen<CsvSelectValueViewController>(CsvViewController::kValueScreenID);
    addScreen<CsvDateFormatViewController>(CsvViewController::kDateFormatScreenID);
    addScreen<CsvRequiredValueViewController>(CsvViewController::kRequiredValuesScreenID);
    addScreen<CsvFileListViewController>(CsvFileListViewController::kClassName);
    addScreen<CsvTransactionViewController>(CsvViewController::kPreviewScreenID);
}

}  // namespace orv
