// The register's tables: cells, heights, the review modes' section line and the scrolling that
// reveals the filter bar of a reconciled account.

#include <cmath>

#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/views/BalanceViewCell.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ViewController.h"

namespace orv {

namespace {

// The category button of imported rows: shown for a transfer missing one of its accounts, or
// for any other row without a category.
bool needSelectCash(const Transaction& row) {
    // Covers just the transfer half of that rule; needsCategory adds the other rows. configureCell
    // also passes this result to setSelectBalanceMode, so the button of a one-sided transfer asks
    // for an account instead of a category.
    return row.transactionTypeIdentifier() == Transaction::kTransfer &&
           (row.cashFlowPrimaryKey().empty() || row.secondCashFlowPrimaryKey().empty());
}

// Names the last part of a button's accessibility identifier, for example "register.button.clear".
// A kind without a name here falls back to its number, so its identifier still tells it apart.
std::string buttonName(int32_t type) {
    switch (type) {
        case ButtonsPanelButtonTypePaid: return "paid";
        case ButtonsPanelButtonTypeLater: return "later";
        case ButtonsPanelButtonTypeClear: return "clear";
        case ButtonsPanelButtonTypeCopy: return "copy";
        case ButtonsPanelButtonTypeShare: return "share";
        case ButtonsPanelButtonTypeDelete: return "delete";
        case ButtonsPanelButtonTypeInfo: return "info";
        case ButtonsPanelButtonTypeHelp: return "help";
        default: return std::to_string(type);
    }
}

bool needsCategory(const Transaction& row) {
    if (row.transactionTypeIdentifier() == Transaction::kTransfer) {
        return needSelectCash(row);
    }
    // Rows other than transfers count as categorised once they have at least one split.
    return row.splitArray().empty();
}

}  // namespace

std::string BalanceViewLogic::cellIdentifierForRow(const ui::TableView& table,
                                                   const Transaction& row) const {
    // The search table is tested before the mode, so search results keep the plain cell even while
    // a review mode is on. A register without an account uses the same cell.
    if (isSearchTable(table) || !balance_) {
        return kTransactionCell;
    }
    // The comparison relies on the order of the import type values: a CSV import stays an ordinary
    // register row, and only types above it get the imported cell. In the review modes every row
    // gets it.
    if (contentType_ != kContentRegister || row.importType() > Transaction::kImportCSV) {
        return kImportedCell;
    }
    return kBalanceTransactionCell;
}

// The height depends on the table, the mode and the account, not on the single row, so all rows of
// a table share it. An account showing running balances gets the taller row in the register, but
// not in search or the review modes.
double BalanceViewLogic::rowHeight(const ui::TableView& table) const {
    if (!isSearchTable(table) && contentType_ == kContentRegister && showsRunningBalance(balance_)) {
        return kRunningBalanceRowHeight;
    }
    return kRowHeight;
}

int64_t BalanceViewLogic::tableViewNumberOfRowsInSection(ui::TableView& table, int64_t) {
    // The info table has one fixed row, infoCell_, and is recognised by address before the
    // transaction lists are consulted.
    if (balanceTableView && &table == balanceTableView.get()) {
        return 1;
    }
    return int64_t(currentList(table, true).size());
}

ui::TableViewCellPtr BalanceViewLogic::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                      const ui::IndexPath& path) {
    if (balanceTableView && &table == balanceTableView.get()) {
        return infoCell_;
    }
    auto row = objectAtIndexPath(path, table);
    // If the path has no transaction, a plain transaction cell is still dequeued, and it is
    // returned without being configured.
    auto cell = table.dequeueReusableCellWithIdentifier(
        row ? cellIdentifierForRow(table, *row) : std::string(kTransactionCell), path);
    auto* rowCell = dynamic_cast<BillsTableViewCell*>(cell.get());
    if (rowCell && row) {
        configureCell(*rowCell, table, path, row);
    }
    if (cell) {
        cell->setAccessibilityIdentifier("register.row." + std::to_string(path.row));
    }
    return cell;
}

