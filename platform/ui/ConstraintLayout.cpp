/*
 * Lays out a container's subviews and custom guides by turning constraints and intrinsic sizes
 * into linear relations for a ConstraintResolver. A LayoutPass is built for one call and goes
 * through a fixed order: addUnknowns makes the variables, addRelations writes relations over them,
 * solve finds values, and these are then read. An ordinary layout treats the container's size as
 * given and writes frames back with apply; a fitting pass makes that size unknown as well and only
 * returns it. Whatever the pass does not place enters the relations as constants taken from its
 * present position.
 */
#include "platform/ui/ConstraintLayout.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/ConstraintResolver.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/View.h"

namespace ui {
namespace {

using Term = ConstraintResolver::Term;

// A linear expression over the resolver's unknowns.
struct Expr {
    // May name the same variable more than once: plus() appends terms without merging them.
    std::vector<Term> terms;
    double constant = 0;

    static Expr value(double v) { return Expr{{}, v}; }
    static Expr variable(size_t index) { return Expr{{{index, 1.0}}, 0}; }
    // Adds the other expression scaled by the factor, constant included: (x + 10).plus(w + 4, 0.5)
    // gives x + 0.5w + 12. A factor of -1 subtracts.
    Expr plus(const Expr& other, double factor = 1) const {
        Expr out = *this;
        for (const auto& term : other.terms) {
            out.terms.push_back({term.variable, term.coefficient * factor});
        }
        out.constant += other.constant * factor;
        return out;
    }
    Expr plus(double v) const {
        Expr out = *this;
        out.constant += v;
        return out;
    }
};

// An item's rectangle in the container's coordinates, with the view whose
// margins its margin attributes use (none for guides). The margins are read
// only when a margin attribute asks for them: reading them converts the
// safe area up to the window.
struct Box {
    Expr minX;
    Expr width;
    Expr minY;
    Expr height;
    const View* marginsOf = nullptr;

    cg::EdgeInsets margins() const {
        return marginsOf ? marginsOf->effectiveLayoutMargins() : cg::EdgeInsets();
    }
};

// One item placed by the pass: a subview or a custom guide.
struct Placed {
    // Exactly one of view and guide is set, and apply() branches on which.
    std::shared_ptr<View> view;
    std::shared_ptr<LayoutGuide> guide;
    // These four are the resolver's variable indexes, not coordinates; the solved numbers come
    // from resolver_.value().
    size_t x = 0;
    size_t w = 0;
    size_t y = 0;
    size_t h = 0;
};

class LayoutPass {
public:
    LayoutPass(View& container, bool fitting) : container_(container), fitting_(fitting) {
        rightToLeft_ = container.effectiveUserInterfaceLayoutDirection() ==
                       UserInterfaceLayoutDirection::RightToLeft;
    }

    // Makes unknowns for the container (when fitting) and its placed items.
    void addUnknowns(const fnd::Size& target) {
        const fnd::Rect bounds = container_.bounds();
        if (fitting_) {
            containerWidth_ = resolver_.addVariable(target.width);
            containerHeight_ = resolver_.addVariable(target.height);
        }
        for (const auto& sub : container_.subviews()) {
            // A view that still follows its autoresizing mask gets no unknowns. Constraints may
            // name it, but they see its current frame as constants and cannot move it.
            if (sub->translatesAutoresizingMaskIntoConstraints()) {
                continue;
            }
            // The present frame is handed to the resolver with the new variables.
            addPlaced(sub, nullptr, sub->frame());
        }
        auto addGuides = [&](View& owner, const fnd::Point& origin) {
            for (const auto& guide : owner.layoutGuides()) {
                const fnd::Rect frame = cg::offsetBy(guide->layoutFrame(), origin.x, origin.y);
                addPlaced(nullptr, guide, frame);
            }
        };
        addGuides(container_, {bounds.origin.x, bounds.origin.y});
        // The count is fixed before the loop because addGuides appends to placed_. The view is
        // copied out of the vector for the same reason: growing it would invalidate a reference to
        // the element.
        for (size_t i = 0, n = placed_.size(); i < n; ++i) {
            if (auto view = placed_[i].view) {
                const fnd::Rect f = view->frame();
                // Turns the owner's coordinates into the container's. With the owner's frame at y
                // = 20 and its bounds scrolled to 100, the shift is -80, so a guide at 110 in the
                // owner lies at 30 in the container.
                addGuides(*view, {f.origin.x - view->bounds().origin.x,
                                  f.origin.y - view->bounds().origin.y});
            }
        }
    }

