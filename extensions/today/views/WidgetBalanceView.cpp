/*
 * The panel on which a new transaction gets its account and amount: a title bar on top, and below
 * it either a grid of accounts or a keyboard. setCategory starts it by loading the accounts once,
 * resetting the bar, showing the grid and choosing an account where one is evident. Choosing an
 * account leads through setBalance to the keyboard sliding up over the grid, and a tap on the
 * account in the bar slides it down again. Which of the two is hidden decides what the bar's taps
 * do, and the keyboard's bottom constraint carries the slide. The subviews come from the panel's
 * own layout, loaded in awakeFromNib.
 */
#include "extensions/today/views/WidgetBalanceView.h"

#include <algorithm>
#include <cmath>

#include "extensions/today/logic/TodayItems.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "extensions/today/views/AmountTitleView.h"
#include "extensions/today/views/BalanceCollectionViewCell.h"
#include "extensions/today/views/Keyboard.h"
#include "extensions/today/views/TodayViewLoading.h"
#include "extensions/today/views/TodayViewTheme.h"
#include "extensions/today/views/WidgetColors.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv::today {
namespace widget_balance_view {

constexpr double kPanelWidth = 320;
constexpr double kPanelHeight = 220;
constexpr double kGridSpacing = 10;
// Panels below this width give the keyboard a larger share of it; exactly 320 counts as wide.
constexpr double kNarrowWidth = 320;
constexpr const char* kMoreTitleKey = "WidgetMoreTitle";

// Null when the grid has some other kind of layout, so callers check it before setting item sizes.
std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout(const ui::CollectionView& grid) {
    return std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid.collectionViewLayout());
}

// A built-in picture as it is; a custom one cut to the ring for `size`.
cg::ImagePtr pictureFor(TodayObject& item, fnd::Size size) {
    return item.isStandartImage() ? item.image : item.arcImageForSize(size);
}

}  // namespace widget_balance_view

// Builds the view tree and hands the owner weakly or strongly no more than it needs later: the
// three views and the constraints whose constants change with mode and slide.
struct WidgetBalanceLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        using namespace widget_balance_view;
        // Without an owner of this class the tree is still built and returned; only the storing at
        // the end is skipped.
        auto owner = context.ownerAs<WidgetBalanceView>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, kPanelWidth, kPanelHeight));
        auto bar = context.make<AmountTitleView>(
            fnd::Rect(0, 0, kPanelWidth, WidgetBalanceView::kExpandedTitleHeight));
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->setMinimumLineSpacing(5);
        auto grid = context.make<ui::CollectionView>(fnd::Rect(0, 0, kPanelWidth, kPanelHeight),
                                                     layout);
        grid->setBackgroundColor(cg::Color::clear());
        // Scrolling is off because the grid holds only as many accounts as fit; in expanded mode
        // the rest are reached through the more cell.
        grid->setScrollEnabled(false);
        // The grid lays out in its own bounds, also while it waits beside the screen.
        grid->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
        auto keyboard = context.make<Keyboard>(fnd::Rect(0, 0, kPanelWidth, kPanelHeight));
        // The keyboard is added last, so it lies above the grid and covers it when it slides up.
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{bar, grid, keyboard}) {
            // Without this, each view's initial frame would turn into constraints that conflict
            // with the ones activated below.
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(view);
        }
        // Kept in variables, unlike the edge constraints, because the owner changes their
        // constants later.
        auto titleHeight =
            bar->heightAnchor().constraintEqualToConstant(WidgetBalanceView::kExpandedTitleHeight);
        auto keyboardHeight = keyboard->heightAnchor().constraintEqualToConstant(kPanelHeight);
        // Minus the keyboard's height puts it just below the panel.
        auto keyboardBottom =
            root->bottomAnchor().constraintEqualToAnchor(keyboard->bottomAnchor());
        ui::LayoutConstraint::activateConstraints({
            bar->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
            bar->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
            bar->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            titleHeight,
            grid->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 5),
            grid->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -5),
            grid->topAnchor().constraintEqualToAnchor(bar->bottomAnchor(), 5),
            grid->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            keyboard->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
            keyboard->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
            keyboardHeight,
            keyboardBottom,
        });
        if (owner) {
            owner->collectionView_ = grid;
            owner->titleHeightConstraint_ = titleHeight;
            owner->categoryView_ = bar;
            owner->keyboard_ = keyboard;
            owner->keyboardBottomConstraint_ = keyboardBottom;
            owner->keyboardHeightConstraint_ = keyboardHeight;
        }
        return {root};
    }
};