void BalanceViewLogic::configureCell(BillsTableViewCell& cell, ui::TableView& table,
                                     const ui::IndexPath& path,
                                     const std::shared_ptr<Transaction>& row) {
    // Cells are reused across rows, so each branch below must also undo what an earlier row may
    // have left: separator, select mode, button visibility and handler.
    const bool review = contentType_ != kContentRegister;
    // The first review row drops its top separator because the section header already draws a line
    // there; see tableViewViewForHeaderInSection.
    if (!isSearchTable(table) && review && path.row == 0) {
        UITableViewCellExtensions::removeCenterTopSeparator(cell);
    } else {
        UITableViewCellExtensions::addCenterTopSeparator(cell);
    }
    if (auto* imported = dynamic_cast<ImportedBalanceBillsTableViewCell*>(&cell)) {
        imported->setShowRunnningBalance(!review);
    }
    cell.setAlwaysDisplayDecimalFractionPart(
        AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    const bool onlineRow = row->importType() > Transaction::kImportCSV;
    // In the register this applies only to rows imported by something above CSV; in the review
    // modes it applies to any row still lacking a category or a transfer side.
    if ((review || onlineRow) && needsCategory(*row)) {
        cell.setSelectBalanceMode(needSelectCash(*row));
        if (cell.ofxCategoryButton) {
            cell.ofxCategoryButton->setHidden(false);
        }
        cell.setCategoryReturnHandler(
            connections_.guarded([this](BillsTableViewCell& pressed) { categoryButtonClicked(pressed); }));
    } else {
        cell.setSelectBalanceMode(false);
        if (cell.ofxCategoryButton) {
            cell.ofxCategoryButton->setHidden(true);
        }
        cell.setCategoryReturnHandler(nullptr);
    }
    cell.setDelegate(std::dynamic_pointer_cast<NewSwipeTableViewCellDelegate>(shared_from_this()));
    // The sum column is as wide as maxDisplyedSum_, but no narrower than kPadMinimumSumWidth on an
    // unsplit tablet. Elsewhere the floor is 0.
    const double width =
        std::max(maxDisplyedSum_, onPadWithoutSplit() ? kPadMinimumSumWidth : 0.0);
    // Segment 0 of the search scope means all accounts. Its results may not touch balance_ at all,
    // so the row is then configured without an account.
    const bool allAccounts = isSearchTable(table) && cashSegmentControll_ &&
                             cashSegmentControll_->selectedSegmentIndex() == 0;
    if (allAccounts || !balance_) {
        cell.configureForItem(row, width);
    } else {
        cell.configureForItem(row, balance_, width);
    }
    // The panel's buttons, reachable by their kind.
    if (cell.rightButtonsPanel) {
        for (const auto& button : cell.rightButtonsPanel->buttons()) {
            button->setAccessibilityIdentifier("register.button." + buttonName(int32_t(button->tag())));
        }
    }
    // The opened row is matched by object address, not by primary key, so its panel state is
    // restored only while the list still holds that same object.
    if (auto opened = UITableViewOVReusableCell::openedObject(table);
        opened && opened.get() == static_cast<const void*>(row.get())) {
        cell.setCurrentState(1, false, nullptr);
        // The same row can be configured repeatedly while open, so its path is recorded only once.
        if (std::find(swipedCellIndexPaths_.begin(), swipedCellIndexPaths_.end(), path) ==
            swipedCellIndexPaths_.end()) {
            swipedCellIndexPaths_.push_back(path);
        }
    }
    auto screen = viewController();
    auto navigation = screen ? screen->navigationController() : nullptr;
    if (navigation && cell.panGestureRecognizer()) {
        if (auto pop = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate());
            pop && pop->popRecognizer()) {
            // The row's pan waits until the navigation's pop gesture has failed, so swiping back
            // takes precedence over opening a row's buttons.
            cell.panGestureRecognizer()->requireGestureRecognizerToFail(pop->popRecognizer());
        }
    }
}

std::optional<double> BalanceViewLogic::tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                                         const ui::IndexPath&) {
    if (balanceTableView && &table == balanceTableView.get()) {
        return infoCell_ ? infoCell_->cellHeight() : 0;
    }
    return rowHeight(table);
}

std::optional<double> BalanceViewLogic::tableViewHeightForHeaderInSection(ui::TableView& table,
                                                                          int64_t) {
    if (transactionTableView && &table == transactionTableView.get() &&
        contentType_ != kContentRegister) {
        // Matches the one-point strip built by tableViewViewForHeaderInSection; both must use the
        // same condition, or the line would lose its space.
        return 1;
    }
    return 0;
}

