/*
 * Runs the widget's main screen: a strip of categories, a list of transactions, a balance panel
 * that slides in from the right and a cover for the locked state. Data is read by load() into a
 * Loaded value, moved into the fields by install() and shown by refreshView(), which lays out and
 * reloads the list. The first load and each change of data protection go through loadTodayData();
 * the host's updates read on a background queue and install on the main one. Row counts, heights
 * and titles derive from transactionCount_, the loaded array and the active display mode.
 */
#include "extensions/today/TodayViewController.h"

#include <algorithm>
#include <cmath>

#include "app/shared/today/TodayContract.h"
#include "extensions/today/ProtectedDataAvailabilityMonitor.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "extensions/today/views/CategoryView.h"
#include "extensions/today/views/TodayPalette.h"
#include "extensions/today/views/TodayViewLoading.h"
#include "extensions/today/views/TodayViews.h"
#include "extensions/today/views/TodayViewTheme.h"
#include "extensions/today/views/WidgetBalanceView.h"
#include "extensions/today/views/WidgetColors.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/today/ExtensionContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace today_controller {

// Starting frame only: loadView() gives the root the bounds of the controller's view, and the
// constraints place the rest.
constexpr double kLayoutWidth = 359;
constexpr double kLayoutHeight = 220;
constexpr double kCompactStripHeight = 100;
// The widest amount badge the list sizes for.
constexpr double kMaximumSumLength = 105;
// Floor for the shared badge width, so a list of short amounts still gets badges of this width.
constexpr double kMinimumSumLength = 50;
// Amount widths kept from one reload to the next (all of them are forgotten past this).
constexpr size_t kMostKeptSumWidths = 1024;
// Added to the table's height as well as to the widget's, so it is room inside the list.
constexpr double kExpandedListExtra = 8;
// Added to the widget's height only, from three rows on, so it ends up as a gap between strip and
// list.
constexpr double kThreeRowsExtra = 17;
constexpr double kCompactStripBottom = 10;

std::string localized(const std::string& key) {
    return fnd::Bundle::mainBundle().localizedString(key);
}

}  // namespace today_controller

