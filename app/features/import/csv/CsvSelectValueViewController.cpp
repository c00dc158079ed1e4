/*
 * Shows the distinct values of one CSV column as rows and lets each be tied to an app object,
 * marked for creation, or left out. loadData copies the values, the column type and the current
 * mapping from the parser; configureRow draws a row from that mapping. A tap goes through
 * selectRow, which prepares the title, item class and callback that prepareForSegue then hands to
 * the list being opened. The list's answer comes back through that callback, changes the local
 * mapping and redraws the row. Lookups and edits both use the key from keyForRow, so the two must
 * stay in step, and prepareNext is what passes the mapping to the parser.
 */
#include "app/features/import/csv/CsvSelectValueViewController.h"

#include <cmath>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/Categories.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/features/reports/CsvFilterCategoryViewController.h"
#include "app/features/reports/CsvGuidFilterListViewController.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TextView.h"

namespace orv {

namespace {

// Only 1 selects the second label; any other flow, including the 2 that flowForRow returns when it
// has no entry, falls back to "TransactionType_0".
const char* flowLabelKey(int32_t flow) { return flow == 1 ? "TransactionType_1" : "TransactionType_0"; }

// Removes the occurrences of part in one pass from left to right. The search resumes at the point
// of the cut, so a match formed across the cut is not found: erasing "ab" from "aabb" leaves "ab".
void eraseAll(std::string& text, const std::string& part) {
    // An empty part would be found at the same position again and again without shortening the
    // text, so the loop would never end.
    if (part.empty()) {
        return;
    }
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
}

}  // namespace

// MARK: CsvTitleTextCell

void CsvTitleTextCell::awakeFromNib() {
    TitleTextCell::awakeFromNib();
    setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
}

// Places the title in the upper half of the cell and the picture and detail text in the lower
// half. The base layout runs first, so the frames set here are the ones that stay.
void CsvTitleTextCell::layoutSubviews() {
    TitleTextCell::layoutSubviews();
    // Labels take their cell class's colour when they reach a window; the detail keeps its own.
    if (auto detail = detailLabel(); detail && detailTextColor()) {
        detail->setTextColor(*detailTextColor());
    }
    auto content = contentView();
    if (!content) {
        return;
    }
    const fnd::Rect bounds = content->bounds();
    const bool rtl = ui::Environment::current().isRightToLeft();
    // Leaves 15 points on each side and never goes negative for a very narrow cell. With 320 by 60
    // content the title gets x 15, y 4, width 290 and height 26.
    const double width = std::max(0.0, bounds.width() - 30);
    const double half = bounds.height() / 2;
    // From the leading edge: mirrored in a right-to-left layout.
    auto place = [&](const std::shared_ptr<ui::View>& view, double x, double y, double w, double h) {
        if (view) {
            view->setFrame({rtl ? bounds.width() - x - w : x, y, w, h});
        }
    };
    place(titleLabel(), 15, 4, width, half - 4);
    auto picture = detailImageView();
    // The detail text moves aside only for a picture that is really visible; configureRow hides
    // the view and drops its image when a row has none.
    const bool showsPicture = picture && picture->image() && !picture->isHidden();
    // The final 2 centres the picture on the detail label, not on the lower half. At height 60 the
    // label spans 30 to 56, so its middle is 43, and the picture's middle is 30 + 15 - 2 = 43.
    place(picture, 15, half + (half - CsvSelectValueViewController::kImageSize) / 2 - 2,
          CsvSelectValueViewController::kImageSize, CsvSelectValueViewController::kImageSize);
    const double detailX = showsPicture ? 15 + CsvSelectValueViewController::kImageSize + 5 : 15;
    place(detailLabel(), detailX, half, std::max(0.0, bounds.width() - detailX - 15), half - 4);
}

// MARK: Keys

std::string CsvSelectValueViewController::rowKey(const std::string& text, int32_t columnType,
                                                 int32_t flow) {
    // Only column type 1 needs a built key, because there the same name can occur under both
    // flows; for other types the shown text is the key.
    if (columnType != 1) {
        return text;
    }
    std::string key = text;
    // The displayed text may carry the localized flow label in brackets, which is cut so that the
    // key does not depend on it. The label is looked up in the current language, so it has to
    // match the one used when the text was made.
    eraseAll(key, " (" + InterfaceLanguage::localizedString(flowLabelKey(flow)) + ")");
    // Flow 1 gets the parser's marker at the end, so "Food" with flow 1 becomes "Food" plus the
    // marker, while "Food" with flow 0 or 2 stays "Food". Dropping the marker would merge the two
    // entries.
    if (flow == 1) {
        key += CsvFileParser::keyForIncomeCategory();
    }
    return key;
}

// Returns an empty key for types that have no heading; reloadHeader relies on this to show a blank
// title without looking up a text.
std::string CsvSelectValueViewController::headerKey(int32_t columnType) {
    switch (columnType) {
        case 4:
            return "CashFlowCellName";
        case 5:
            return "SecondCachFlowCellName";
        case 1:
            return "CategoryTypeName";
        case 10:
            return "ClassTypeName";
        case 7:
            return "PayeeTitle";
        case 13:
            return "TransactionTypeName";
        default:
            return std::string();
    }
}

// Reads the flow by row number, so categoryTypeArray_ has to run parallel to dataArray_. It is
// filled only for column type 1; other types and rows past its end give 2.
int32_t CsvSelectValueViewController::flowForRow(int64_t row) const {
    if (row >= 0 && row < static_cast<int64_t>(categoryTypeArray_.size())) {
        return categoryTypeArray_[static_cast<size_t>(row)];
    }
    return 2;
}

std::string CsvSelectValueViewController::keyForRow(int64_t row) const {
    // A row outside the list gives an empty key instead of reading past the array.
    if (row < 0 || row >= static_cast<int64_t>(dataArray_.size())) {
        return std::string();
    }
    return rowKey(dataArray_[static_cast<size_t>(row)], columnType_, flowForRow(row));
}

// MARK: Loading

void CsvSelectValueViewController::setColumnIndex(int64_t index) {
    columnIndex_ = index;
    // Values are loaded here at most until the first success. If loadData returns early for want
    // of a parser or an index, loaded_ stays false and a later call tries again.
    if (!loaded_) {
        loadData();
    }
}

void CsvSelectValueViewController::viewDidLoad() {
    CsvViewController::viewDidLoad();
    if (infoTextView_) {
        infoTextView_->setBackgroundColor(cg::Color::clear());
        infoTextView_->setFont(UIFontOrvane::floatingLabelFont());
        infoTextView_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    nextButton_ = makeNextButton();
    navigationItem()->setRightBarButtonItem(nextButton_);
    if (auto table = tableView()) {
        // The layouts must be registered before the header is dequeued below, since the dequeue
        // looks it up by the same identifier.
        table->registerHeaderFooterLayout(BalanceSectionHeader::kClassName, kHeaderIdentifier);
        table->registerCellLayout(CsvTitleTextCell::kClassName, kCellIdentifier);
        table->setTableHeaderView(typeTableHeader_);
        // shared_from_this needs the screen to be owned by a shared_ptr by the time its view
        // loads.
        table->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
        // One header view is taken once and kept, so reloadHeader can change its title in place
        // and the delegate method can return it.
        headerView_ = std::dynamic_pointer_cast<BalanceSectionHeader>(
            table->dequeueReusableHeaderFooterViewWithIdentifier(kHeaderIdentifier));
        if (headerView_ && headerView_->sumLabel()) {
            headerView_->sumLabel()->setText(std::string());
        }
    }
    // The handler captures a weak reference, so it does not keep the screen alive and does nothing
    // once the screen is gone.
    auto self = weakSelf<CsvSelectValueViewController>();
    UIViewControllerOrvane::setLocalizeHandler(*this, [self] {
        if (auto screen = self()) {
            screen->localize();
        }
    });
    // Runs even if setColumnIndex has already loaded the data, because the table and header that
    // have to show it exist only from here on.
    loadData();
}

void CsvSelectValueViewController::localize() {
    if (nextButton_) {
        nextButton_->setTitle(InterfaceLanguage::localizedString("NextButtonTitle"));
    }
    if (infoTextView_) {
        infoTextView_->setText(InterfaceLanguage::localizedString("CsvAssignExistingValues"));
    }
    // The info text's height depends on the language, so the header is measured again after the
    // text is set.
    if (typeTableHeader_ && infoTextView_) {
        auto root = view();
        // 375 stands in when there is no root view, which gives a text width of 345 after the two
        // margins of 15.
        const double width = (root ? root->bounds().width() : 375) - 30;
        const double height = std::ceil(infoTextView_->sizeThatFits({width, 10000}).height);
        // A measured height of 40.2 is rounded up to 41, so the header is 66 high: 5 above the
        // text and 20 below it.
        typeTableHeader_->setFrame({0, 0, width, height + 25});
        infoTextView_->setFrame({15, 5, width, height});
        if (auto table = tableView()) {
            // Assigned again after the frame change so the table receives the header at its new
            // size.
            table->setTableHeaderView(typeTableHeader_);
        }
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
    reloadHeader();
}

// Replaces the whole local mapping with the parser's, so choices that prepareNext has not yet
// passed on are lost if this runs again.
void CsvSelectValueViewController::loadData() {
    auto parser = fileParser();
    if (columnIndex_ == kNoIndex || !parser) {
        return;
    }
    loaded_ = true;
    dataArray_ = parser->valueDataForColumnAtIndex(columnIndex_).value_or(std::vector<std::string>{});
    // The type has to be read before the mapping, which is fetched by type and not by column
    // index.
    columnType_ = parser->valueTypeForColumnAtIndex(columnIndex_);
    valuesDictionary_ = parser->valuesDictionaryForColumnType(columnType_, true);
    // Cleared first so that flows from an earlier load cannot be applied to a column of another
    // type.
    categoryTypeArray_.clear();
    if (columnType_ == 1) {
        categoryTypeArray_ = parser->typeArrayForUniqueCategories();
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
    reloadHeader();
}

void CsvSelectValueViewController::reloadHeader() {
    if (headerView_ && headerView_->titleLabel()) {
        const std::string key = headerKey(columnType_);
        headerView_->titleLabel()->setText(
            key.empty() ? std::string()
                        : fnd::UnicodeString::uppercase(InterfaceLanguage::localizedString(key)));
    }
}

void CsvSelectValueViewController::applyTheme() {
    CsvViewController::applyTheme();
    if (infoTextView_) {
        infoTextView_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    // Row colours are set in configureRow, so the rows must be rebuilt to pick up the new tint.
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void CsvSelectValueViewController::prepareNext() {
    // Until this runs, choices made in the lists live only in valuesDictionary_. A column of type
    // 0 has nothing to store them under and is skipped.
    if (auto parser = fileParser(); parser && columnType_ != 0) {
        parser->setValuesDictionary(valuesDictionary_, columnType_);
    }
}

// MARK: Rows

void CsvSelectValueViewController::configureRow(CsvTitleTextCell& cell, int64_t row) {
    // Indexes dataArray_ without a check, so callers must pass a row that exists. Cells are
    // reused, so each property that varies by row is set on both outcomes.
    const cg::Color tint = tintColor();
    cell.setAccessibilityIdentifier("csv.value." + std::to_string(row));
    if (auto picture = cell.detailImageView()) {
        picture->setTintColor(tint);
        // Cleared up front because the branches below show a picture only when they have one;
        // otherwise a reused cell would keep the previous row's image.
        picture->setImage(nullptr);
        picture->setHidden(true);
    }
    if (auto title = cell.titleLabel()) {
        title->setText(dataArray_[static_cast<size_t>(row)]);
        title->setTextColor(tint);
    }
    auto detail = cell.detailLabel();
    const std::string key = keyForRow(row);
    auto found = valuesDictionary_.find(key);
    std::string detailText;
    cg::Color detailColor = UIColorOrvane::budgetLightTextColor();
    // The mapping has three states: no entry means the value is not used, an entry holding null
    // means a new object is to be created, and an entry holding an object means that object is
    // taken. Treating null like a missing entry would lose the second state.
    if (found == valuesDictionary_.end()) {
        detailText = InterfaceLanguage::localizedString("CsvPrameterNotUseRecord");
    } else if (!found->second) {
        detailText = InterfaceLanguage::localizedString("CreateNewTitle");
    } else {
        detailColor = tint;
        cg::ImagePtr image;
        // The object's class decides the picture: an account or category uses its own image if it
        // has a name for one, else a default, while other guide objects show only their name. An
        // object of none of these classes leaves the detail text empty.
        if (auto account = std::dynamic_pointer_cast<Balance>(found->second)) {
            detailText = account->name();
            if (!account->imageName().empty()) {
                image = account->arcImageForSize({kImageSize, kImageSize});
            } else if (auto name = account->defaultImageName()) {
                image = cg::Image::imageNamed(*name);
            }
        } else if (auto category = std::dynamic_pointer_cast<Categories>(found->second)) {
            detailText = category->name();
            if (!category->imageName().empty()) {
                image = category->arcImageForSize({kImageSize, kImageSize});
            } else if (auto named = cg::Image::imageNamed(category->flowType() == 1 ? "482" : "455")) {
                // Template mode makes the default picture take the tint colour set on the image
                // view above.
                image = named->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
            }
        } else if (auto item = std::dynamic_pointer_cast<BaseGuideObject>(found->second)) {
            detailText = item->name();
        }
        if (auto picture = cell.detailImageView(); picture && image) {
            picture->setImage(image);
            picture->setHidden(false);
        }
    }
    if (detail) {
        detail->setTextColor(detailColor);
    }
    // Kept on the cell as well, because layoutSubviews sets the label's colour again from this
    // value.
    cell.setDetailTextColor(detailColor);
    cell.setShowClearButton(false);
    cell.setUseCustomSelection(true);
    if (row == 0) {
        UITableViewCellExtensions::removeCenterTopSeparator(cell);
    } else {
        UITableViewCellExtensions::addCenterTopSeparator(cell);
    }
    cell.setDetailText(detailText);
}

// Updates the cell in place when the table returns one for the row, and asks for a reload of that
// row otherwise.
void CsvSelectValueViewController::redrawRow(int64_t row) {
    auto table = tableView();
    if (!table) {
        return;
    }
    if (auto cell = std::dynamic_pointer_cast<CsvTitleTextCell>(table->cellForRowAtIndexPath({0, row}))) {
        configureRow(*cell, row);
    } else {
        table->reloadRowsAtIndexPaths({{0, row}}, ui::TableViewRowAnimation::None);
    }
}

int64_t CsvSelectValueViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(dataArray_.size());
}

ui::TableViewCellPtr CsvSelectValueViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    if (auto row = std::dynamic_pointer_cast<CsvTitleTextCell>(cell);
        row && path.row >= 0 && path.row < static_cast<int64_t>(dataArray_.size())) {
        configureRow(*row, path.row);
    }
    return cell;
}

std::optional<double> CsvSelectValueViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    // The extra 15 makes room for the two stacked lines that the cell lays out in its halves.
    return ui::TableView::kDefaultRowHeight + 15;
}

std::optional<double> CsvSelectValueViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t) {
    return kHeaderHeight;
}

std::optional<double> CsvSelectValueViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t) {
    return kFooterHeight;
}

std::shared_ptr<ui::View> CsvSelectValueViewController::tableViewViewForHeaderInSection(
    ui::TableView&, int64_t) {
    return headerView_;
}

void CsvSelectValueViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    auto self = weakSelf<CsvSelectValueViewController>();
    // The row number is copied because the callback may run after the path reference has ended;
    // selectRow checks it again against the current data.
    const int64_t row = path.row;
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, [self, row] {
        if (auto screen = self()) {
            screen->selectRow(row);
        }
    });
}

