/*
 * Presents a budget as a grid: whoever owns the grid fills the sections, the four sums and the
 * section numbers, and a reload then makes the data source methods turn them into tiles, headers
 * and footers. Tile metrics come from configureItemSize, which depends on the device, split
 * screen, the grid's width and showHeader_, and the section insets build on its result. A tap on a
 * tile first records the selected path and moves the popover anchor, then calls the owner's
 * handler. The titled headers share one measured width, so calcMaxWidthTitleAndSumHeader has to
 * run after the sums or the show type change and before headers are made. The top mask is a
 * separate concern: a layer plus backgrounds cut out of the screen's background image.
 */
#include "app/features/budget/BudgetCollectionView.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/budget/BudgetCollectionHeaderView.h"
#include "app/features/budget/BudgetCollectionViewCell.h"
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"

namespace orv {

namespace {

constexpr const char* kCellIdentifier = "Cell";
constexpr const char* kTitleHeaderIdentifier = "TitleHeader";
constexpr const char* kHeaderIdentifier = "Header";
// "Footer" and "footer" differ only in case but are two separate registrations for the same kind:
// the first is the info footer, the second the plain one.
constexpr const char* kFooterIdentifier = "Footer";
constexpr const char* kPlainFooterIdentifier = "footer";
// Added to a view's y in points, before the rect is scaled to the background image's pixels.
constexpr double kScreenBackgroundOffset = 64;

std::string upperLocalized(const char* key) {
    return fnd::UnicodeString::uppercase(OVTextServices::shared()->localizedStringForKey(key));
}

// Null when the environment has no default currency or one of another class, so callers check
// before they read from it.
std::shared_ptr<Currency> defaultCurrency() {
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

}  // namespace

BudgetCollectionView::~BudgetCollectionView() = default;

std::shared_ptr<BudgetCollectionView> BudgetCollectionView::make(const fnd::Rect& frame,
                                                                 bool showHeader) {
    auto layout = ui::create<CollectionViewFlowDraggableLayout>();
    auto grid = ui::create<BudgetCollectionView>(frame, layout);
    grid->setShowHeader(showHeader);
    // The mask views and the constraint are not set yet at this point, so this call can only build
    // and size the layer. createMask has to run again after the setters for the layer to reach a
    // view.
    grid->createMask();
    grid->setShowsVerticalScrollIndicator(false);
    grid->setShowsHorizontalScrollIndicator(false);
    return grid;
}

void BudgetCollectionView::didInit() {
    ui::CollectionView::didInit();
    commonInit();
}

void BudgetCollectionView::commonInit() {
    // A second call would install another observer and put back the default section numbers, which
    // the owner may have changed by then.
    if (setUp_) {
        return;
    }
    setUp_ = true;
    auto me = self<BudgetCollectionView>();
    // The grid gets its data source interface through the draggable one, hence the cast in two
    // steps.
    setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(
        std::static_pointer_cast<CollectionViewDraggableDataSource>(me)));
    setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(me));
    // showHeader_ is still false here, so this uses the metrics without headers;
    // setShowHeader(true) computes them again.
    configureItemSize();
    registerCellLayout(BudgetCollectionViewCell::kClassName, kCellIdentifier);
    setAlwaysBounceVertical(true);
    layer()->setMasksToBounds(false);
    indexSectionExpense = 0;
    indexSectionIncome = 1;
    indexSectionTotal = 2;
    // The grid owns observer_, so a strong pointer in its callback would form a cycle and the grid
    // would never be freed.
    std::weak_ptr<BudgetCollectionView> weak = self<BudgetCollectionView>();
    observer_ = KeyValueObserver::observeObject(
        self<BudgetCollectionView>(), "bounds", [weak](const KeyValueObserver::Change&) {
            auto grid = weak.lock();
            // Of the metrics only those for a split tablet read the grid's own width; a phone goes
            // by the width of its screen.
            if (grid && ui::Environment::current().isPad() &&
                ui::Environment::current().isSystemVersionAtLeast(9.0)) {
                grid->configureItemSize();
            }
        });
}

