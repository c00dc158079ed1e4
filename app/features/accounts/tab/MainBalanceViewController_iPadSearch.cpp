// The tablet accounts screen moving the register's search in and out: shades over everything
// but the register pane, pictures of the register that fade under the search bar, and the way
// back.

#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/tab/MainBalanceViewController_iPad.h"
#include "app/features/accounts/tab/MainBalanceViewLogic.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIViewSnapshots.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orv {

namespace {

// Takes the owning pointer by reference, so the field itself is emptied after the view leaves its
// superview. A null pointer is skipped, which lets the cleanup run twice or over a search that
// made only some of its views.
void removeSearchView(std::shared_ptr<ui::View>& view) {
    if (view) {
        view->removeFromSuperview();
        view.reset();
    }
}

// A separate function because a shared_ptr<ui::ImageView> field cannot bind to a reference to
// shared_ptr<ui::View>, and the reset has to reach the field itself.
void removeSearchImageView(std::shared_ptr<ui::ImageView>& view) {
    if (view) {
        view->removeFromSuperview();
        view.reset();
    }
}

// Bottom edge in the superview's coordinates: a view at y 10 with height 44 gives 54.
double searchMaxY(const ui::View& view) {
    return view.frame().origin.y + view.frame().height();
}

}  // namespace

// Covers the parent with a view that turns a tap into the end of the search. A null parent gives a
// null shade, so a screen without a navigation bar or tab bar simply goes without that one.
std::shared_ptr<ui::View> MainBalanceViewController_iPad::makeShade(
    const std::shared_ptr<ui::View>& parent, const char* identifier) {
    if (!parent) {
        return nullptr;
    }
    auto shade = ui::create<ui::View>(parent->bounds());
    shade->setAccessibilityIdentifier(identifier);
    // The shade itself is transparent. The dimming comes from lowering the parent's alpha, and the
    // shade is there to catch taps.
    shade->setBackgroundColor(cg::Color::clear());
    shade->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                               ui::Autoresizing::FlexibleHeight);
    auto tap = ui::create<ui::TapGestureRecognizer>();
    tap->addAction(connections_.guarded([this](ui::GestureRecognizer&) { closeSearchTap(); }));
    shade->addGestureRecognizer(tap);
    parent->addSubview(shade);
    return shade;
}

void MainBalanceViewController_iPad::removeSearchAnimationViews() {
    removeSearchView(search_.listShade);
    removeSearchView(search_.barShade);
    removeSearchView(search_.tabShade);
    removeSearchImageView(search_.dateSnapshot);
    removeSearchImageView(search_.tableSnapshot);
    removeSearchImageView(search_.shadowLine);
}

