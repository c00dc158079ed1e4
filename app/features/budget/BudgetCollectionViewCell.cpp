/*
 * Shows one budget as a small tile: a progress ring around an icon, a title, up to two amounts and
 * a currency badge. The builder stored by registerLayout creates the view tree, awakeFromNib sets
 * fonts and starts watching the icon's bounds, and then setBudgetItem or setAddStyle fills the
 * tile. Both fill methods record the icon size in a constraint and the ring's fill in
 * fillArcBackground_; layoutSubviews reads the first to place the icon, and applyLayoutAttributes
 * reads the second to undo the drop-target look. The stored budget decides whether a change of the
 * icon's bounds reloads a picture.
 */
#include "app/features/budget/BudgetCollectionViewCell.h"

#include <cmath>
#include <random>

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"
#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/kit/uikit/collections/CollectionViewDraggableLayoutAttributes.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIViewCopy.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

// At the default height the column adds up to 4 + 58 + 3 + 16 + 15 + 15 = 111 points, which leaves
// 3 spare of the 114. A change to one of these heights has to keep that sum within kTileHeight.
constexpr double kTileWidth = 90;
constexpr double kTileHeight = 114;
constexpr double kRingTop = 4;
constexpr double kRingSize = 58;
constexpr double kIconSize = 30;
constexpr double kTileTitleHeight = 16;
constexpr double kAmountHeight = 15;
constexpr double kBadgeHeight = 14;

// The icon view announces its "bounds", which the tile watches to size a custom picture.
class BudgetTileIconView : public ui::ImageView, public fnd::KeyValueObservable {
public:
    using ui::ImageView::ImageView;
    // The old bounds are read before the base class changes them, since announce compares the two.
    // A move without a change of bounds therefore stays silent.
    void setFrame(const fnd::Rect& frame) override {
        const fnd::Rect old = bounds();
        ui::ImageView::setFrame(frame);
        announce(old);
    }
    void setBounds(const fnd::Rect& bounds) override {
        const fnd::Rect old = this->bounds();
        ui::ImageView::setBounds(bounds);
        announce(old);
    }

private:
    // The notification carries empty values, so an observer has to read the new bounds from the
    // view itself.
    void announce(const fnd::Rect& old) {
        if (bounds() != old && hasObservers("bounds")) {
            didChangeValueForKey("bounds", fnd::PropertyValue(), fnd::PropertyValue());
        }
    }
};

uint32_t shakeRandom() {
    // Seeded once, on the first call; later calls continue the same sequence, so tiles that start
    // together draw different numbers.
    static std::mt19937 engine{std::random_device{}()};
    return static_cast<uint32_t>(engine());
}

cg::Color tint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

// Only kExpense takes the negative colour; every other flow type falls to the positive one.
cg::Color flowColor(const Categories& category) {
    return category.flowType() == Categories::kExpense ? UIColorOrvane::negativeValueColor()
                                                       : UIColorOrvane::positiveValueColor();
}

}  // namespace

BudgetCollectionViewCell::~BudgetCollectionViewCell() = default;

