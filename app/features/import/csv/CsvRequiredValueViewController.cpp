/*
 * Lets the user fill in what the CSV file has no column for: a date (type 3), an account (4) and a
 * second account (5). setFileParser takes the list of missing types and has to come before
 * viewDidLoad, which builds one lasting cell for each type it knows. The table callbacks only
 * serve those cells. Choices made in the account list or the date wheel go into missingData_,
 * which decides whether the next button is enabled, and prepareNext hands the whole set to the
 * parser.
 */
#include "app/features/import/csv/CsvRequiredValueViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/model/Balance.h"
#include "app/kit/common/AccountPicking.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"

namespace orv {

// MARK: CsvSelectDateCell

void CsvSelectDateCell::awakeFromNib() {
    SelectDateCell::awakeFromNib();
    applyTheme();
}

// The text colour tells a chosen date from an empty field: tint for a date, the light colour
// without one. Black stands in when the theme has no tint.
void CsvSelectDateCell::applyTheme() {
    SelectDateCell::applyTheme();
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    setCellTintColor(tint);
    setTintColor(tint);
    if (auto field = textField()) {
        field->setFont(UIFontOrvane::titleCellFont());
        field->setTextColor(date() ? tint : UIColorOrvane::budgetLightTextColor());
        if (ui::Environment::current().isRightToLeft()) {
            field->setTextAlignment(fnd::TextAlignment::Left);
        }
    }
}

// Chooses the colour by the same rule as applyTheme, so the field is right at once without a full
// theming pass. Passing no date dims it again.
void CsvSelectDateCell::showDate(std::optional<fnd::Date> date) {
    setDate(date);
    if (auto field = textField()) {
        field->setTextColor(date ? UIColorOrvane::tintColor().value_or(cg::Color::black())
                                 : UIColorOrvane::budgetLightTextColor());
    }
}

// MARK: Values

void CsvRequiredValueViewController::setFileParser(std::shared_ptr<CsvFileParser> parser) {
    // The missing types are copied once, here; rows already built do not change until
    // configureTableViewForMissingTypes runs again. Without a parser the list is empty, which
    // gives no rows and an enabled next button.
    CsvViewController::setFileParser(parser);
    typesArray_ = parser ? parser->missingRequiredTypes() : std::vector<int32_t>{};
}

// A type other than 3, 4 and 5 counts as not filled in, so it keeps the next button disabled.
bool CsvRequiredValueViewController::hasValueForType(int32_t type) const {
    switch (type) {
        case 4:
            return missingData_.account != nullptr;
        case 5:
            return missingData_.secondAccount != nullptr;
        case 3:
            return missingData_.date.has_value();
        default:
            return false;
    }
}

// With types 3 and 4, the date is preset while the rows are built, so the button stays disabled
// until an account is picked. An empty list counts as complete. Before viewDidLoad there is no
// button and the result is dropped.
void CsvRequiredValueViewController::checkEnabledNextButton() {
    const bool complete = std::all_of(typesArray_.begin(), typesArray_.end(),
                                      [this](int32_t type) { return hasValueForType(type); });
    if (nextButton_) {
        nextButton_->setEnabled(complete);
    }
}

// The parser sees the choices only through this call, so it has to run before the next step reads
// them.
void CsvRequiredValueViewController::prepareNext() {
    if (auto parser = fileParser()) {
        parser->setMissingDataDictionary(missingData_);
    }
}

// The account rows read missingData_ when the table asks for them, so the reload is what makes the
// new choice visible. A null account clears the choice and, if that type is required, disables the
// next button.
void CsvRequiredValueViewController::setAccount(const std::shared_ptr<Balance>& account,
                                                bool second) {
    (second ? missingData_.secondAccount : missingData_.account) = account;
    if (auto table = tableView()) {
        table->reloadData();
    }
    checkEnabledNextButton();
}

// Unlike an account, the date is pushed straight into its cell, because serving the date row does
// not refresh its contents.
void CsvRequiredValueViewController::setDate(const fnd::Date& date) {
    missingData_.date = date;
    checkEnabledNextButton();
    if (dateCell_) {
        dateCell_->showDate(date);
    }
}

// MARK: Loading

void CsvRequiredValueViewController::viewDidLoad() {
    CsvViewController::viewDidLoad();
    // Loading starts from an empty set, so an account or date given to the screen earlier is lost
    // here.
    missingData_ = CsvMissingData{};
    if (infoTextView_) {
        infoTextView_->setBackgroundColor(cg::Color::clear());
        infoTextView_->setFont(UIFontOrvane::floatingLabelFont());
        infoTextView_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    nextButton_ = makeNextButton();
    navigationItem()->setRightBarButtonItem(nextButton_);
    if (auto table = tableView()) {
        // Both layouts have to be registered before configureTableViewForMissingTypes, which
        // dequeues cells by these identifiers.
        table->registerCellLayout(TitleTextCell::kClassName, kCellIdentifier);
        table->registerCellLayout(CsvSelectDateCell::kClassName, kDateCellIdentifier);
        table->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
    configureTableViewForMissingTypes();
    // The handler is attached to this very screen, so a strong pointer in it would keep the screen
    // alive for good.
    auto self = weakSelf<CsvRequiredValueViewController>();
    UIViewControllerOrvane::setLocalizeHandler(*this, [self] {
        if (auto screen = self()) {
            screen->localize();
        }
    });
    // The check while building rows happens only when a date is preset. This one sets the button's
    // first state in the other cases, such as a file that lacks only an account.
    checkEnabledNextButton();
}

// Rows follow the order of typesArray_: types 4 and 3 give the account in row 0 and the date in
// row 1. Only the list is cleared; the cells themselves stay in their members and are used again
// on a second call.
void CsvRequiredValueViewController::configureTableViewForMissingTypes() {
    auto table = tableView();
    if (!table) {
        return;
    }
    cells_.clear();
    auto self = weakSelf<CsvRequiredValueViewController>();
    for (int32_t type : typesArray_) {
        // The row number counts cells made so far, not types seen, so a skipped type leaves no
        // gap.
        const ui::IndexPath path{0, static_cast<int64_t>(cells_.size())};
        if (type == 3) {
            if (!dateCell_) {
                dateCell_ = std::dynamic_pointer_cast<CsvSelectDateCell>(
                    table->dequeueReusableCellWithIdentifier(kDateCellIdentifier, path));
            }
            if (!dateCell_) {
                continue;
            }
            dateCell_->setAccessibilityIdentifier("csv.required.date");
            // A missing date starts as the current moment, so the row needs no tap to be complete.
            // A date already chosen survives a rebuild.
            if (!missingData_.date) {
                missingData_.date = fnd::Date::now();
                checkEnabledNextButton();
            }
            dateCell_->showDate(missingData_.date);
            // The handler lives in the cell, which the screen owns, hence the weak reference. It
            // stores the date itself and leaves out setDate, since the change came from the cell.
            // A value that holds no date changes nothing.
            dateCell_->setValueChangedHandler([self](const fnd::Value& value) {
                auto screen = self();
                if (!screen || !value.date()) {
                    return;
                }
                screen->missingData_.date = *value.date();
                screen->checkEnabledNextButton();
                if (auto shown = screen->tableView()) {
                    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*shown);
                }
            });
            auto resize = [self] {
                auto screen = self();
                auto shown = screen ? screen->tableView() : nullptr;
                if (!shown) {
                    return;
                }
                // An empty update block makes the table ask for row heights again, so the date row
                // can grow or shrink with its wheel. Opening and closing share this handler.
                shown->beginUpdates();
                shown->endUpdates();
                shown->reloadData();
            };
            dateCell_->setStartSelectHandler(resize);
            dateCell_->setEndSelectHandler(resize);
            cells_.push_back(dateCell_);
        } else if (type == 5 || type == 4) {
            // This is a reference to the member pointer, so a cell dequeued below is kept in the
            // right member and found again on the next build.
            auto& cell = type == 5 ? secondAccountCell_ : accountCell_;
            if (!cell) {
                cell = std::dynamic_pointer_cast<TitleTextCell>(
                    table->dequeueReusableCellWithIdentifier(kCellIdentifier, path));
            }
            if (!cell) {
                continue;
            }
            cell->setAccessibilityIdentifier(type == 5 ? "csv.required.secondAccount"
                                                       : "csv.required.account");
            if (auto title = cell->titleLabel()) {
                title->setText(InterfaceLanguage::localizedString(
                    type == 5 ? "SecondCachFlowCellName" : "CashFlowCellName"));
            }
            cell->setUseCustomSelection(true);
            cells_.push_back(cell);
        }
    }
    table->reloadData();
}

void CsvRequiredValueViewController::localize() {
    if (nextButton_) {
        nextButton_->setTitle(InterfaceLanguage::localizedString("NextButtonTitle"));
    }
    if (infoTextView_) {
        infoTextView_->setText(InterfaceLanguage::localizedString("SelectRequiredValuesTitle"));
    }
    // The titles are set here as well as at building, because the cells outlive a language change
    // and are not built again for it.
    if (accountCell_ && accountCell_->titleLabel()) {
        accountCell_->titleLabel()->setText(InterfaceLanguage::localizedString("CashFlowCellName"));
    }
    if (secondAccountCell_ && secondAccountCell_->titleLabel()) {
        secondAccountCell_->titleLabel()->setText(
            InterfaceLanguage::localizedString("SecondCachFlowCellName"));
    }
    if (dateCell_) {
        dateCell_->setPlaceholder(InterfaceLanguage::localizedString("DateItem"));
    }
    // The header can be measured only after its new text is set. The reload after it renews the
    // prompt in account rows without a choice.
    fitHeader();
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void CsvRequiredValueViewController::fitHeader() {
    auto header = tableHeader();
    if (!header || !infoTextView_) {
        return;
    }
    auto root = view();
    const double width = root ? root->bounds().width() : 375;
    // The text is measured at its real width, with a height limit too large to matter. At a width
    // of 375 it gets 345 points; a result of 33.2 rounds up to 34, and the header becomes 44 high.
    // Rounding up keeps the last line from being cut off.
    const double height = std::ceil(infoTextView_->sizeThatFits({width - 30, 10000}).height);
    header->setFrame({0, 0, width, height + 10});
    infoTextView_->setFrame({15, 5, width - 30, height});
    if (auto table = tableView()) {
        // The header is assigned again even if it is the same view, because the table takes its
        // height at assignment and a new frame alone would not move the rows.
        table->setTableHeaderView(header);
    }
}

void CsvRequiredValueViewController::applyTheme() {
    CsvViewController::applyTheme();
    if (infoTextView_) {
        infoTextView_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    // The date cell is themed directly, since the reload below recolours only the account rows,
    // through configureAccountRow.
    if (dateCell_) {
        dateCell_->applyTheme();
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// MARK: Rows

void CsvRequiredValueViewController::configureAccountRow(TitleTextCell& cell,
                                                         const std::shared_ptr<Balance>& account) {
    const cg::Color tint = tintColor();
    auto picture = cell.detailImageView();
    // The same cell shows both states in turn, so the empty state has to remove the picture and
    // colour of an earlier account. The colour goes to the cell as well as the label, because
    // tableViewWillDisplayCell restores it from the cell.
    if (!account) {
        cell.setDetailTextColor(UIColorOrvane::budgetLightTextColor());
        if (auto detail = cell.detailLabel()) {
            detail->setTextColor(UIColorOrvane::budgetLightTextColor());
        }
        if (picture) {
            picture->setImage(nullptr);
            picture->setHidden(true);
        }
        cell.setDetailText(InterfaceLanguage::localizedString("SelectBalanceTitle"));
        return;
    }
    cell.setDetailTextColor(tint);
    if (auto detail = cell.detailLabel()) {
        detail->setTextColor(tint);
    }
    // The account's own picture comes first, drawn at kImageSize, then the default one by name. If
    // neither gives an image, the picture view is hidden.
    cg::ImagePtr image;
    if (!account->imageName().empty()) {
        image = account->arcImageForSize({kImageSize, kImageSize});
    } else if (auto name = account->defaultImageName()) {
        image = cg::Image::imageNamed(*name);
    }
    if (picture) {
        picture->setTintColor(tint);
        picture->setImage(image);
        picture->setHidden(!image);
    }
    cell.setDetailText(account->name());
}

int64_t CsvRequiredValueViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(cells_.size());
}

ui::TableViewCellPtr CsvRequiredValueViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    // A row outside the list still gets a blank cell, so the table is never handed a null one.
    if (path.row < 0 || path.row >= static_cast<int64_t>(cells_.size())) {
        return table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    }
    auto cell = cells_[static_cast<size_t>(path.row)];
    // Cells are told apart by pointer. An account cell that was not built is null and matches
    // nothing, as cells_ holds no null entries.
    if (cell == accountCell_) {
        configureAccountRow(*accountCell_, missingData_.account);
    } else if (cell == secondAccountCell_) {
        configureAccountRow(*secondAccountCell_, missingData_.secondAccount);
    }
    UITableViewCellExtensions::addBottomSeparator(*cell);
    return cell;
}

void CsvRequiredValueViewController::tableViewWillDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                              const ui::IndexPath&) {
    // Labels take their cell class's colour when they reach a window; the detail keeps its own.
    if (auto* row = dynamic_cast<TitleTextCell*>(&cell); row && row->detailTextColor()) {
        if (auto detail = row->detailLabel()) {
            detail->setTextColor(*row->detailTextColor());
        }
    }
}

std::optional<double> CsvRequiredValueViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    if (path.row >= 0 && path.row < static_cast<int64_t>(cells_.size()) &&
        cells_[static_cast<size_t>(path.row)] == dateCell_ && dateCell_) {
        // Only the date row varies in height, as its cell counts the open wheel in. The index is
        // checked first because the table may ask for a row the list no longer has.
        return dateCell_->cellHeight();
    }
    return ui::TableView::kDefaultRowHeight;
}

std::optional<double> CsvRequiredValueViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t) {
    // A grouped table takes 0 as a request for its default footer height, so a tiny value is used
    // to close the gap.
    return 0.01;
}

void CsvRequiredValueViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                      const ui::IndexPath& path) {
    if (path.row < 0 || path.row >= static_cast<int64_t>(cells_.size())) {
        return;
    }
    auto cell = cells_[static_cast<size_t>(path.row)];
    auto self = weakSelf<CsvRequiredValueViewController>();
    // The row is identified before the animation starts, so the callback needs only two flags and
    // does not depend on cells_ staying the same. A tap on the date row does nothing here beyond
    // deselecting it.
    const bool account = cell == accountCell_ || cell == secondAccountCell_;
    const bool second = cell == secondAccountCell_;
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, [self, account, second] {
        auto screen = self();
        if (screen && account) {
            screen->openAccountList(second);
        }
    });
}