void WidgetBalanceView::registerLayout() {
    ui::Layouts::add(kClassName, WidgetBalanceLayout::build);
}

void WidgetBalanceView::awakeFromNib() {
    ui::View::awakeFromNib();
    // Has to come before everything below: building the layout is what stores the grid, the bar,
    // the keyboard and their constraints on this view.
    loadOwnLayout(*this, kClassName);
    if (auto grid = collectionView()) {
        grid->registerCellLayout(BalanceCollectionViewCell::kClassName, kCellIdentifier);
        grid->setDataSource(self<WidgetBalanceView>());
        grid->setDelegate(self<WidgetBalanceView>());
    }
    // The panel's own subviews keep these handlers, so a strong pointer here would make a cycle
    // and the panel would never be freed.
    std::weak_ptr<WidgetBalanceView> weak = self<WidgetBalanceView>();
    if (auto bar = categoryView()) {
        bar->setBackHandler([weak] {
            auto panel = weak.lock();
            // The handler is looked up at the tap, so the panel's user may set or replace it after
            // loading.
            if (panel && panel->backHandler_) {
                panel->backHandler_();
            }
        });
        bar->setBalanceHandler([weak] {
            auto panel = weak.lock();
            auto grid = panel ? panel->collectionView() : nullptr;
            // With the grid already showing, the tap has nothing to bring back and is ignored.
            if (grid && grid->isHidden()) {
                panel->balanceButtonClick();
            }
        });
        bar->setAmountHandler([weak] {
            auto panel = weak.lock();
            auto keys = panel ? panel->keyboard() : nullptr;
            // The counterpart of the account tap: it matters only while the keyboard is away, so a
            // second tap during entry does not restart the slide.
            if (keys && keys->isHidden()) {
                panel->showKeyboardWithAnimation();
            }
        });
    }
    if (auto keys = keyboard()) {
        keys->setSaveHandler([weak] {
            auto panel = weak.lock();
            auto keys = panel ? panel->keyboard() : nullptr;
            if (keys && panel->saveHandler_) {
                // Hands over the chosen account together with the amount as the keyboard holds it,
                // not the bar's formatted text.
                panel->saveHandler_(panel->balance_, keys->amount());
            }
        });
    }
    // The theme is stored on the panel first, because the bar is then given the stored value.
    setTheme(TodayWidgetAddLogic::currentTheme());
    if (auto bar = categoryView()) {
        bar->setTheme(theme());
    }
}

void WidgetBalanceView::layoutSubviews() {
    ui::View::layoutSubviews();
    if (auto grid = collectionView()) {
        // How many accounts fit depends on the grid's height, so a new layout may change both the
        // number of cells and whether the more cell is needed.
        grid->reloadData();
    }
}

void WidgetBalanceView::setTheme(int64_t theme) {
    TodayViewTheme::setTheme(*this, theme);
}

int64_t WidgetBalanceView::theme() const {
    return TodayViewTheme::theme(*this);
}

// A panel 320 wide gives 320 * 0.69 = 220.8, rounded to 221; one 300 wide gives 300 * 0.75 = 225.
double WidgetBalanceView::keyboardMaxHeight() const {
    const double width = bounds().size.width;
    return std::round(width * (width < widget_balance_view::kNarrowWidth ? 0.75 : 0.69));
}

// Takes the room left under the title bar, at most keyboardMaxHeight. In compact mode, a width of
// 320 and a height of 110 with a title of 37 leave 73, and the result is 74. Expanded, the result
// does not fall below the minimum even when less room is left. The title's constraint must already
// hold the height of the current mode.
double WidgetBalanceView::keyboardHeight(double height) const {
    auto title = titleHeightConstraint();
    const double k = std::min(keyboardMaxHeight(), height - (title ? title->constant() : 0));
    return isCompactMode_ ? k + 1 : std::max(k, kMinimumExpandedKeyboardHeight);
}