// A new frame is announced as a change of "bounds", and only if the bounds differ afterwards, so a
// plain move stays silent. The old and new values are sent empty because the grid's own observer
// ignores them and reads the grid instead.
void BudgetCollectionView::setFrame(const fnd::Rect& frame) {
    const fnd::Rect old = bounds();
    ui::CollectionView::setFrame(frame);
    if (bounds() != old && hasObservers("bounds")) {
        didChangeValueForKey("bounds", fnd::PropertyValue(), fnd::PropertyValue());
    }
}

void BudgetCollectionView::setBounds(const fnd::Rect& bounds) {
    const fnd::Rect old = this->bounds();
    // The base class stores the bounds before the announcement, so an observer that runs
    // configureItemSize sees the new width.
    ui::CollectionView::setBounds(bounds);
    // Scrolling moves the origin only; the grid watches the size.
    if (bounds.size != old.size && hasObservers("bounds")) {
        didChangeValueForKey("bounds", fnd::PropertyValue(), fnd::PropertyValue());
    }
}

bool BudgetCollectionView::isFullPad() {
    return ui::Environment::current().isPad() && !UIKitEnvironment::shared()->showOnSplitScreen();
}

bool BudgetCollectionView::isSplitPad() {
    return ui::Environment::current().isPad() && UIKitEnvironment::shared()->showOnSplitScreen();
}

bool BudgetCollectionView::sectionPresent(int64_t section) const {
    // The cast turns a negative section into a huge number, -1 into 2^64 - 1, so the one
    // comparison rejects both ends of the range.
    return static_cast<uint64_t>(section) < dataArray_.size();
}

std::string BudgetCollectionView::keyOf(const BudgetInfo& record) {
    auto owner = record.category();
    if (owner && owner->hidden()) {
        return "";
    }
    return owner ? owner->primaryKey() : record.primaryKey();
}

// Null stands for the add tile and also for an element that holds an empty record pointer; callers
// treat both as "no record".
BudgetCollectionView::Record BudgetCollectionView::recordOf(const BudgetGridItem& item) {
    const auto* record = std::get_if<Record>(&item);
    return record ? *record : nullptr;
}

bool BudgetCollectionView::isAddTile(const BudgetGridItem& item) {
    return std::holds_alternative<BudgetAddTile>(item);
}

std::string BudgetCollectionView::tileIdentifier(const BudgetInfo& record) {
    auto category = record.category();
    std::string name = category ? category->name() : record.primaryKey();
    // Only the plain blank is replaced: "Eating out" gives "budget.tile.Eating_out". Categories
    // that share a name share the identifier too.
    for (char& c : name) {
        if (c == ' ') {
            c = '_';
        }
    }
    return "budget.tile." + name;
}

// MARK: - data

std::optional<BudgetGridItem> BudgetCollectionView::objectForIndexPath(
    const std::optional<ui::IndexPath>& path) const {
    // The signs are checked before the casts to size_t below, where a negative row would turn into
    // a huge index. Callers may therefore pass a stale or empty path and get nothing back.
    if (!path || path->section < 0 || path->row < 0 || !sectionPresent(path->section)) {
        return std::nullopt;
    }
    const auto& section = dataArray_[static_cast<size_t>(path->section)];
    if (static_cast<size_t>(path->row) >= section.size()) {
        return std::nullopt;
    }
    return section[static_cast<size_t>(path->row)];
}

std::optional<BudgetGridItem> BudgetCollectionView::objectAtIndexPath(
    const std::optional<ui::IndexPath>& path) const {
    return objectForIndexPath(path);
}

BudgetCollectionView::Record BudgetCollectionView::recordAtIndexPath(
    const std::optional<ui::IndexPath>& path) const {
    auto item = objectAtIndexPath(path);
    return item ? recordOf(*item) : nullptr;
}

