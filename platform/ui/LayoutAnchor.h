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

// Something constraints can relate (a view or a layout guide), with the
// anchors of its attributes.
class LayoutItem {
public:
    virtual ~LayoutItem() = default;

    LayoutXAxisAnchor leadingAnchor() const { return {layoutItem(), LayoutAttribute::Leading}; }
    LayoutXAxisAnchor trailingAnchor() const { return {layoutItem(), LayoutAttribute::Trailing}; }
    LayoutXAxisAnchor leftAnchor() const { return {layoutItem(), LayoutAttribute::Left}; }
    LayoutXAxisAnchor rightAnchor() const { return {layoutItem(), LayoutAttribute::Right}; }
    LayoutXAxisAnchor centerXAnchor() const { return {layoutItem(), LayoutAttribute::CenterX}; }
    LayoutYAxisAnchor topAnchor() const { return {layoutItem(), LayoutAttribute::Top}; }
    LayoutYAxisAnchor bottomAnchor() const { return {layoutItem(), LayoutAttribute::Bottom}; }
    LayoutYAxisAnchor centerYAnchor() const { return {layoutItem(), LayoutAttribute::CenterY}; }
    LayoutDimension widthAnchor() const { return {layoutItem(), LayoutAttribute::Width}; }
    LayoutDimension heightAnchor() const { return {layoutItem(), LayoutAttribute::Height}; }

protected:
    // The object constraints made from these anchors hold (weakly).
    virtual std::weak_ptr<Object> layoutItem() const = 0;
};

}  // namespace ui