// The order matters: the title's height comes first, since both the grid's size and the keyboard's
// height are worked out from it.
void WidgetBalanceView::setCompactMode(bool compact, double height) {
    isCompactMode_ = compact;
    if (auto title = titleHeightConstraint()) {
        // Compact mode gives the bar a third of the height in whole points: 110 / 3 = 36.67
        // becomes 37.
        title->setConstant(compact ? double(std::round(float(height) / 3.0f))
                                   : kExpandedTitleHeight);
    }
    if (auto grid = collectionView()) {
        if (auto layout = widget_balance_view::flowLayout(*grid)) {
            // The items share the grid's width as the bar's new height leaves it.
            layoutIfNeeded();
            layout->setMinimumInteritemSpacing(compact ? 0 : widget_balance_view::kGridSpacing);
            // Two items to a row: a grid 310 wide gives items of 150, and with the expanded
            // spacing of 10 they fill it exactly.
            layout->setItemSize(fnd::Size((grid->bounds().size.width - 10) / 2,
                                          compact ? kCompactItemHeight : kExpandedItemHeight));
        }
    }
    if (auto keysHeight = keyboardHeightConstraint()) {
        keysHeight->setConstant(keyboardHeight(height));
    }
    // A hidden keyboard is left alone, because prepareKeyboard gives it the current mode before it
    // is shown again.
    if (auto keys = keyboard(); keys && !keys->isHidden()) {
        keys->setIsCompactMode(compact);
    }
    layoutIfNeeded();
}

// The flag, not an empty list, records that loading was done, so a result without accounts is not
// fetched again. It also means the order changed in setCategory lasts as long as the panel.
void WidgetBalanceView::loadData() {
    if (balanceArrayLoaded_) {
        return;
    }
    balanceArrayLoaded_ = true;
    balanceArray_ = TodayWidgetAddLogic::getBalanceArray();
    if (auto grid = collectionView()) {
        grid->reloadData();
    }
}

// The accounts that have a cell at the grid's present size. In expanded mode it also updates
// needShowMore_, so the count of items relies on it having run. The data source, the selection and
// setCategory all ask here, which keeps positions and accounts in step.
std::vector<std::shared_ptr<TodayBalance>> WidgetBalanceView::shownArray() {
    auto grid = collectionView();
    if (!grid) {
        return {};
    }
    const double gridHeight = grid->bounds().size.height;
    auto layout = widget_balance_view::flowLayout(*grid);
    const double itemHeight = layout ? layout->itemSize().height : kExpandedItemHeight;
    // Compact mode shows one row or two: a second row needs two item heights and the line spacing
    // of 5 between them, otherwise two accounts are asked for instead of four.
    if (isCompactMode_) {
        return TodayWidgetAddLogic::getBalanceSubArray(
            balanceArray_, gridHeight < 2 * itemHeight + 5 ? 2 : 4);
    }
    // Each row is counted with its spacing. With items 45 high, a grid of 160 holds 160 / 50 = 3
    // rows, or 6 places. Six accounts fill them; with seven, five are shown and the sixth place
    // goes to the more cell.
    const auto rows = int64_t(gridHeight / (itemHeight + 5));
    needShowMore_ = 2 * rows < int64_t(balanceArray_.size());
    if (!needShowMore_) {
        return balanceArray_;
    }
    // Without a full row, the count asked for below would be -1.
    if (rows == 0) {
        return {};
    }
    // The last place is the more cell's.
    return TodayWidgetAddLogic::getBalanceSubArray(balanceArray_, 2 * rows - 1);
}

int64_t WidgetBalanceView::collectionViewNumberOfItemsInSection(ui::CollectionView& /*collection*/,
                                                                int64_t /*section*/) {
    // Runs before needShowMore_ is read, because the call is what brings that flag up to date.
    const auto shown = int64_t(shownArray().size());
    return shown + (needShowMore_ ? 1 : 0);
}

