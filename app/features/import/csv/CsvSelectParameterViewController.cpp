/*
 * Drives one step of a CSV import: for one column of the file it shows the parsed values and lets
 * the user assign a type through a row that unfolds into a picker. When isMain_ is set, the screen
 * parses the file on the load queue after it appears and fills itself once that succeeds;
 * otherwise it reads columns from its parser as soon as it loads. The same object is data source
 * and delegate of two tables, so the callbacks tell them apart by address. The choice lives in
 * selectedType_, where 0 means none, and reaches the parser only through prepareNext. Changes to
 * showPicker_ must come before the matching row insertion or deletion, because row counts and
 * heights are computed from it.
 */
#include "app/features/import/csv/CsvSelectParameterViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/csv/CsvImportFields.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace orv {

namespace {

// Shared by togglePicker and clearType, so the picker row folds at the same speed whichever way it
// is closed.
constexpr double kAnimationDuration = 0.25;

// Gives null when there is no shared environment; setFilePath hands that null on to the parser
// unchanged.
std::shared_ptr<BaseProvider> openProvider() {
    auto environment = ModelEnvironment::shared();
    return environment ? environment->openProfileProvider() : nullptr;
}

}  // namespace

// Builds the picker's list by filtering the full parameter array while keeping its order. Type 0
// is always dropped because it stands for "nothing chosen", which the user reaches with the clear
// button instead. For example, an array of 0, 1, 2, 3 with both flags set comes out as just 1.
std::vector<int32_t> CsvSelectParameterViewController::offeredTypes(bool noAmount, bool noDate) {
    std::vector<int32_t> types;
    for (int32_t type : CsvImportFields::importParameterArray()) {
        if (type == 0) {
            continue;
        }
        // These types are withheld when the parser reports that the column's data cannot be
        // amounts, so the picker never offers them for it.
        if (noAmount && (type == 2 || type == 12 || type == 14 || type == 15)) {
            continue;
        }
        if (noDate && (type == 3 || type == 11)) {
            continue;
        }
        types.push_back(type);
    }
    return types;
}

// Only creates the parser here. For the main screen the parse itself is started by viewDidAppear,
// so the path has to be set before the screen is shown.
void CsvSelectParameterViewController::setFilePath(const std::string& path) {
    setFileParser(std::make_shared<CsvFileParser>(path, openProvider()));
}

// MARK: Loading

void CsvSelectParameterViewController::viewDidLoad() {
    // The order below matters: tables and picker cell are created first, then the parse state is
    // set, and loadColumnData comes last because it fills all of them.
    CsvViewController::viewDidLoad();
    if (infoTextView_) {
        infoTextView_->setBackgroundColor(cg::Color::clear());
        infoTextView_->setFont(UIFontOrvane::floatingLabelFont());
        infoTextView_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    nextButton_ = makeNextButton();
    navigationItem()->setRightBarButtonItem(nextButton_);
    // shared_from_this needs the controller to be owned by a shared_ptr already, so it must not be
    // built on the stack or held by a raw pointer.
    auto source = std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this());
    auto delegate = std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this());
    if (auto table = tableView()) {
        table->registerHeaderFooterLayout(BalanceSectionHeader::kClassName, kHeaderIdentifier);
        table->registerCellLayout(TitleTextCell::kClassName, kCellIdentifier);
        table->setDataSource(source);
        table->setDelegate(delegate);
        // One header instance is taken out and kept, which lets setHeaderText change the title
        // directly without reloading the table.
        headerView_ = std::dynamic_pointer_cast<BalanceSectionHeader>(
            table->dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier));
        // The header layout also has a sum label, which this screen has no value for, so it is
        // blanked.
        if (headerView_ && headerView_->sumLabel()) {
            headerView_->sumLabel()->setText(std::string());
        }
    }
    if (auto types = typeTableView()) {
        types->registerCellLayout(TitleTextCell::kClassName, kCellIdentifier);
        types->registerCellLayout(SelectPickerCell::kClassName, kPickerCellIdentifier);
        types->setDataSource(source);
        types->setDelegate(delegate);
        // viewDidLayoutSubviews sizes this table to its content, so the value table below is the
        // one meant to scroll.
        types->setScrollEnabled(false);
        types->setTableHeaderView(typeTableHeader_);
        // The picker cell is dequeued once and held for the life of the screen. Its items and
        // wheel position therefore survive the row being removed and inserted again.
        pickerCell_ = std::dynamic_pointer_cast<SelectPickerCell>(
            types->dequeueReusableCellWithIdentifier(kPickerCellIdentifier, {0, 1}));
    }
    if (pickerCell_) {
        // The row is the wheel alone: its field stays hidden and the wheel fills it.
        pickerCell_->setAccessibilityIdentifier("csv.picker");
        if (auto field = pickerCell_->textField()) {
            field->setHidden(true);
        }
        if (auto wheel = pickerCell_->pickerView()) {
            wheel->setFrame({0, 0, pickerCell_->contentView()->bounds().width(), kPickerHeight});
            wheel->setHidden(false);
        }
        // The cell is owned by this screen, so a strong capture in its handler would form a cycle
        // and keep both alive.
        auto self = weakSelf<CsvSelectParameterViewController>();
        pickerCell_->setValueChangedHandler([self](const fnd::Value& value) {
            if (auto screen = self()) {
                screen->pickerValueChanged(value);
            }
        });
    }
    reloadPickerCell();
    // The main screen has nothing to show until parsed() succeeds, so its tables are hidden and
    // Next is disabled. Any other screen sets isParsing_ at once, which lets the loadColumnData
    // call at the end go through.
    if (isMain_) {
        setIntefaceHidden(true);
    } else {
        isParsing_ = true;
    }
    auto self = weakSelf<CsvSelectParameterViewController>();
    UIViewControllerOrvane::setLocalizeHandler(*this, [self] {
        if (auto screen = self()) {
            screen->localize();
        }
    });
    // On the main screen this returns early, since isParsing_ is still false; parsed() calls it
    // again once there is data.
    loadColumnData();
}

