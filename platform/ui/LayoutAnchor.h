#pragma once

#include <memory>

#include "platform/ui/LayoutConstraint.h"

namespace ui {

// One attribute of one layout item, from which constraints are made. The
// three kinds (x-axis, y-axis, dimension) relate only to their own kind.
class LayoutAnchor {
public:
    LayoutAnchor(std::weak_ptr<Object> item, LayoutAttribute attribute)
        : item_(std::move(item)), attribute_(attribute) {}

    std::shared_ptr<Object> item() const { return item_.lock(); }
    LayoutAttribute attribute() const { return attribute_; }

protected:
    // this (relation) other × multiplier + constant; not activated.
    LayoutConstraintPtr relate(LayoutRelation relation, const LayoutAnchor* other,
                               double multiplier, double constant) const;

private:
    std::weak_ptr<Object> item_;
    LayoutAttribute attribute_;
};

// The anchors of positions on one axis (Axis is only a tag).
template <typename Axis>
class LayoutAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;

    LayoutConstraintPtr constraintEqualToAnchor(const LayoutAxisAnchor& other,
                                                double constant = 0) const {
        return relate(LayoutRelation::Equal, &other, 1, constant);
    }
    LayoutConstraintPtr constraintGreaterThanOrEqualToAnchor(const LayoutAxisAnchor& other,
                                                             double constant = 0) const {
        return relate(LayoutRelation::GreaterThanOrEqual, &other, 1, constant);
    }
    LayoutConstraintPtr constraintLessThanOrEqualToAnchor(const LayoutAxisAnchor& other,
                                                          double constant = 0) const {
        return relate(LayoutRelation::LessThanOrEqual, &other, 1, constant);
    }
};

struct HorizontalAxisTag {};
struct VerticalAxisTag {};
using LayoutXAxisAnchor = LayoutAxisAnchor<HorizontalAxisTag>;
using LayoutYAxisAnchor = LayoutAxisAnchor<VerticalAxisTag>;

// The anchors of widths and heights, which also relate to constants and to
// each other with a multiplier.
class LayoutDimension : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;

    LayoutConstraintPtr constraintEqualToConstant(double constant) const {
        return relate(LayoutRelation::Equal, nullptr, 1, constant);
    }
    LayoutConstraintPtr constraintGreaterThanOrEqualToConstant(double constant) const {
        return relate(LayoutRelation::GreaterThanOrEqual, nullptr, 1, constant);
    }
    LayoutConstraintPtr constraintLessThanOrEqualToConstant(double constant) const {
        return relate(LayoutRelation::LessThanOrEqual, nullptr, 1, constant);
    }
    LayoutConstraintPtr constraintEqualToAnchor(const LayoutDimension& other, double multiplier = 1,
                                                double constant = 0) const {
        return relate(LayoutRelation::Equal, &other, multiplier, constant);
    }
    LayoutConstraintPtr constraintGreaterThanOrEqualToAnchor(const LayoutDimension& other,
                                                             double multiplier = 1,
                                                             double constant = 0) const {
        return relate(LayoutRelation::GreaterThanOrEqual, &other, multiplier, constant);
    }
    LayoutConstraintPtr constraintLessThanOrEqualToAnchor(const LayoutDimension& other,
                                                          double multiplier = 1,
                                                          double constant = 0) const {
        return relate(LayoutRelation::LessThanOrEqual, &other, multiplier, constant);
    }
};

// The twelve anchors of a view or layout guide.
class LayoutAnchors {
public:
    explicit LayoutAnchors(std::weak_ptr<Object> item) : item_(std::move(item)) {}

    LayoutXAxisAnchor leadingAnchor() const { return {item_, LayoutAttribute::Leading}; }
    LayoutXAxisAnchor trailingAnchor() const { return {item_, LayoutAttribute::Trailing}; }
    LayoutXAxisAnchor leftAnchor() const { return {item_, LayoutAttribute::Left}; }
    LayoutXAxisAnchor rightAnchor() const { return {item_, LayoutAttribute::Right}; }
    LayoutXAxisAnchor centerXAnchor() const { return {item_, LayoutAttribute::CenterX}; }
    LayoutYAxisAnchor topAnchor() const { return {item_, LayoutAttribute::Top}; }
    LayoutYAxisAnchor bottomAnchor() const { return {item_, LayoutAttribute::Bottom}; }
    LayoutYAxisAnchor centerYAnchor() const { return {item_, LayoutAttribute::CenterY}; }
    LayoutYAxisAnchor firstBaselineAnchor() const {
        return {item_, LayoutAttribute::FirstBaseline};
    }
    LayoutYAxisAnchor lastBaselineAnchor() const { return {item_, LayoutAttribute::LastBaseline}; }
    LayoutDimension widthAnchor() const { return {item_, LayoutAttribute::Width}; }
    LayoutDimension heightAnchor() const { return {item_, LayoutAttribute::Height}; }

private:
    std::weak_ptr<Object> item_;
};

}  // namespace ui