ui::CollectionViewCellPtr WidgetBalanceView::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& indexPath) {
    auto cell = collection.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    auto balanceCell = std::dynamic_pointer_cast<BalanceCollectionViewCell>(cell);
    if (!balanceCell) {
        return cell;
    }
    // Colours are set on every pass, since a reused cell may still carry those of an earlier
    // theme.
    const cg::Color tint = WidgetColors::tintColor(theme());
    auto title = balanceCell->titleLabel();
    auto icon = balanceCell->iconImageView();
    if (title) {
        title->setTextColor(tint);
    }
    if (icon) {
        icon->setTintColor(tint);
    }
    const auto shown = shownArray();
    const int64_t item = indexPath.item();
    // A position past the shown accounts can only be the more cell. With five accounts shown,
    // positions 0 to 4 are accounts and 5 is that cell.
    if (item >= int64_t(shown.size())) {
        balanceCell->setAccessibilityIdentifier("today.account.more");
        // A reused cell may still hold an account's picture, which the more cell must not show.
        if (icon) {
            icon->setImage(nullptr);
        }
        if (title) {
            title->setText(
                fnd::Bundle::mainBundle().localizedString(widget_balance_view::kMoreTitleKey));
        }
    } else {
        balanceCell->setAccessibilityIdentifier("today.account." + std::to_string(item));
        const auto& account = shown[size_t(item)];
        if (title) {
            title->setText(account->name);
        }
        if (icon) {
            // The icon's present frame sets the size of the ring a custom picture is cut to.
            icon->setImage(widget_balance_view::pictureFor(*account, icon->frame().size));
        }
    }
    // A reused cell keeps its old layout, while the new text may need a different one.
    balanceCell->setNeedsLayout();
    return cell;
}

void WidgetBalanceView::collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                               const ui::IndexPath& indexPath) {
    // Takes the selection back at once, so the same account can be tapped again when the grid
    // returns.
    collection.deselectItemAtIndexPath(indexPath, true);
    const auto shown = shownArray();
    const int64_t item = indexPath.item();
    // The same test as when the cell was filled, so a tap acts on what the cell shows: an account
    // is chosen with animation, the more cell calls the add handler.
    if (item < int64_t(shown.size())) {
        setBalance(shown[size_t(item)], true);
        return;
    }
    if (addHandler_) {
        addHandler_();
    }
}

// Begins a new entry for the category. A null category still loads the accounts but leaves bar,
// grid and keyboard as they were.
void WidgetBalanceView::setCategory(std::shared_ptr<TodayCategory> category) {
    category_ = std::move(category);
    loadData();
    if (!category_) {
        return;
    }
    auto bar = categoryView();
    auto keys = keyboard();
    auto grid = collectionView();
    if (bar) {
        // Hiding the amount does more than clear the bar: setBalance takes a hidden amount as the
        // sign of a first choice and then starts from 0.
        bar->amountLabel()->setHidden(true);
        bar->balanceImageView()->setHidden(true);
        bar->hiddenBalanceButton()->setHidden(true);
        bar->titleLabel()->setHidden(false);
        bar->titleLabel()->setText(category_->name);
        if (auto icon = bar->categoryImageView()) {
            // The bar's size constraint gives the picture's side when there is one, otherwise the
            // bar's default size does.
            const double side =
                bar->categoryImageSizeConstraint() ? bar->categoryImageSizeConstraint()->constant()
                                                   : bar->defaultImageSize();
            icon->setImage(widget_balance_view::pictureFor(*category_, fnd::Size(side, side)));
            // A progress above 1, such as 1.2, turns the icon to the negative colour; exactly 1
            // keeps the normal tint.
            icon->setTintColor(category_->currentBudgetProgressValue() > 1
                                   ? WidgetColors::negativeValueColor()
                                   : WidgetColors::tintColor(theme()));
        }
    }
    if (keys) {
        keys->setHidden(true);
    }
    if (grid) {
        grid->setHidden(false);
        grid->setAlpha(1);
    }
    const std::string key = category_->defaultBalancePK.value_or("");
    if (!key.empty()) {
        auto found = std::find_if(balanceArray_.begin(), balanceArray_.end(),
                                  [&key](const auto& account) { return account->primaryKey == key; });
        if (found != balanceArray_.end()) {
            // The account is held in its own pointer, because erasing below makes the iterator
            // unusable.
            auto account = *found;
            const auto shown = shownArray();
            const bool isShown = std::find(shown.begin(), shown.end(), account) != shown.end();
            // With no account shown there is no place to move it to: it is chosen where it is.
            if (!isShown && !shown.empty()) {
                // Moves the default account to the last shown place so that the grid has a cell
                // for it. With eight accounts and five shown, it goes to index min(4, 7) = 4, and
                // the account that was there moves one place on. The size is read after the erase,
                // which keeps the place within the shortened list.
                balanceArray_.erase(found);
                const auto place = std::min(shown.size() - 1, balanceArray_.size());
                balanceArray_.insert(balanceArray_.begin() + std::ptrdiff_t(place), account);
                if (grid) {
                    grid->reloadData();
                }
            }
            // Without animation, because the choice is made for the user while the panel is being
            // set up.
            setBalance(account, false);
        }
    } else if (balanceArray_.size() == 1) {
        // With a single account and no default there is nothing to choose, so entry starts right
        // away. A default that matches no account does not lead here; the grid then stays open for
        // a choice.
        setBalance(balanceArray_.front(), false);
    }
    if (grid) {
        grid->reloadData();
    }
}

