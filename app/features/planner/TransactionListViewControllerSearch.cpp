// The tablet planner list's search: the bar over the list, the results table, the delayed search
// while typing and results that follow the ledger.
#include <algorithm>
#include <functional>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/Transaction.h"
#include "app/features/planner/TransactionListViewController.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/MainLoopSpan.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/DelayedPerform.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VisualFormat.h"

namespace orv {

namespace {

// Black stands in when the app has no tint colour, so callers get a usable colour in either case.
cg::Color listSearchTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// Every view under `root` down to its grandchildren, as the bar's parts are reached.
std::vector<std::shared_ptr<ui::View>> listBarParts(ui::View& root) {
    // Each child comes before its own children, and deeper levels are not visited. A text field
    // nested three levels down is not in the result, which is why callers also ask the bar for its
    // field directly.
    std::vector<std::shared_ptr<ui::View>> parts;
    for (const auto& child : root.subviews()) {
        parts.push_back(child);
        for (const auto& grandchild : child->subviews()) {
            parts.push_back(grandchild);
        }
    }
    return parts;
}

}  // namespace

// MARK: Layout

void TransactionListViewController::createConstraints() {
    // Rebuilds the whole set of constraints from searching_, so the flag has to be changed before
    // this is called. All three views are needed, since the formats name each of them.
    auto root = view();
    if (!root || !searchBar_ || !tableView_ || !searchResultTableView_) {
        return;
    }
    // The previous set goes first. Left in place, the vertical rules of the open and the closed
    // layout would contradict each other.
    root->removeConstraints(constraints_);
    // The keys are the names used in the brackets of the formats below, so renaming one means
    // changing both.
    const std::map<std::string, std::shared_ptr<ui::View>> views = {
        {"searchBar", searchBar_}, {"tableView", tableView_}, {"searchTableView", searchResultTableView_}};
    std::vector<std::string> formats;
    if (searching_) {
        // Open: the bar sits at the top and both tables begin under its lower edge, one over the
        // other.
        formats = {"V:|-0-[searchBar]-0-[tableView]-0-|", "V:[searchBar]-0-[searchTableView]-0-|"};
    } else {
        // Closed: both tables fill the full height and the bar is pinned at the top over them,
        // taking no room from the list.
        formats = {"V:|-0-[searchBar]", "V:|-0-[tableView]-0-|", "V:|-0-[searchTableView]-0-|"};
    }
    formats.insert(formats.end(), {"H:|-7-[searchBar]-14-|", "H:|-0-[tableView]-0-|",
                                   "H:|-0-[searchTableView]-0-|"});
    // The new set is kept, so that the next call can remove exactly these constraints.
    constraints_.clear();
    for (const auto& format : formats) {
        auto made = ui::VisualFormat::constraintsWithVisualFormat(
            format, ui::VisualFormat::Direction::LeadingToTrailing, {}, views);
        constraints_.insert(constraints_.end(), made.begin(), made.end());
    }
    root->addConstraints(constraints_);
}

// MARK: Opening and closing

void TransactionListViewController::startSearch() {
    // A second call while the search is open does nothing, so the screen around the list is not
    // told twice.
    if (searching_ || !searchBar_ || !tableView_ || !searchResultTableView_) {
        return;
    }
    searching_ = true;
    searchBar_->setShowsCancelButton(false);
    // The constraints are swapped before the animation, but frames do not move until
    // layoutIfNeeded runs inside it.
    createConstraints();
    // Made transparent before it is unhidden, so the bar fades in instead of appearing at once.
    searchBar_->setAlpha(0);
    searchBar_->setHidden(false);
    tableView_->setAlpha(1);
    searchResultTableView_->setAlpha(0);
    searchResultTableView_->setHidden(false);
    // A delegate that does not implement this interface is left out by the cast, and the search
    // opens without telling it.
    auto listener = std::dynamic_pointer_cast<TransactionListViewControllerDelegate>(delegate());
    if (listener) {
        listener->transactionListViewControllerWillStartSearchBeginAnimationWithDuration(
            *this, kSearchAnimationDuration);
    }
    // The blocks hold the list weakly, so a running animation does not keep a closed screen alive.
    // Each block locks the pointer and gives up if the list is gone.
    std::weak_ptr<TransactionListViewController> weakSelf = self<TransactionListViewController>();
    ui::View::animateWithDuration(
        kSearchAnimationDuration,
        [weakSelf] {
            auto list = weakSelf.lock();
            if (!list) {
                return;
            }
            list->searchBar_->setAlpha(1);
            list->tableView_->setAlpha(kListAlphaWhileSearching);
            // Laying out inside the block is what animates the change of constraints made above.
            list->view()->layoutIfNeeded();
        },
        [weakSelf](bool) {
            auto list = weakSelf.lock();
            if (!list) {
                return;
            }
            list->searchBar_->becomeFirstResponder();
            list->searchBar_->setHidden(false);
            // The results stay transparent during the animation and appear when it ends, over the
            // list that remains dimmed.
            list->searchResultTableView_->setAlpha(1);
            auto listener =
                std::dynamic_pointer_cast<TransactionListViewControllerDelegate>(list->delegate());
            if (listener) {
                listener->transactionListViewControllerDidEndSearchBeginAnimation(*list);
            }
        });
}

void TransactionListViewController::endSearch() {
    if (!searching_ || !searchBar_ || !tableView_ || !searchResultTableView_) {
        return;
    }
    // The reverse of startSearch, with the same order: flag, constraints, then the animation that
    // applies them.
    searching_ = false;
    searchBar_->setShowsCancelButton(false, true);
    createConstraints();
    searchBar_->setHidden(false);
    // The results table must be visible to fade out. The completion block hides it.
    searchResultTableView_->setHidden(false);
    // A search may still be running at this point, and its indicator would otherwise remain on the
    // table.
    UIViewActivity::hideSearchIndicator(*searchResultTableView_);
    auto listener = std::dynamic_pointer_cast<TransactionListViewControllerDelegate>(delegate());
    if (listener) {
        listener->transactionListViewControllerWillStartSearchEndAnimationWithDuration(
            *this, kSearchAnimationDuration);
    }
    std::weak_ptr<TransactionListViewController> weakSelf = self<TransactionListViewController>();
    ui::View::animateWithDuration(
        kSearchAnimationDuration,
        [weakSelf] {
            auto list = weakSelf.lock();
            if (!list) {
                return;
            }
            list->searchBar_->setAlpha(0);
            list->tableView_->setAlpha(1);
            list->searchResultTableView_->setAlpha(0);
            list->view()->layoutIfNeeded();
        },
        [weakSelf](bool) {
            auto list = weakSelf.lock();
            if (!list) {
                return;
            }
            // The keyboard is dismissed before the bar is hidden, while its field is still on
            // screen.
            list->view()->endEditing(true);
            list->searchBar_->setHidden(true);
            // Text and results are cleared after the fade, so the user does not see them vanish
            // during it, and the next search starts empty.
            list->searchBar_->setText("");
            list->searchResultItems_.clear();
            UITableViewOVReusableCell::reloadDataAndCellsTransparent(*list->searchResultTableView_);
            list->searchResultTableView_->setAlpha(0);
            list->searchResultTableView_->setHidden(true);
            auto listener =
                std::dynamic_pointer_cast<TransactionListViewControllerDelegate>(list->delegate());
            if (listener) {
                listener->transactionListViewControllerDidEndSearchEndAnimation(*list);
            }
        });
}

// MARK: Searching

void TransactionListViewController::cancelDelayedSearch() {
    // A pending search is found by the list and its text together, so searchText_ must still hold
    // the text it was scheduled with. It is forgotten after the request is withdrawn.
    if (searchText_) {
        ui::DelayedPerform::cancelPreviousPerformRequests(this, *searchText_);
    }
    searchText_.reset();
}

void TransactionListViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    // From the first change of text the dimmed list disappears completely, leaving the results
    // table to be seen alone.
    if (searching_ && tableView_) {
        tableView_->setAlpha(0);
    }
    // Results of the previous text go at once, along with the empty label, so they are not taken
    // for an answer to the new text.
    searchResultItems_.clear();
    if (searchResultTableView_) {
        searchResultTableView_->reloadData();
        UIViewActivity::hideEmptyLabel(*searchResultTableView_);
    }
    // Lets the emptied results draw before the next search is scheduled.
    ui::runMainLoopFor(kTypingRunLoopSpan);
    // This needs the previous text, so the new one is stored after it.
    cancelDelayedSearch();
    searchText_ = text;
    // An emptied field schedules nothing; the results were already cleared above.
    if (text.empty()) {
        return;
    }
    // The text is both the key for cancelling and the argument of the search. Since each key press
    // withdraws the previous request, typing "S", "Sp" and "Spo" quickly leads to one search, for
    // "Spo".
    ui::DelayedPerform::perform(this, text, kSearchDelay, connections_.guarded([this, text] {
                                    searchText_.reset();
                                    searchTransactionWithSearchText(text);
                                }));
}