void CsvRequiredValueViewController::openAccountList(bool second) {
    // The wheel is closed before leaving, so the date row is back at its closed height when the
    // user returns.
    if (dateCell_ && dateCell_->isOpened()) {
        dateCell_->hidePicker();
    }
    selectedCell_ = second ? std::static_pointer_cast<ui::TableViewCell>(secondAccountCell_)
                           : std::static_pointer_cast<ui::TableViewCell>(accountCell_);
    auto navigation = navigationController();
    // Without a navigation controller or a registered account list the tap has no further effect.
    if (!navigation || !ControllerRegistry::contains(AccountPicking::kControllerID)) {
        return;
    }
    auto list = ControllerRegistry::instantiate(AccountPicking::kControllerID);
    // Both pointers refer to one object: this one sets up the picking, the other is pushed as a
    // controller. A list that does not offer the picking interface is not shown.
    auto picking = std::dynamic_pointer_cast<AccountPicking>(list);
    if (!picking) {
        return;
    }
    picking->setSelectType(second ? 3 : 0);
    auto self = weakSelf<CsvRequiredValueViewController>();
    // The flag is captured by value, so the answer reaches the row that asked for it. A null
    // account leaves the earlier choice in place, and the weak reference covers a screen that is
    // gone by then.
    picking->setSelectBalanceHandler([self, second](const std::shared_ptr<Balance>& account) {
        if (auto screen = self(); screen && account) {
            screen->setAccount(account, second);
        }
    });
    navigation->pushViewController(list, true);
}

}  // namespace orv