// Makes the account the chosen one and brings up the keyboard. A null account only clears the
// choice. The account is stored even when the bar or the keyboard is missing, but then nothing is
// shown.
void WidgetBalanceView::setBalance(std::shared_ptr<TodayBalance> balance, bool animated) {
    balance_ = std::move(balance);
    if (!balance_) {
        return;
    }
    auto bar = categoryView();
    auto keys = keyboard();
    if (!bar || !keys) {
        return;
    }
    // Decimal places, theme and target label are given to the keyboard before it appears, so the
    // first key already works for this account.
    keys->setCurrencyDecimalPlaces(balance_->currencyDecimalPlaces);
    keys->setTheme(theme());
    keys->setAmountLabel(bar->amountLabel());
    bar->hiddenBalanceButton()->setHidden(false);
    if (auto icon = bar->balanceImageView()) {
        icon->setImage(widget_balance_view::pictureFor(*balance_, icon->frame().size));
        icon->setTintColor(WidgetColors::tintColor(theme()));
    }
    // A hidden amount means the first account since setCategory, so entry starts at 0 and the bar
    // changes over as well. If it is visible, the user came back to change the account: the text
    // in the bar is not reset and only the keyboard slides in, animated whatever the argument
    // says.
    if (bar->amountLabel()->isHidden()) {
        bar->amountLabel()->setText("0");
        showChangeModeAnimation(animated);
    } else {
        showKeyboardWithAnimation();
    }
}

// Puts the keyboard at its start, sized for the current mode and just below the panel's bottom
// edge. Callers have checked that a keyboard exists, and they lay out afterwards so that the slide
// starts from here.
void WidgetBalanceView::prepareKeyboard() {
    auto keys = keyboard();
    keys->setIsCompactMode(isCompactMode_);
    // Removes the symbol that balanceButtonClick sets when entry is left, so the amount is edited
    // without a currency.
    keys->setCurrencySymbol(std::nullopt);
    const double height = keyboardHeight(bounds().size.height);
    if (auto keysHeight = keyboardHeightConstraint()) {
        keysHeight->setConstant(height);
    }
    if (auto bottom = keyboardBottomConstraint()) {
        bottom->setConstant(-height);
    }
}

