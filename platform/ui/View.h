#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ViewTypes.h"

namespace cg {
class Context;
}

namespace ui {

class ViewController;
class GestureRecognizer;
class Window;

// A rectangle of the interface: it draws itself through its layer, holds
// subviews (strongly; the superview link is weak), lays them out by
// autoresizing and constraints, and takes part in hit testing and the
// responder chain.
//
// Geometry, alpha, hidden, background colour and clipping live in the
// view's layer; the subviews' layers are sublayers of it. Make views with
// ui::create<T>(frame); overrides of the virtual hooks call the base first
// unless they replace its behaviour on purpose. Mutators are main-thread only.
class View : public Responder, public LayerDelegate, public LayoutItem {
public:
    // The size a view without an intrinsic size reports on that axis.
    static constexpr double kNoIntrinsicMetric = -1;

    explicit View(const fnd::Rect& frame = {});
    ~View() override;

    // MARK: geometry
    fnd::Rect frame() const;
    virtual void setFrame(const fnd::Rect& frame);
    fnd::Rect bounds() const;
    virtual void setBounds(const fnd::Rect& bounds);
    fnd::Point center() const;
    void setCenter(const fnd::Point& center);
    cg::AffineTransform transform() const;
    void setTransform(const cg::AffineTransform& transform);

    // MARK: appearance
    double alpha() const;
    void setAlpha(double alpha);
    bool isHidden() const;
    virtual void setHidden(bool hidden);
    std::optional<cg::Color> backgroundColor() const;
    virtual void setBackgroundColor(std::optional<cg::Color> color);
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    bool isOpaque() const;
    void setOpaque(bool opaque);
    // The view's own tint, else its superview's, else the system blue.
    cg::Color tintColor() const;
    // The tint set on this view itself (none: inherited).
    const std::optional<cg::Color>& ownTintColor() const { return tintColor_; }
    void setTintColor(std::optional<cg::Color> color);
    // Called when the tint this view shows changed (its own or an ancestor's).
    virtual void tintColorDidChange() {}
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(std::string identifier) {
        accessibilityIdentifier_ = std::move(identifier);
    }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }

    // The backing layer, and the same typed as its class.
    const std::shared_ptr<Layer>& layer() const;
    template <typename T>
    std::shared_ptr<T> layerAs() const {
        return std::dynamic_pointer_cast<T>(layer());
    }

    // MARK: direction
    SemanticContentAttribute semanticContentAttribute() const { return semanticContentAttribute_; }
    void setSemanticContentAttribute(SemanticContentAttribute attribute);
    // The direction for a semantic content attribute: forced ones answer
    // themselves, the others the environment's language direction.
    static UserInterfaceLayoutDirection userInterfaceLayoutDirectionForSemanticContentAttribute(
        SemanticContentAttribute attribute);
    // The direction of the nearest view up from this one (itself included) whose attribute
    // says one, else the environment's language direction. Kept with the tree, so asking
    // walks nothing.
    UserInterfaceLayoutDirection effectiveUserInterfaceLayoutDirection() const {
        return attributeDirection_ ? *attributeDirection_ : Environment::current().layoutDirection;
    }

    // MARK: tree
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The window the view is in (itself for a window), or null; null as well once that window
    // is being destroyed. Kept with the tree, so asking walks nothing.
    std::shared_ptr<Window> window() const { return window_.lock(); }
    void addSubview(const std::shared_ptr<View>& view);
    // At `index` among the subviews (clamped to the end).
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviewAtIndex(size_t index1, size_t index2);
    bool isDescendantOfView(const View* view) const;
    // The view itself or the first descendant, depth first, with the tag.
    std::shared_ptr<View> viewWithTag(int64_t tag) const;

    // The controller whose view this is (its root view), or null.
    std::shared_ptr<ViewController> owningViewController() const { return viewController_.lock(); }

