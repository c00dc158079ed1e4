/*
 * Runs the screen of one account's transactions, linking its view logic to navigation, segues,
 * previews and an animated search. viewDidLoad hands the logic its controller, builds the views,
 * sets the delegate and then starts it with didLoad. The logic calls back through the delegate
 * methods to open screens, and prepareForSegue passes its selected transaction or picked category
 * to the destination. Search moves a layer of snapshots held in search_: beginSearchAnimation
 * builds it, endSearchAnimation plays it back, and a set search_.header marks that the layer
 * exists.
 */
#include "app/features/accounts/register/BalanceViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/features/accounts/register/RegisterPane.h"
#include "app/kit/common/AccountPicking.h"
#include "app/features/accounts/views/BalanceViewCell.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/controllers/PreviewSourceRect.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIViewSnapshots.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

constexpr double kBarHeight = 44;
// A tablet window narrower than this shares the screen with another application.
constexpr double kSplitScreenWidth = 700;

// The controller a segue shows: the top of a navigation controller, else itself.
std::shared_ptr<ui::ViewController> shownController(ui::StoryboardSegue& segue) {
    auto destination = segue.destinationViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        return navigation->topViewController();
    }
    return destination;
}

// True on a tablet whose window is not marked as shared; a missing environment counts as not
// shared. viewDidLoad and the layout pass both use this test, so the bar buttons and the pane
// follow the same rule.
bool padWithoutSplit() {
    if (!ui::Environment::current().isPad()) {
        return false;
    }
    auto environment = UIKitEnvironment::shared();
    return !(environment && environment->showOnSplitScreen());
}

}  // namespace

BalanceViewController::BalanceViewController() : viewLogic_(std::make_shared<BalanceViewLogic>()) {}

// The editor receives the logic as its delegate, so the logic can outlive this screen. Its links
// back are cut here, after the guarded callbacks, which capture this, have been disconnected.
BalanceViewController::~BalanceViewController() {
    connections_.disconnect();
    if (viewLogic_) {
        viewLogic_->setViewController(nullptr);
        viewLogic_->clearTargets();
    }
}

// Has to run before the view loads, so that the content type is in place when viewDidLoad starts
// the logic.
void BalanceViewController::awakeFromNib() {
    ViewController::awakeFromNib();
    viewLogic_->setContentType(BalanceViewLogic::kContentRegister);
}

// The two buttons are stored in the logic and are made on a full-width tablet too, although
// viewDidLoad leaves them out of the navigation item there.
void BalanceViewController::buildScene() {
    auto& logic = *viewLogic_;
    RegisterPane::buildViews(logic, *view());

    logic.addBarButtonItem = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Add);
    logic.addBarButtonItem->setAccessibilityIdentifier("register.add");
    logic.addBarButtonItem->setAction(
        connections_.guarded([this](ui::BarButtonItem&) { addButtonClick(); }));
    logic.searchBarButtonItem =
        ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Search);
    logic.searchBarButtonItem->setAccessibilityIdentifier("register.search");
    logic.searchBarButtonItem->setAction(connections_.guarded(
        [this](ui::BarButtonItem&) { viewLogic_->searchButtonClick(); }));
}

void BalanceViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // shared_from_this needs an owning shared_ptr, which does not exist yet in the constructor, so
    // the logic gets its controller here.
    auto me = std::dynamic_pointer_cast<BalanceViewController>(shared_from_this());
    viewLogic_->setViewController(me);
    // Must precede the lines below: they put the new bar buttons into the navigation item and use
    // the date range view without a null check.
    buildScene();
    auto& logic = *viewLogic_;
    if (!padWithoutSplit()) {
        navigationItem()->setRightBarButtonItems({logic.addBarButtonItem, logic.searchBarButtonItem});
    }
    auto environment = UIKitEnvironment::shared();
    if (environment && environment->showOnSplitScreen()) {
        auto close = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"),
                                                      ui::BarButtonItemStyle::Plain);
        close->setAction(connections_.guarded([this](ui::BarButtonItem&) { cancelButtonClick(); }));
        navigationItem()->setLeftBarButtonItem(close);
    }
    // Comes after the close button and replaces it, so on a phone the back button wins even if the
    // split flag is set.
    if (!ui::Environment::current().isPad()) {
        navigationItem()->setLeftBarButtonItem(UIViewControllerOrvane::customBackNavigationItem(
            *this, connections_.guarded([this] { backButtonClick(); })));
    }
    setTitle(logic.balance() ? logic.balance()->name() : std::string());
    logic.setDelegate(std::static_pointer_cast<BalanceViewLogicDelegate>(me));
    if (ui::Environment::current().isPad()) {
        logic.dateRangeView->setNeedShowCustomPicker(true);
    }
    // Started last, because from here on the logic may use its views and call its delegate.
    logic.didLoad();
    UIViewControllerOrvane::setLocalizeHandler(
        *this, connections_.guarded([this] { viewLogic_->localize(); }));
    UIViewControllerOrvane::addThemeTarget(*this);
}

void BalanceViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // noteSplitScreen runs before layoutViews because padWithoutSplit reads the flag it writes. In
    // the other order a resized window would be laid out with the previous answer.
    if (viewLogic_->balanceTableView) {
        noteSplitScreen();
    }
    RegisterPane::layoutViews(*viewLogic_, view()->bounds(), padWithoutSplit());
}

// Off a tablet, before the view has a window, or without an environment, the flag keeps its old
// value. The limit itself counts as full width: 694 sets the flag, 700 clears it.
void BalanceViewController::noteSplitScreen() {
    // The summary table follows the window: on a tablet a window narrower than 700 points
    // shares the screen with another application.
    auto window = view()->window();
    auto environment = UIKitEnvironment::shared();
    if (!ui::Environment::current().isPad() || !window || !environment) {
        return;
    }
    environment->setShowOnSplitScreen(window->bounds().width() < kSplitScreenWidth);
}

void BalanceViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    viewLogic_->willAppear();
}

void BalanceViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Coming back to a search (from the editor, say), the bar gets its line back: the layer
    // that hid it lies under the search bar.
    if (viewLogic_->isSearch()) {
        if (auto navigation = navigationController()) {
            navigation->navigationBar()->setShadowImage(UIImageOrvane::barShadowImage());
        }
    }
    if (ui::Environment::current().isPad()) {
        viewLogic_->didAppear();
    }
}

void BalanceViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    viewLogic_->didDisappear();
}

void BalanceViewController::applyTheme() {
    ViewController::applyTheme();
    viewLogic_->applyTheme();
}

// MARK: Buttons

void BalanceViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void BalanceViewController::cancelButtonClick() {
    // The flag is read at the tap, since a layout pass may have changed it after the button was
    // made. While the window is shared the owner is told first and the screen is dismissed;
    // otherwise it is popped like the back button does.
    auto environment = UIKitEnvironment::shared();
    if (environment && environment->showOnSplitScreen()) {
        if (auto owner = delegate()) {
            owner->viewControllerDidDismiss(*this);
        }
        dismissViewControllerAnimated(true, nullptr);
        return;
    }
    backButtonClick();
}

// A cash account, or no account at all, goes to the add flow. Other accounts go straight to the
// editor, where prepareEditor makes a new transaction if none is selected.
void BalanceViewController::addButtonClick() {
    auto account = viewLogic_->balance();
    const bool cash = !account || account->isCashAccount();
    performSegueWithIdentifier(cash ? TransactionAddFlow::kAddSegue : TransactionEditing::kEditSegue,
                               nullptr);
}

// MARK: Delegate of the logic

void BalanceViewController::openTransactionForEdit() {
    // No sender is passed: prepareEditor takes the transaction from the logic's selected item,
    // which therefore has to be set before this call.
    performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
}

// The choice returns through the picker action that prepareForSegue installs, not through this
// call.
void BalanceViewController::openCategoryForSelect() {
    performSegueWithIdentifier(CategoryPicking::kSegue, nullptr);
}

void BalanceViewController::openBalanceForSelect() {
    performSegueWithIdentifier(kBalanceListSegue, nullptr);
}