    // When fitting there is always something to solve, namely the container's own size.
    bool hasPlacedItems() const { return !placed_.empty() || fitting_; }

    // Adds every constraint that concerns the placed items (or, when
    // fitting, the container) and the intrinsic sizes.
    void addRelations(const fnd::Size& target) {
        // A constraint is held by one view at a time (adding it to another
        // moves it), and each holder below is visited once, so no constraint
        // comes twice.
        auto consider = [&](const View& holder) {
            for (const auto& constraint : holder.constraints()) {
                if (concerns(*constraint)) {
                    addConstraint(*constraint);
                }
            }
        };
        consider(container_);
        for (const auto& sub : container_.subviews()) {
            consider(*sub);
        }
        // Constraints held further up can also name the placed items. A fitting pass leaves them
        // out, so the size comes from the view, its direct subviews and the target, not from where
        // the view now sits.
        if (!fitting_) {
            for (auto holder = container_.superview(); holder; holder = holder->superview()) {
                consider(*holder);
            }
        }
        for (const auto& item : placed_) {
            if (item.view) {
                addIntrinsic(*item.view, Expr::variable(item.w), Expr::variable(item.h));
            }
        }
        if (fitting_) {
            addIntrinsic(container_, Expr::variable(containerWidth_),
                         Expr::variable(containerHeight_));
            // Reads as width - target.width = 0. Its priority makes the target a wish: relations
            // with a higher priority can push the size away from it.
            resolver_.addRelation({{containerWidth_, 1}}, -target.width,
                                  ConstraintResolver::Relation::Equal,
                                  kLayoutPriorityFittingSizeLevel);
            resolver_.addRelation({{containerHeight_, 1}}, -target.height,
                                  ConstraintResolver::Relation::Equal,
                                  kLayoutPriorityFittingSizeLevel);
        }
    }

    void solve() { resolver_.solve(); }

    // Moves the placed items to their resolved frames.
    void apply() {
        for (const auto& item : placed_) {
            // Sizes are cut off at zero, since relations that cannot all be met may solve to a
            // negative width or height.
            const fnd::Rect frame(resolver_.value(item.x), resolver_.value(item.y),
                                  std::max(0.0, resolver_.value(item.w)),
                                  std::max(0.0, resolver_.value(item.h)));
            if (item.view) {
                // An unchanged frame is not set again, which spares the view whatever setFrame
                // sets off.
                if (item.view->frame() != frame) {
                    item.view->setFrame(frame);
                }
                continue;
            }
            // A guide's frame is kept in its owner's coordinates.
            auto owner = item.guide->owningView();
            fnd::Point origin{container_.bounds().origin.x, container_.bounds().origin.y};
            if (owner && owner.get() != &container_) {
                // This must be the owner's new frame. It is, because addUnknowns places the views
                // ahead of the guides and this loop keeps that order, so the owner has already
                // been moved.
                const fnd::Rect f = owner->frame();
                origin = {f.origin.x - owner->bounds().origin.x,
                          f.origin.y - owner->bounds().origin.y};
            }
            item.guide->setCustomFrame(cg::offsetBy(frame, -origin.x, -origin.y));
        }
    }