// Starts a search whose answer arrives later in searchCompleted. Typing, the search key and
// changes in the ledger all come through here. An empty text clears the table and does not reach
// the ledger.
void TransactionListViewController::searchTransactionWithSearchText(const std::string& text) {
    if (text.empty()) {
        searchResultItems_.clear();
        if (searchResultTableView_) {
            searchResultTableView_->reloadData();
            UIViewActivity::hideEmptyLabel(*searchResultTableView_);
        }
        return;
    }
    auto logic = transactionLogic();
    if (!logic) {
        return;
    }
    // The ledger answers whichever screen searched last.
    logic->setDelegate(std::static_pointer_cast<TransactionLogicDelegate>(
        self<TransactionListViewController>()));
    // Shown before the search starts, since searchCompleted is where it is taken down again.
    if (searchResultTableView_) {
        UIViewActivity::showSearchIndicator(*searchResultTableView_);
    }
    logic->searchTransactions(text, true);
}

void TransactionListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    // The delayed search is dropped first; otherwise the same text would be searched a second time
    // when its delay ran out.
    cancelDelayedSearch();
    const std::string text = bar.text();
    if (!text.empty()) {
        // Registering here too: a search key pressed before any delayed search ran (or after
        // another screen searched) must still bring the results to this list.
        searchTransactionWithSearchText(text);
    }
    bar.resignFirstResponder();
    // Follows the loss of focus, so that Cancel remains usable while the user looks through the
    // results.
    enableCancelButton(bar);
}

