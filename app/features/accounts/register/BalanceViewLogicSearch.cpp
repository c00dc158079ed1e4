// The register's search layer, its bank refresh and the account status popup.

#include <functional>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/features/accounts/views/BalanceStatusView.h"
#include "app/features/accounts/views/BalanceViewCell.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UISearchBarApplyTheme.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace orv {

// MARK: Search views

void BalanceViewLogic::createSearchViews() {
    const double width = tableHeader ? tableHeader->frame().width()
                                     : (transactionTableView ? transactionTableView->bounds().width() : 320);
    searchBar_ = ui::create<ui::SearchBar>(fnd::Rect(0, 50, width, 44));
    searchBar_->setDelegate(std::dynamic_pointer_cast<ui::SearchBarDelegate>(shared_from_this()));
    searchBar_->setSearchBarStyle(ui::SearchBarStyle::Minimal);
    searchBar_->setHidden(true);
    searchBar_->setShowsCancelButton(false);
    searchBar_->setAutoresizingMask(ui::Autoresizing::None);
    searchBar_->setAccessibilityIdentifier("register.searchBar");
    UISearchBarApplyTheme::applyTheme(*searchBar_);
    auto screen = viewController();
    if (screen && screen->view()) {
        screen->view()->addSubview(searchBar_);
    }
    const double tableWidth = transactionTableView ? transactionTableView->bounds().width() : width;
    const double height = screen && screen->view() ? screen->view()->bounds().height() : 480;
    searchTableView_ = ui::create<CustomTableView>(fnd::Rect(0, 64, tableWidth, height));
    searchTableView_->registerCellLayout(BillsTableViewCell::kClassName, kTransactionCell);
    searchTableView_->registerCellLayout("BalanceBillsTableViewCell", kBalanceTransactionCell);
    searchTableView_->setRowHeight(kRowHeight);
    searchTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    searchTableView_->setTableFooterView(ui::create<ui::View>());
    searchTableView_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    searchTableView_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    searchTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                          ui::Autoresizing::FlexibleHeight);
    searchTableView_->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    searchTableView_->setAccessibilityIdentifier("register.searchTable");
    // The scope bar above the first search row.
    cashSegmentControll_ = ui::SegmentedControl::controlWithItems(
        {localizedText("CashFilterTitleAll"), localizedText("CashFilterTitleCurrent")});
    cashSegmentControll_->setSelectedSegmentIndex(1);
    cashSegmentControll_->setAccessibilityIdentifier("register.scope");
    connections_.onAction(*cashSegmentControll_, ui::ControlEvent::ValueChanged,
                          [this] { searchSegmentControlValueChaged(); });
    searchTableHeader_ = ui::create<ui::View>(fnd::Rect(0, -44, tableWidth, 44));
    searchTableHeader_->setBackgroundColor(cg::Color::clear());
    searchTableHeader_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    cashSegmentControll_->setFrame(fnd::Rect(7, 6, std::max(0.0, tableWidth - 14), 32));
    cashSegmentControll_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    searchTableHeader_->addSubview(cashSegmentControll_);
    searchTableView_->addSubview(searchTableHeader_);
}

void BalanceViewLogic::localizeSearchBar() {
    if (!searchBar_) {
        return;
    }
    const auto tint = UIColorOrvane::tintColor();
    searchBar_->setPlaceholder(localizedText("SearchType"));
    if (auto field = searchBar_->searchTextField()) {
        if (tint) {
            field->setTextColor(*tint);
        }
    }
    if (auto cancel = searchBar_->cancelButton()) {
        cancel->setTitle(localizedText("CancelButtonTitle"), ui::ControlStates::Normal);
    }
    searchBar_->setNeedsLayout();
}

// MARK: Search steps

void BalanceViewLogic::searchButtonClick() {
    if (auto owner = delegate(); owner && !owner->canStartSearch()) {
        return;
    }
    if (transactionTableView) {
        UIViewActivity::hideActivityIndicator(*transactionTableView);
    }
    fnd::DispatchQueue::main().async(connections_.guarded([this] { beginSearchAnimation(); }));
}

bool BalanceViewLogic::searchBarShouldBeginEditing(ui::SearchBar&) {
    if (!isSearch_ && !reconciles()) {
        fnd::DispatchQueue::main().async(connections_.guarded([this] { beginSearchAnimation(); }));
    }
    return true;
}

void BalanceViewLogic::searchBarTextDidBeginEditing(ui::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    enableCancelButton(bar);
}