// Refreshes every text that depends on the language. The height is recomputed as well, because the
// translated info text may wrap to a different number of lines.
void CsvSelectParameterViewController::localize() {
    if (nextButton_) {
        nextButton_->setTitle(InterfaceLanguage::localizedString("NextButtonTitle"));
    }
    if (infoTextView_) {
        infoTextView_->setText(InterfaceLanguage::localizedString("CsvInfoText"));
    }
    reloadHeader();
    reloadTypeTableViewHeight();
    if (auto table = tableView()) {
        table->reloadData();
    }
    if (auto types = typeTableView()) {
        types->reloadData();
    }
}

void CsvSelectParameterViewController::viewDidAppear(bool animated) {
    CsvViewController::viewDidAppear(animated);
    // Despite its name, isParsing_ being true means column data may be read. In that state the
    // type is fetched from the parser again, and the heights are measured with the view's current
    // width.
    if (isParsing_) {
        reloadSelectedType();
        // An operation still in the queue blocks a second parse if the screen appears again
        // meanwhile. After a failed parse isParsing_ stays false, so a later appearance starts
        // over.
        reloadTypeTableViewHeight();
    } else if (isMain_ && (!loadDataQueue() || loadDataQueue()->operationCount() == 0)) {
        startParsing();
    }
}

// Stacks the two tables: the type table takes the height it needs, capped at the container, and
// the value table gets the rest. With a container 600 high and a type table of 200, the value
// table starts at 200 and is 400 high.
void CsvSelectParameterViewController::viewDidLayoutSubviews() {
    CsvViewController::viewDidLayoutSubviews();
    auto types = typeTableView();
    auto table = tableView();
    if (!types || !table || !types->superview()) {
        return;
    }
    const fnd::Rect bounds = types->superview()->bounds();
    const double height = std::min(typeTableHeight(), bounds.height());
    types->setFrame({0, 0, bounds.width(), height});
    table->setFrame({0, height, bounds.width(), bounds.height() - height});
}