// MARK: Mapping lists

void CsvSelectValueViewController::selectRow(int64_t row) {
    if (row < 0 || row >= static_cast<int64_t>(dataArray_.size())) {
        return;
    }
    detailItemClass_.clear();
    detailTitle_.clear();
    // The key is worked out now and captured, so the answer is stored under the value that was
    // tapped.
    const std::string key = keyForRow(row);
    const char* segue = CsvGuidFilterListViewController::kSegue;
    switch (columnType_) {
        case 4:
        case 5:
            detailTitle_ = InterfaceLanguage::localizedString("CashFlowCellName");
            detailItemClass_ = "Balance";
            break;
        case 1:
            segue = CsvFilterCategoryViewController::kSegue;
            detailTitle_ = InterfaceLanguage::localizedString("CategoryTypeName");
            // The flow limits the category list to the tapped value's side, and is the same flow
            // that went into the key.
            detailFlowType_ = flowForRow(row);
            break;
        case 10:
            detailTitle_ = InterfaceLanguage::localizedString("ClassTypeName");
            detailItemClass_ = "ClassType";
            break;
        case 7:
            detailTitle_ = InterfaceLanguage::localizedString("PayeeTitle");
            detailItemClass_ = "Payee";
            break;
        case 13:
            detailTitle_ = InterfaceLanguage::localizedString("TransactionTypeName");
            detailItemClass_ = "TransactionType";
            break;
        default:
            // Other column types have no list to open, so the tap ends here and the previous
            // callback is left as it was.
            return;
    }
    auto self = weakSelf<CsvSelectValueViewController>();
    // The outer optional tells "not used" from the rest: nullopt removes the entry, while a
    // present but null object is stored and means create new.
    detailValueHandler_ = [self, key, row](std::optional<fnd::ObjectPtr> choice) {
        auto screen = self();
        if (!screen) {
            return;
        }
        if (choice) {
            screen->valuesDictionary_[key] = *choice;
        } else {
            screen->valuesDictionary_.erase(key);
        }
        screen->redrawRow(row);
    };
    // Must come last, since prepareForSegue reads the title, class, flow and callback set above.
    performSegueWithIdentifier(segue, std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
}

void CsvSelectValueViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                   const std::shared_ptr<ui::Object>& sender) {
    CsvViewController::prepareForSegue(segue, sender);
    auto destination = segue.destinationViewController();
    // The lists answer nothing (not used), a text (the empty one: create new) or an object.
    auto handler = detailValueHandler_;
    auto answer = [handler](const CsvPickedValue& picked) {
        if (!handler) {
            return;
        }
        if (const auto* object = std::get_if<fnd::ObjectPtr>(&picked)) {
            handler(*object);
        } else if (std::holds_alternative<std::string>(picked)) {
            // Passes a null object wrapped in the optional, which the row callback stores; nullopt
            // in its place would erase the entry.
            handler(fnd::ObjectPtr());
        } else {
            handler(std::nullopt);
        }
    };
    if (segue.identifier() == CsvGuidFilterListViewController::kSegue) {
        auto list = std::dynamic_pointer_cast<CsvGuidFilterListViewController>(destination);
        if (!list) {
            return;
        }
        list->setReportType(ReportType::None);
        list->setTitle(detailTitle_);
        // Type 13 offers neither a create row nor an "all" row, so its values can only be tied to
        // entries the list already has.
        if (columnType_ == 13) {
            list->setShowCreateNewCell(false);
            list->setShowAllCell(false);
            list->setShowForCsvImport(true);
        } else {
            list->setShowCreateNewCell(true);
            list->setShowAllCell(true);
        }
        // Only types 7 and 10 are given the "not used" row here; for 4, 5 and 13 it is switched
        // off.
        list->setShowNotUsedCell(columnType_ == 7 || columnType_ == 10);
        list->setItemClass(detailItemClass_);
        list->setReturnValueHandler(answer);
    } else if (segue.identifier() == CsvFilterCategoryViewController::kSegue) {
        auto list = std::dynamic_pointer_cast<CsvFilterCategoryViewController>(destination);
        if (!list) {
            return;
        }
        list->setTitle(detailTitle_);
        list->setShowCreateNewCell(true);
        list->setFlowType(detailFlowType_);
        list->setReturnValueHandler(answer);
    }
}

}  // namespace orv