// Both passes finish within one section before the next is looked at. A tile in section 0 with the
// same key therefore wins over the very same record object in section 1.
std::optional<ui::IndexPath> BudgetCollectionView::indexPathForItem(const Record& record) const {
    if (!record) {
        return std::nullopt;
    }
    const auto sections = dataArray_;
    for (size_t s = 0; s < sections.size(); ++s) {
        const auto& section = sections[s];
        for (size_t i = 0; i < section.size(); ++i) {
            if (recordOf(section[i]) == record) {
                return ui::IndexPath::forItem(static_cast<int64_t>(i), static_cast<int64_t>(s));
            }
        }
        for (size_t i = 0; i < section.size(); ++i) {
            auto other = recordOf(section[i]);
            if (other && other->primaryKey() == record->primaryKey()) {
                return ui::IndexPath::forItem(static_cast<int64_t>(i), static_cast<int64_t>(s));
            }
        }
    }
    return std::nullopt;
}

// Compares the record's own key with the category's, so it relies on a record carrying the key of
// its category. The first match in section order is returned, and add tiles are passed over.
std::optional<ui::IndexPath> BudgetCollectionView::indexPathForItem(
    const std::shared_ptr<Categories>& category) const {
    if (!category) {
        return std::nullopt;
    }
    const auto sections = dataArray_;
    for (size_t s = 0; s < sections.size(); ++s) {
        const auto& section = sections[s];
        for (size_t i = 0; i < section.size(); ++i) {
            auto record = recordOf(section[i]);
            if (record && record->primaryKey() == category->primaryKey()) {
                return ui::IndexPath::forItem(static_cast<int64_t>(i), static_cast<int64_t>(s));
            }
        }
    }
    return std::nullopt;
}

int64_t BudgetCollectionView::infoSectionIndex() const {
    // The size is made signed before the subtraction, since an unsigned 0 - 1 would wrap around.
    // Three sections give 2, and an empty grid gives 0 rather than -1.
    return std::max<int64_t>(0, static_cast<int64_t>(dataArray_.size()) - 1);
}

BudgetCollectionView::Records BudgetCollectionView::notBudgetArrayFrom(
    const Records& records, const std::vector<std::shared_ptr<Categories>>& categories) const {
    if (!period_) {
        return notBudgetArrayFrom(records, categories, std::nullopt, std::nullopt);
    }
    return notBudgetArrayFrom(records, categories, period_->startDate(), period_->endDate());
}

// Collects the keys already in use, then walks the categories in their order, so the new records
// keep that order. It reads nothing from the grid, which is what lets it run on another thread.
// The keys are not extended along the way: a category listed twice gets two records.
BudgetCollectionView::Records BudgetCollectionView::notBudgetArrayFrom(
    const Records& records, const std::vector<std::shared_ptr<Categories>>& categories,
    const std::optional<fnd::Date>& begin, const std::optional<fnd::Date>& end) {
    std::set<std::string> keys;
    for (const auto& record : records) {
        if (record) {
            keys.insert(record->primaryKey());
        }
    }
    Records made;
    for (const auto& category : categories) {
        if (!category || keys.count(category->primaryKey())) {
            continue;
        }
        auto record = std::make_shared<BudgetInfo>(category);
        // One date is enough to set both, and the missing one is then stored as none.
        if (begin || end) {
            record->setBeginDate(begin);
            record->setEndDate(end);
        }
        made.push_back(record);
    }
    return made;
}

// MARK: - metrics

void BudgetCollectionView::configureItemSize() {
    auto layout = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(collectionViewLayout());
    if (!layout) {
        return;
    }
    const ui::Environment& environment = ui::Environment::current();
    // Used by the two split screen layouts only; the full tablet and the phone have a fixed top
    // inset of 10.
    const double top = showHeader_ ? 10 : 12;
    if (environment.isPad()) {
        if (!UIKitEnvironment::shared()->showOnSplitScreen()) {
            // A grid 768 wide has 768 - 60 = 708 points between the side insets, room for six
            // tiles: 6 * 100 + 5 * 20 = 700.
            layout->setItemSize({100, 114});
            layout->setSectionInset({10, 30, 5, 30});
            layout->setMinimumInteritemSpacing(20);
            layout->setMinimumLineSpacing(12);
        } else if (bounds().size.width > 450) {
            layout->setItemSize({90, 110});
            layout->setSectionInset({top, 0, 10, 0});
            layout->setMinimumInteritemSpacing(5);
        } else {
            layout->setItemSize({100, 110});
            layout->setSectionInset({top, 0, 10, 0});
            layout->setMinimumInteritemSpacing(10);
            layout->setMinimumLineSpacing(10);
        }
        return;
    }
    auto screen = UIScreenExtension::customMainScreen();
    const double screenWidth = screen ? screen->bounds().size.width : environment.screenSize.width;
    if (screenWidth > 320) {
        // On a screen 375 wide a full-width grid has 375 - 14 = 361 points for a row, just enough
        // for four tiles of 90 with no gap. A width of exactly 320 takes the other branch.
        layout->setItemSize({90, 114});
        layout->setSectionInset({10, 7, 4, 7});
        layout->setMinimumInteritemSpacing(0);
    } else {
        layout->setItemSize({100, 110});
        layout->setSectionInset({10, 0, 4, 0});
    }
}