void BudgetCollectionViewCell::registerLayout() {
    // The order of the addSubview calls is the stacking order: the subcategory ring lies lowest,
    // the main ring above it, then the icon and labels, with the badge on top. iconImageView_ is
    // used elsewhere without a null check, so the builder must set it.
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) -> ui::Layouts::TopLevelObjects {
        auto cell =
            context.make<BudgetCollectionViewCell>(fnd::Rect(0, 0, kTileWidth, kTileHeight));
        auto body = context.make<ui::View>(cell->contentView()->bounds());
        body->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                  ui::Autoresizing::FlexibleHeight);
        cell->contentView()->addSubview(body);
        auto sub = BudgetArcRing::make(fnd::Rect(0, 0, kRingSize, kRingSize));
        sub->setAccessibilityIdentifier("subCategoryArc");
        body->addSubview(sub);
        auto ring = BudgetArcRing::make(fnd::Rect(0, 0, kRingSize, kRingSize));
        ring->setAccessibilityIdentifier("arcView");
        body->addSubview(ring);
        auto icon = context.make<BudgetTileIconView>(fnd::Rect(0, 0, kIconSize, kIconSize));
        icon->setAccessibilityIdentifier("iconImageView");
        body->addSubview(icon);
        auto title = context.make<ui::Label>();
        title->setTextAlignment(fnd::TextAlignment::Center);
        title->setAccessibilityIdentifier("titleLabel");
        body->addSubview(title);
        auto fact = context.make<ui::Label>();
        fact->setTextAlignment(fnd::TextAlignment::Center);
        fact->setAccessibilityIdentifier("factLabel");
        body->addSubview(fact);
        auto plan = context.make<ui::Label>();
        plan->setTextAlignment(fnd::TextAlignment::Center);
        plan->setAccessibilityIdentifier("planLabel");
        body->addSubview(plan);
        auto badge = context.make<ui::View>();
        badge->layer()->setCornerRadius(3);
        badge->setAccessibilityIdentifier("currencyBadge");
        auto code = context.make<ui::Label>();
        code->setTextAlignment(fnd::TextAlignment::Center);
        code->setAccessibilityIdentifier("currencyLabel");
        badge->addSubview(code);
        body->addSubview(badge);
        // This constant is the single record of the icon's side: setIconSize writes it and
        // layoutSubviews turns it into a frame.
        auto imageSize = icon->widthAnchor().constraintEqualToConstant(kIconSize);
        cell->iconImageView_ = icon;
        cell->titleLabel_ = title;
        cell->arcView_ = ring;
        cell->planLabel_ = plan;
        cell->factLabel_ = fact;
        cell->subCategoryArc_ = sub;
        cell->imageSizeConstraint_ = imageSize;
        cell->currencyLabel_ = code;
        cell->bodyView_ = body;
        // The attached list holds a shared pointer to the constraint, which keeps it alive as long
        // as the list exists.
        cell->attached<std::vector<std::shared_ptr<ui::LayoutConstraint>>>() = {imageSize};
        return {cell};
    });
}

void BudgetCollectionViewCell::awakeFromNib() {
    CollectionViewDraggableCell::awakeFromNib();
    const fnd::Font font = UIFontOrvane::categoryCellFont();
    if (auto title = titleLabel()) {
        title->setTextColor(tint());
        title->setFont(font);
    }
    // Monospaced digits give each figure the same width, so amounts line up from tile to tile.
    for (const auto& label : {planLabel(), factLabel()}) {
        if (label) {
            label->setFont(UIFontOrvane::monospacedDigitFont(font));
        }
    }
    if (auto code = currencyLabel()) {
        code->setFont(UIFontOrvane::budgetCurrencyFont());
    }
    if (auto constraint = imageSizeConstraint()) {
        // Taken before any fill method runs, because setIconSize later overwrites the constant
        // with the size of a custom picture. With the built-in layout the value is 30.
        defaultImageSize_ = constraint->constant();
    }
    // The cell owns the observer and the observer owns the callback, so capturing a strong pointer
    // here would form a cycle and the cell would never be freed.
    std::weak_ptr<BudgetCollectionViewCell> weak = self<BudgetCollectionViewCell>();
    // An icon view of another class does not announce its bounds, so in that case no observer is
    // set up.
    if (auto icon = std::dynamic_pointer_cast<BudgetTileIconView>(iconImageView_)) {
        iconObserver_ = KeyValueObserver::observeObject(icon, "bounds",
                                                        [weak](const KeyValueObserver::Change&) {
                                                            if (auto cell = weak.lock()) {
                                                                cell->iconBoundsChanged();
                                                            }
                                                        });
    }
    setDeleteButtonAlwaysVisible(true);
}

// True only when a budget with a category is set, the image is not a standard one and it has a
// name. It reads budgetInfo_, so the budget must be stored before this is asked.
bool BudgetCollectionViewCell::hasOwnPicture() const {
    auto category = budgetInfo_ ? budgetInfo_->category() : nullptr;
    return category && !category->isStandartImage() && !category->imageName().empty();
}

void BudgetCollectionViewCell::setIconSize(double size) {
    auto constraint = imageSizeConstraint();
    // Ends the loop that runs from here through layoutSubviews, the icon's setFrame and
    // iconBoundsChanged back to this method: the second pass arrives with the size already stored
    // and stops. Exact comparison of doubles works because the same value was written.
    if (!constraint || constraint->constant() == size) {
        return;
    }
    constraint->setConstant(size);
    setNeedsLayout();
    // Lays out at once, so that the icon has its new frame when the caller goes on to set an
    // image.
    layoutIfNeeded();
}