void CsvSelectParameterViewController::applyTheme() {
    CsvViewController::applyTheme();
    if (infoTextView_) {
        infoTextView_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
    if (auto types = typeTableView()) {
        types->reloadData();
    }
}

// MARK: Parsing

void CsvSelectParameterViewController::setIntefaceHidden(bool hidden) {
    if (auto table = tableView()) {
        table->setHidden(hidden);
    }
    if (auto types = typeTableView()) {
        types->setHidden(hidden);
    }
    if (nextButton_) {
        nextButton_->setEnabled(!hidden);
    }
}

// Queues the parse and returns at once; the outcome arrives in parsed() on the main queue. Does
// nothing without a parser or a queue.
void CsvSelectParameterViewController::startParsing() {
    auto parser = fileParser();
    auto queue = loadDataQueue();
    if (!parser || !queue) {
        return;
    }
    if (auto root = view()) {
        UIViewActivity::showSearchIndicatorWithText(
            *root, InterfaceLanguage::localizedString("WaitViewProcessingString"));
    }
    auto self = weakSelf<CsvSelectParameterViewController>();
    auto account = selectedBalance_;
    // The block needs its own operation to check for cancellation, but a strong reference would
    // make the operation own itself through its block. The weak pointer in a shared holder avoids
    // that cycle and can be filled in after the operation exists.
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    auto operation = fnd::BlockOperation::make([holder, self, parser, account] {
        auto running = holder->lock();
        if (!running || running->isCancelled()) {
            return;
        }
        const bool success = parser->parse();
        // The account is applied only after a successful parse, and still inside the operation, so
        // it is in place before the main queue hears of the result.
        if (success && account) {
            parser->setSelectedBalance(account);
        }
        // Cancellation is checked again on the main queue, because the operation may be cancelled
        // between the end of the parse and this block. Capturing the operation strongly keeps that
        // flag readable until then.
        fnd::DispatchQueue::main().async([running, self, success] {
            auto screen = self();
            if (!screen || running->isCancelled()) {
                return;
            }
            screen->parsed(success);
        });
    });
    *holder = operation;
    queue->addOperation(operation);
}

// Ends the wait started by startParsing. On failure the error handler runs before the alert, and
// the tables stay hidden with Next disabled. On success isParsing_ has to be set before
// loadColumnData, which returns early without it.
void CsvSelectParameterViewController::parsed(bool success) {
    if (auto root = view()) {
        UIViewActivity::hideSearchIndicator(*root);
    }
    if (!success) {
        if (errorHandler()) {
            errorHandler()();
        }
        showParseError();
        return;
    }
    isParsing_ = true;
    setIntefaceHidden(false);
    loadColumnData();
}

// Shows the general message, followed on a new line by the parser's reason when there is one.
// Confirming the alert pops this screen.
void CsvSelectParameterViewController::showParseError() {
    std::string message = InterfaceLanguage::localizedString("OfxParseError");
    if (auto parser = fileParser(); parser && parser->lastError()) {
        const auto& failure = *parser->lastError();
        if (!failure.reason.empty()) {
            // The reader's reason names the line it stopped at.
            message += "\n" + failure.reason;
        }
    }
    auto alert = ui::AlertController::alertControllerWithTitle(std::string(), message,
                                                               ui::AlertControllerStyle::Alert);
    auto self = weakSelf<CsvSelectParameterViewController>();
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("OkButtonTitle"), ui::AlertActionStyle::Default,
        [self](ui::AlertAction&) {
            auto screen = self();
            if (!screen) {
                return;
            }
            if (auto navigation = screen->navigationController()) {
                UINavigationControllerOrvane::popViewControllerAnimated(*navigation, true, nullptr);
            }
        }));
    presentViewController(alert, true, nullptr);
}

// MARK: The column

void CsvSelectParameterViewController::loadColumnData() {
    auto parser = fileParser();
    if (columnIndex_ == kNoIndex || !parser || !isParsing_) {
        return;
    }
    columDataArray_ = parser->dataForColumnAtIndex(columnIndex_, true);
    // Both flags must be updated before reloadPickerCell, which filters the offered types by them.
    // noAmount_ is the inverse of the parser's answer.
    noDate_ = parser->noDateTypeDataAtIndex(columnIndex_);
    noAmount_ = !parser->checkDataOnColumnCanBeAmount(columnIndex_);
    reloadHeader();
    reloadPickerCell();
    if (auto table = tableView()) {
        table->reloadData();
    }
    if (auto types = typeTableView()) {
        types->reloadData();
    }
    // Comes after the picker has received its items, since it asks the wheel to move to one of
    // them.
    reloadSelectedType();
    reloadTypeTableViewHeight();
}

// Pairs each offered type's display name with its number; that number is what comes back in
// pickerValueChanged.
void CsvSelectParameterViewController::reloadPickerCell() {
    std::vector<PickerItem> items;
    for (int32_t type : offeredTypes(noAmount_, noDate_)) {
        items.push_back({CsvImportFields::nameForParameter(type), fnd::Value(type)});
    }
    setPickerItems(std::move(items));
}