void BalanceViewLogic::enableCancelButton(ui::View& root) {
    // The bar disables its cancel button when it gives up the keyboard: every button under the
    // view is enabled again and keeps the tint when disabled.
    const auto tint = UIColorOrvane::tintColor();
    std::function<void(ui::View&)> walk = [&](ui::View& node) {
        for (const auto& child : node.subviews()) {
            if (auto button = std::dynamic_pointer_cast<ui::Button>(child)) {
                button->setEnabled(true);
                if (tint) {
                    button->setTitleColor(*tint, ui::ControlStates::Disabled);
                }
            }
            walk(*child);
        }
    };
    walk(root);
    localizeSearchBar();
}

void BalanceViewLogic::keyboardDidHide() {
    if (isSearch_ && searchBar_) {
        enableCancelButton(*searchBar_);
    }
}

void BalanceViewLogic::beginSearchAnimation() {
    if (isSearch_) {
        return;
    }
    isSearch_ = true;
    setSearchResultItems(std::nullopt);
    auto owner = delegate();
    if (ui::Environment::current().isPad() && !onPadWithoutSplit() && searchTableView_ &&
        transactionTableView) {
        auto screen = viewController();
        const double height = screen && screen->view() ? screen->view()->bounds().height() : 0;
        searchTableView_->setFrame(
            fnd::Rect(0, 64, transactionTableView->bounds().width(), height));
    }
    if (!owner || !owner->animatesSearchLayer()) {
        if (searchBar_) {
            searchBar_->setHidden(false);
        }
        setHiddenForSearch(true);
    }
    if (owner) {
        owner->beginSearchAnimation();
    }
}

void BalanceViewLogic::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    if (transactionTableView) {
        transactionTableView->setHidden(true);
    }
    if (text.empty()) {
        if (auto logic = transactionLogic_.lock()) {
            logic->cancelSearch();
        }
        setSearchResultItems(TransactionList{});
        if (searchTableView_) {
            UITableViewOVReusableCell::reloadDataAndCellsTransparent(*searchTableView_);
            hideActivity(*searchTableView_);
        }
        if (auto owner = delegate()) {
            owner->emptyStringSearch();
        }
        if (searchTableView_) {
            searchTableView_->removeFromSuperview();
        }
        return;
    }
    searchTransactionWithSearchText(text);
}

void BalanceViewLogic::searchTransactionWithSearchText(const std::string& text) {
    if (text.empty()) {
        return;
    }
    startSearch();
    auto logic = transactionLogic_.lock();
    if (!logic) {
        return;
    }
    logic->setDelegate(std::dynamic_pointer_cast<TransactionLogicDelegate>(shared_from_this()));
    if (searchTableView_) {
        UIViewActivity::hideEmptyLabel(*searchTableView_);
    }
    loadEmptyArray();
    logic->searchTransactions(text);
}

void BalanceViewLogic::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    loadEmptyArray();
    searchTransactionWithSearchText(bar.text());
    bar.resignFirstResponder();
    enableCancelButton(bar);
}

void BalanceViewLogic::startSearch() {
    if (searchView && onPadWithoutSplit()) {
        placeSearchTableInSearchView();
    } else {
        placeSearchTableInScreen();
    }
    if (auto owner = delegate()) {
        owner->didStartSearch();
    }
}

void BalanceViewLogic::placeSearchTableInSearchView() {
    if (!searchTableView_) {
        return;
    }
    const fnd::Rect bounds = searchView->bounds();
    const double top =
        searchBar_ ? searchBar_->frame().origin.y + searchBar_->frame().height() : 0;
    searchTableView_->setFrame(
        fnd::Rect(0, top, bounds.width(), std::max(0.0, bounds.height() - top)));
    searchTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                          ui::Autoresizing::FlexibleHeight);
    if (searchTableView_->superview() != searchView) {
        searchView->addSubview(searchTableView_);
    }
    if (balance_ && searchTableHeader_) {
        searchTableHeader_->setFrame(fnd::Rect(0, -searchTableHeader_->frame().height(),
                                               bounds.width(),
                                               searchTableHeader_->frame().height()));
        searchTableView_->addSubview(searchTableHeader_);
    } else {
        searchTableView_->setContentInset(cg::EdgeInsets{});
        if (searchTableHeader_) {
            searchTableHeader_->removeFromSuperview();
        }
    }
}