void TransactionListViewController::searchBarCancelButtonClicked(ui::SearchBar&) {
    // Both sources of a late answer are stopped before closing: the search still waiting for its
    // delay and the one already running.
    cancelDelayedSearch();
    if (auto logic = transactionLogic()) {
        logic->cancelSearch();
    }
    endSearch();
}

void TransactionListViewController::searchBarTextDidBeginEditing(ui::SearchBar& bar) {
    // The button is asked for first, so that it can be found and styled by the next call.
    bar.setShowsCancelButton(true, true);
    enableCancelButton(bar);
}

void TransactionListViewController::searchCompleted(std::optional<TransactionList> found) {
    if (searchResultTableView_) {
        UIViewActivity::hideSearchIndicator(*searchResultTableView_);
    }
    // An answer without a list is treated as one with no matches.
    searchResultItems_ = std::move(found).value_or(TransactionList{});
    for (const auto& transaction : searchResultItems_) {
        // A null entry is left out of the measuring but stays in the results.
        if (!transaction) {
            continue;
        }
        // Without a currency the sum is measured with no symbol and two decimal places.
        auto currency = transaction->currency();
        auto formatter = CurrencyFormatter::numberFormatterWithCurrencySymbol(
            currency ? currency->symbol() : std::string(),
            currency ? int(currency->decimalPlaces()) : 2);
        const std::string text =
            formatter ? formatter->stringFromNumber(transaction->sum()) : std::string();
        const double width = fnd::TextMeasurer::shared()->widthOfString(
            text, BillsTableViewCell::transactionAmountFont());
        // The width can only grow, and it carries over from one search to the next, so the amount
        // column does not jump while the user types. It is settled before the reload below builds
        // the cells.
        maxDisplyedSumInSearch_ = std::max(maxDisplyedSumInSearch_, width);
    }
    if (searchResultTableView_) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*searchResultTableView_);
    }
    checkEmptySearchResults();
}

void TransactionListViewController::checkEmptySearchResults() {
    if (!searchResultTableView_) {
        return;
    }
    // With the search closed an empty result is no news, so the label is shown only while
    // searching and with nothing found.
    if (!searching_ || !searchResultItems_.empty()) {
        UIViewActivity::hideEmptyLabel(*searchResultTableView_);
        return;
    }
    UIViewActivity::showEmptyLabelOnTop(*searchResultTableView_);
    if (auto label = UIViewActivity::emptyLabel(*searchResultTableView_)) {
        label->setText(localizedText("NotFoundMessage"));
        label->setTextColor(cg::Color::white(1, 0.5));
    }
}

// MARK: The bar

void TransactionListViewController::enableCancelButton(ui::View& root) {
    // The lambda calls itself, which needs a named std::function. The walk stops at a button and
    // does not look inside it.
    std::function<void(ui::View&)> walk = [&](ui::View& node) {
        if (auto* button = dynamic_cast<ui::Button*>(&node)) {
            button->setEnabled(true);
            // The tint is set for the disabled state as well, so the button keeps its look if the
            // bar disables it again.
            button->setTitleColor(listSearchTint(), ui::ControlStates::Disabled);
            return;
        }
        for (const auto& child : node.subviews()) {
            walk(*child);
        }
    };
    walk(root);
    // The bar also gives its cancel button directly, which covers a button that the walk does not
    // meet among the subviews.
    if (auto* bar = dynamic_cast<ui::SearchBar*>(&root); bar && bar->cancelButton()) {
        bar->cancelButton()->setEnabled(true);
        bar->cancelButton()->setTitleColor(listSearchTint(), ui::ControlStates::Disabled);
    }
    localizeSearchBar();
}