// Without a column the identifiers use 0, the same as for the first column. Column 3 gives rows
// that start with "csv.type.3".
void CsvSelectParameterViewController::setPickerItems(std::vector<PickerItem> items) {
    if (pickerCell_) {
        // The wheel's rows are "csv.type.<column>.<n>".
        pickerCell_->setRowIdentifierPrefix(
            "csv.type." + std::to_string(columnIndex_ == kNoIndex ? 0 : columnIndex_));
        pickerCell_->setItemsArray(std::move(items));
    }
}

// Turns the zero-based index into a position people can read: index 2 in a file of 5 columns
// passes "3" and "5" to the localized pattern. With no column the position is "0", and with no
// parser the total is 0.
void CsvSelectParameterViewController::reloadHeader() {
    auto parser = fileParser();
    const int64_t columns = parser ? parser->numberOfColumns() : 0;
    const std::string numbers =
        formatLocalized(InterfaceLanguage::localizedString("FromTitle"),
                        {std::to_string(columnIndex_ == kNoIndex ? 0 : columnIndex_ + 1),
                         std::to_string(columns)});
    setHeaderText(formatLocalized("%@ (%@)",
                                  {InterfaceLanguage::localizedString("ColumnDataTitle"), numbers}));
}

// Keeps the uppercase text even when the header view does not exist, so headerText() still answers
// correctly.
void CsvSelectParameterViewController::setHeaderText(const std::string& text) {
    headerText_ = fnd::UnicodeString::uppercase(text);
    if (headerView_ && headerView_->titleLabel()) {
        headerView_->titleLabel()->setText(headerText_);
    }
}

std::string CsvSelectParameterViewController::headerText() const { return headerText_; }

// Replaces selectedType_ with what the parser holds for the column, so a choice that prepareNext
// has not stored yet is lost. When the stored type is 0 the wheel stays where it is, as 0 is not
// among its items.
void CsvSelectParameterViewController::reloadSelectedType() {
    auto parser = fileParser();
    if (!parser || columnIndex_ == kNoIndex) {
        return;
    }
    selectedType_ = parser->typeForColumn(columnIndex_);
    if (selectedType_ != 0 && pickerCell_) {
        pickerCell_->setObject(fnd::Value(selectedType_));
    }
    reloadTypeRow(false);
}

void CsvSelectParameterViewController::selectType(int32_t type) {
    selectedType_ = type;
    reloadTypeRow(false);
}

// Values that are not numbers are ignored and the current selection stays.
void CsvSelectParameterViewController::pickerValueChanged(const fnd::Value& value) {
    if (value.isNumber()) {
        selectType(static_cast<int32_t>(value.integerValue()));
    }
}

// Without animation the existing cell is reconfigured in place, which leaves the picker row below
// untouched. If the table has no cell for the row, the whole table is reloaded instead.
void CsvSelectParameterViewController::reloadTypeRow(bool animated) {
    auto types = typeTableView();
    if (!types || !isViewLoaded()) {
        return;
    }
    if (animated) {
        types->reloadRowsAtIndexPaths({{0, 0}}, ui::TableViewRowAnimation::Automatic);
        return;
    }
    if (auto cell = std::dynamic_pointer_cast<TitleTextCell>(types->cellForRowAtIndexPath({0, 0}))) {
        configureTypeRow(*cell);
    } else {
        types->reloadData();
    }
}

// Resets the choice on screen only; the parser keeps the old type until prepareNext runs. An open
// picker is folded away too.
void CsvSelectParameterViewController::clearType() {
    selectedType_ = 0;
    reloadTypeRow(false);
    if (!showPicker_) {
        return;
    }
    // The row count is derived from this flag, so it has to be false before row 1 is deleted
    // below.
    showPicker_ = false;
    reloadTypeTableViewHeight();
    auto types = typeTableView();
    ui::View::animateWithDuration(kAnimationDuration, [this, types] {
        if (auto root = view()) {
            root->layoutIfNeeded();
        }
        if (types) {
            types->deleteRowsAtIndexPaths({{0, 1}}, ui::TableViewRowAnimation::Fade);
        }
    });
}