void WidgetBalanceView::showChangeModeAnimation(bool animated) {
    auto keys = keyboard();
    auto bar = categoryView();
    auto grid = collectionView();
    if (!keys || !bar || !grid) {
        return;
    }
    prepareKeyboard();
    keys->setHidden(false);
    // Settles the keyboard below the edge before its constant changes to 0. Without this layout
    // the start would never be applied, and there would be no slide from below.
    layoutIfNeeded();
    // Comes after the layout, when the keyboard already has its new size.
    keys->updateButtons();
    bar->amountLabel()->setHidden(false);
    bar->balanceImageView()->setHidden(false);
    bar->titleLabel()->setHidden(false);
    grid->setHidden(false);
    // Only the constant changes here; the keyboard moves at the next layout, which the animated
    // path runs inside the animation block.
    keyboardBottomConstraint()->setConstant(0);
    // Goes straight to the end state: keyboard up, grid and category title hidden.
    if (!animated) {
        layoutIfNeeded();
        grid->setHidden(true);
        bar->titleLabel()->setHidden(true);
        return;
    }
    // Amount and account picture were just made visible, so they start transparent and fade in
    // while the title and the grid fade out.
    bar->amountLabel()->setAlpha(0);
    bar->balanceImageView()->setAlpha(0);
    std::weak_ptr<WidgetBalanceView> weak = self<WidgetBalanceView>();
    ui::View::animateWithDuration(
        kAnimationDuration,
        [weak] {
            auto panel = weak.lock();
            if (!panel) {
                return;
            }
            auto bar = panel->categoryView();
            bar->amountLabel()->setAlpha(1);
            bar->balanceImageView()->setAlpha(1);
            bar->titleLabel()->setAlpha(0);
            panel->collectionView()->setAlpha(0);
            panel->layoutIfNeeded();
        },
        [weak](bool) {
            auto panel = weak.lock();
            if (!panel) {
                return;
            }
            // Grid and title are hidden only after the fade. Their alpha then returns to 1, so
            // that clearing the hidden flag later is enough to show them in full.
            auto bar = panel->categoryView();
            panel->collectionView()->setHidden(true);
            panel->collectionView()->setAlpha(1);
            bar->titleLabel()->setHidden(true);
            bar->titleLabel()->setAlpha(1);
        });
}

// Brings the keyboard back over the grid during an entry. The bar already shows amount and
// account, so unlike showChangeModeAnimation this leaves it alone.
void WidgetBalanceView::showKeyboardWithAnimation() {
    auto keys = keyboard();
    auto grid = collectionView();
    if (!keys || !grid) {
        return;
    }
    prepareKeyboard();
    // Fixes the position below the panel as the start; the layout inside the animation then
    // carries the keyboard up.
    layoutIfNeeded();
    keys->setHidden(false);
    keyboardBottomConstraint()->setConstant(0);
    std::weak_ptr<WidgetBalanceView> weak = self<WidgetBalanceView>();
    ui::View::animateWithDuration(
        kAnimationDuration,
        [weak] {
            if (auto panel = weak.lock()) {
                panel->collectionView()->setAlpha(0);
                panel->layoutIfNeeded();
            }
        },
        [weak](bool) {
            if (auto panel = weak.lock()) {
                // Hiding the grid at the end is also what lets the next tap on the account in the
                // bar through.
                panel->collectionView()->setHidden(true);
                panel->collectionView()->setAlpha(1);
            }
        });
}

// Returns from entry to the account grid. The amount stays visible in the bar, so choosing another
// account continues this entry instead of starting at 0.
void WidgetBalanceView::balanceButtonClick() {
    auto keys = keyboard();
    auto grid = collectionView();
    if (!keys || !grid) {
        return;
    }
    // The grid is made visible but transparent first, because a hidden view would not show the
    // fade.
    grid->setHidden(false);
    grid->setAlpha(0);
    if (auto bottom = keyboardBottomConstraint()) {
        // Minus the keyboard's height moves it down by its full size: at 221 high, its bottom edge
        // ends 221 below the panel's. The move itself happens in the layout within the animation.
        bottom->setConstant(-keyboardHeight(bounds().size.height));
    }
    std::weak_ptr<WidgetBalanceView> weak = self<WidgetBalanceView>();
    ui::View::animateWithDuration(
        kAnimationDuration,
        [weak] {
            if (auto panel = weak.lock()) {
                panel->collectionView()->setAlpha(1);
                panel->layoutIfNeeded();
            }
        },
        [weak](bool) {
            auto panel = weak.lock();
            auto keys = panel ? panel->keyboard() : nullptr;
            if (!keys) {
                return;
            }
            // Hidden only once it has slid out, so it stays in view on the way down. From then on
            // a tap on the amount opens it again.
            keys->setHidden(true);
            // Away from entry the amount shows as a currency amount of the account.
            if (panel->balance_) {
                keys->setCurrencyDecimalPlaces(panel->balance_->currencyDecimalPlaces);
                keys->setCurrencySymbol(panel->balance_->currencySymbol);
            }
        });
}

}  // namespace orv::today