    // Valid only for a fitting pass after solve(); otherwise the two indexes were never assigned.
    fnd::Size fittedSize() const {
        return {std::max(0.0, resolver_.value(containerWidth_)),
                std::max(0.0, resolver_.value(containerHeight_))};
    }

private:
    void addPlaced(std::shared_ptr<View> view, std::shared_ptr<LayoutGuide> guide,
                   const fnd::Rect& frame) {
        Placed item;
        item.view = std::move(view);
        item.guide = std::move(guide);
        item.x = resolver_.addVariable(frame.origin.x);
        item.w = resolver_.addVariable(frame.width());
        item.y = resolver_.addVariable(frame.origin.y);
        item.h = resolver_.addVariable(frame.height());
        // Both kinds are keyed by their Object address, the type in which constraints hand over
        // their items, so lookups compare like with like.
        const Object* key = item.view ? static_cast<const Object*>(item.view.get())
                                      : static_cast<const Object*>(item.guide.get());
        // Has to come before push_back, while the size still equals the index the new item will
        // get.
        index_[key] = placed_.size();
        placed_.push_back(std::move(item));
    }

    // The pointer goes into placed_ and lasts until the next addPlaced, so it should not be held
    // while unknowns are still being made. A null item is simply not found.
    const Placed* placedItem(const Object* item) const {
        auto found = index_.find(item);
        return found == index_.end() ? nullptr : &placed_[found->second];
    }

    // Whether the constraint relates something this pass places.
    bool concerns(const LayoutConstraint& constraint) const {
        // One moving side is enough. With none, the relation would hold nothing but constants and
        // the resolver could change nothing about it.
        return movesWithPass(constraint.firstItem().get()) ||
               movesWithPass(constraint.secondItem().get());
    }

    // Whether the item is placed by this pass, is the container being fitted,
    // or is a margins or safe-area guide of one of those (it moves with its
    // view). The answer for an item not placed itself is kept for the pass:
    // the ancestors' constraints name the same views and guides many times.
    bool movesWithPass(const Object* item) const {
        if (!item) {
            return false;
        }
        if (placedItem(item) || (fitting_ && item == &container_)) {
            return true;
        }
        auto known = others_.find(item);
        if (known != others_.end()) {
            return known->second;
        }
        bool moves = false;
        if (const auto* guide = dynamic_cast<const LayoutGuide*>(item)) {
            const auto owner = guide->owningView();
            // A custom guide of a placed view is an item in its own right and was found above, so
            // only the other kinds take their answer from the owner. When fitting, a guide of the
            // container counts whatever its kind.
            moves = (guide->kind() != LayoutGuide::Kind::Custom && placedItem(owner.get())) ||
                    (fitting_ && owner && owner.get() == &container_);
        }
        // The answer depends on placed_, so it stays correct only because no item is added once
        // relations are being written.
        others_.emplace(item, moves);
        return moves;
    }

    // Yields variables for a placed view and constants for the rest, which lets the callers build
    // relations without knowing which they got.
    Box boxOfView(const View& view) const {
        if (const Placed* item = placedItem(&view)) {
            return {Expr::variable(item->x), Expr::variable(item->w), Expr::variable(item->y),
                    Expr::variable(item->h), &view};
        }
        if (&view == &container_) {
            const fnd::Rect b = view.bounds();
            Box box{Expr::value(b.origin.x), Expr::value(b.width()), Expr::value(b.origin.y),
                    Expr::value(b.height()), &view};
            if (fitting_) {
                // When fitting, the container starts at zero whatever its bounds origin, and only
                // its size is unknown.
                box.minX = Expr::value(0);
                box.minY = Expr::value(0);
                box.width = Expr::variable(containerWidth_);
                box.height = Expr::variable(containerHeight_);
            }
            return box;
        }
        // Anywhere else in the tree: where it is now.
        const fnd::Rect r = view.convertRectToView(view.bounds(), &container_);
        return {Expr::value(r.origin.x), Expr::value(r.width()), Expr::value(r.origin.y),
                Expr::value(r.height()), &view};
    }