// Opens or closes the picker row. The flag flips first, the heights follow from it, and only then
// is row 1 inserted or removed, so that the table's row count agrees with the change.
void CsvSelectParameterViewController::togglePicker() {
    auto types = typeTableView();
    if (!types) {
        return;
    }
    showPicker_ = !showPicker_;
    const bool opening = showPicker_;
    // When the picker is to open on its first item, that item also becomes the selected type,
    // replacing any earlier choice. pickerValueChanged is called explicitly so that selectedType_
    // and the type row match the wheel.
    if (opening && pickerOpensOnFirstItem() && pickerCell_ && !pickerCell_->itemsArray().empty()) {
        const fnd::Value first = pickerCell_->itemsArray().front().object;
        pickerCell_->setObject(first);
        pickerValueChanged(first);
    }
    reloadTypeTableViewHeight();
    auto self = weakSelf<CsvSelectParameterViewController>();
    ui::View::animateWithDuration(
        kAnimationDuration,
        [self, types, opening] {
            auto screen = self();
            if (!screen) {
                return;
            }
            if (auto root = screen->view()) {
                root->layoutIfNeeded();
            }
            if (opening) {
                types->insertRowsAtIndexPaths({{0, 1}}, ui::TableViewRowAnimation::Automatic);
            } else {
                types->deleteRowsAtIndexPaths({{0, 1}}, ui::TableViewRowAnimation::Fade);
            }
        },
        [self](bool) {
            auto screen = self();
            if (auto table = screen ? screen->tableView() : nullptr) {
                UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
            }
        });
}

double CsvSelectParameterViewController::infoTextHeight() const {
    if (!infoTextView_) {
        return 0;
    }
    auto root = const_cast<CsvSelectParameterViewController*>(this)->view();
    // Leaves a margin of 15 on each side, matching the frame set in reloadTypeTableViewHeight. A
    // view 375 wide measures the text at 345, and the same 375 is assumed when there is no view.
    const double width = (root ? root->bounds().width() : 375) - 30;
    // Rounded up so that the last line is not cut: a measured 40.2 becomes 41. The large height
    // limit simply lets the text grow as far as it needs.
    return std::ceil(infoTextView_->sizeThatFits({width, 10000}).height);
}

// Sums the padded info text, the type row and, while open, the picker. The 10 is the same padding
// that reloadTypeTableViewHeight adds to the header, so the two must change together.
double CsvSelectParameterViewController::typeTableHeight() const {
    return infoTextHeight() + 10 + ui::TableView::kDefaultRowHeight +
           (showPicker_ ? kPickerHeight : 0);
}

void CsvSelectParameterViewController::reloadTypeTableViewHeight() {
    if (typeTableHeader_) {
        auto root = view();
        const double width = root ? root->bounds().width() : 375;
        const double height = infoTextHeight();
        // A text height of 40 gives a header of 50, with the text placed 5 from the top and 5 left
        // below it.
        typeTableHeader_->setFrame({0, 0, width, height + 10});
        if (infoTextView_) {
            infoTextView_->setFrame({15, 5, width - 30, height});
        }
        if (auto types = typeTableView()) {
            // The header is assigned again after its frame changed, so that the table takes up the
            // new height.
            types->setTableHeaderView(typeTableHeader_);
        }
    }
    if (auto root = view()) {
        // Forces a layout pass now, which lets viewDidLayoutSubviews divide the space between the
        // two tables by the new height.
        root->setNeedsLayout();
        root->layoutIfNeeded();
    }
}

// MARK: Next and Back

void CsvSelectParameterViewController::prepareNext() {
    if (auto parser = fileParser(); parser && columnIndex_ != kNoIndex) {
        parser->setType(selectedType_, columnIndex_);
    }
}

void CsvSelectParameterViewController::backButtonClick() {
    // On iPad the main screen tells its cancel handler before the usual back handling runs.
    if (isMain_ && ui::Environment::current().isPad() && cancelHandler()) {
        cancelHandler()();
    }
    CsvViewController::backButtonClick();
}

// MARK: Tables

int64_t CsvSelectParameterViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

// Picker visibility decides the type table's count, 1 or 2; the value table has one row for each
// entry of the loaded column.
int64_t CsvSelectParameterViewController::tableViewNumberOfRowsInSection(ui::TableView& table,
                                                                         int64_t) {
    if (&table == typeTableView().get()) {
        return showPicker_ ? 2 : 1;
    }
    return static_cast<int64_t>(columDataArray_.size());
}

