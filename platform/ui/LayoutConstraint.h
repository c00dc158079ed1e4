#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/Object.h"

namespace ui {

class View;

// The attributes a constraint relates, with the platform's values.
enum class LayoutAttribute : int64_t {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
    LastBaseline = 11,
    FirstBaseline = 12,
    LeftMargin = 13,
    RightMargin = 14,
    TopMargin = 15,
    BottomMargin = 16,
    LeadingMargin = 17,
    TrailingMargin = 18,
    CenterXWithinMargins = 19,
    CenterYWithinMargins = 20,
};

enum class LayoutRelation : int64_t { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

// Priorities from 1 to 1000; a required constraint must hold.
using LayoutPriority = double;
inline constexpr LayoutPriority kLayoutPriorityRequired = 1000;
inline constexpr LayoutPriority kLayoutPriorityDefaultHigh = 750;
inline constexpr LayoutPriority kLayoutPriorityDefaultLow = 250;
inline constexpr LayoutPriority kLayoutPriorityFittingSizeLevel = 50;

// Whether an attribute lies on the horizontal axis.
bool isHorizontalAttribute(LayoutAttribute attribute);

// A linear relation between attributes of two layout items (views or layout
// guides):  first.attribute  (relation)  second.attribute × multiplier + constant.
// Without a second item it relates the first to the constant alone.
//
// Items are held weakly. Active constraints are held by a view (the nearest
// common ancestor of their items, or the view given to addConstraint) and are
// laid out by that view's superviews and itself (see ConstraintLayout). The
// constant is observable under the key "constant". Subclasses are made with
// LayoutConstraint::make<T>(...) or ui::create<T>(...).
class LayoutConstraint : public Object, public fnd::KeyValueObservable {
public:
    LayoutConstraint(const std::shared_ptr<Object>& firstItem, LayoutAttribute firstAttribute,
                     LayoutRelation relation, const std::shared_ptr<Object>& secondItem,
                     LayoutAttribute secondAttribute, double multiplier, double constant);
    ~LayoutConstraint() override;

    // A new constraint of class T (LayoutConstraint or a subclass).
    template <typename T = LayoutConstraint>
    static std::shared_ptr<T> make(const std::shared_ptr<Object>& firstItem,
                                   LayoutAttribute firstAttribute, LayoutRelation relation,
                                   const std::shared_ptr<Object>& secondItem,
                                   LayoutAttribute secondAttribute, double multiplier,
                                   double constant) {
        return create<T>(firstItem, firstAttribute, relation, secondItem, secondAttribute,
                         multiplier, constant);
    }
    // The platform's factory name for the same.
    static std::shared_ptr<LayoutConstraint> constraintWithItem(
        const std::shared_ptr<Object>& firstItem, LayoutAttribute firstAttribute,
        LayoutRelation relation, const std::shared_ptr<Object>& secondItem,
        LayoutAttribute secondAttribute, double multiplier, double constant) {
        return make(firstItem, firstAttribute, relation, secondItem, secondAttribute, multiplier,
                    constant);
    }

    static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& list);
    static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& list);

    std::shared_ptr<Object> firstItem() const { return firstItem_.lock(); }
    std::shared_ptr<Object> secondItem() const { return secondItem_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    LayoutRelation relation() const { return relation_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    // Announces "constant" to key-value observers and relays out the items.
    virtual void setConstant(double constant);
    LayoutPriority priority() const { return priority_; }
    void setPriority(LayoutPriority priority);

    // Active while a view holds it.
    bool isActive() const { return !owner_.expired(); }
    // Activating adds it to the nearest common ancestor of its items; a
    // constraint whose items share no ancestor stays inactive (and says so
    // on the standard error in debug builds).
    void setActive(bool active);
    // The view that holds it, while active.
    std::shared_ptr<View> owningView() const { return owner_.lock(); }

    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // Whether the constraint relates `item` (as first or second item).
    bool involves(const Object* item) const;
    // Marks the views it places as needing layout.
    void setItemsNeedLayout() const;

    fnd::PropertyValue valueForKeyForObservation(const std::string& key) const override;

    std::string description() const override;

private:
    friend class View;

    std::weak_ptr<Object> firstItem_;
    std::weak_ptr<Object> secondItem_;
    LayoutAttribute firstAttribute_;
    LayoutAttribute secondAttribute_;
    LayoutRelation relation_;
    double multiplier_;
    double constant_;
    LayoutPriority priority_ = kLayoutPriorityRequired;
    std::weak_ptr<View> owner_;
    std::string identifier_;
};

using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

}  // namespace ui