std::optional<cg::EdgeInsets> BudgetCollectionView::collectionViewInsetForSectionAtIndex(
    ui::CollectionView&, int64_t section) {
    auto layout = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(collectionViewLayout());
    if (!layout) {
        return std::nullopt;
    }
    // This is a copy, so the additions below hold for the one section and do not pile up in the
    // layout.
    cg::EdgeInsets inset = layout->sectionInset();
    if (showHeader_) {
        // An empty expense or income section keeps the height of one row of tiles, on a wide phone
        // 4 + 114 = 118 at the bottom. The total section is left out because it consists of its
        // header alone.
        if (sectionPresent(section) && dataArray_[static_cast<size_t>(section)].empty() &&
            section != indexSectionTotal) {
            inset.bottom += layout->itemSize().height;
        }
        return inset;
    }
    inset.top += 10;
    // Without headers a full tablet ends up with 10 + 10 + 10 = 30 on top, other layouts with 10
    // more than their own inset.
    if (isFullPad()) {
        inset.top += 10;
        if (category_ && category_->hidden()) {
            const double width = frame().size.width;
            const double item = layout->itemSize().width;
            const double gap = layout->minimumLineSpacing();
            // Centres the row by widening the side insets, with twice the line spacing between
            // tiles. For a width of 768, tiles of 100 and a spacing of 12, n = floor((768 + 24 -
            // 60) / 124) = 5 and side = (768 - 500 - 96) / 2 = 86. That leaves 596 points, which
            // five tiles and four gaps of 24 fill exactly.
            const double n = std::floor(static_cast<float>(
                (width + 2 * gap - inset.left - inset.right) / (item + 2 * gap)));
            const double side = (width - n * item - 2 * gap * (n - 1)) / 2;
            inset.left = side;
            inset.right = side;
        }
    }
    return inset;
}

std::optional<fnd::Size> BudgetCollectionView::collectionViewReferenceSizeForHeaderInSection(
    ui::CollectionView&, int64_t section) {
    const double width = frame().size.width - 60;
    // The same three section numbers decide in the supplementary view method which sections get a
    // titled header, so both tests have to change together.
    const bool titled = section == indexSectionExpense || section == indexSectionIncome ||
                        section == indexSectionTotal;
    return fnd::Size(width, showHeader_ && titled ? 44 : 0);
}

std::optional<fnd::Size> BudgetCollectionView::collectionViewReferenceSizeForFooterInSection(
    ui::CollectionView&, int64_t section) {
    const double width = frame().size.width - 60;
    if (!showHeader_) {
        return fnd::Size(width, 0);
    }
    // Tested before the income section because that one may also be the last, and then the info
    // footer's height must win. The condition mirrors the one that picks the info footer's view;
    // if they drift apart, a plain footer gets 70 points or the info footer gets almost none.
    if (section == infoSectionIndex() && editingMode && !isFullPad()) {
        return fnd::Size(width, 70);
    }
    if (section == indexSectionIncome) {
        return fnd::Size(width, budgetShowType_ == 0 ? 17 : 15);
    }
    return fnd::Size(width, 0.01);
}

// MARK: - tiles

int64_t BudgetCollectionView::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return static_cast<int64_t>(dataArray_.size());
}

int64_t BudgetCollectionView::collectionViewNumberOfItemsInSection(ui::CollectionView&,
                                                                   int64_t section) {
    return sectionPresent(section)
               ? static_cast<int64_t>(dataArray_[static_cast<size_t>(section)].size())
               : 0;
}

