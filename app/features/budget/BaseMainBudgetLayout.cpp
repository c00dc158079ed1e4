/*
 * Builds the budget screen's view tree in code and hands its pieces to the owning controller. The
 * build runs in stages that depend on each other: plain holders with autoresizing masks go into
 * the root first, then the containers fetched through registered segues, then the constraints,
 * which need their views already under the root. Only after that are the views and the movable
 * constraints stored in the controller's fields. Registration ties the builder to the screen's
 * class name and supplies the segues it asks for, and a segue that yields nothing leaves its
 * container out instead of stopping the build.
 */
#include "app/features/budget/BaseMainBudgetLayout.h"

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/kit/charts/HistogramView.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/BudgetCollectionView.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TableView.h"

namespace orv {

namespace {

// Also the top of everything below the histogram: the grid area, the container holders and the
// starting constants of the top constraints all use it.
constexpr double kHistogramHeight = 120;
constexpr double kTitleWidth = 200;
constexpr double kTitleHeight = 44;
constexpr double kDropOutHeight = 60;
constexpr double kDropOutInset = 8;

constexpr ui::AutoresizingMask kFill = ui::Autoresizing::FlexibleWidth |
                                       ui::Autoresizing::FlexibleHeight;

// The container an embed segue brings, hosted by a bare controller.
std::shared_ptr<ui::StoryboardSegue> embedSegue(const std::string& identifier,
                                                const std::shared_ptr<ui::ViewController>& source) {
    // The container travels as the host's view, which is where build looks for it after making the
    // segue.
    auto host = ui::create<ui::ViewController>();
    auto container = ui::Layouts::firstOfClass<BudgetCategoryContainer>(
        BudgetCategoryContainer::kClassName);
    if (!container) {
        // The fallback frame's height matters, because build sizes the container's holder from it:
        // 120 here gives a holder 120 high. The width is replaced by the screen's.
        container = ui::create<BudgetCategoryContainer>(fnd::Rect(0, 0, 320, 120));
    }
    host->setView(container);
    return ui::create<ui::StoryboardSegue>(identifier, source, host,
                                           ui::StoryboardSegue::Kind::Custom);
}

}  // namespace

// The owner may be missing or of another class, so every use of it as a screen is guarded; the
// tree is still built and returned, but nothing is wired to a controller.
ui::Layouts::TopLevelObjects BaseMainBudgetLayout::build(ui::LayoutContext& context) {
    auto screen = context.ownerAs<BaseMainBudgetViewController>();
    const fnd::Size screenSize = ui::Environment::current().screenBounds().size;
    const fnd::Rect bounds(0, 0, screenSize.width, screenSize.height);
    auto root = context.make<ui::View>(bounds);
    root->setAutoresizingMask(kFill);

    auto histogramHolder =
        context.make<ui::View>(fnd::Rect(0, 0, bounds.size.width, kHistogramHeight));
    histogramHolder->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    histogramHolder->setAccessibilityIdentifier("budget.histogram");
    // Empty until the chart views register their layout.
    std::shared_ptr<HistogramView> histogram;
    // Loading is attempted only when the layout is registered. Otherwise the pointer stays null,
    // the holder stays empty, and the null is what the screen and the chart factory receive.
    if (ui::Layouts::contains(HistogramView::kClassName)) {
        histogram = HistogramView::loadFromNib();
    }
    if (histogram) {
        histogram->setFrame(histogramHolder->bounds());
        histogram->setAutoresizingMask(kFill);
        histogramHolder->addSubview(histogram);
    }

    // Everything under the histogram. On a 320 by 568 screen this is origin (0, 120) and size 320
    // by 448.
    const fnd::Rect gridArea(0, kHistogramHeight, bounds.size.width,
                             bounds.size.height - kHistogramHeight);
    auto gridHolder = context.make<ui::View>(gridArea);
    gridHolder->setAutoresizingMask(kFill);
    auto grid = BudgetCollectionView::make(gridHolder->bounds(), true);
    grid->setAutoresizingMask(kFill);
    grid->setAccessibilityIdentifier("budget.grid");
    gridHolder->addSubview(grid);

    auto parentHolder = context.make<ui::View>(gridArea);
    parentHolder->setAutoresizingMask(kFill);
    parentHolder->setHidden(true);
    auto parentGrid = BudgetCollectionView::make(parentHolder->bounds(), false);
    parentGrid->setAutoresizingMask(kFill);
    parentGrid->setAccessibilityIdentifier("budget.parentGrid");
    parentHolder->addSubview(parentGrid);

    // The plan table hides and shows with a holder of its own, below the category container.
    auto tableHolder = context.make<ui::View>(gridArea);
    // Both the holder and the table start hidden, so both have to be shown before the table can be
    // seen.
    tableHolder->setHidden(true);
    auto table = ui::create<ui::TableView>(tableHolder->bounds(), ui::TableViewStyle::Plain);
    table->setAutoresizingMask(kFill);
    table->setHidden(true);
    table->setAccessibilityIdentifier("budget.planTable");
    tableHolder->addSubview(table);

    // Inset on both sides: a 320 wide screen gives a width of 320 - 2 * 8 = 304.
    auto dropOut = context.make<RoundCornerClipView>(
        fnd::Rect(kDropOutInset, kDropOutInset, bounds.size.width - 2 * kDropOutInset,
                  kDropOutHeight));
    dropOut->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    // Kept invisible through alpha, not the hidden flag, so showing it means raising the alpha.
    dropOut->setAlpha(0);
    dropOut->setAccessibilityIdentifier("budget.dropOut");
    auto dropOutImage = context.make<ui::ImageView>(dropOut->bounds());
    dropOutImage->setContentMode(ui::ContentMode::Center);
    dropOutImage->setAutoresizingMask(kFill);
    dropOut->addSubview(dropOutImage);

    auto anchor = context.make<ui::View>(fnd::Rect(0, 0, 1, 1));
    anchor->setUserInteractionEnabled(false);
    anchor->setBackgroundColor(cg::Color::clear());

    // Later subviews are drawn over earlier ones. The containers, the drop-out target and the
    // anchor are added after these four, so they lie above the grids and the table.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             histogramHolder, gridHolder, parentHolder, tableHolder}) {
        root->addSubview(view);
    }