void BalanceViewLogic::placeSearchTableInScreen() {
    auto screen = viewController();
    auto host = screen ? screen->view() : nullptr;
    if (!searchTableView_ || !host) {
        return;
    }
    const double top = searchBar_ ? searchBar_->frame().origin.y + searchBar_->frame().height() + 0.5 : 64;
    const double width = ui::Environment::current().isPad() && transactionTableView
                             ? transactionTableView->bounds().width()
                             : host->bounds().width();
    searchTableView_->setFrame(fnd::Rect(0, top, width, std::max(0.0, host->bounds().height() - top)));
    searchTableView_->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin |
                                          ui::Autoresizing::FlexibleWidth |
                                          ui::Autoresizing::FlexibleHeight);
    if (searchTableView_->superview() != host) {
        host->addSubview(searchTableView_);
    }
    if (balance_ && searchTableHeader_) {
        searchTableHeader_->setFrame(fnd::Rect(0, -searchTableHeader_->frame().height(), width,
                                               searchTableHeader_->frame().height()));
        searchTableView_->addSubview(searchTableHeader_);
    } else if (searchTableHeader_) {
        searchTableHeader_->removeFromSuperview();
    }
}

void BalanceViewLogic::searchCompleted(std::optional<TransactionList> found) {
    if (!isSearch_) {
        return;
    }
    setSearchResultItems(std::move(found).value_or(TransactionList{}));
    if (searchTableView_) {
        loadMaxDisplayedSum(*searchTableView_);
        checkSearchByEmpty();
        hideActivity(*searchTableView_);
    }
}

void BalanceViewLogic::setSearchResultItems(std::optional<TransactionList> items) {
    searchFilterResultItems_.reset();
    // Freeing a large list takes a while: the replaced one is let go of on the search queue,
    // where its records were made, after the search there and not beside it.
    auto logic = transactionLogic_.lock();
    if (logic && searchResultItems_ && !searchResultItems_->empty()) {
        logic->releaseOnSearchQueue(std::move(*searchResultItems_));
    }
    searchResultItems_ = std::move(items);
}

void BalanceViewLogic::checkSearchByEmpty() {
    if (!searchTableView_) {
        return;
    }
    if (searchList().empty()) {
        UIViewActivity::showSearchEmptyLabel(*searchTableView_);
    } else {
        UIViewActivity::hideEmptyLabel(*searchTableView_);
    }
}

void BalanceViewLogic::searchSegmentControlValueChaged() {
    if (!searchTableView_) {
        return;
    }
    loadEmptyArray();
    checkSearchByEmpty();
    loadMaxDisplayedSum(*searchTableView_);
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*searchTableView_);
    dispatchAfterOnMainQueue(0.01, connections_.guarded([this] {
        if (searchTableView_) {
            hideActivity(*searchTableView_);
        }
    }));
}

void BalanceViewLogic::searchBarCancelButtonClicked(ui::SearchBar&) {
    cancelSearch();
}

void BalanceViewLogic::cancelSearch() {
    if (auto logic = transactionLogic_.lock()) {
        logic->cancelSearch();
    }
    endSearchAnimation();
    if (searchBar_) {
        searchBar_->setShowsCancelButton(false, true);
    }
}

void BalanceViewLogic::endSearchAnimation() {
    if (!isSearch_) {
        return;
    }
    isSearch_ = false;
    setSearchResultItems(std::nullopt);
    if (searchBar_) {
        searchBar_->resignFirstResponder();
    }
    if (transactionTableView) {
        loadMaxDisplayedSum(*transactionTableView);
    }
    auto owner = delegate();
    if (!owner || !owner->animatesSearchLayer()) {
        // Nobody animates the layer out: it goes at once.
        if (searchBar_) {
            searchBar_->setText("");
            searchBar_->setHidden(true);
        }
        if (searchTableView_) {
            searchTableView_->removeFromSuperview();
        }
        setHiddenForSearch(false);
    }
    if (owner) {
        owner->endSearchAnimation();
    }
}

void BalanceViewLogic::setHiddenForSearch(bool hidden) {
    if (transactionTableView) {
        transactionTableView->setHidden(hidden);
    }
    if (balanceTableView) {
        balanceTableView->setHidden(hidden);
    }
    if (hidden) {
        for (const auto& view : {textView, std::static_pointer_cast<ui::View>(clearButton),
                                 std::static_pointer_cast<ui::View>(dateRangeView)}) {
            if (view) {
                view->setHidden(true);
            }
        }
        return;
    }
    showModeBars();
    if (transactionTableView) {
        transactionTableView->setContentInset(startEdgeInsets());
    }
}

// MARK: Bank refresh

void BalanceViewLogic::createRefreshControll() {
    refreshControll_ = ui::create<ui::RefreshControl>();
    refreshControll_->setTintColor(UIColorOrvane::tintColor());
    connections_.onAction(*refreshControll_, ui::ControlEvent::ValueChanged, [this] { refreshTransactionsClick(); });
    setBalance(balance_);
}