ui::CollectionViewCellPtr BudgetCollectionView::collectionViewCellForItemAtIndexPath(
    ui::CollectionView& collection, const ui::IndexPath& path) {
    auto cell = collection.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, path);
    auto tile = std::dynamic_pointer_cast<BudgetCollectionViewCell>(cell);
    // A cell of another class goes back as it was dequeued, without any setup.
    if (!tile) {
        return cell;
    }
    auto record = recordAtIndexPath(path);
    if (record) {
        tile->setBudgetItem(record, editingMode, budgetShowType_);
        tile->setAccessibilityIdentifier(tileIdentifier(*record));
        // The tile's block holds the grid weakly: the grid keeps its tiles.
        std::weak_ptr<BudgetCollectionView> weak = self<BudgetCollectionView>();
        // The block keeps the path and record the tile was set up with. A tile that changes its
        // place has to be set up again, or its delete button would select the old path.
        tile->setDeleteButtonAction([weak, path, record] {
            auto grid = weak.lock();
            if (!grid) {
                return;
            }
            grid->selectedIndexPath_ = path;
            grid->updateAnchorPopoverViewFrame();
            if (grid->deleteCategoryAction) {
                // Calls a copy, so the handler may replace or clear deleteCategoryAction without
                // destroying the function that is running.
                auto action = grid->deleteCategoryAction;
                action(record);
            }
        });
    } else {
        tile->setAddStyle();
        tile->setAccessibilityIdentifier("budget.addTile");
    }
    auto layout =
        std::dynamic_pointer_cast<CollectionViewFlowDraggableLayout>(collectionViewLayout());
    // Tiles are reused and may come back with an alpha of 0, so it is set each time: 0 for the
    // tile in a transition, 1 for the others. The tile being dragged is skipped, which leaves its
    // alpha to the drag.
    if (transitionIndexPath_ && *transitionIndexPath_ == path) {
        tile->contentView()->setAlpha(0);
    } else if (!(layout && layout->draggingIndexPath() && *layout->draggingIndexPath() == path)) {
        tile->contentView()->setAlpha(1);
    }
    return tile;
}

void BudgetCollectionView::collectionViewDidSelectItemAtIndexPath(ui::CollectionView&,
                                                                  const ui::IndexPath& path) {
    // Set before the handlers run, so the anchor already stands at the tile when one of them is
    // called. The selection stays recorded even if the path has no element.
    selectedIndexPath_ = path;
    updateAnchorPopoverViewFrame();
    auto item = objectAtIndexPath(path);
    if (!item) {
        return;
    }
    if (auto record = recordOf(*item)) {
        if (selectBudgetAction) {
            auto action = selectBudgetAction;
            action(record);
        }
        return;
    }
    // No record means the add tile was tapped. The new category takes its flow type and image from
    // the opened category, but a hidden one does not become its parent. In a grid without a
    // category the section decides: income for the income section, expense for any other.
    auto made = Categories::create();
    if (category_) {
        made->setFlowType(category_->flowType());
        made->setImageName(category_->imageName());
        if (!category_->hidden()) {
            made->setParentCategory(category_);
        }
    } else {
        made->setFlowType(path.section == indexSectionIncome ? Categories::kIncome
                                                             : Categories::kExpense);
    }
    if (addCategoryAction) {
        auto action = addCategoryAction;
        action(made);
    }
}

void BudgetCollectionView::updateAnchorPopoverViewFrame() {
    auto anchor = anchorPopoverView_.lock();
    if (!selectedIndexPath_ || !anchor) {
        return;
    }
    const auto& path = *selectedIndexPath_;
    // The selected path can outlive the data it was taken from. It is checked against the counts
    // the collection view reports, and the anchor stays where it was if the path no longer fits.
    if (path.section < 0 || path.section >= numberOfSections() || path.row < 0 ||
        path.row >= numberOfItemsInSection(path.section)) {
        return;
    }
    auto attributes = layoutAttributesForItemAtIndexPath(path);
    if (!attributes) {
        return;
    }
    auto root = viewControllerView_.lock();
    anchor->setFrame(convertRectToView(attributes->frame, root.get()));
}