    // Slots run header, parent, category, in the order of the identifiers. The constraint loop and
    // the final assignments rely on these positions, so reordering one means reordering all. A
    // slot whose segue or container is absent stays null.
    std::shared_ptr<BudgetCategoryContainer> containers[3];
    std::shared_ptr<ui::View> holders[3];
    const char* identifiers[3] = {BaseMainBudgetViewController::kHeaderBudgetContainerSegue,
                                  BaseMainBudgetViewController::kParentBudgetContainerSegue,
                                  BaseMainBudgetViewController::kBudgetContainerSegue};
    for (int i = 0; i < 3; ++i) {
        auto segue = ui::Segues::make(identifiers[i], screen);
        if (!segue) {
            continue;
        }
        auto host = segue->destinationViewController();
        containers[i] = host ? std::dynamic_pointer_cast<BudgetCategoryContainer>(host->view())
                             : nullptr;
        if (!containers[i]) {
            continue;
        }
        // Each container sits in a holder of its own, which it shows and hides with itself.
        auto holder = context.make<ui::View>(fnd::Rect(0, kHistogramHeight, bounds.size.width,
                                                       containers[i]->frame().size.height));
        holder->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        holders[i] = holder;
        // The holder has already taken its height from the container's frame; from here the
        // container just fills the holder.
        containers[i]->setFrame(holder->bounds());
        containers[i]->setAutoresizingMask(kFill);
        holder->addSubview(containers[i]);
        root->addSubview(holder);
        containers[i]->setHidden(true);
        if (screen) {
            // Containment order matters: the host is added as a child first, then told that it has
            // moved.
            screen->addChildViewController(host);
            host->didMoveToParentViewController(screen.get());
        }
    }
    root->addSubview(dropOut);
    root->addSubview(anchor);