std::shared_ptr<ui::View> BalanceViewLogic::tableViewViewForHeaderInSection(ui::TableView& table,
                                                                            int64_t) {
    if (!transactionTableView || &table != transactionTableView.get() ||
        contentType_ == kContentRegister) {
        return nullptr;
    }
    // A clear strip whose inner line separates the title bar from the rows.
    const double width = table.bounds().width();
    auto strip = ui::create<ui::View>(fnd::Rect(0, 0, width, 1));
    strip->setBackgroundColor(cg::Color::clear());
    // The line is inset 15 points on each side: a 320-point table gets a 290-point line. At 30
    // points or less the width is clamped to 0 rather than going negative.
    auto line = ui::create<ui::View>(fnd::Rect(15, 0, std::max(0.0, width - 30), 1));
    line->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    line->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                              ui::Autoresizing::FlexibleLeftMargin |
                              ui::Autoresizing::FlexibleRightMargin);
    strip->addSubview(line);
    return strip;
}

// MARK: Scrolling

void BalanceViewLogic::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    auto* table = dynamic_cast<ui::TableView*>(&scrollView);
    const bool search = table && isSearchTable(*table);
    // Search without an account has no filter bar to reveal, so the drag needs no tracking.
    if (search && !balance_) {
        return;
    }
    if (!search && table == transactionTableView.get()) {
        tableContentOffset_ = scrollView.contentOffset();
    }
    const double y = scrollView.contentOffset().y;
    auto control = search ? cashSegmentControll_ : segmentControll;
    // Remembers whether the drag started near the top or already overscrolled.
    // scrollViewDidEndDragging needs this to keep the bar open, and scrollViewDidScroll to decide
    // whether to hide the search scope.
    dragBeganAtTop_ = y < 0 || y <= kFilterRevealDistance;
    if (control) {
        control->setHidden(!dragBeganAtTop_);
    }
}

void BalanceViewLogic::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    dragBeganAtTop_ = false;
    if (transactionTableView && &scrollView == transactionTableView.get()) {
        tableContentOffset_ = scrollView.contentOffset();
    }
}

void BalanceViewLogic::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    auto* table = dynamic_cast<ui::TableView*>(&scrollView);
    if (!table) {
        return;
    }
    const bool search = isSearchTable(*table);
    if (!search) {
        // Saved here as well because a drag that ends without deceleration never reaches
        // scrollViewDidEndDecelerating.
        tableContentOffset_ = scrollView.contentOffset();
    }
    if (search && !balance_) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
        return;
    }
    // The bar is settled only when the table is about to glide back, and only where there is one:
    // a reconciled register or a search within an account.
    if (willDecelerate && ((!search && reconciles()) || (search && balance_))) {
        auto bar = search ? searchTableHeader_ : tableHeader;
        const double height = bar ? bar->frame().height() : 0;
        // Turns overscroll into a positive distance: an offset of -50 gives a pull of 50, an
        // offset of 120 gives 0. With a 44-point bar, the pull of 50 sets the top inset to 44 and
        // the bar stays visible; a pull of 30 returns to the starting insets.
        const double pull = -std::min(0.0, scrollView.contentOffset().y);
        cg::EdgeInsets insets = startEdgeInsets();
        // The height check matters when there is no bar: its height is 0, which any pull would
        // otherwise satisfy.
        if (height > 0 && pull >= height && dragBeganAtTop_) {
            insets.top = height;
        }
        // The animation block holds this shared pointer, so the table outlives the block that
        // changes its insets.
        auto shared = std::dynamic_pointer_cast<ui::ScrollView>(scrollView.shared_from_this());
        ui::View::animateWithDuration(0.2, 0, ui::AnimationOption::CurveEaseOut,
                                      [shared, insets] { shared->setContentInset(insets); },
                                      nullptr);
    }
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
}

void BalanceViewLogic::scrollViewDidScroll(ui::ScrollView& scrollView) {
    auto* table = dynamic_cast<ui::TableView*>(&scrollView);
    if (!table) {
        return;
    }
    UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    if (isSearchTable(*table)) {
        if (searchBar_) {
            enableCancelButton(*searchBar_);
        }
        // A search drag begun further down hides the scope control; one begun near the top leaves
        // it visible.
        if (!dragBeganAtTop_ && balance_ && cashSegmentControll_) {
            cashSegmentControll_->setHidden(true);
        }
    } else if (table == transactionTableView.get() && scrollView.isDragging()) {
        // Recorded only while the finger drags, so offsets set by code or by the inset animation
        // don't overwrite the remembered position. The resting place after a glide is stored by
        // scrollViewDidEndDecelerating.
        tableContentOffset_ = scrollView.contentOffset();
    }
}

}  // namespace orv