    Box boxOfItem(const std::shared_ptr<Object>& item) const {
        if (auto view = std::dynamic_pointer_cast<View>(item)) {
            return boxOfView(*view);
        }
        auto guide = std::dynamic_pointer_cast<LayoutGuide>(item);
        if (!guide) {
            // An empty box has no terms and zero constants, so its attributes all become 0. A
            // guide without an owner is treated likewise.
            return {};
        }
        if (const Placed* placed = placedItem(guide.get())) {
            return {Expr::variable(placed->x), Expr::variable(placed->w), Expr::variable(placed->y),
                    Expr::variable(placed->h), nullptr};
        }
        auto owner = guide->owningView();
        if (!owner) {
            return {};
        }
        // Margins and safe-area guides: the owner's box, inset.
        const cg::EdgeInsets inset = guide->insetsInOwningView();
        Box box = boxOfView(*owner);
        // With a left inset of 8 and horizontal() of 16, a box from x to x + w becomes one from x
        // + 8 to x + w - 8. It keeps the owner's variables, so the guide moves with its view.
        box.minX = box.minX.plus(inset.left);
        box.minY = box.minY.plus(inset.top);
        box.width = box.width.plus(-inset.horizontal());
        box.height = box.height.plus(-inset.vertical());
        // The insets are already applied. Margin attributes of a guide therefore add nothing and
        // equal its plain edges.
        box.marginsOf = nullptr;
        return box;
    }

    Expr attributeOf(const Box& box, LayoutAttribute attribute) const {
        // Right to left, leading and trailing positions count from the right
        // (negated), so that constants and multipliers run from the leading
        // edge as they do from the left one.
        const Expr none;
        auto right = [&] { return box.minX.plus(box.width); };
        auto bottom = [&] { return box.minY.plus(box.height); };
        switch (attribute) {
            case LayoutAttribute::Left:
                return box.minX;
            case LayoutAttribute::Right:
                return right();
            case LayoutAttribute::Leading:
                // For a container 320 wide, "leading = container leading + 10" becomes -(x + w) =
                // -320 + 10, so the item's right edge lands at 310, ten points in from the right.
                return rightToLeft_ ? none.plus(right(), -1) : box.minX;
            case LayoutAttribute::Trailing:
                return rightToLeft_ ? none.plus(box.minX, -1) : right();
            case LayoutAttribute::Width:
                return box.width;
            case LayoutAttribute::CenterX:
                return box.minX.plus(box.width, 0.5);
            case LayoutAttribute::Top:
            // Baselines are taken as the box's edges here: the first is the top and the last is
            // the bottom.
            case LayoutAttribute::FirstBaseline:
                return box.minY;
            case LayoutAttribute::Bottom:
            case LayoutAttribute::LastBaseline:
                return bottom();
            case LayoutAttribute::Height:
                return box.height;
            case LayoutAttribute::CenterY:
                return box.minY.plus(box.height, 0.5);
            case LayoutAttribute::NotAnAttribute:
                return Expr::value(0);
            default:
                break;
        }
        // The margin attributes.
        const cg::EdgeInsets m = box.margins();
        auto leftMargin = [&] { return box.minX.plus(m.left); };
        auto rightMargin = [&] { return right().plus(-m.right); };
        switch (attribute) {
            case LayoutAttribute::LeftMargin:
                return leftMargin();
            case LayoutAttribute::RightMargin:
                return rightMargin();
            case LayoutAttribute::LeadingMargin:
                return rightToLeft_ ? none.plus(rightMargin(), -1) : leftMargin();
            case LayoutAttribute::TrailingMargin:
                return rightToLeft_ ? none.plus(leftMargin(), -1) : rightMargin();
            case LayoutAttribute::TopMargin:
                return box.minY.plus(m.top);
            case LayoutAttribute::BottomMargin:
                return bottom().plus(-m.bottom);
            case LayoutAttribute::CenterXWithinMargins:
                // Half the width plus half the difference of the margins. With 20 on the left and
                // 10 on the right the offset is 20 - 15 = 5, giving x + 0.5w + 5.
                return box.minX.plus(m.left + (m.left + m.right) * -0.5).plus(box.width, 0.5);
            case LayoutAttribute::CenterYWithinMargins:
                return box.minY.plus(m.top + (m.top + m.bottom) * -0.5).plus(box.height, 0.5);
            default:
                break;
        }
        return Expr::value(0);
    }