// Fetches the custom picture again at the size of the ring's inner disc. Tiles with a standard
// icon, and the add tile, which has no budget, leave here early.
void BudgetCollectionViewCell::iconBoundsChanged() {
    if (!budgetInfo_ || !hasOwnPicture()) {
        return;
    }
    auto ring = arcView();
    auto category = budgetInfo_->category();
    if (!ring || !category) {
        return;
    }
    // The disc's diameter is read from the ring next, so pending layout has to be applied to the
    // ring first.
    layoutIfNeeded();
    const double size = ring->diametrImageBackground();
    setIconSize(size);
    iconImageView_->setImage(category->arcImageForSize({size, size}, true));
}

void BudgetCollectionViewCell::setBudgetItem(const std::shared_ptr<BudgetInfo>& budget,
                                             bool editing, int64_t showType) {
    if (auto code = currencyLabel()) {
        code->setTextColor(UIColorOrvane::sumTextColor());
    }
    if (deleteButton()) {
        deleteButton()->setTintColor(UIColorOrvane::tintColor());
    }
    // Stored before the rest because hasOwnPicture and the bounds observer both read it. With a
    // null budget or no category the method stops just below, leaving title, ring, icon and
    // amounts as they were.
    budgetInfo_ = budget;
    auto category = budget ? budget->category() : nullptr;
    if (!category) {
        return;
    }
    const bool uncategorized = category->forUncategorized();
    const bool expense = category->flowType() == Categories::kExpense;
    if (auto title = titleLabel()) {
        title->setText(category->name());
        title->setTextColor(tint());
        title->setLineBreakMode(fnd::LineBreakMode::TruncatingTail);
    }
    auto ring = arcView();
    if (ring) {
        ring->setFillBorder(true);
        ring->setIsNegativeColor(expense);
        ring->setProcent(budget->progressValue());
    }
    setDeleteButtonAlwaysVisible(true);
    // The uncategorized tile gets no delete button, even while editing.
    setHasDeleteButton(editing && !uncategorized);
    // Dimming applies only while editing: to the uncategorized tile, and to a deleted category
    // without subcategories. A deleted category that still has subcategories stays at full
    // strength.
    const bool dimmed =
        editing && (uncategorized || (category->isDeleted() && !category->hasSubcategories()));
    if (auto body = bodyView()) {
        // The alpha of 1 is written explicitly, since a reused cell may still be dimmed from its
        // previous budget.
        body->setAlpha(dimmed ? kDimmedAlpha : 1);
    }
    // A picture of the user's own fills the ring's inner disc; a built-in
    // icon sits on the filled disc.
    double size = defaultImageSize_;
    bool fill = true;
    // Without a ring there is no disc to measure, so even a custom picture keeps the default size.
    if (hasOwnPicture() && ring) {
        layoutIfNeeded();
        size = ring->diametrImageBackground();
        fill = false;
    }
    if (ring) {
        ring->setFillBackground(fill);
        // Remembered because applyLayoutAttributes forces the fill on while the tile is a drop
        // target and needs this value to restore it.
        fillArcBackground_ = ring->fillBackground();
    }
    // Resizing can trigger iconBoundsChanged, which sets an image of its own, so this comes before
    // the setImage call below.
    setIconSize(size);
    // The application's own icons take the tile's tint below (the theme's, or the over-plan
    // colour).
    auto image = category->tintableArcImageForSize({size, size}, true);
    if (!image) {
        // Only kIncome takes the incoming picture; any other flow type gets the outgoing one.
        image = category->flowType() == Categories::kIncome
                    ? UIImageOrvane::defaultCategoryImageIn()
                    : UIImageOrvane::defaultCategoryImageOut();
    }
    iconImageView_->setImage(image);
    iconImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    iconImageView_->setTintColor(tint());
    // The comparison is strict: progress of exactly 1 keeps the theme tint, while 1.2 switches to
    // the flow colour. The uncategorized tile keeps the tint at any progress.
    if (ring && ring->procent() > 1 && !uncategorized) {
        iconImageView_->setTintColor(flowColor(*category));
    }
    auto plan = planLabel();
    auto fact = factLabel();
    // Planned amounts in the theme's secondary text colour, which reads on the screen's ground;
    // the tint faded to half does not.
    const cg::Color planColor = UIColorOrvane::budgetLightTextColor();
    if (plan) {
        plan->setTextColor(planColor);
        // Cleared first because only display type 0 writes a plan below; otherwise a reused cell
        // would show the previous budget's amount.
        plan->setText("");
    }
    if (fact) {
        fact->setTextColor(flowColor(*category));
    }
    // Amounts without a sign: a currency with only the budget's decimal places.
    auto bare = Currency::create();
    std::shared_ptr<Currency> standard =
        std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
    // The budget's own currency decides the decimal places, then the default currency; with
    // neither, the new currency keeps the places it was created with.
    if (budget->currency()) {
        bare->setDecimalPlaces(budget->currency()->decimalPlaces());
    } else if (standard) {
        bare->setDecimalPlaces(standard->decimalPlaces());
    }
    const bool always = AppWideSettings::alwaysDisplayDecimalFractionPartOnBudget();
    // A negative rollover can cancel the plan but not push it below zero: a plan of 100 with a
    // rollover of -130 counts as 0, not -30.
    const double planValue = std::max(0.0, budget->planSum() + budget->rolloverSum());
    const auto text = [&](double value) {
        return RoundingMethods::bankingRoundingString(value, bare.get(), always);
    };
    // Type 0 shows fact and plan, type 1 the fact alone, and any other value what is left, written
    // into the fact label. With a plan of 500, a rollover of 50 and a fact of 200, these give 200
    // and 550, 200, and 350.
    if (showType == 0) {
        if (plan && !uncategorized) {
            plan->setText(text(planValue));
        }
        if (fact) {
            fact->setText(text(budget->factSum()));
        }
    } else if (showType == 1) {
        if (fact) {
            fact->setText(text(budget->factSum()));
        }
    } else if (fact) {
        // The remainder is not clamped: with 550 planned and 600 spent it reads as minus 50. The
        // secondary colour replaces the flow colour set on this label above.
        fact->setText(text(planValue - budget->factSum()));
        fact->setTextColor(planColor);
    }
    if (auto sub = subCategoryArc()) {
        sub->setHidden(true);
    }
    auto code = currencyLabel();
    auto badge = code ? code->superview() : nullptr;
    // Currencies are compared by key. If either the budget's or the default currency is missing,
    // the tile does not count as foreign and the badge stays hidden.
    const bool foreign =
        budget->currency() && standard && budget->currency()->key() != standard->key();
    if (code) {
        code->setHidden(!foreign);
        code->setText(foreign ? budget->currency()->key() : "");
    }
    if (badge) {
        badge->setHidden(!foreign);
        if (foreign) {
            badge->setBackgroundColor(flowColor(*category));
            if (auto body = bodyView()) {
                // The badge overlaps the ring's lower right corner, so it has to be drawn above
                // it.
                body->bringSubviewToFront(badge.get());
            }
        }
    }
    // The badge's width depends on the code text just set, so its frame has to be worked out
    // again.
    setNeedsLayout();
}