// Builds the view tree in code and hands the controller the views and constraints it changes
// later.
struct TodayControllerLayout {
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        using namespace today_controller;
        // Null when the layout is instantiated for some other owner; the tree is still built then,
        // but nothing is wired.
        auto owner = context.ownerAs<TodayViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, kLayoutWidth, kLayoutHeight));
        auto content = context.make<ui::View>();
        auto strip = context.make<today::CategoryView>(
            fnd::Rect(0, 0, kLayoutWidth, kCompactStripHeight));
        // The table starts with no height; updateLayout() sets it from the number of rows.
        auto table = context.make<ui::TableView>(fnd::Rect(0, 0, kLayoutWidth, 0));
        table->setAccessibilityIdentifier("today.list");
        auto empty = context.make<ui::Label>();
        empty->setTextAlignment(fnd::TextAlignment::Center);
        auto add = context.make<ui::Button>();
        add->setAccessibilityIdentifier("today.add");
        add->setImage(cg::Image::imageNamed("plusIcon"), ui::ControlStates::Normal);
        auto panel = context.make<today::WidgetBalanceView>(
            fnd::Rect(0, 0, kLayoutWidth, kLayoutHeight));
        // Stays hidden until showBalanceView() is first called for a category.
        panel->setHidden(true);
        auto unlock = context.make<ui::View>();
        unlock->setAccessibilityIdentifier("today.unlock");
        auto unlockText = context.make<ui::Label>();
        unlockText->setTextAlignment(fnd::TextAlignment::Center);
        unlockText->setNumberOfLines(0);
        // The order is the stacking order: the unlock view is added last, so it lies over both the
        // content and the panel.
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{content, panel, unlock}) {
            // Otherwise the autoresizing mask would turn into constraints that compete with the
            // ones activated below.
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(view);
        }
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{strip, table, empty, add}) {
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            content->addSubview(view);
        }
        unlockText->setTranslatesAutoresizingMaskIntoConstraints(false);
        unlock->addSubview(unlockText);
        // These four constraints are kept in variables because their constants change at run time:
        // this one slides content and panel together, the other three divide the height between
        // strip and list.
        auto left = content->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor());
        auto stripHeight = strip->heightAnchor().constraintEqualToConstant(kCompactStripHeight);
        auto categoryBottom = table->topAnchor().constraintEqualToAnchor(strip->bottomAnchor());
        auto tableHeight = table->heightAnchor().constraintEqualToConstant(0);
        ui::LayoutConstraint::activateConstraints({
            left,
            content->widthAnchor().constraintEqualToAnchor(root->widthAnchor()),
            content->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            content->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            // The panel waits beyond the content's right edge and slides in with it.
            panel->leadingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
            panel->widthAnchor().constraintEqualToAnchor(root->widthAnchor()),
            panel->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            panel->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            strip->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
            strip->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
            strip->topAnchor().constraintEqualToAnchor(content->topAnchor()),
            stripHeight,
            categoryBottom,
            table->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
            table->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
            tableHeight,
            empty->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), 16),
            empty->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor(), -16),
            empty->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor(), -8),
            empty->heightAnchor().constraintEqualToConstant(20),
            add->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor(), -10),
            add->topAnchor().constraintEqualToAnchor(content->topAnchor(), 10),
            add->widthAnchor().constraintEqualToConstant(30),
            add->heightAnchor().constraintEqualToConstant(30),
            unlock->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
            unlock->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
            unlock->topAnchor().constraintEqualToAnchor(root->topAnchor()),
            unlock->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
            unlockText->leadingAnchor().constraintEqualToAnchor(unlock->leadingAnchor(), 16),
            unlockText->trailingAnchor().constraintEqualToAnchor(unlock->trailingAnchor(), -16),
            unlockText->centerYAnchor().constraintEqualToAnchor(unlock->centerYAnchor()),
            unlockText->heightAnchor().constraintEqualToConstant(40),
        });
        if (owner) {
            // The button belongs to the controller's own view tree, so a strong pointer in its
            // action would form a cycle and keep the controller alive.
            std::weak_ptr<TodayViewController> weak = owner;
            add->addAction(ui::ControlEvent::TouchUpInside, [weak] {
                if (auto controller = weak.lock()) {
                    controller->addButtonClick();
                }
            });
            owner->mainTableView_ = table;
            owner->emptyLabel_ = empty;
            owner->addButton_ = add;
            owner->categoryView_ = strip;
            owner->tableHeightConstraint_ = tableHeight;
            owner->categoryBottomConstraint_ = categoryBottom;
            owner->unlockView_ = unlock;
            owner->unlockLabel_ = unlockText;
            owner->leftConstraint_ = left;
            owner->balanceView_ = panel;
            owner->stripHeightConstraint_ = stripHeight;
        }
        return {root};
    }
};

// Has to run before a controller loads its view, since loadView() looks the layout up by this
// name.
void TodayViewController::registerLayout() {
    ui::Layouts::add(kLayoutName, TodayControllerLayout::build);
}

TodayViewController::TodayViewController() : sharedDataGroup_(readSharedDataGroup()) {}

// A missing key, or a value that is not a string, gives nullopt, so the constructor leaves the
// group unset instead of failing.
std::optional<std::string> TodayViewController::readSharedDataGroup() {
    const fnd::Value value =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey(TodayContract::kGroupContainerIdInfoKey);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.stringOr("");
}

// Borrowed pointer, null when the controller has no extension context. Callers check it before use
// and do not keep it.
nc::ExtensionContext* TodayViewController::context() const {
    return extensionContext().get();
}

// Without a context the answer is false, so the code that asks takes the expanded path.
bool TodayViewController::isCompact() const {
    auto* widget = context();
    return widget && widget->widgetActiveDisplayMode() == nc::DisplayMode::compact;
}

// The root view carries the theme: viewDidLoad(), refreshView() and updateLayout() read it back
// from there. With no stored theme, 0 is used.
void TodayViewController::attachRootTheme() {
    today::TodayViewTheme::setTheme(*view(), TodayWidgetLogic::currentTheme().value_or(0));
}