void TransactionListViewController::localizeSearchBar() {
    if (!searchBar_) {
        return;
    }
    const cg::Color tint = listSearchTint();
    auto parts = listBarParts(*searchBar_);
    // Both may be null or already in the list. The casts below skip a null, and setting the same
    // values twice changes nothing.
    parts.push_back(searchBar_->searchTextField());
    parts.push_back(searchBar_->cancelButton());
    for (const auto& part : parts) {
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(part)) {
            field->setTextColor(tint);
            field->setTintColor(tint);
            fnd::TextAttributes attributes;
            // The placeholder takes the tint at half strength, which sets it apart from typed
            // text.
            attributes.foregroundColor = tint.colorWithAlphaComponent(0.5).rgba();
            attributes.font = field->font();
            field->setAttributedPlaceholder(
                fnd::AttributedString(localizedText("SearchType"), attributes));
        } else if (auto button = std::dynamic_pointer_cast<ui::Button>(part)) {
            button->setTitle(localizedText("CancelButtonTitle"), ui::ControlStates::Normal);
            button->setTintColor(tint);
        }
    }
    // Marking and laying out together applies the new title and placeholder now rather than in the
    // next pass.
    searchBar_->setNeedsLayout();
    searchBar_->layoutIfNeeded();
}

void TransactionListViewController::configureSearchBarBackground() {
    if (!searchBar_) {
        return;
    }
    if (auto icon = cg::Image::imageNamed("search_tr")) {
        searchBar_->setImage(icon, ui::SearchBarIcon::Search, ui::ControlStates::Normal);
    }
    if (auto clear = cg::Image::imageNamed("CloseIcon")) {
        // In template mode the image supplies the shape and the tint supplies the colour.
        auto shown = clear->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        searchBar_->setImage(shown, ui::SearchBarIcon::Clear, ui::ControlStates::Highlighted);
        searchBar_->setImage(shown, ui::SearchBarIcon::Clear, ui::ControlStates::Normal);
    }
    searchBar_->setSearchBarStyle(ui::SearchBarStyle::Minimal);
    searchBar_->setBackgroundImage(nullptr, ui::BarPosition::Any, ui::BarMetrics::Default);
    for (const auto& part : listBarParts(*searchBar_)) {
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(part)) {
            // This white lasts until localizeSearchBar runs, which gives the text the tint.
            // Whichever is called last decides.
            field->setTextColor(cg::Color::white());
        }
    }
    if (auto field = searchBar_->searchTextField()) {
        field->setTextColor(cg::Color::white());
    }
}

void TransactionListViewController::keyboardDidHide() {
    // Hiding the keyboard takes the focus from the field, so Cancel is enabled again while the
    // search is open.
    if (searching_ && searchBar_) {
        enableCancelButton(*searchBar_);
    }
}

// MARK: Results that follow the ledger

void TransactionListViewController::startObserveDataChanges() {
    auto logic = transactionLogic();
    auto observed = observedTransactionLogic_.lock();
    // Calling this again for the same ledger adds no second target. When the profile's ledger has
    // changed, the old one is released before the new one is observed.
    if (!logic || logic == observed) {
        return;
    }
    stopObserveDataChanges();
    // The token carries no data: it identifies this list's target when it is removed. It is made
    // once and used again for later ledgers.
    if (!observerToken_) {
        observerToken_ = std::make_shared<fnd::Object>();
    }
    std::weak_ptr<TransactionListViewController> weakSelf = self<TransactionListViewController>();
    logic->addTarget(observerToken_, [weakSelf] {
        auto list = weakSelf.lock();
        // A change in the ledger repeats the search with the text now in the bar, and does nothing
        // while the search is closed.
        if (list && list->searching_ && list->searchBar_) {
            list->searchTransactionWithSearchText(list->searchBar_->text());
        }
    });
    observedTransactionLogic_ = logic;
}

void TransactionListViewController::stopObserveDataChanges() {
    // The ledger is held weakly. If it is already gone there is no target left to remove, and only
    // the reference is cleared.
    if (auto observed = observedTransactionLogic_.lock(); observed && observerToken_) {
        observed->removeTarget(observerToken_);
    }
    observedTransactionLogic_.reset();
}

}  // namespace orv