// Turns the cell into the "add" tile, undoing whatever an earlier setBudgetItem left on a reused
// cell.
void BudgetCollectionViewCell::setAddStyle() {
    // Dropped first: with no budget, iconBoundsChanged returns at once and cannot replace the plus
    // sign with the previous category's picture when the icon is resized below.
    budgetInfo_.reset();
    if (auto body = bodyView()) {
        body->setAlpha(1);
    }
    if (auto image = cg::Image::imageNamed("plusIcon")) {
        // Template rendering discards the picture's own colours, so the tint set below is what
        // paints it.
        iconImageView_->setImage(
            image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    } else {
        iconImageView_->setImage(nullptr);
    }
    iconImageView_->setTintColor(tint());
    // Centred rather than scaled, so the plus sign keeps its own size inside the icon frame.
    iconImageView_->setContentMode(ui::ContentMode::Center);
    setIconSize(defaultImageSize_);
    layoutIfNeeded();
    if (auto title = titleLabel()) {
        title->setText(" ");
    }
    if (auto ring = arcView()) {
        ring->setFillBorder(true);
        ring->setFillBackground(false);
        ring->setProcent(0);
        ring->setIsNegativeColor(false);
        ring->setHidden(false);
        // Kept in step with the ring, so that the end of a drag restores the unfilled disc and not
        // the fill of an earlier budget.
        fillArcBackground_ = ring->fillBackground();
    }
    if (auto sub = subCategoryArc()) {
        sub->setHidden(true);
    }
    for (const auto& label : {planLabel(), factLabel()}) {
        if (label) {
            label->setText("");
        }
    }
    if (auto code = currencyLabel()) {
        code->setHidden(true);
        if (auto badge = code->superview()) {
            badge->setHidden(true);
        }
    }
    setHasDeleteButton(false);
}

void BudgetCollectionViewCell::applyLayoutAttributes(
    const ui::CollectionViewLayoutAttributes& attributes) {
    CollectionViewDraggableCell::applyLayoutAttributes(attributes);
    const auto* draggable = CollectionViewDraggableLayoutAttributes::of(attributes);
    // Attributes without drag information give a null pointer and count as not being a drop
    // target.
    const bool target = draggable && draggable->isDropTarget();
    auto ring = arcView();
    // As a drop target the tile shows an enlarged, filled ring with its icon, title, amounts and
    // delete button hidden. Each of these changes has its reverse in the other branch, because the
    // same cell receives attributes again once the drag moves on.
    if (target) {
        if (ring) {
            ring->setFillBackground(true);
            ring->setTransform(cg::AffineTransform::makeScale(kDropTargetScale, kDropTargetScale));
        }
        if (deleteButton()) {
            deleteButton()->setHidden(true);
        }
    } else {
        if (ring) {
            ring->setTransform(cg::AffineTransform::identity());
            ring->setFillBackground(fillArcBackground_);
        }
        updateDeletaButtonVisibility();
    }
    // The labels and the icon have different pointer types, so each is converted to a plain view
    // pointer to share one list.
    for (const std::shared_ptr<ui::View>& view :
         {std::shared_ptr<ui::View>(titleLabel()), std::shared_ptr<ui::View>(iconImageView_),
          std::shared_ptr<ui::View>(planLabel()), std::shared_ptr<ui::View>(factLabel())}) {
        if (view) {
            view->setHidden(target);
        }
    }
    if (auto code = currencyLabel()) {
        code->setTextColor(UIColorOrvane::sumTextColor());
    }
    setNeedsLayout();
}

void BudgetCollectionViewCell::updateLayout() {
    updateDeletaButtonVisibility();
}

void BudgetCollectionViewCell::startQuivering() {
    std::lock_guard<std::mutex> lock(shakeLock_);
    // An animation already under this key is left running, so repeated calls do not make the tile
    // jump. The lock covers both this check and the addition below, so two callers cannot both
    // pass it.
    if (layer()->animationForKey(kQuiveringKey)) {
        return;
    }
    auto animation = ui::BasicAnimation::animationWithKeyPath("transform.rotation");
    // The angles are in radians: about -1 degree to 3 degrees. Without autoreverse, each run
    // starts again from the first angle.
    animation->setFromValue(ui::AnimationValue(-0.0174533));
    animation->setToValue(ui::AnimationValue(0.0523599));
    animation->setAutoreverses(false);
    animation->setDuration(kShakeDuration);
    animation->setRepeatCount(kShakeRuns);
    // Puts tiles out of step with one another. The remainder 0 to 99 maps to offsets from -0.5 to
    // 0.49 seconds; 73, for example, gives 0.23.
    animation->setTimeOffset(static_cast<double>(shakeRandom() % 100) / 100.0 - 0.5);
    layer()->addAnimation(animation, kQuiveringKey);
}

void BudgetCollectionViewCell::stopQuivering() {
    std::lock_guard<std::mutex> lock(shakeLock_);
    layer()->removeAnimationForKey(kQuiveringKey);
}

// Makes stand-alone copies for a transition, keyed "image", "arcView", "title", "plan" and "fact".
// A ring or label that is missing has no entry, so callers must not count on every key.
std::map<std::string, std::shared_ptr<ui::View>>
BudgetCollectionViewCell::dictionaryForTransition() {
    std::map<std::string, std::shared_ptr<ui::View>> copies;
    const auto place = [](ui::View& copy, const ui::View& from) {
        UIViewCopy::copyMainPropertyFrom(copy, from);
        // Converting to a null view gives window coordinates, so the copies can be placed outside
        // the cell's own hierarchy. The frame is set after the properties are copied, so that
        // nothing copied can override it.
        copy.setFrame(from.convertRectToView(from.bounds(), nullptr));
    };
    {
        auto copy = ui::create<ui::ImageView>();
        place(*copy, *iconImageView_);
        copies["image"] = copy;
    }
    if (auto ring = arcView()) {
        auto copy = BudgetArcRing::make(ring->frame());
        // The ring has its own copy method for its properties, so it does not go through the place
        // helper.
        copy->copyMainPropertyFrom(*ring);
        copy->setFrame(ring->convertRectToView(ring->bounds(), nullptr));
        copies["arcView"] = copy;
    }
    const std::pair<const char*, std::shared_ptr<ui::Label>> labels[] = {
        {"title", titleLabel()}, {"plan", planLabel()}, {"fact", factLabel()}};
    for (const auto& [key, label] : labels) {
        if (label) {
            auto copy = ui::create<ui::Label>();
            place(*copy, *label);
            copies[key] = copy;
        }
    }
    return copies;
}

void BudgetCollectionViewCell::layoutSubviews() {
    CollectionViewDraggableCell::layoutSubviews();
    const fnd::Rect b = contentView()->bounds();
    // Rounding keeps the ring on a whole point: a width of 90 gives x = 16, and 91 gives 16.5,
    // rounded to 17.
    const fnd::Rect ringFrame(std::round((b.size.width - kRingSize) / 2), kRingTop, kRingSize,
                              kRingSize);
    // Bounds and centre, so that the drop-target scale stays about the middle.
    for (const auto& ring : {arcView(), subCategoryArc()}) {
        if (ring) {
            ring->setBounds(fnd::Rect(0, 0, kRingSize, kRingSize));
            ring->setCenter(
                fnd::Point(ringFrame.origin.x + kRingSize / 2, ringFrame.origin.y + kRingSize / 2));
        }
    }
    double size = defaultImageSize_;
    if (auto constraint = imageSizeConstraint()) {
        size = constraint->constant();
    }
    // Centres the icon in the ring; a side of 30 in a 90-point tile lands at x = 30, y = 18. A
    // changed size here is what notifies the bounds observer.
    iconImageView_->setFrame(fnd::Rect(ringFrame.origin.x + (kRingSize - size) / 2,
                                       ringFrame.origin.y + (kRingSize - size) / 2, size, size));
    // The rows follow from the ring's bottom edge: title at 65, fact at 81, plan at 96, ending at
    // 111. A missing label still takes up its row, so the others do not shift.
    double y = ringFrame.origin.y + kRingSize + 3;
    if (auto title = titleLabel()) {
        title->setFrame(fnd::Rect(0, y, b.size.width, kTileTitleHeight));
    }
    y += kTileTitleHeight;
    if (auto fact = factLabel()) {
        fact->setFrame(fnd::Rect(0, y, b.size.width, kAmountHeight));
    }
    y += kAmountHeight;
    if (auto plan = planLabel()) {
        plan->setFrame(fnd::Rect(0, y, b.size.width, kAmountHeight));
    }
    if (auto code = currencyLabel()) {
        // Three points of padding on each side, and never narrower than 24: a code 20 points wide
        // gives 26. The badge then starts at x = 54 and ends at 80, 6 points past the ring's right
        // edge, with its bottom level with the ring's at 62.
        const double width = std::max(24.0, code->intrinsicContentSize().width + 6);
        if (auto badge = code->superview()) {
            badge->setFrame(fnd::Rect(ringFrame.origin.x + kRingSize - width + 6,
                                      ringFrame.origin.y + kRingSize - kBadgeHeight, width,
                                      kBadgeHeight));
            // The label is a child of the badge, so it takes the badge's bounds, not its frame.
            code->setFrame(badge->bounds());
        }
    }
}

}  // namespace orv