// MARK: - headers and footers

void BudgetCollectionView::setShowHeader(bool show) {
    showHeader_ = show;
    // Turning headers off only stores the flag; registered views stay registered and the metrics
    // are not computed again.
    if (!show) {
        return;
    }
    const std::string header = ui::kCollectionElementKindSectionHeader;
    const std::string footer = ui::kCollectionElementKindSectionFooter;
    registerSupplementaryViewLayout(header, BudgetCollectionHeaderView::kClassName,
                                    kTitleHeaderIdentifier);
    registerSupplementaryViewClass<ui::CollectionReusableView>(header, kHeaderIdentifier);
    // Registering by name fails as long as no class has that name. The plain view then takes the
    // identifier, so dequeuing the info footer still works.
    if (!registerSupplementaryViewClassNamed(footer, kInfoCollectionReusableViewClassName,
                                             kFooterIdentifier)) {
        registerSupplementaryViewClass<ui::CollectionReusableView>(footer, kFooterIdentifier);
    }
    registerSupplementaryViewClass<ui::CollectionReusableView>(footer, kPlainFooterIdentifier);
    // The flag changes the top inset on a split screen from 12 to 10, so the metrics from
    // commonInit are out of date by now.
    configureItemSize();
}

std::shared_ptr<ui::CollectionReusableView>
BudgetCollectionView::collectionViewViewForSupplementaryElementOfKind(
    ui::CollectionView& collection, const std::string& kind, const ui::IndexPath& path) {
    if (path.section < 0 || path.row < 0) {
        return nullptr;
    }
    if (kind == ui::kCollectionElementKindSectionHeader) {
        const int64_t s = path.section;
        if (s != indexSectionExpense && s != indexSectionIncome && s != indexSectionTotal) {
            return collection.dequeueReusableSupplementaryViewOfKind(kind, kHeaderIdentifier, path);
        }
        auto view =
            collection.dequeueReusableSupplementaryViewOfKind(kind, kTitleHeaderIdentifier, path);
        auto header = std::dynamic_pointer_cast<BudgetCollectionHeaderView>(view);
        if (!header) {
            return view;
        }
        header->setBudgetShowType(budgetShowType_);
        header->configureForSplitScreen();
        const int64_t aligment = isFullPad() ? 2 : 0;
        // Tested in this order: when two section numbers coincide the later row wins.
        struct Row {
            int64_t section;
            double plan, fact;
            const char* title;
            bool top;
            int64_t type;
        };
        const Row rows[] = {
            {indexSectionExpense, planExpenseSum, factExpenseSum, "OutcomeTitle", false,
             BudgetCollectionHeaderView::kExpense},
            {indexSectionIncome, planIncomeSum, factIncomeSum, "IncomeTitle", false,
             BudgetCollectionHeaderView::kIncome},
            {indexSectionTotal, planIncomeSum - planExpenseSum, factIncomeSum - factExpenseSum,
             "InOutcomeTotalTitle", true, BudgetCollectionHeaderView::kTotal},
        };
        // Cannot stay null: the test at the top of this branch let through only sections that
        // equal one of the three numbers in the rows. A new titled section needs an entry in both
        // places.
        const Row* chosen = nullptr;
        for (const auto& row : rows) {
            if (row.section == s) {
                chosen = &row;
            }
        }
        header->setPlanValue(chosen->plan);
        header->setFactValue(chosen->fact);
        header->setTitleString(upperLocalized(chosen->title), aligment, chosen->top);
        header->setHeaderType(chosen->type);
        header->setAccessibilityIdentifier(
            chosen->type == BudgetCollectionHeaderView::kExpense  ? "budget.header.expense"
            : chosen->type == BudgetCollectionHeaderView::kIncome ? "budget.header.income"
                                                                  : "budget.header.total");
        // Zero until calcMaxWidthTitleAndSumHeader has run; a header takes the width only here,
        // when it is dequeued.
        header->setMaxWidthTitleAndSum(maxWidthTitleAndSumHeader_);
        std::weak_ptr<BudgetCollectionView> weak = self<BudgetCollectionView>();
        header->setHeaderTap([weak](BudgetCollectionHeaderView& tapped) {
            auto grid = weak.lock();
            if (!grid) {
                return;
            }
            Action action;
            // The type is read at the time of the tap because the header view may have been reused
            // for another section since. A total header matches neither case, so its tap does
            // nothing.
            if (tapped.headerType() == BudgetCollectionHeaderView::kExpense) {
                action = grid->expenseHeaderTap;
            } else if (tapped.headerType() == BudgetCollectionHeaderView::kIncome) {
                action = grid->incomeHeaderTap;
            }
            if (action) {
                action();
            }
        });
        // Undoes a fade that a reused header may still carry.
        header->setAlpha(1);
        return header;
    }
    if (kind == ui::kCollectionElementKindSectionFooter) {
        if (path.section == infoSectionIndex() && editingMode && showHeader_ && !isFullPad()) {
            auto view =
                collection.dequeueReusableSupplementaryViewOfKind(kind, kFooterIdentifier, path);
            // The plain fallback view fails this cast, and footterView_ then keeps its former
            // value.
            if (auto info = std::dynamic_pointer_cast<InfoFooterEditing>(view)) {
                footterView_ = view;
                info->setEditing(true);
            }
            return view;
        }
        return collection.dequeueReusableSupplementaryViewOfKind(kind, kPlainFooterIdentifier,
                                                                 path);
    }
    return nullptr;
}