// Used both for freshly dequeued cells and for in-place updates from reloadTypeRow, so it sets
// every property that differs between the chosen and empty states. The clear button and the
// disclosure arrow exclude each other.
void CsvSelectParameterViewController::configureTypeRow(TitleTextCell& cell) {
    cell.setAccessibilityIdentifier("csv.type");
    cell.setUseCustomSelection(true);
    const bool chosen = selectedType_ != 0;
    if (auto title = cell.titleLabel()) {
        title->setText(CsvImportFields::nameForParameter(selectedType_));
        title->setTextColor(chosen ? tintColor() : UIColorOrvane::budgetLightTextColor());
    }
    cell.setDetailText(std::string());
    cell.setShowClearButton(chosen);
    if (chosen) {
        auto clear = cell.clearButton();
        if (clear) {
            clear->setAccessibilityIdentifier("csv.type.clear");
        }
        // Held weakly because the cell belongs to a table this screen owns.
        auto self = weakSelf<CsvSelectParameterViewController>();
        cell.setClearButtonHandler([self] {
            if (auto screen = self()) {
                screen->clearType();
            }
        });
    }
    cell.setAccessoryType(chosen ? ui::TableViewCellAccessoryType::None
                                 : ui::TableViewCellAccessoryType::DisclosureIndicator);
}

ui::TableViewCellPtr CsvSelectParameterViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    if (&table == typeTableView().get()) {
        // Returns the single retained picker cell rather than a dequeued one, and fits the wheel
        // to the table's current width, which may have changed since viewDidLoad.
        if (path.row == 1 && pickerCell_) {
            if (auto wheel = pickerCell_->pickerView()) {
                wheel->setFrame({0, 0, table.bounds().width(), kPickerHeight});
            }
            return pickerCell_;
        }
        auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
        if (auto row = std::dynamic_pointer_cast<TitleTextCell>(cell)) {
            configureTypeRow(*row);
        }
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto row = std::dynamic_pointer_cast<TitleTextCell>(cell);
    // A row outside the loaded values, or a cell of another class, is returned unconfigured rather
    // than reading past the array.
    if (!row || path.row < 0 || path.row >= static_cast<int64_t>(columDataArray_.size())) {
        return cell;
    }
    const std::string& value = columDataArray_[static_cast<size_t>(path.row)];
    // Cells are reused, so properties this row does not need are reset as well.
    row->setUseCustomSelection(false);
    row->setDetailText(std::string());
    if (auto title = row->titleLabel()) {
        title->setText(value);
        cg::Color color = tintColor();
        // Entries equal to the localized empty title are drawn fainter. The match is by text
        // alone, so a real value with the same wording is dimmed too.
        if (value == InterfaceLanguage::localizedString("EmptyTitle")) {
            color = color.colorWithAlphaComponent(kEmptyAlpha);
        }
        title->setTextColor(color);
    }
    return cell;
}

// Row 1 of the type table exists only while the picker is open, so its height needs no check of
// showPicker_.
std::optional<double> CsvSelectParameterViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    if (&table == typeTableView().get()) {
        return path.row == 1 ? kPickerHeight : ui::TableView::kDefaultRowHeight;
    }
    return kValueRowHeight;
}

std::optional<double> CsvSelectParameterViewController::tableViewHeightForHeaderInSection(
    ui::TableView& table, int64_t) {
    if (&table == typeTableView().get()) {
        return kFooterHeight;
    }
    return kHeaderHeight;
}

std::optional<double> CsvSelectParameterViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t) {
    return kFooterHeight;
}

// Hands out the instance kept since viewDidLoad, the one whose title setHeaderText updates.
std::shared_ptr<ui::View> CsvSelectParameterViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t) {
    if (&table == typeTableView().get()) {
        return nullptr;
    }
    return headerView_;
}

void CsvSelectParameterViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                        const ui::IndexPath& path) {
    // Only the type row reacts to a tap. Value rows and the picker row are just deselected.
    if (&table != typeTableView().get() || path.section != 0 || path.row != 0) {
        table.deselectRowAtIndexPath(path, false);
        return;
    }
    auto self = weakSelf<CsvSelectParameterViewController>();
    // The picker is toggled from the callback of the deselect animation, through a weak reference
    // in case the screen has gone by then.
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, [self] {
        if (auto screen = self()) {
            screen->togglePicker();
        }
    });
}

// The delegate serves both tables, so scroll events from anything but the value table are ignored.
void CsvSelectParameterViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (auto table = tableView(); table && &scrollView == table.get()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

}  // namespace orv