void TodayViewController::loadView() {
    ui::ViewController::loadView();
    // The extension's bundle is the main one by now; its pictures become the named ones.
    static const bool picturesInUse = [] {
        today::useTodayPictures();
        return true;
    }();
    (void)picturesInUse;
    // Passing self as the owner lets build() fill in this controller's view and constraint fields,
    // which viewDidLoad() then uses.
    auto objects = ui::Layouts::instantiate(kLayoutName, self<TodayViewController>());
    if (objects && !objects->empty()) {
        if (auto root = std::dynamic_pointer_cast<ui::View>(objects->front())) {
            root->setFrame(view()->bounds());
            // The root is placed by its frame, not by constraints, so the mask is what keeps it
            // filling the view when the host resizes the widget.
            root->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                      ui::Autoresizing::FlexibleHeight);
            view()->addSubview(root);
        }
    }
    attachRootTheme();
    const int64_t theme = today::TodayViewTheme::theme(*view());
    // A first colour, shown until updateLayout() replaces it with the palette's widget background.
    // It needs the theme that was attached just above.
    view()->setBackgroundColor(theme == 0 ? cg::Color(21.0 / 255, 42.0 / 255, 53.0 / 255, 1)
                                          : today::WidgetColors::backgroundColor(theme, 0));
}

void TodayViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const int64_t theme = today::TodayViewTheme::theme(*view());
    auto empty = emptyLabel();
    empty->setTextColor(today::todayColor(today::TodayColorRole::secondaryText, theme));
    empty->setText(today_controller::localized("TodayViewEmtyText"));
    std::string format = today_controller::localized("WidgetUnlockToViewDataLabelFormat");
    // Puts the app's display name where the placeholder stands: "Unlock %@" with the name "Demo"
    // becomes "Unlock Demo". Only the first placeholder is replaced, and a text without one is
    // used as it is.
    if (const auto at = format.find("%@"); at != std::string::npos) {
        format.replace(at, 2, TodayWidgetLogic::infoString("CFBundleDisplayName"));
    }
    unlockLabel()->setText(format);
    auto add = addButton();
    add->setTintColor(today::todayColor(today::TodayColorRole::main, theme));
    today::useNormalImageAsTemplate(*add);
    auto table = mainTableView();
    // Both identifiers must be registered before the first reload, as
    // tableViewCellForRowAtIndexPath() dequeues by them.
    table->registerCellLayout(today::TodayTableViewCell::kClassName,
                              tableViewTransactionReuseIdentifier_);
    table->registerCellLayout(today::TodayAddTableViewCell::kClassName,
                              tableViewAddReuseIdentifier_);
    table->setLayoutMargins({});
    table->setSeparatorInset({});
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // Every update reloads the list, mostly with the rows it showed: each row is handed the cell
    // it had, so its views keep their layout and their laid-out texts.
    table->setKeepsCellsAcrossReload(true);
    table->setDataSource(self<TodayViewController>());
    table->setDelegate(self<TodayViewController>());
    if (auto* widget = context()) {
        widget->setWidgetLargestAvailableDisplayMode(nc::DisplayMode::expanded);
    }
    today::TodayViewTheme::setTheme(*categoryView(), theme);
    today::TodayViewTheme::setTheme(*balanceView(), theme);
    currentTransaction_.reset();
    // Set before the reaction at the end of this method queues the first load, which uses it to
    // decide whether to read transactions at all.
    transactionCount_ = TodayWidgetLogic::transactionsCount();
    table->setBackgroundColor(cg::Color::clear());

    // The handlers below are stored in views that the controller's own tree holds, so they take a
    // weak pointer and do nothing once the controller is gone.
    std::weak_ptr<TodayViewController> weak = self<TodayViewController>();
    auto strip = categoryView();
    strip->setAddHandler([weak] {
        if (auto controller = weak.lock()) {
            TodayWidgetAddLogic::addNewTransaction(controller->context());
        }
    });
    strip->setSelectHandler([weak](const std::shared_ptr<TodayCategory>& category) {
        if (auto controller = weak.lock()) {
            controller->showBalanceView(category);
        }
    });
    auto panel = balanceView();
    panel->setAddHandler([weak] {
        auto controller = weak.lock();
        if (!controller) {
            return;
        }
        // The panel remembers which category it was opened for; without one there is nothing to
        // add a transaction to.
        if (const auto& category = controller->balanceView()->category()) {
            TodayWidgetAddLogic::addNewTransaction(controller->context(), *category);
        }
    });
    panel->setBackHandler([weak] {
        if (auto controller = weak.lock()) {
            controller->slidePanelBack();
        }
    });
    panel->setSaveHandler([weak](const std::shared_ptr<TodayBalance>& balance, double amount) {
        auto controller = weak.lock();
        if (!controller) {
            return;
        }
        const auto& category = controller->balanceView()->category();
        // If either part is missing nothing is saved, but the panel still slides back.
        if (category && balance) {
            TodayWidgetAddLogic::saveTransactionWithCategory(*category, *balance, amount);
        }
        // Read again after the save, so that the strip shows the stored state and not the array
        // from before it.
        controller->categoryArray_ = TodayWidgetAddLogic::getCategoryArray();
        controller->categoryView()->setCategoryArray(controller->categoryArray_);
        controller->slidePanelBack();
    });

    // A provisional size until data arrives: the full width the host allows and the minimum
    // height, cut to the host's maximum if that is lower.
    if (auto* widget = context()) {
        const auto mode = widget->widgetActiveDisplayMode();
        const fnd::Size maximum = widget->widgetMaximumSizeForDisplayMode(mode);
        setPreferredContentSize(
            fnd::Size(maximum.width, std::min(maximum.height, minimumHeight_)));
    }
    // The unlock reaction: the cover at once, the reload on the main queue. Called once now,
    // which starts the first load.
    const auto reaction = [weak](bool available) {
        auto controller = weak.lock();
        if (!controller) {
            return;
        }
        if (auto cover = controller->unlockView()) {
            cover->setHidden(available);
        }
        // Queued even when already on the main thread, so the first load starts only after
        // viewDidLoad() has returned. The controller is locked again inside, since it may be gone
        // by then.
        fnd::DispatchQueue::main().async([weak] {
            if (auto controller = weak.lock()) {
                controller->loadTodayData(controller->isViewLoaded());
            }
        });
    };
    auto& monitor = ProtectedDataAvailabilityMonitor::shared();
    monitor.setOnAvailableDidChange(reaction);
    reaction(monitor.isProtectedDataAvailable());
}

void TodayViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The monitor is asked again here, so the cover matches the state at the moment of appearing
    // and not the one last reported.
    if (auto cover = unlockView()) {
        cover->setHidden(ProtectedDataAvailabilityMonitor::shared().isProtectedDataAvailable());
    }
}

void TodayViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // A size that changes and changes back makes the host lay the widget out again.
    const fnd::Size size = preferredContentSize();
    setPreferredContentSize(fnd::Size(size.width, size.height - 1));
    setPreferredContentSize(size);
}

void TodayViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    setPreferredContentSize(preferredContentSize());
}

// Reads everything a refresh needs without touching a controller, which is what lets
// widgetPerformUpdate() call it off the main thread. The caller passes the count in for the same
// reason.
TodayViewController::Loaded TodayViewController::load(const TodayTransactionsCount& count) {
    Loaded loaded;
    loaded.theme = TodayWidgetLogic::currentTheme().value_or(0);
    // With the kind none no row is shown, so the transactions are not read and the array stays
    // empty.
    if (count.kind != TodayTransactionsCount::Kind::none) {
        loaded.transactions = TodayWidgetLogic::transactions();
    }
    loaded.lastUpdateDate = TodayWidgetAddLogic::lastUpdateDate();
    loaded.categories = TodayWidgetAddLogic::getCategoryArray();
    return loaded;
}

// Replaces the shown data as a whole. It writes the fields that the table's callbacks read, so it
// belongs on the main thread, and a refreshView() should follow for the list to match the new
// array.
void TodayViewController::install(Loaded loaded) {
    today::TodayViewTheme::setTheme(*view(), loaded.theme);
    // These three refer to the rows being replaced, so they are dropped before the new array goes
    // in.
    currentTransaction_.reset();
    lastExpandedCell_.reset();
    currentAction_.reset();
    transactionsArray_ = std::move(loaded.transactions);
    // Measures the amounts in transactionsArray_, so it has to follow the assignment above.
    updateMaxSumLength();
    lastUpdateDate_ = loaded.lastUpdateDate;
    categoryArray_ = std::move(loaded.categories);
    isDataLoaded_ = true;
}