    // Tree callbacks.
    virtual void didAddSubview(View& /*subview*/) {}
    virtual void willRemoveSubview(View& /*subview*/) {}
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}

    // MARK: layout
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Whether a view somewhere below this one may wait for layout or for its constraints'
    // update. It is set on every superview of such a view, so a layout pass descends only
    // into branches that hold one; a pass that passes a view sets it anew from the subviews.
    // It may stay set after the waiting view left (the next pass clears it), never the other
    // way round.
    bool subtreeNeedsLayout() const { return subtreeNeedsLayout_; }
    // Lays out now what needs it: this view's ancestors that wait for layout,
    // this view, and its subtree.
    void layoutIfNeeded();
    // Places the subviews: the default resolves the constraints of those
    // that use constraints (see ConstraintLayout). Never call it directly.
    virtual void layoutSubviews();

    // The size that fits `size` best; the current size by default.
    virtual fnd::Size sizeThatFits(const fnd::Size& size) const;
    // Resizes the view to sizeThatFits(its size), keeping its origin.
    void sizeToFit();
    // The natural size of the content; kNoIntrinsicMetric on an axis without one.
    virtual fnd::Size intrinsicContentSize() const;
    void invalidateIntrinsicContentSize();
    // invalidateIntrinsicContentSize() and setNeedsDisplay() together, for a
    // new content (a text) that changes both, finding the window once.
    void invalidateIntrinsicContentSizeAndDisplay();
    // The size the view's constraints give it, as small as they allow
    // (target zero) or as near `target` as they allow.
    fnd::Size systemLayoutSizeFittingSize(const fnd::Size& target);

    LayoutPriority contentHuggingPriorityForAxis(LayoutConstraintAxis axis) const;
    void setContentHuggingPriority(LayoutPriority priority, LayoutConstraintAxis axis);
    LayoutPriority contentCompressionResistancePriorityForAxis(LayoutConstraintAxis axis) const;
    void setContentCompressionResistancePriority(LayoutPriority priority,
                                                 LayoutConstraintAxis axis);

    AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(AutoresizingMask mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }
    // True (the default): the view is placed by its frame and autoresizing
    // mask; false: by constraints.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);

    // Margins (8 points on each side by default) and the safe area.
    const cg::EdgeInsets& layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(const cg::EdgeInsets& margins);
    virtual void layoutMarginsDidChange() {}
    bool preservesSuperviewLayoutMargins() const { return preservesSuperviewMargins_; }
    void setPreservesSuperviewLayoutMargins(bool preserves);
    bool insetsLayoutMarginsFromSafeArea() const { return insetsMarginsFromSafeArea_; }
    void setInsetsLayoutMarginsFromSafeArea(bool insets);
    // The margins the margins guide uses: the view's own, grown by the safe
    // area and by the superview's margins as the flags above say.
    cg::EdgeInsets effectiveLayoutMargins() const;
    // How far the window's safe area lies inside this view on each side.
    virtual cg::EdgeInsets safeAreaInsets() const;
    virtual void safeAreaInsetsDidChange() {}

    // MARK: constraints
    const std::vector<LayoutConstraintPtr>& constraints() const { return constraints_; }
    void addConstraint(const LayoutConstraintPtr& constraint);
    void addConstraints(const std::vector<LayoutConstraintPtr>& constraints);
    void removeConstraint(const LayoutConstraintPtr& constraint);
    void removeConstraints(const std::vector<LayoutConstraintPtr>& constraints);
    virtual void updateConstraints() {}
    void setNeedsUpdateConstraints();
    bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
    void updateConstraintsIfNeeded();

    // The anchors of LayoutItem, and the baselines.
    LayoutYAxisAnchor firstBaselineAnchor() const {
        return {layoutItem(), LayoutAttribute::FirstBaseline};
    }
    LayoutYAxisAnchor lastBaselineAnchor() const {
        return {layoutItem(), LayoutAttribute::LastBaseline};
    }

    // The view's guides: margins and safe area (made on first use), and
    // custom ones added to it.
    std::shared_ptr<LayoutGuide> layoutMarginsGuide() const;
    std::shared_ptr<LayoutGuide> safeAreaLayoutGuide() const;
    const std::vector<std::shared_ptr<LayoutGuide>>& layoutGuides() const { return guides_; }
    void addLayoutGuide(const std::shared_ptr<LayoutGuide>& guide);
    void removeLayoutGuide(const std::shared_ptr<LayoutGuide>& guide);

    // MARK: drawing
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const fnd::Rect& rect);
    // Draws the view's own content in its bounds' coordinates; nothing by default.
    virtual void draw(cg::Context& context, const fnd::Rect& rect);
    // Draws this view and its subtree into the current image context, in
    // `rect` of that context (see Renderer); false when there is none.
    bool drawViewHierarchyInRect(const fnd::Rect& rect, bool afterScreenUpdates);

    // MARK: coordinates (a null view means the window's coordinates)
    fnd::Point convertPointToView(const fnd::Point& point, const View* view) const;
    fnd::Point convertPointFromView(const fnd::Point& point, const View* view) const;
    fnd::Rect convertRectToView(const fnd::Rect& rect, const View* view) const;
    fnd::Rect convertRectFromView(const fnd::Rect& rect, const View* view) const;

    // MARK: hit testing and responders
    // The deepest visible, interactive descendant (or this view) under
    // `point`, given in this view's coordinates; null when none.
    virtual std::shared_ptr<View> hitTest(const fnd::Point& point);
    virtual bool pointInside(const fnd::Point& point) const;
    std::shared_ptr<Responder> nextResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    // Makes the first responder in this subtree resign (always when `force`).
    bool endEditing(bool force);

    // MARK: gestures
    // The recognisers attached to this view (it holds them; each knows its
    // view weakly), in the order added.
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return gestureRecognizers_;
    }
    // Attaches `recognizer` (taking it from the view it was attached to).
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    // Asked when a recogniser of this view would begin; false makes it fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer);

    // MARK: animation (the platform's class methods)
    static void animateWithDuration(double duration, double delay, AnimationOptions options,
                                    const Animation::Block& animations,
                                    Animation::Completion completion);
    static void animateWithDuration(double duration, const Animation::Block& animations,
                                    Animation::Completion completion);
    static void animateWithDuration(double duration, const Animation::Block& animations);
    // A spring: logged as kind "spring" with the damping ratio and velocity.
    static void animateWithDuration(double duration, double delay, double dampingRatio,
                                    double initialSpringVelocity, AnimationOptions options,
                                    const Animation::Block& animations,
                                    Animation::Completion completion);
    // Key frames: `animations` adds them with addKeyframeWithRelativeStartTime.
    static void animateKeyframesWithDuration(double duration, double delay,
                                             AnimationOptions options,
                                             const Animation::Block& animations,
                                             Animation::Completion completion);
    static void addKeyframeWithRelativeStartTime(double relativeStartTime, double relativeDuration,
                                                 const Animation::Block& animations);
    // A change of `view`'s content shown with the transition in `options`
    // (cross-dissolve, flips), logged as kind "transition".
    static void transitionWithView(const std::shared_ptr<View>& view, double duration,
                                   AnimationOptions options, const Animation::Block& animations,
                                   Animation::Completion completion);
    // Replaces `fromView` by `toView` in its superview with a transition;
    // with ShowHideTransitionViews it hides one and shows the other instead.
    static void transitionFromView(const std::shared_ptr<View>& fromView,
                                   const std::shared_ptr<View>& toView, double duration,
                                   AnimationOptions options, Animation::Completion completion);
    // The old begin/commit form (see Animation::beginAnimations).
    static void beginAnimations(std::string name);
    static void commitAnimations();
    static void setAnimationDuration(double duration);
    static void setAnimationDelay(double delay);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool begins);
    static void performWithoutAnimation(const Animation::Block& changes);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

    // MARK: dump
    // The lines this view shows in the tree dump of ui::testing; subclasses
    // add theirs after the base's.
    virtual void describeForDump(DumpAttributes& attributes) const;