void BalanceViewLogic::refreshTransactionsClick() {
    isRefreshingStart_ = true;
    if (refreshControll_) {
        refreshControll_->setTintColor(UIColorOrvane::tintColor());
    }
    if (reconciles() && transactionTableView) {
        transactionTableView->setContentOffset(contentOffset(), true);
    }
    auto* online = balance_ ? balance_->onlineBankAccount() : nullptr;
    if (online && online->canUpdateOnlineTransactions()) {
        auto account = balance_;
        const std::string bankCode = online->bank() ? online->bank()->bankCode() : std::string();
        fnd::DispatchQueue::global().async([account, bankCode] {
            OV_OB_LOG_INFO("Start load transactions for bank " + bankCode +
                           " from balance detail view");
            AccountsScreenHooks::shared()->loadTransactionsForBalances({account});
        });
        return;
    }
    dispatchAfterOnMainQueue(1, connections_.guarded([this] {
        if (refreshControll_) {
            refreshControll_->endRefreshing();
        }
        isRefreshingStart_ = false;
        if (transactionTableView) {
            transactionTableView->setContentOffset({0, 0}, true);
        }
    }));
}

void BalanceViewLogic::updateOBBalanceRefreshControll(bool force) {
    auto* online = balance_ ? balance_->onlineBankAccount() : nullptr;
    if (!refreshControll_ || !transactionTableView) {
        return;
    }
    const bool loading = online && AccountsScreenHooks::shared()->needShowActivityIndicator(*online);
    auto table = transactionTableView;
    if (loading) {
        const double y = table->contentOffset().y;
        const bool atTop = force || y <= 1;
        fnd::Point target = contentOffset();
        if (std::abs(y - target.y) > 1) {
            target.y += y;
        }
        if (refreshControll_->isRefreshing() || !isRefreshingStart_) {
            return;
        }
        ui::View::animateWithDuration(
            0.25, 0, ui::AnimationOption::CurveEaseInOut,
            [table, target, atTop] {
                if (atTop) {
                    table->setContentOffset(target, false);
                }
            },
            connections_.guarded([this](bool) {
                if (refreshControll_) {
                    refreshControll_->beginRefreshing();
                }
                isRefreshingStart_ = true;
            }));
        return;
    }
    if (force) {
        table->setContentOffset({0, 0}, true);
    }
    if (refreshControll_->isRefreshing() && isRefreshingStart_) {
        refreshControll_->endRefreshing();
        isRefreshingStart_ = false;
    }
}

// MARK: Status popup

void BalanceViewLogic::statusButtonClick() {
    auto screen = viewController();
    auto popup = ui::Layouts::firstOfClass<BalanceStatusView>(BalanceStatusView::kClassName);
    if (!screen || !popup || !balance_) {
        return;
    }
    currentStatusView_ = popup;
    popup->setParentViewController(screen);
    popup->setBalance(balance_);
    popup->setReturnHandler(connections_.guarded(
        [this](BalanceStatusView&, int code, const ui::TableViewCellPtr&) { applyStatusResult(code); }));
    auto environment = UIKitEnvironment::shared();
    if (ui::Environment::current().isPad()) {
        if (!(environment && environment->showOnSplitScreen()) && infoCell_ && balanceTableView &&
            screen->view()) {
            auto rect = infoCell_->convertRectToView(infoCell_->statusImageRectForPopover(),
                                                     balanceTableView.get());
            rect = balanceTableView->convertRectToView(rect, screen->view().get());
            popup->showFromRect(rect, screen->view());
            return;
        }
        popup->setShowInPopover(true);
        auto navigation = screen->navigationController();
        popup->showInView(navigation ? navigation->view() : screen->view());
        return;
    }
    auto host = environment ? environment->mainTabbarControllerView() : nullptr;
    popup->showInView(host ? host : screen->view());
}

void BalanceViewLogic::applyStatusResult(int code) {
    currentStatusView_.reset();
    switch (code) {
        case BalanceStatusView::kActionShowTransactions:
            loadEmptyArray();
            setContentType(kContentLastImported);
            loadTransactionArray();
            if (clearButton) {
                clearButton->setHidden(false);
            }
            break;
        case BalanceStatusView::kActionAdjusted:
            loadEmptyArray();
            setContentType(kContentRegister);
            loadTransactionArray();
            break;
        case BalanceStatusView::kActionShowDuplicates:
            loadEmptyArray();
            setContentType(kContentDuplicates);
            loadTransactionArray();
            if (clearButton) {
                clearButton->setHidden(false);
            }
            break;
        default:
            break;
    }
}

}  // namespace orv