void MainBalanceViewController_iPad::beginSearchAnimation() {
    auto& logic = *detailViewLogic_;
    auto bar = logic.searchBar();
    auto table = logic.transactionTableView;
    auto range = logic.dateRangeView;
    // Leaves before anything has been touched, so a missing piece never results in a half-built
    // search.
    if (!bar || !table || !range || !searchView_) {
        return;
    }
    // A search begun over an earlier one's leftovers replaces them.
    removeSearchAnimationViews();
    auto navigation = navigationController();
    auto navigationBar = navigation ? navigation->navigationBar() : nullptr;
    auto tabBar = UIKitEnvironment::shared()->currentTabBar();
    search_.listShade = makeShade(leftView_, "accounts.shade.list");
    search_.barShade = makeShade(navigationBar, "accounts.shade.bar");
    search_.tabShade = makeShade(tabBar, "accounts.shade.tab");
    // Kept for the way back, which falls back to the constant when this is still zero.
    search_.duration = float(kSearchAnimationDuration);

    table->setContentOffset({0, 0}, false);
    bar->setBackgroundImage(nullptr, ui::BarPosition::Any, ui::BarMetrics::Default);
    searchView_->setFrame(dataView_->bounds());
    searchView_->setHidden(false);

    // The date range's picture, over the range's container down to the range's bottom edge.
    auto container = range->superview() ? range->superview() : rightView_;
    const double width = container->bounds().width();
    // The picture sits 10 points down but is as tall as the range's bottom edge. If the range ends
    // at y 44, the frame runs from 10 to 54 and shows the container's top 44 points unscaled.
    const fnd::Rect dateFrame(0, 10, width, searchMaxY(*range));
    search_.dateSnapshot = ui::create<ui::ImageView>(dateFrame);
    search_.dateSnapshot->setAccessibilityIdentifier("accounts.search.date");
    search_.dateSnapshot->setImage(UIViewSnapshots::makeImageInRect(
        *container, fnd::Rect(0, 0, dateFrame.width(), dateFrame.height()), false));
    search_.dateSnapshot->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    searchView_->addSubview(search_.dateSnapshot);

    const fnd::Rect barFrame = bar->frame();
    // Inset by 7 on the left and 13 on the right: in a search view 700 wide the bar is 680 wide
    // and ends at 687.
    bar->setFrame(fnd::Rect(7, 7, searchView_->bounds().width() - 20, barFrame.height()));
    bar->setHidden(false);
    // Starts invisible so that the animation below has something to fade in.
    bar->setAlpha(0);
    bar->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                             ui::Autoresizing::FlexibleRightMargin);
    // Added after the date picture, so the bar lies above it while the two cross-fade.
    searchView_->addSubview(bar);
    bar->setBackgroundImage(nullptr, ui::BarPosition::Any, ui::BarMetrics::Default);

    search_.shadowLine = ui::create<ui::ImageView>(fnd::Rect(0, 0, view()->bounds().width(), 1));
    search_.shadowLine->setAccessibilityIdentifier("accounts.search.shadow");
    search_.shadowLine->setImage(UIImageOrvane::barShadowImage());
    search_.shadowLine->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    view()->addSubview(search_.shadowLine);

    // The table must be at its top when its picture is taken, since the picture stands in for the
    // first rows.
    table->setContentOffset({0, 0}, false);
    // Starts one point above the date picture's bottom edge so the two overlap: a date picture
    // ending at 54 puts this one at 53.
    search_.tableSnapshot = ui::create<ui::ImageView>(
        fnd::Rect(0, searchMaxY(*search_.dateSnapshot) - 1, width, table->frame().height()));
    search_.tableSnapshot->setAccessibilityIdentifier("accounts.search.table");
    search_.tableSnapshot->setImage(UIViewSnapshots::makeImage(*table, false));
    search_.tableSnapshot->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    searchView_->addSubview(search_.tableSnapshot);

    // Hidden only now, because both pictures are drawn from the live views and have to be taken
    // first.
    container->setHidden(true);
    bar->setHidden(false);
    if (auto parent = searchView_->superview()) {
        parent->bringSubviewToFront(searchView_.get());
    }

    ui::View::animateWithDuration(
        search_.duration, 0, ui::AnimationOption::CurveEaseOut,
        connections_.guarded([this, navigationBar, tabBar] {
            if (auto shown = detailViewLogic_->searchBar()) {
                shown->setAlpha(1);
            }
            // The fields are checked again inside the block, since the cleanup functions can empty
            // them.
            if (search_.dateSnapshot) {
                search_.dateSnapshot->setAlpha(0);
            }
            if (search_.tableSnapshot) {
                // Fades only part of the way, so the register stays faintly visible until there
                // are results to show.
                search_.tableSnapshot->setAlpha(kSearchTableSnapshotAlpha);
            }
            leftView_->setAlpha(kSearchDimmedAlpha);
            if (navigationBar) {
                navigationBar->setAlpha(kSearchDimmedAlpha);
            }
            if (tabBar) {
                tabBar->setAlpha(kSearchDimmedAlpha);
            }
            if (search_.shadowLine) {
                search_.shadowLine->setAlpha(kSearchDimmedAlpha);
            }
        }),
        connections_.guarded([this](bool) {
            if (search_.dateSnapshot) {
                search_.dateSnapshot->setHidden(true);
            }
            // A search cancelled before the animation finished must not bring up the keyboard.
            if (auto shown = detailViewLogic_->searchBar(); shown && detailViewLogic_->isSearch()) {
                shown->becomeFirstResponder();
            }
        }));
}

// Hides the register's picture without dropping it, because an emptied search text and the way
// back both show it again.
void MainBalanceViewController_iPad::didStartSearch() {
    if (search_.tableSnapshot) {
        search_.tableSnapshot->setHidden(true);
    }
}

void MainBalanceViewController_iPad::emptyStringSearch() {
    if (search_.tableSnapshot) {
        search_.tableSnapshot->setHidden(false);
    }
}

// Goes through the view logic, which owns the search state, instead of starting the closing
// animation directly.
void MainBalanceViewController_iPad::closeSearchTap() {
    detailViewLogic_->cancelSearch();
}