    // Moves everything to one side, compared with zero: first - multiplier × second - constant.
    // "Width = 2 × height + 10" becomes w - 2h - 10 = 0. Without a first item or attribute nothing
    // is added.
    void addConstraint(const LayoutConstraint& constraint) {
        auto first = constraint.firstItem();
        if (!first || constraint.firstAttribute() == LayoutAttribute::NotAnAttribute) {
            return;
        }
        Expr relation = attributeOf(boxOfItem(first), constraint.firstAttribute());
        // Without a second item or attribute the multiplier plays no part, and the first attribute
        // is compared with the constant alone.
        if (auto second = constraint.secondItem();
            second && constraint.secondAttribute() != LayoutAttribute::NotAnAttribute) {
            relation = relation.plus(attributeOf(boxOfItem(second), constraint.secondAttribute()),
                                     -constraint.multiplier());
        }
        relation = relation.plus(-constraint.constant());
        // The relation is cast by number, so the constraint's relation enum and the resolver's
        // must keep matching values.
        resolver_.addRelation(relation.terms, relation.constant,
                              static_cast<ConstraintResolver::Relation>(constraint.relation()),
                              constraint.priority());
    }

    // States the natural size as two inequalities with separate priorities, so growing and
    // shrinking can be resisted unequally. For a natural width of 50, hugging gives w - 50 <= 0
    // and compression resistance w - 50 >= 0.
    void addIntrinsic(const View& view, const Expr& width, const Expr& height) {
        const fnd::Size intrinsic = view.intrinsicContentSize();
        auto add = [&](const Expr& size, double natural, LayoutConstraintAxis axis) {
            // A view may have a natural size along one axis only; the other then gets no relation
            // and is left to the constraints.
            if (natural == View::kNoIntrinsicMetric) {
                return;
            }
            const Expr difference = size.plus(-natural);
            resolver_.addRelation(difference.terms, difference.constant,
                                  ConstraintResolver::Relation::LessThanOrEqual,
                                  view.contentHuggingPriorityForAxis(axis));
            resolver_.addRelation(difference.terms, difference.constant,
                                  ConstraintResolver::Relation::GreaterThanOrEqual,
                                  view.contentCompressionResistancePriorityForAxis(axis));
        };
        add(width, intrinsic.width, LayoutConstraintAxis::Horizontal);
        add(height, intrinsic.height, LayoutConstraintAxis::Vertical);
    }

    View& container_;
    bool fitting_;
    bool rightToLeft_ = false;
    ConstraintResolver resolver_;
    // Assigned only when fitting. An ordinary layout leaves both at 0 and must not read them,
    // because that number does not stand for the container there.
    size_t containerWidth_ = 0;
    size_t containerHeight_ = 0;
    std::vector<Placed> placed_;
    std::unordered_map<const Object*, size_t> index_;
    mutable std::unordered_map<const Object*, bool> others_;
};

}  // namespace

void ConstraintLayout::layoutSubviewsOf(View& container) {
    LayoutPass pass(container, false);
    pass.addUnknowns({});
    // Leaves before addRelations, which would otherwise go through the constraints of the
    // container, its subviews and its ancestors for nothing.
    if (!pass.hasPlacedItems()) {
        return;
    }
    pass.addRelations({});
    pass.solve();
    pass.apply();
}

// Leaves out apply(), so measuring a view does not set the frames of its subviews or guides.
fnd::Size ConstraintLayout::fittingSizeOf(View& view, const fnd::Size& target) {
    LayoutPass pass(view, true);
    pass.addUnknowns(target);
    pass.addRelations(target);
    pass.solve();
    return pass.fittedSize();
}

}  // namespace ui