// Works from the longer side, so rotation does not change the result: 375 x 812 gives 43, 414 x
// 736 gives 20. Tablets are answered first, since their long side would also pass the 812 test.
double BalanceViewController::statusBarHeight() {
    const auto& environment = ui::Environment::current();
    if (environment.isPad()) {
        return 20;
    }
    const double longSide = std::max(environment.screenSize.width, environment.screenSize.height);
    return longSide >= 812 ? 43 : 20;
}

// Swaps the live register for pictures of its parts, so that header and list can move separately.
// The order counts: scroll to the top, take the snapshots, stack them, hide the real navigation
// bar, then animate. Without a root view, search bar or table it returns before touching the
// screen.
void BalanceViewController::beginSearchAnimation() {
    auto root = view();
    auto& logic = *viewLogic_;
    auto searchBar = logic.searchBar();
    auto table = logic.transactionTableView;
    if (!root || !searchBar || !table) {
        return;
    }
    // A closing animation may still have its layer on screen when a new search starts. Dropping it
    // here keeps two layers from overlapping, and that animation's completion then leaves the new
    // layer alone.
    removeSearchTransitionViews();
    const double statusHeight = statusBarHeight();
    // Compares with the exact value statusBarHeight returns for a tall phone, so the two must
    // change together. The 23 added to positions below is the difference between 43 and 20.
    const bool tallPhone = statusHeight == 43;
    const double width = root->bounds().width();
    const double height = root->bounds().height();
    // Scrolled before the snapshots are taken, so that they show the start of the register.
    table->setContentOffset({0, 0}, false);
    const double rangeBottom = logic.dateRangeView ? logic.dateRangeView->frame().origin.y + logic.dateRangeView->frame().height() : 0;
    // This is the height at which the screen is cut into a header and a list picture. With a date
    // range ending at 44 and a top inset of 100 it is 146.
    searchHeaderHeight_ = rangeBottom + table->contentInset().top + 2;
    const double headerHeight = searchHeaderHeight_;
    // Cleared before the root view is drawn into the pictures, so its own fill is not part of
    // them. The completion block of endSearchAnimation sets the colour again.
    root->setBackgroundColor(cg::Color::clear());

    // A view is made even when its image is null, for example without a tab bar controller. The
    // animation blocks rely on this: they test the header and then use the other parts unchecked.
    auto picture = [](cg::ImagePtr image, const fnd::Rect& frame) {
        auto shown = ui::create<ui::ImageView>(frame);
        shown->setImage(std::move(image));
        return shown;
    };
    auto tabs = tabBarController();
    auto tabsView = tabs ? tabs->view() : nullptr;
    cg::ImagePtr statusImage =
        tabsView ? UIViewSnapshots::makeImageInRect(*tabsView, {0, 0, width, 20}, false) : nullptr;
    auto navigation = navigationController();
    cg::ImagePtr barImage = navigation && navigation->navigationBar()
                                ? UIViewSnapshots::makeImage(*navigation->navigationBar(), false)
                                : nullptr;
    search_.statusBar = picture(statusImage, {0, 0, width, 20});
    search_.navigationBar = picture(barImage, {0, statusHeight, width, kBarHeight});
    search_.header = picture(UIViewSnapshots::makeImageToY(*root, float(headerHeight), false),
                             {0, statusHeight + 43, width, headerHeight});
    // Leaves a gap of 2 under the header picture. For a header of 146 the list starts at 211, and
    // the header, placed at 63, ends at 209; on a tall phone both move down by 23, to 234 and 232.
    const double listTop = 43 + 20 + headerHeight + 2 + (tallPhone ? 23 : 0);
    search_.list = picture(UIViewSnapshots::makeImageFromY(*root, float(headerHeight), false),
                           {0, listTop, width, height - headerHeight + 1});
    search_.statusBar->setAccessibilityIdentifier("register.search.statusBar");
    search_.navigationBar->setAccessibilityIdentifier("register.search.navigationBar");
    search_.header->setAccessibilityIdentifier("register.search.header");
    search_.list->setAccessibilityIdentifier("register.search.list");

    // Never added to the screen: it serves as a plain surface from which the search bar's
    // background image is cut.
    search_.backdrop = ui::create<ui::View>(fnd::Rect(0, 0, width, height));
    search_.backdrop->setBackgroundColor(
        UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    searchBar->setBackgroundImage(
        UIViewSnapshots::makeImageInRect(*search_.backdrop, search_.navigationBar->frame(), false),
        ui::BarPosition::Any, ui::BarMetrics::Default);

    root->addSubview(search_.header);
    root->addSubview(search_.list);
    root->addSubview(search_.statusBar);
    // Lies over the list picture and turns a tap into cancelSearch. Being clear, it shows no
    // colour of its own; the dimmed look comes from the alpha of the list picture.
    search_.dimming = ui::create<ui::View>(search_.list->frame());
    search_.dimming->setBackgroundColor(cg::Color::clear());
    search_.dimming->setAlpha(0);
    search_.dimming->setAccessibilityIdentifier("register.search.dimming");
    auto tap = ui::create<ui::TapGestureRecognizer>();
    tap->addAction(connections_.guarded([this](ui::GestureRecognizer&) { viewLogic_->cancelSearch(); }));
    search_.dimming->addGestureRecognizer(tap);
    (tabsView ? tabsView : root)->addSubview(search_.dimming);

    // The search bar takes the place of the navigation bar's picture and starts transparent, so
    // that it can fade in there.
    searchBar->setHidden(false);
    searchBar->setFrame(search_.navigationBar->frame());
    searchBar->setBackgroundImage(nullptr, ui::BarPosition::Top, ui::BarMetrics::Default);
    searchBar->setAlpha(0);
    root->addSubview(searchBar);
    search_.shadowLine = ui::create<ui::ImageView>(fnd::Rect(0, tallPhone ? 87 : 64, width, 1));
    search_.shadowLine->setImage(UIImageOrvane::barShadowImage());
    search_.shadowLine->setAlpha(0);
    // Added after the search bar, so this picture lies above it until it slides out at the top.
    root->addSubview(search_.navigationBar);
    root->addSubview(search_.shadowLine);

    if (navigation) {
        navigation->setNavigationBarHidden(true, false);
        // The screen's view takes the bar's place now, so that the layer covers it all.
        if (auto container = navigation->view()) {
            // Layout is forced now because the animation block reads the height of the view, which
            // has to reflect the hidden bar already.
            container->layoutIfNeeded();
        }
    }
    // Set once the snapshots are taken, so that they show the register as it was before the
    // search.
    logic.setHiddenForSearch(true);

    // Chosen so that the header's lower edge ends at 64, or 87 on a tall phone, where the shadow
    // line lies. A header of 146 moves to -82, and the list then starts at 65, just below the
    // line.
    const double headerTarget = 64 - headerHeight + (tallPhone ? 23 : 0);
    ui::View::animateWithDuration(
        kSearchAnimationDuration, 0, ui::AnimationOption::CurveEaseOut,
        connections_.guarded([this, headerTarget, width] {
            if (!search_.header) {
                return;
            }
            // The view's height once the navigation bar is hidden.
            const double height = view()->bounds().height();
            viewLogic_->searchBar()->setAlpha(1);
            search_.shadowLine->setAlpha(1);
            fnd::Rect header = search_.header->frame();
            header.origin.y = headerTarget;
            search_.header->setFrame(header);
            search_.header->setAlpha(0);
            fnd::Rect list = search_.list->frame();
            list.origin.y = header.origin.y + header.height() + 1;
            search_.list->setFrame(list);
            search_.list->setAlpha(kDimmedListAlpha);
            search_.navigationBar->setFrame({0, -43, width, kBarHeight});
            search_.dimming->setAlpha(1);
            // The lower bound prevents a negative height in a very short view: a height of 50 with
            // the list at 65 gives 0, not -15.
            search_.dimming->setFrame({0, list.origin.y, width, std::max(0.0, height - list.origin.y)});
        }),
        connections_.guarded([this](bool) {
            // The search may have been cancelled while the animation ran. Without this test the
            // search bar would still take the keyboard focus.
            if (!viewLogic_->isSearch() || !search_.header) {
                return;
            }
            if (auto bar = viewLogic_->searchBar()) {
                bar->becomeFirstResponder();
            }
            // Hidden rather than removed, because endSearchAnimation shows these pictures again
            // for the way back.
            search_.header->setHidden(true);
            search_.statusBar->setHidden(true);
            if (auto register_ = viewLogic_->transactionTableView) {
                register_->setContentInset(viewLogic_->startEdgeInsets());
            }
        }));
}

void BalanceViewController::didStartSearch() {
    // Typed text shows results: the dimmed register goes away.
    if (search_.dimming) {
        search_.dimming->setHidden(true);
    }
    if (search_.list) {
        search_.list->setHidden(true);
    }
}

// Undoes didStartSearch when the text is emptied. The views stayed in place while hidden, so no
// new snapshots are needed. The null checks cover a search that began without a layer.
void BalanceViewController::emptyStringSearch() {
    if (search_.dimming) {
        search_.dimming->setHidden(false);
    }
    if (search_.list) {
        search_.list->setHidden(false);
    }
}

// Plays the layer back to the register and restores the real views in the completion block. When
// no layer exists, the same views are restored directly and no animation runs.
void BalanceViewController::endSearchAnimation() {
    auto root = view();
    auto& logic = *viewLogic_;
    auto results = logic.searchTableView();
    if (!root || !search_.header) {
        // No layer was animated in: put the screen back at once.
        if (auto navigation = navigationController()) {
            navigation->setNavigationBarHidden(false, false);
        }
        if (auto bar = logic.searchBar()) {
            bar->removeFromSuperview();
            bar->setText("");
        }
        if (results) {
            results->removeFromSuperview();
        }
        if (logic.transactionTableView) {
            logic.transactionTableView->setHidden(false);
            logic.transactionTableView->setContentInset(logic.startEdgeInsets());
        }
        logic.setHiddenForSearch(false);
        return;
    }
    const bool tallPhone = statusBarHeight() == 43;
    const double width = root->bounds().width();
    auto tabs = tabBarController();
    // The status line can change during a search, so its picture is taken again; the one from the
    // start could show outdated content.
    if (tabs && tabs->view()) {
        search_.statusBar->setImage(
            UIViewSnapshots::makeImageInRect(*tabs->view(), {0, 0, width, 20}, false));
    }
    // Noted before the animation and captured by value. If results are on screen, the list picture
    // starts at alpha 0 and fades in while they fade out; otherwise it brightens from its dimmed
    // alpha.
    const bool resultsShown = results && results->superview();
    if (resultsShown) {
        search_.list->setAlpha(0);
    }
    // The header and status pictures were hidden when the opening animation ended, and the list by
    // didStartSearch once text was typed.
    for (const auto& shown : {search_.list, search_.header, search_.statusBar}) {
        shown->setHidden(false);
    }
    // The lower edge of the navigation bar: status height plus bar height, 20 + 44 = 64 or 43 + 44
    // = 87.
    const double headerTop = tallPhone ? 87 : 64;
    ui::View::animateWithDuration(
        kSearchAnimationDuration, 0, ui::AnimationOption::CurveEaseOut,
        connections_.guarded([this, headerTop, resultsShown] {
            if (!search_.header) {
                return;
            }
            auto bar = viewLogic_->searchBar();
            if (bar) {
                // The bar's picture slides back over the search bar while that fades out, so the
                // real bar can later appear in the same place without a jump.
                search_.navigationBar->setFrame(bar->frame());
                bar->setAlpha(0);
            }
            search_.shadowLine->setAlpha(0);
            search_.header->setAlpha(1);
            fnd::Rect header = search_.header->frame();
            header.origin.y = headerTop;
            search_.header->setFrame(header);
            fnd::Rect list = search_.list->frame();
            list.origin.y = header.origin.y + header.height();
            search_.list->setFrame(list);
            search_.list->setAlpha(1);
            search_.dimming->setAlpha(0);
            search_.dimming->setFrame(list);
            auto results = viewLogic_->searchTableView();
            if (resultsShown && results) {
                results->setAlpha(0);
                fnd::Rect frame = results->frame();
                // Live results move with the list picture, so the two stay aligned during the
                // cross-fade.
                frame.origin.y = list.origin.y;
                results->setFrame(frame);
            }
        }),
        connections_.guarded([this](bool) {
            auto& logic = *viewLogic_;
            if (logic.isSearch()) {
                // A new search began meanwhile: its own layer stands.
                return;
            }
            // The real bar comes back while its picture still covers the place; the layer is
            // removed further down. Removing the layer first could show a gap.
            if (auto navigation = navigationController()) {
                navigation->setNavigationBarHidden(false, false);
            }
            if (auto bar = logic.searchBar()) {
                bar->removeFromSuperview();
                bar->setAlpha(1);
                bar->setText("");
            }
            if (auto results = logic.searchTableView()) {
                // Removed before its alpha is raised, so it does not flash up. The alpha must
                // return to 1 because the animation left it at 0 and beginSearchAnimation does not
                // reset it for the results table.
                results->removeFromSuperview();
                results->setAlpha(1);
            }
            removeSearchTransitionViews();
            // Reverses the clear background set by beginSearchAnimation for its snapshots.
            if (auto root = view()) {
                root->setBackgroundColor(
                    UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
            }
            if (logic.transactionTableView) {
                logic.transactionTableView->setHidden(false);
                logic.transactionTableView->setContentInset(logic.startEdgeInsets());
            }
            logic.setHiddenForSearch(false);
        }));
}

// Takes down the whole layer and empties search_, after which a null header tells the other
// methods that no layer exists. Parts that were never made are skipped, so it can be called at any
// stage.
void BalanceViewController::removeSearchTransitionViews() {
    for (const auto& gone : std::vector<std::shared_ptr<ui::View>>{
             search_.shadowLine, search_.navigationBar, search_.statusBar, search_.header,
             search_.list, search_.dimming, search_.backdrop}) {
        if (gone) {
            gone->removeFromSuperview();
        }
    }
    search_ = {};
}

// MARK: Segues

void BalanceViewController::prepareEditor(ui::ViewController& destination) {
    // A destination of another kind gets nothing, and the selection in the logic then stays as it
    // was.
    auto* editor = dynamic_cast<TransactionEditing*>(&destination);
    if (!editor) {
        return;
    }
    auto& logic = *viewLogic_;
    // Three cases: a copy is passed through setItemEditing without a delegate, an existing
    // transaction through setItem with the logic as delegate, and with no selection a new
    // transaction is made for the account. With neither selection nor account the editor receives
    // no item.
    if (auto item = logic.selectedItem()) {
        if (logic.isCopy()) {
            editor->setItemEditing(item);
        } else {
            editor->setItem(item);
            editor->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(viewLogic_));
        }
    } else if (auto account = logic.balance()) {
        auto made = Transaction::createClear();
        // In a shared profile a new transaction carries the key of the current user. It stays
        // without one if the hook is not installed or returns no key.
        if (auto environment = SettingsEnvironment::shared();
            environment && environment->isCurrentProfileShared()) {
            if (auto userKey = AccountLifecycleHooks::shared().currentProfileUserKey
                                   ? AccountLifecycleHooks::shared().currentProfileUserKey()
                                   : std::nullopt) {
                made->setUserId(*userKey);
            }
        }
        auto provider = ModelEnvironment::shared()->openProfileProvider();
        auto types = provider ? provider->getLogic<TransactionTypeLogic>() : nullptr;
        // An account of type kOtherAsset goes on the assets side with type kAssetOut; other types
        // go on the liabilities side with kLiabilityPayment. Without a profile provider the side
        // is still set, but the transaction type is not.
        if (account->balanceType() == Balance::kOtherAsset) {
            made->setAssets(account);
            if (types) {
                made->setTransactionType(types->getTransactionTypeByIdentifier(Transaction::kAssetOut));
            }
        } else {
            made->setLiabilities(account);
            if (types) {
                made->setTransactionType(
                    types->getTransactionTypeByIdentifier(Transaction::kLiabilityPayment));
            }
        }
        editor->setItemEditing(made);
    }
    if (ui::Environment::current().isPad()) {
        editor->setRootViewController(
            std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
    }
    // The selection is used up here. If it stayed, the next tap on the add button of a non-cash
    // account would open this transaction again instead of a new one.
    logic.setSelectedItem(nullptr);
    logic.setIsCopy(false);
}

void BalanceViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                            const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    auto destination = shownController(segue);
    // Covers a segue without a destination as well as a navigation controller that has no top
    // screen.
    if (!destination) {
        return;
    }
    auto& logic = *viewLogic_;
    const std::string& identifier = segue.identifier();
    if (identifier == TransactionEditing::kEditSegue) {
        destination->setPreferredContentSize({kEditorWidth, kEditorHeight});
        prepareEditor(*destination);
    } else if (identifier == TransactionAddFlow::kAddSegue) {
        if (auto* flow = dynamic_cast<TransactionAddFlow*>(destination.get())) {
            flow->setGuideValue(logic.balance());
            // Set by the category picker action when no transaction is selected. It is cleared
            // once handed over, so the next add does not inherit it.
            if (auto category = logic.selectPickerValue()) {
                flow->setParentCategory(category);
                logic.setSelectPickerValue(nullptr);
            }
        }
        if (ui::Environment::current().isPad()) {
            destination->setPreferredContentSize({kEditorWidth, kEditorHeight});
        }
    } else if (identifier == CategoryPicking::kSegue) {
        destination->setPreferredContentSize({kEditorWidth, kEditorHeight});
        auto* picker = dynamic_cast<CategoryPicking*>(destination.get());
        if (!picker) {
            return;
        }
        auto selected = logic.selectedItem();
        // An income transaction gives 1; an expense, or no selection at all, gives 2.
        picker->setFlowType(selected && selected->isIncome() ? 1 : 2);
        // A strong pointer captured here would let the picker keep itself alive through its own
        // action.
        std::weak_ptr<ui::ViewController> weakPicker = destination;
        picker->setPickerAction(connections_.guarded([this, weakPicker](const fnd::ObjectPtr& picked) {
            auto pickerScreen = weakPicker.lock();
            if (!pickerScreen) {
                return;
            }
            auto category = std::dynamic_pointer_cast<Categories>(picked);
            auto me = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
            auto navigation = navigationController();
            // With a transaction selected, the category is applied to it and the picker is popped
            // with animation. With none, the category starts a new transaction instead.
            if (viewLogic_->selectedItem()) {
                viewLogic_->setTransactionCategory(category, 0);
                if (navigation) {
                    navigation->popToViewController(me, true);
                }
            } else {
                // Has to be stored before the segue below, because prepareForSegue reads it while
                // the add flow opens. The pop is not animated, as the add flow follows at once.
                viewLogic_->setSelectPickerValue(category);
                if (navigation) {
                    navigation->popToViewController(me, false);
                }
                performSegueWithIdentifier(TransactionAddFlow::kAddSegue, nullptr);
            }
            // pickerScreen still holds the picker here, so it can be told to stop even though it
            // has already been popped.
            if (auto* stopping = dynamic_cast<CategoryPicking*>(pickerScreen.get())) {
                stopping->stopLoading();
            }
        }));
    } else if (identifier == kBalanceListSegue) {
        if (auto* picker = dynamic_cast<AccountPicking*>(destination.get())) {
            picker->setSelectType(3);
            picker->setSelectBalanceHandler(
                connections_.guarded([this](const std::shared_ptr<Balance>& account) {
                    // A null account leaves the logic's current transfer account unchanged.
                    if (account) {
                        viewLogic_->setOnlineBankingTransferBalance(account);
                    }
                }));
        }
    }
}

// MARK: Previews

std::shared_ptr<ui::ViewController> BalanceViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    // Finds the row under the finger and prepares its editor without a segue, so the logic's
    // selected item is not touched. Returning null at any step means that there is no preview.
    auto& logic = *viewLogic_;
    std::shared_ptr<ui::TableView> table =
        logic.isSearch() ? std::shared_ptr<ui::TableView>(logic.searchTableView())
                         : logic.transactionTableView;
    auto source = context.sourceView();
    if (!table || !source) {
        return nullptr;
    }
    // The location is given in the source view's coordinates, while the row lookup expects the
    // table's own.
    const fnd::Point point = table->convertPointFromView(location, source.get());
    auto path = table->indexPathForRowAtPoint(point);
    if (!path) {
        return nullptr;
    }
    auto cell = table->cellForRowAtIndexPath(*path);
    auto row = logic.objectAtIndexPath(*path, *table);
    if (!cell || !row) {
        return nullptr;
    }
    auto editor = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
    // The registry may return the editor inside a navigation controller; the preview needs the
    // editor itself, since commit pushes it onto this screen's navigation.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(editor)) {
        editor = navigation->topViewController();
    }
    auto* editing = dynamic_cast<TransactionEditing*>(editor.get());
    if (!editing) {
        return nullptr;
    }
    editing->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(viewLogic_));
    editing->setItem(row);
    // The flag stays set while the editor is a preview and is cleared when the preview is
    // committed.
    if (auto screen = std::dynamic_pointer_cast<ViewController>(editor)) {
        screen->setIsPreviewing(true);
    }
    setPreviewSourceToRow(context, *cell);
    return editor;
}