// Reads on the calling thread, unlike widgetPerformUpdate(). With refresh false the fields are
// filled but the views are left alone.
void TodayViewController::loadTodayData(bool refresh) {
    install(load(transactionCount_));
    if (refresh) {
        refreshViewOnMainThread();
    }
}

// Runs at once on the main thread and is queued from any other, so a caller elsewhere cannot count
// on the views being up to date on return.
void TodayViewController::refreshViewOnMainThread() {
    if (fnd::isMainThread()) {
        refreshView();
        return;
    }
    std::weak_ptr<TodayViewController> weak = self<TodayViewController>();
    fnd::DispatchQueue::main().async([weak] {
        if (auto controller = weak.lock()) {
            controller->refreshView();
        }
    });
}

void TodayViewController::refreshView() {
    if (!fnd::isMainThread()) {
        refreshViewOnMainThread();
        return;
    }
    // Each transaction's index is made to match its row, as rows are taken from this array by
    // position.
    for (size_t i = 0; i < transactionsArray_.size(); ++i) {
        transactionsArray_[i]->index = int64_t(i);
    }
    // Sizes come first: the layout sets the strip's mode and the table's height, and the reload
    // then fills a table of the right size.
    updateLayout();
    auto strip = categoryView();
    today::TodayViewTheme::setTheme(*strip, today::TodayViewTheme::theme(*view()));
    strip->setCategoryArray(categoryArray_);
    emptyLabel()->setHidden(true);
    addButton()->setHidden(true);
    mainTableView()->reloadData();
}

// Finds one badge width for the whole list, so that the rows line up. The widest amount is held
// between the two limits: widths of 40, 72 and 130 give 105, 40 and 72 give 72, and 40 alone gives
// 50.
void TodayViewController::updateMaxSumLength() {
    const auto measurer = fnd::TextMeasurer::shared();
    // Kept widths hold only for the measurer that made them. The size is checked before this pass
    // adds its own entries, so the map can go past the limit until the next call.
    if (measurer != sumWidthsMeasurer_ ||
        sumWidths_.size() > today_controller::kMostKeptSumWidths) {
        sumWidths_.clear();
        sumWidthsMeasurer_ = measurer;
    }
    const fnd::Font font = fnd::Font::boldSystemFontOfSize(16);
    double widest = today_controller::kMinimumSumLength;
    for (const auto& transaction : transactionsArray_) {
        // The 0.0 is a placeholder written only for a text not seen before and overwritten just
        // below. Equal amounts share an entry and are measured once.
        auto [kept, added] = sumWidths_.try_emplace(transaction->amount, 0.0);
        if (added) {
            kept->second = measurer->widthOfString(transaction->amount, font);
        }
        widest = std::max(widest, kept->second);
    }
    maxSumLength_ = std::min(widest, today_controller::kMaximumSumLength);
}

// Number of transaction rows, which is at most the number loaded: a custom limit of 5 gives 3 when
// three are loaded and 5 when eight are.
int64_t TodayViewController::visibleCount() const {
    const auto loaded = int64_t(transactionsArray_.size());
    switch (transactionCount_.kind) {
        case TodayTransactionsCount::Kind::custom: return std::min(transactionCount_.number, loaded);
        case TodayTransactionsCount::Kind::none: return 0;
        case TodayTransactionsCount::Kind::all: return loaded;
    }
    return 0;
}

// Rows the table is told of, which may be one more than visibleCount(). In compact mode a list
// that is not empty has two: with one visible transaction the second row lies past it and gets the
// add cell, with five both rows are transactions. An empty list has no rows in either mode.
int64_t TodayViewController::visibleRowCount() const {
    const int64_t visible = visibleCount();
    if (visible == 0) {
        return 0;
    }
    if (!context() || !isCompact()) {
        return visible;
    }
    return std::min<int64_t>(visible + 1, 2);
}