    // The header container stays where its frame puts it; the parent and category containers
    // and the parent grid are placed by the six constraints whose constants the screen writes.
    using Attribute = ui::LayoutAttribute;
    // Ties one edge of the view to the same edge of the root, so the constant is the plain offset
    // between them. The view must already be under the root when the constraint is activated.
    const auto pin = [&root](const std::shared_ptr<ui::View>& view, Attribute attribute,
                             double constant) {
        auto constraint = ui::LayoutConstraint::make(view, attribute, ui::LayoutRelation::Equal,
                                                     root, attribute, 1, constant);
        constraint->setActive(true);
        return constraint;
    };
    // Fixes a holder by its edges and returns the top and leading constraints, in that order, for
    // the screen to move later. A positive height makes a fixed-size holder, while zero stretches
    // it to the root's bottom.
    const auto constrainHolder = [&](const std::shared_ptr<ui::View>& view, double height) {
        // Without this the autoresizing mask would be turned into constraints of its own, which
        // would conflict with the ones below.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        auto top = pin(view, Attribute::Top, gridArea.origin.y);
        auto leading = pin(view, Attribute::Leading, 0);
        pin(view, Attribute::Trailing, 0);
        if (height > 0) {
            ui::LayoutConstraint::make(view, Attribute::Height, ui::LayoutRelation::Equal,
                                       nullptr, Attribute::NotAnAttribute, 1, height)
                ->setActive(true);
        } else {
            pin(view, Attribute::Bottom, 0);
        }
        return std::make_pair(top, leading);
    };
    auto [parentGridTop, parentGridLeading] = constrainHolder(parentHolder, 0);
    std::shared_ptr<ui::LayoutConstraint> placed[4];
    // Starts at 1 to leave the header out. Each holder fills two slots, top then leading: the
    // parent (i = 1) takes 0 and 1, the category container (i = 2) takes 2 and 3.
    for (int i = 1; i < 3; ++i) {
        if (holders[i]) {
            auto [top, leading] = constrainHolder(holders[i], holders[i]->frame().size.height);
            placed[(i - 1) * 2] = top;
            placed[(i - 1) * 2 + 1] = leading;
        }
    }
    // The table's top follows the category holder's bottom, so changing that holder's top constant
    // moves the table's top as well, while its bottom stays at the root's. With a holder 120 high
    // at offset 120, the table starts at 240. Without the holder the table keeps its initial
    // frame.
    if (holders[2]) {
        tableHolder->setTranslatesAutoresizingMaskIntoConstraints(false);
        ui::LayoutConstraint::make(tableHolder, Attribute::Top, ui::LayoutRelation::Equal,
                                   holders[2], Attribute::Bottom, 1, 0)
            ->setActive(true);
        pin(tableHolder, Attribute::Leading, 0);
        pin(tableHolder, Attribute::Trailing, 0);
        pin(tableHolder, Attribute::Bottom, 0);
    }

    auto title = ui::create<BudgetSettingsFilterPeriodNavigationItemTitleView>(
        fnd::Rect(0, 0, kTitleWidth, kTitleHeight));
    title->setAccessibilityIdentifier("budget.period");
    title->setContentView(root);
    auto add = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Add);

    if (screen) {
        screen->setView(root);
        screen->collectionView_ = grid;
        screen->collectionViewPlaceholder_ = gridHolder;
        screen->parentCategoryCollectionView_ = parentGrid;
        screen->parentCategoryCollectionViewPlaceholder_ = parentHolder;
        screen->categoryTableView_ = table;
        screen->parentCollectionTopLayoutConstraints_ = parentGridTop;
        screen->parentCollectionLeadingLayoutConstraints_ = parentGridLeading;
        // These four are null when the matching container was not created, so code that writes
        // their constants has to allow for that.
        screen->parentCategoryContainerTopLayoutConstraints_ = placed[0];
        screen->parentCategoryContainerLeadingLayoutConstraints_ = placed[1];
        screen->categoryContainerTopLayoutConstraints_ = placed[2];
        screen->categoryContainerLeadingLayoutConstraint_ = placed[3];
        screen->histogramView_ = histogram;
        // With no factory registered the chart field is left as it was.
        if (const auto& factory = BudgetHistogramChart::registeredFactory()) {
            screen->histogramChart_ = factory(histogram);
        }
        screen->histogramViewPlaceholder_ = histogramHolder;
        screen->headerCategoryContainer_ = containers[0];
        screen->parentCategoryContainer_ = containers[1];
        screen->categoryContainer_ = containers[2];
        screen->dropOutView_ = dropOut;
        screen->dropOutImageView_ = dropOutImage;
        screen->titleButton_ = title;
        screen->addBarButton_ = add;
        screen->anchorPopoverView_ = anchor;
        // The same anchor view is stored twice, in the screen's own field and in the extras kept
        // for the controller.
        UIViewControllerOrvane::extras(*screen).anchorPopoverView = anchor;
        title->setNavigationItem(screen->navigationItem());
        screen->navigationItem()->setTitleView(title);
    }
    // Only the root is returned; the title view and the add button are not part of its tree and
    // are handed over through the screen's fields.
    return {root};
}

void BaseMainBudgetLayout::registerLayouts() {
    ui::Layouts::add(BaseMainBudgetViewController::kClassName, &BaseMainBudgetLayout::build);
    for (const char* identifier : {BaseMainBudgetViewController::kBudgetContainerSegue,
                                   BaseMainBudgetViewController::kParentBudgetContainerSegue,
                                   BaseMainBudgetViewController::kHeaderBudgetContainerSegue}) {
        // The identifier is captured by value because the loop variable is gone by the time the
        // segue is made. Only the pointer is copied, so the text it points to must outlive the
        // registration.
        ui::Segues::add(identifier, [identifier](const std::shared_ptr<ui::ViewController>& source) {
            return embedSegue(identifier, source);
        });
    }
}

}  // namespace orv