void BalanceViewController::previewingContextCommitViewController(ui::PreviewingContext&,
                                                                  ui::ViewController& controller) {
    // The flags change before the push, so the editor already knows that it is a full screen when
    // it appears.
    if (auto* screen = dynamic_cast<ViewController*>(&controller)) {
        screen->setIsPreviewing(false);
        screen->setIsCommitFromPreviewing(true);
    }
    if (auto navigation = navigationController()) {
        navigation->pushViewController(
            std::dynamic_pointer_cast<ui::ViewController>(controller.shared_from_this()), false);
    }
}

std::vector<std::shared_ptr<ui::PreviewAction>> BalanceViewController::previewActionItems() {
    // The list is built once. Later calls return the same actions, even if the account's kind has
    // changed since, and skip the tint below.
    if (!previewActionItemsArray_.empty()) {
        return previewActionItemsArray_;
    }
    auto account = viewLogic_->balance();
    // No account counts as not online, so the add and edit actions are still offered.
    const bool online = account && account->onlineBankAccount();
    using Operation = void (BalanceViewControllerPreviewActionDelegate::*)(const std::shared_ptr<Balance>&);
    // Pairs a title with a member function of the delegate. The screen is taken from the handler's
    // argument, so the action captures no pointer to this controller, and the account is read when
    // the action is chosen.
    auto make = [](const std::string& key, Operation operation) {
        return ui::PreviewAction::actionWithTitle(
            localizedText(key), ui::PreviewActionStyle::Default,
            [operation](ui::PreviewAction&, ui::ViewController& previewed) {
                auto* screen = dynamic_cast<BalanceViewController*>(&previewed);
                if (!screen) {
                    return;
                }
                // The ordinary delegate may not implement the preview interface; the cast then
                // gives null and the action does nothing.
                auto owner = std::dynamic_pointer_cast<BalanceViewControllerPreviewActionDelegate>(
                    screen->delegate());
                if (owner) {
                    ((*owner).*operation)(screen->viewLogic()->balance());
                }
            });
    };
    // An online account gets the edit action alone, an offline cash account gets add, edit and
    // import, and other accounts get add and edit.
    if (!online) {
        previewActionItemsArray_.push_back(
            make("AddTransactionButtonTtitle",
                 &BalanceViewControllerPreviewActionDelegate::handleAddTransactionActionForBalance));
    }
    previewActionItemsArray_.push_back(
        make("EditButtonTitle", &BalanceViewControllerPreviewActionDelegate::handleEditActionForBalance));
    if (account && account->isCashAccount() && !online) {
        previewActionItemsArray_.push_back(
            make("OfxImportButtonTitle",
                 &BalanceViewControllerPreviewActionDelegate::handleImportActionForBalance));
    }
    if (auto environment = UIKitEnvironment::shared()) {
        if (auto window = environment->window()) {
            window->setTintColor(UIColorOrvane::standartButtonTintColor());
        }
    }
    return previewActionItemsArray_;
}

}  // namespace orv