// Adds up the title, the figures of the current show type and the fixed gaps of 15 and 10. Type 0
// measures plan and fact, type 2 the difference plan - fact, other types the fact alone. With a
// title of 80, a plan of 50 and a fact of 40 points, type 0 gives 40 + 80 + 15 + 50 + 10 = 195.
double BudgetCollectionView::widthHeader(double plan, double fact, const std::string& title) const {
    auto standard = defaultCurrency();
    const auto measurer = fnd::TextMeasurer::shared();
    const fnd::Font font = UIFontOrvane::titleCellFont();
    std::string planText;
    if (budgetShowType_ == 0) {
        planText = CurrencyFormatter::stringShortFromDouble(plan, standard.get());
    }
    const double value = budgetShowType_ == 2 ? plan - fact : fact;
    std::string valueText;
    if (planText.empty()) {
        valueText = CurrencyFormatter::stringShortFromDouble(value, standard.get());
    } else {
        // Next to a plan figure the fact is formatted with a fresh currency that takes over only
        // the decimal places of the default one.
        auto bare = Currency::create();
        if (standard) {
            bare->setDecimalPlaces(standard->decimalPlaces());
        }
        valueText = CurrencyFormatter::stringShortFromDouble(value, bare.get());
    }
    return measurer->widthOfString(valueText, font) +
           (measurer->widthOfString(title, font) + 15 + measurer->widthOfString(planText, font) +
            10);
}

// Measures the same titles and sums that the header views show, so a change there has to be
// repeated here. The widest of the three is rounded up, 195.3 to 196, so that no text is cut by a
// fraction of a point.
void BudgetCollectionView::calcMaxWidthTitleAndSumHeader() {
    const double expense =
        widthHeader(planExpenseSum, factExpenseSum, upperLocalized("OutcomeTitle"));
    const double income = widthHeader(planIncomeSum, factIncomeSum, upperLocalized("IncomeTitle"));
    const double total = widthHeader(planIncomeSum - planExpenseSum, factIncomeSum - factExpenseSum,
                                     upperLocalized("InOutcomeTotalTitle"));
    const double widest = std::max({expense, income, total, 0.0});
    maxWidthTitleAndSumHeader_ = std::ceil(static_cast<float>(widest));
}

// Finds only the headers that are subviews at the moment; others get their settings when they are
// dequeued.
std::vector<std::shared_ptr<BudgetCollectionHeaderView>> BudgetCollectionView::headerSubviews()
    const {
    std::vector<std::shared_ptr<BudgetCollectionHeaderView>> headers;
    for (const auto& view : subviews()) {
        if (auto header = std::dynamic_pointer_cast<BudgetCollectionHeaderView>(view)) {
            headers.push_back(header);
        }
    }
    return headers;
}