// Works out the widget's height from mode and row count, divides it between strip and table and
// asks the host for it. Called off the main thread it only queues itself; without a context it
// changes nothing.
void TodayViewController::updateLayout() {
    if (!fnd::isMainThread()) {
        std::weak_ptr<TodayViewController> weak = self<TodayViewController>();
        fnd::DispatchQueue::main().async([weak] {
            if (auto controller = weak.lock()) {
                controller->updateLayout();
            }
        });
        return;
    }
    auto* widget = context();
    if (!widget) {
        return;
    }
    const bool compact = isCompact();
    const fnd::Size maximum = widget->widgetMaximumSizeForDisplayMode(widget->widgetActiveDisplayMode());
    const double width = maximum.width;
    const double height = maximum.height;
    auto table = mainTableView();
    auto strip = categoryView();
    // The height wanted for the widget; each branch below sets it.
    double f = 0;
    if (table->isHidden() && actionSheet_) {
        f = actionSheet_->preferredHeight(*this);
    } else {
        strip->setHidden(false);
        const int64_t visible = visibleCount();
        // Compact mode only needs to know whether there is a transaction at all, so its count
        // stops at 1.
        const int64_t rows = compact ? std::min<int64_t>(visible, 1) : visible;
        // The strip's height is read after both settings are made, so that the constraint gets the
        // height for the new state.
        const auto setStrip = [&strip, this](bool stripCompact, bool plus) {
            strip->setNeedShowPlus(plus);
            strip->setIsCompactMode(stripCompact);
            stripHeightConstraint_.lock()->setConstant(strip->height());
        };
        auto bottom = categoryBottomConstraint();
        auto tableHeight = tableHeightConstraint();
        // Clears the gap of an earlier pass; the branch without rows does not set it again.
        bottom->setConstant(0);
        if (rows >= 1 && !compact) {
            table->setAlpha(1);
            setStrip(true, true);
            // With three 40-point cells and a 100-point strip the total is 120 + 100 + 8 + 17 =
            // 245. If the host allows that, the table gets 128 and the gap is 245 - 128 - 100 =
            // 17. With two rows the total is 188, the table gets 88 and no gap is left.
            double total = cellHeight_ * double(rows) + strip->height() + today_controller::kExpandedListExtra;
            if (rows >= 3) {
                total += today_controller::kThreeRowsExtra;
            }
            f = std::max(minimumHeight_, std::min(height, total));
            tableHeight->setConstant(cellHeight_ * double(rows) + today_controller::kExpandedListExtra);
            bottom->setConstant(f - tableHeight->constant() - strip->height());
        } else if (rows >= 1) {
            // Compact mode with transactions shows the strip alone: the table is made transparent
            // and given no height, and the strip has no plus. The widget takes all the height the
            // host allows.
            table->setAlpha(0);
            setStrip(true, false);
            f = height;
            tableHeight->setConstant(0);
            bottom->setConstant(f - strip->height() - today_controller::kCompactStripBottom);
        } else {
            // With no transactions the strip stands alone too, and takes the plus only in expanded
            // mode.
            table->setAlpha(0);
            setStrip(compact, !compact);
            f = std::min(height, minimumHeight_);
            tableHeight->setConstant(0);
        }
        // An open panel covers the same area, so it has to be given the new mode and height as
        // well.
        if (auto panel = balanceView(); panel && !panel->isHidden()) {
            panel->setCompactMode(compact, f);
        }
    }
    // f can exceed the host's maximum when minimumHeight_ does, so it is cut once more here.
    setPreferredContentSize(fnd::Size(width, std::min(height, f)));
    const int64_t theme = today::TodayViewTheme::theme(*view());
    view()->setBackgroundColor(today::todayColor(today::TodayColorRole::widgetBackground, theme));
    // The cover hides the widget's content on the same background.
    if (auto cover = unlockView()) {
        cover->setBackgroundColor(view()->backgroundColor());
        unlockLabel()->setTextColor(today::todayColor(today::TodayColorRole::main, theme));
    }
}