protected:
    void buildParts() override;
    // The layer class of this view: a plain layer by default.
    virtual std::shared_ptr<Layer> makeLayer() const;

    std::weak_ptr<Object> layoutItem() const override { return self(); }

    // LayerDelegate
    void drawLayer(Layer& layer, cg::Context& context) override;
    void layerBoundsDidChange(Layer& layer, const fnd::Rect& oldBounds) override;

    // Resizes the subviews by their autoresizing masks after this view's
    // size changed from `oldSize`.
    void resizeSubviewsWithOldSize(const fnd::Size& oldSize);
    // Applies this view's own mask for its superview's change of size.
    void resizeWithOldSuperviewSize(const fnd::Size& oldSize);

private:
    friend class Window;
    friend class LayoutConstraint;
    friend class ViewController;

    void detachSubview(View& subview);
    void notifyWillMoveToWindow(Window* oldWindow, Window* newWindow);
    void notifyDidMoveToWindow();
    void propagateTintChange();
    // Sets the window of this view and of its subtree down to any window inside it (which is
    // its own), after the view moved to another window or out of every window.
    void setWindowInSubtree(const std::weak_ptr<Window>& window);
    // Takes the direction this view's attribute, else its superview's, says, and hands it down
    // as far as it changes anything.
    void updateAttributeDirection();
    void layoutSubtreeIfNeeded();
    // Whether a layout pass has anything to do at this view or below it.
    bool waitsForLayoutPass() const {
        return needsLayout_ || needsUpdateConstraints_ || subtreeNeedsLayout_;
    }
    // Marks the superviews, up to the first already marked, as holding a view that waits.
    void noteSubtreeNeedsLayout();

    std::shared_ptr<Layer> layer_;
    std::weak_ptr<ViewController> viewController_;
    fnd::Rect initialFrame_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;

    std::optional<cg::Color> tintColor_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    int64_t tag_ = 0;
    std::string accessibilityIdentifier_;
    std::string accessibilityLabel_;
    bool userInteractionEnabled_ = true;
    SemanticContentAttribute semanticContentAttribute_ = SemanticContentAttribute::Unspecified;
    // What window() and effectiveUserInterfaceLayoutDirection() answer from: the window the
    // superviews lead to (a window holds itself) and the direction the nearest attribute up the
    // tree says (none: the environment's). Every move, attribute change and superview's end
    // brings the subtree's copies up to date before any callback can read them.
    std::weak_ptr<Window> window_;
    std::optional<UserInterfaceLayoutDirection> attributeDirection_;
    bool isWindow_ = false;

    bool needsLayout_ = true;
    bool needsUpdateConstraints_ = false;
    bool subtreeNeedsLayout_ = false;
    AutoresizingMask autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    bool translatesMask_ = true;
    cg::EdgeInsets layoutMargins_{8, 8, 8, 8};
    bool preservesSuperviewMargins_ = false;
    bool insetsMarginsFromSafeArea_ = true;
    LayoutPriority huggingPriority_[2] = {kLayoutPriorityDefaultLow, kLayoutPriorityDefaultLow};
    LayoutPriority compressionPriority_[2] = {kLayoutPriorityDefaultHigh,
                                              kLayoutPriorityDefaultHigh};

    std::vector<LayoutConstraintPtr> constraints_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
    mutable std::shared_ptr<LayoutGuide> marginsGuide_;
    mutable std::shared_ptr<LayoutGuide> safeAreaGuide_;
    std::vector<std::shared_ptr<LayoutGuide>> guides_;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace ui