// Updates the bar and the present headers in place but does not reload: tiles pick up the new type
// the next time they are set up, and headers the new shared width when they are next dequeued.
void BudgetCollectionView::setBudgetShowType(int64_t type) {
    budgetShowType_ = type;
    if (budgetShowTypeSegmentControl_) {
        budgetShowTypeSegmentControl_->setSelectedSegmentIndex(type);
    }
    for (const auto& header : headerSubviews()) {
        header->setBudgetShowType(type);
        header->setHeaderType(header->headerType());
        header->configureForSplitScreen();
    }
    calcMaxWidthTitleAndSumHeader();
}

void BudgetCollectionView::configureForSplitScreen() {
    configureItemSize();
    for (const auto& header : headerSubviews()) {
        header->configureForSplitScreen();
    }
    calcMaxWidthTitleAndSumHeader();
    // Comes last, so the tiles and headers made by the reload already use the new metrics and
    // width.
    reloadData();
}

// MARK: - top mask and theme

void BudgetCollectionView::createMask() {
    auto image = cg::Image::imageNamed("maskHideView");
    if (!image) {
        return;
    }
    const double height = image->size().height;
    // Done ahead of the early return below, so the constraint follows the image on each call: an
    // image 20 high gives 19.
    if (auto constraint = heightMaskCollectionViewConstraint_.lock()) {
        constraint->setConstant(height - 1);
    }
    if (!mask_) {
        mask_ = ui::create<ui::Layer>();
        mask_->setContents(image);
        mask_->setBorderWidth(1);
    }
    const fnd::Rect wanted(0, 0, frame().size.width, height);
    auto root = viewControllerView_.lock();
    auto additional = additionalMaskCollectionViewView_.lock();
    // The limit is the machine epsilon of a double, so this asks whether the root view's y is
    // anything but zero. A missing root counts as not moved.
    const bool rootMoved = root && std::fabs(root->frame().origin.y) >= 2.220446049250313e-16;
    // Skips cutting the backgrounds again only if the mask already has its size, the root has
    // moved off zero and the additional view stands where it was last painted. While the root is
    // missing or at zero, each call does the full work.
    if (mask_->frame() == wanted && rootMoved &&
        (!additional || additional->frame() == additionalSaveRect_)) {
        return;
    }
    mask_->setFrame(wanted);
    if (auto view = maskCollectionViewView_.lock()) {
        view->setBackgroundColor(backgroundColorCropRect(*view));
        view->layer()->setMask(mask_);
    }
    if (additional) {
        additional->setBackgroundColor(backgroundColorCropRect(*additional));
        // Remembered for the comparison above, which notices in this way that the additional view
        // has moved or changed its size.
        additionalSaveRect_ = additional->frame();
    }
}

// Cuts out the piece of the screen background that lies behind the view, so the view blends in
// with it. Without a background image, or if the cut fails, the colour is clear.
cg::Color BudgetCollectionView::backgroundColorCropRect(const ui::View& view) const {
    auto root = viewControllerView_.lock();
    auto parent = view.superview();
    fnd::Rect rect = parent ? parent->convertRectToView(view.frame(), root.get()) : view.frame();
    rect.origin.y += kScreenBackgroundOffset;
    auto background = UIImageOrvane::viewControllerBackgroundImage();
    if (!background) {
        return cg::Color::clear();
    }
    const double scale = background->scale();
    // The cut is made in pixels. For a view at y 100, 320 wide and 20 high, with a scale of 2, the
    // offset gives y = 164 and the rect becomes (0, 328, 640, 40).
    auto piece = background->imageByCroppingToPixelRect(
        fnd::Rect(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                  rect.size.height * scale));
    return piece ? cg::Color::patternImage(piece) : cg::Color::clear();
}

void BudgetCollectionView::applyTheme() {
    styleSegmentControl();
    // Dropping the layer makes createMask load the image again for the new theme. The fresh layer
    // does not have the wanted frame yet, so the early return there is not taken and the
    // backgrounds are cut anew as well.
    if (mask_) {
        mask_->removeFromSuperlayer();
        mask_.reset();
    }
    createMask();
    reloadData();
}

}  // namespace orv