// Only notes the change while a search is on; finishSearchAnimation reads the flag and does the
// reloading. Outside a search the call has no effect.
void MainBalanceViewController_iPad::profileDidChanged() {
    if (detailViewLogic_->isSearch()) {
        reloadedProfile_ = true;
    }
}

// Plays the opening in reverse: the pictures fade back in over the hidden register, and
// finishSearchAnimation then swaps the live views in.
void MainBalanceViewController_iPad::endSearchAnimation() {
    auto& logic = *detailViewLogic_;
    auto bar = logic.searchBar();
    auto table = logic.transactionTableView;
    auto range = logic.dateRangeView;
    if (bar) {
        bar->setText("");
    }
    logic.setHiddenForSearch(false);
    auto container = range && range->superview() ? range->superview() : rightView_;
    // Shown just long enough to take a fresh date picture, as the register may have changed since
    // the search began, then hidden again until the animation ends.
    container->setHidden(false);
    if (search_.dateSnapshot) {
        const fnd::Rect bounds(0, 0, container->bounds().width(),
                               search_.dateSnapshot->frame().height());
        search_.dateSnapshot->setImage(UIViewSnapshots::makeImageInRect(*container, bounds, false));
    }
    container->setHidden(true);
    if (search_.tableSnapshot) {
        // Typing may have left this picture hidden.
        search_.tableSnapshot->setHidden(false);
    }
    if (search_.dateSnapshot) {
        // The opening animation left it hidden, so it is shown again at alpha 0 and can fade in.
        search_.dateSnapshot->setHidden(false);
        search_.dateSnapshot->setAlpha(0);
    }
    if (table) {
        table->setContentInset(logic.startEdgeInsets());
        table->setContentOffset({0, 1}, false);
    }
    auto navigation = navigationController();
    auto navigationBar = navigation ? navigation->navigationBar() : nullptr;
    auto tabBar = UIKitEnvironment::shared()->currentTabBar();
    const double duration = search_.duration > 0 ? search_.duration : kSearchAnimationDuration;
    ui::View::animateWithDuration(
        duration, 0, ui::AnimationOption::CurveEaseOut,
        connections_.guarded([this, navigationBar, tabBar] {
            if (search_.tableSnapshot) {
                search_.tableSnapshot->setAlpha(1);
            }
            if (search_.dateSnapshot) {
                search_.dateSnapshot->setAlpha(1);
            }
            if (auto shown = detailViewLogic_->searchBar()) {
                shown->setAlpha(0);
            }
            // The results table is in the window only if a search text brought it up.
            if (auto results = detailViewLogic_->searchTableView(); results && results->window()) {
                results->setAlpha(0);
            }
            leftView_->setAlpha(1);
            if (navigationBar) {
                navigationBar->setAlpha(1);
            }
            if (tabBar) {
                tabBar->setAlpha(1);
            }
            if (search_.shadowLine) {
                search_.shadowLine->setAlpha(1);
            }
        }),
        connections_.guarded([this, container](bool) { finishSearchAnimation(container); }));
}

// Receives the container that endSearchAnimation hid, so that same view is shown again even if the
// date range has since moved to another superview.
void MainBalanceViewController_iPad::finishSearchAnimation(const std::shared_ptr<ui::View>& container) {
    auto& logic = *detailViewLogic_;
    if (!splitScreen()) {
        showTransactionView();
    }
    container->setHidden(false);
    searchView_->setHidden(true);
    if (logic.transactionTableView) {
        logic.transactionTableView->setHidden(false);
    }
    removeSearchImageView(search_.dateSnapshot);
    removeSearchImageView(search_.tableSnapshot);
    if (auto results = logic.searchTableView()) {
        results->removeFromSuperview();
        // The same table serves the next search, so the alpha faded to 0 is restored once it is
        // off screen.
        results->setAlpha(1);
    }
    auto bar = logic.searchBar();
    if (bar) {
        bar->removeFromSuperview();
    }
    if (reloadedProfile_) {
        // The profile changed under the search: both panes show the new one now.
        reloadedProfile_ = false;
        profileDidChanged();
        viewLogic_->loadData();
        logic.reloadBalance(logic.balance());
    }
    if (bar) {
        bar->setAlpha(1);
    }
    removeSearchView(search_.listShade);
    removeSearchView(search_.barShade);
    removeSearchView(search_.tabShade);
    removeSearchImageView(search_.shadowLine);
    // Has to follow the unhiding above, because the container can be the right pane itself, which
    // stays hidden on a split screen.
    if (splitScreen()) {
        rightView_->setHidden(true);
    }
}

}  // namespace orv