// Reads the data on a background queue, then compares, installs and refreshes on the main one.
// Each path calls completion once, on the main queue, and a controller that has gone away in the
// meantime counts as a failure.
void TodayViewController::widgetPerformUpdate(std::function<void(nc::UpdateResult)> completion) {
    std::weak_ptr<TodayViewController> weak = self<TodayViewController>();
    // Copied here because the background block must not read the controller's field.
    const TodayTransactionsCount count = transactionCount_;
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated)
        .async([weak, count, completion = std::move(completion)] {
            // Only this local result is written here; the controller's fields change on the
            // main queue.
            if (!TodayWidgetAddLogic::suite()) {
                fnd::DispatchQueue::main().async([completion] { completion(nc::UpdateResult::failed); });
                return;
            }
            // Shared so that the copyable main-queue block can carry the result and still move out
            // of it.
            auto loaded = std::make_shared<Loaded>(load(count));
            fnd::DispatchQueue::main().async([weak, loaded, completion] {
                auto controller = weak.lock();
                if (!controller) {
                    completion(nc::UpdateResult::failed);
                    return;
                }
                const auto& seen = controller->lastUpdateDate_;
                const auto& stamp = loaded->lastUpdateDate;
                // A stamp that vanished is no change; one that appeared is.
                const bool changed =
                    !controller->isDataLoaded_ ||
                    (stamp && (!seen || stamp->timeIntervalSince1970() !=
                                            seen->timeIntervalSince1970()));
                if (changed) {
                    controller->install(std::move(*loaded));
                }
                // Runs without new data too, so layout and list are brought up to date, and comes
                // before completion so that the host hears of it only when the views are ready.
                controller->refreshView();
                completion(changed ? nc::UpdateResult::newData : nc::UpdateResult::noData);
            });
        });
}

void TodayViewController::widgetActiveDisplayModeDidChange(nc::DisplayMode /*mode*/,
                                                           const fnd::Size& /*maximumSize*/) {
    updateLayout();
    // The number of rows and the add row's separator depend on the mode, so a new layout alone is
    // not enough.
    mainTableView()->reloadData();
}

int64_t TodayViewController::tableViewNumberOfRowsInSection(ui::TableView& /*table*/,
                                                            int64_t /*section*/) {
    return visibleRowCount();
}

ui::TableViewCellPtr TodayViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                         const ui::IndexPath& path) {
    const int64_t visible = visibleCount();
    // Rows below visibleCount() are transactions, and a row past them is the add row. As
    // visibleCount() never exceeds the loaded count, the array index below stays in range.
    if (path.row < visible) {
        auto cell = table.dequeueReusableCellWithIdentifier(tableViewTransactionReuseIdentifier_, path);
        auto row = std::dynamic_pointer_cast<today::TodayTableViewCell>(cell);
        if (row) {
            row->configureForTable(transactionsArray_[size_t(path.row)], maxSumLength_);
            row->setDelegate(self<TodayViewController>());
            // Set on each pass because a reused cell may carry another row's identifier. Row 0
            // becomes "today.row.0", and its buttons add a dot and their slot's name.
            const std::string id = "today.row." + std::to_string(path.row);
            row->setAccessibilityIdentifier(id);
            if (auto panel = row->rightButtonsPanel()) {
                for (int slot = today::TodayButtonsPanel::kPaid;
                     slot <= today::TodayButtonsPanel::kDelete; ++slot) {
                    // A slot without a button is skipped.
                    if (auto button = panel->button(today::TodayButtonsPanel::Slot(slot))) {
                        button->setAccessibilityIdentifier(
                            id + "." + today::TodayButtonsPanel::kSlotNames[slot]);
                    }
                }
            }
        }
        cell->setLayoutMargins({});
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(tableViewAddReuseIdentifier_, path);
    if (auto row = std::dynamic_pointer_cast<today::TodayAddTableViewCell>(cell)) {
        row->setDrawSeparator(!isCompact());
        row->setNeedsDisplay();
        row->setDelegate(self<TodayViewController>());
        row->setAccessibilityIdentifier("today.addRow");
        row->addButton()->setAccessibilityIdentifier("today.addRow.add");
        const auto loaded = int64_t(transactionsArray_.size());
        std::string title;
        // With a custom limit of 1 and three loaded, the row offers to show all; with just one
        // loaded it has no title.
        switch (transactionCount_.kind) {
            case TodayTransactionsCount::Kind::none: break;
            case TodayTransactionsCount::Kind::all:
                title = loaded == 0 ? today_controller::localized("TodayViewEmtyText") : "";
                break;
            case TodayTransactionsCount::Kind::custom:
                if (loaded == 0) {
                    title = today_controller::localized("TodayViewEmtyText");
                } else if (loaded > transactionCount_.number) {
                    title = today_controller::localized("ShowAllTitle");
                }
                break;
        }
        // Set even when the title is empty, to clear what a reused cell showed before.
        row->titleLabel()->setText(title);
    }
    cell->setLayoutMargins({});
    return cell;
}

std::optional<double> TodayViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView& /*table*/, const ui::IndexPath& /*path*/) {
    return cellHeight_;
}

void TodayViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) {
    // A tap acts like a button press, so no row stays selected.
    table.deselectRowAtIndexPath(path, false);
    if (transactionCount_.kind != TodayTransactionsCount::Kind::custom) {
        return;
    }
    const int64_t limit = transactionCount_.number;
    auto* widget = context();
    // Only the row past a custom limit opens the full list, and only if more is loaded than the
    // limit: with limit 1 and three loaded, row 1 opens it and row 0 does not. This is the same
    // condition that gives the row its "show all" title.
    if (path.row >= limit && int64_t(transactionsArray_.size()) > limit && widget) {
        widget->openURL(TodayContract::link(TodayWidgetLogic::urlScheme(),
                                            TodayContract::kAllTransactionsHost));
    }
}

// Shared by the add button and the add row. It asks the host to open the app by link, so without a
// context nothing happens.
void TodayViewController::openNewTransaction() {
    if (auto* widget = context()) {
        widget->openURL(TodayContract::link(TodayWidgetLogic::urlScheme(),
                                            TodayContract::kNewTransactionHost));
    }
}

void TodayViewController::addButtonClick() {
    openNewTransaction();
}

void TodayViewController::todayAddCellDidTapAdd(today::TodayAddTableViewCell& /*cell*/) {
    openNewTransaction();
}

// Opens the panel by moving the content out to the left; the panel's leading edge is tied to the
// content's trailing edge and follows. The panel is filled and given its size first, so it slides
// in complete.
void TodayViewController::showBalanceView(const std::shared_ptr<TodayCategory>& category) {
    auto panel = balanceView();
    panel->setCompactMode(isCompact(), preferredContentSize().height);
    panel->setCategory(category);
    // Settles pending layout at the old position, so that the animation below contains the slide
    // and nothing else.
    view()->layoutIfNeeded();
    panel->setHidden(false);
    panel->setAlpha(0);
    // At a width of 359 the content runs from -359 to 0 and the panel from 0 to 359. The new
    // constant shows only at the next layout pass, which is made inside the animation block.
    leftConstraint()->setConstant(-view()->bounds().size.width);
    std::weak_ptr<TodayViewController> weak = self<TodayViewController>();
    ui::View::animateWithDuration(kPanelDuration, [weak] {
        if (auto controller = weak.lock()) {
            controller->view()->layoutIfNeeded();
            controller->setPanelAlpha(1, 0);
        }
    });
}

// Meant to be called inside an animation block: the layout pass here is what animates a changed
// left constraint, together with the cross-fade between the panel and the lists.
void TodayViewController::setPanelAlpha(double balanceViewAlpha, double listsAlpha) {
    view()->layoutIfNeeded();
    balanceView()->setAlpha(balanceViewAlpha);
    categoryView()->setAlpha(listsAlpha);
    mainTableView()->setAlpha(listsAlpha);
}

void TodayViewController::slidePanelBack() {
    // Finishes any pending layout before the constant changes; the move back to 0 is then animated
    // by the layout pass in setPanelAlpha().
    view()->layoutIfNeeded();
    leftConstraint()->setConstant(0);
    std::weak_ptr<TodayViewController> weak = self<TodayViewController>();
    ui::View::animateWithDuration(kPanelDuration, [weak] {
        if (auto controller = weak.lock()) {
            controller->setPanelAlpha(0, 1);
        }
    });
}

// Makes the controller available by its class name, so this has to run before anyone asks for it
// by that name.
void registerTodayExtensionClasses() {
    ui::registerClass<TodayViewController, ui::ViewController>(TodayViewController::kClassName);
}

}  // namespace orv
