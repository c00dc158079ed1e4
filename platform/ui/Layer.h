#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Object.h"

namespace cg {
class Context;
}

namespace ui {

class Layer;

// What a layer asks of the view that owns it.
class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    // Draws the layer's own content (a view's draw()).
    virtual void drawLayer(Layer& layer, cg::Context& context) = 0;
    // The layer's bounds changed (a view lays out and resizes its subviews).
    virtual void layerBoundsDidChange(Layer& layer, const fnd::Rect& oldBounds) = 0;
    // The action for a change of `key`: none to let the layer take its
    // default, a null animation for no action. A view's layer animates only
    // inside animation blocks, so views answer no action.
    virtual std::optional<std::shared_ptr<BasicAnimation>> actionForLayer(Layer& /*layer*/,
                                                                          const std::string& /*key*/) {
        return std::shared_ptr<BasicAnimation>();
    }
};

// The animatable values of a layer as they show at one moment.
struct LayerPresentation {
    fnd::Rect bounds;
    fnd::Point position;
    cg::AffineTransform transform;
    double opacity = 1;
    std::optional<cg::Color> backgroundColor;
    double cornerRadius = 0;
    double borderWidth = 0;
};

// A rectangle of content with a geometry of its own (bounds, position,
// anchor point, transform), visual attributes and sublayers; every view is
// backed by one, and the views' subviews are backed by its sublayers.
//
// Layers hold their sublayers strongly and their superlayer and delegate
// weakly. Mutators are main-thread only. In timed animation mode, changes
// made inside an animation block are presented moving from their old values
// (see presentation()); the properties themselves always read the new value.
class Layer : public Object {
public:
    Layer() = default;
    ~Layer() override;

    // Geometry. The frame is derived: the bounds' size around the anchor
    // point placed at the position, through the transform.
    fnd::Rect frame() const;
    void setFrame(const fnd::Rect& frame);
    const fnd::Rect& bounds() const { return bounds_; }
    void setBounds(const fnd::Rect& bounds);
    const fnd::Point& position() const { return position_; }
    void setPosition(const fnd::Point& position);
    // In unit coordinates of the bounds; (0.5, 0.5) by default.
    const fnd::Point& anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(const fnd::Point& anchorPoint);
    const cg::AffineTransform& affineTransform() const { return transform_; }
    void setAffineTransform(const cg::AffineTransform& transform);

    // Visual attributes.
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const std::optional<cg::Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<cg::Color> color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    // Opaque black by default; none draws no border.
    const std::optional<cg::Color>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<cg::Color> color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    const std::optional<cg::Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<cg::Color> color);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius);
    // (0, -3) by default, as on the platform.
    const fnd::Size& shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(const fnd::Size& offset);
    const std::optional<cg::Path>& shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<cg::Path> path);
    // A layer whose alpha masks this one (in this layer's coordinates).
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    bool shouldRasterize() const { return shouldRasterize_; }
    void setShouldRasterize(bool rasterize);
    double rasterizationScale() const { return rasterizationScale_; }
    void setRasterizationScale(double scale);
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale);
    // A picture shown stretched over the bounds, under the drawn content.
    const std::shared_ptr<const cg::Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<const cg::Image> image);
    // Sublayers draw in the order of their z positions (equal ones in the
    // order of the sublayers).
    double zPosition() const { return zPosition_; }
    void setZPosition(double z);
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // The tree.
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    // At `index` among the sublayers (clamped to the end).
    void insertSublayer(const std::shared_ptr<Layer>& layer, size_t index);
    void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void replaceSublayer(const Layer* old, const std::shared_ptr<Layer>& layer);
    void removeFromSuperlayer();
    bool isDescendantOf(const Layer& ancestor) const;

    // The view that owns this layer, when it is a view's layer.
    std::shared_ptr<LayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LayerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Drawing. needsDisplay is advisory: renders always draw afresh.
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    void displayIfNeeded() { needsDisplay_ = false; }
    bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
    void setNeedsDisplayOnBoundsChange(bool needs) { needsDisplayOnBoundsChange_ = needs; }
    // Draws the layer's own content in its bounds' coordinates: the
    // delegate's drawing by default; shape and text layers draw themselves.
    virtual void drawInContext(cg::Context& context);
    // Renders the layer and its sublayers into `context`, in this layer's
    // coordinates (see Renderer).
    void renderInContext(cg::Context& context);

    // Coordinates.
    fnd::Point convertPointToSuperlayer(const fnd::Point& point) const;
    fnd::Rect convertRectToSuperlayer(const fnd::Rect& rect) const;
    fnd::Point convertPointFromSuperlayer(const fnd::Point& point) const;
    // Through the common ancestor; `layer` null means the root of this tree.
    fnd::Point convertPoint(const fnd::Point& point, const Layer* toLayer) const;
    fnd::Point convertPointFrom(const fnd::Point& point, const Layer* fromLayer) const;
    fnd::Rect convertRect(const fnd::Rect& rect, const Layer* toLayer) const;
    fnd::Rect convertRectFrom(const fnd::Rect& rect, const Layer* fromLayer) const;
    // The transform from this layer's coordinates to its superlayer's.
    cg::AffineTransform transformToSuperlayer() const;
    bool containsPoint(const fnd::Point& point) const;

    // The animatable values as they show at `time` (Animation::now() seconds).
    LayerPresentation presentation(double time) const;
    LayerPresentation presentation() const { return presentation(Animation::now()); }
    // Whether some property is still moving at `time`.
    bool hasRunningAnimations(double time) const;
    // Ends every animation: block animations at once, explicit ones telling
    // their delegates they did not finish.
    void removeAllAnimations();

    // Explicit animations (see BasicAnimation). Adding one under a key
    // replaces the one there (which stops unfinished). A copy is kept,
    // given the open transaction's duration when it has none and the
    // presented value as start when it has none. Its delegate hears of the
    // start on the next run-loop turn and of the stop as it ends: in
    // immediate mode on that same turn (the end values show at once), in
    // timed mode after the duration on fnd::Clock.
    void addAnimation(const std::shared_ptr<BasicAnimation>& animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    std::shared_ptr<BasicAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

    // Animatable values by key: "opacity" and "position" here; subclasses
    // add theirs (shape layers "path", "strokeStart", "strokeEnd"; others
    // their own numbers). None for a key the layer does not know.
    virtual std::optional<AnimationValue> valueForKey(const std::string& key) const;
    virtual void setValueForKey(const std::string& key, const AnimationValue& value);
    // The value shown for `key` at `time`: moved by the latest explicit
    // animation of that key path while it runs, else the layer's own.
    std::optional<AnimationValue> presentationValueForKey(const std::string& key,
                                                          double time) const;
    std::optional<AnimationValue> presentationValueForKey(const std::string& key) const {
        return presentationValueForKey(key, Animation::now());
    }
    // Whether a change of `key` asks for the layer to be drawn again.
    virtual bool needsDisplayForKey(const std::string& /*key*/) const { return false; }

    // Implicit actions of layers that no view owns: a change of an animatable
    // key runs the delegate's answer when it gives one (a null one for none),
    // else the entry for the key here (likewise), else a default animation
    // over the transaction's duration, unless the open transaction disables
    // actions.
    const std::map<std::string, std::shared_ptr<BasicAnimation>>& actions() const {
        return actions_;
    }
    void setActions(std::map<std::string, std::shared_ptr<BasicAnimation>> actions) {
        actions_ = std::move(actions);
    }

protected:
    // Setters of animatable keys call this before storing a new value, and
    // call the answer (when set) after storing it: it starts the implicit
    // action from the value shown before the change.
    std::function<void()> changeValueForKey(const std::string& key);

private:
    enum class Animated {
        Bounds,
        Position,
        Transform,
        Opacity,
        BackgroundColor,
        CornerRadius,
        BorderWidth
    };
    struct PropertyAnimation {
        std::shared_ptr<Animation::Group> group;
        LayerPresentation from;
    };
    // Starts `property` moving from its present value when a timed animation
    // block is making this change; call before storing the new value.
    void willChange(Animated property);
    // Lets the interactive transition driving `group` put `property` back
    // as it is now, should the user cancel it.
    void rememberForCancellation(InteractiveHold& hold, Animated property);
    void boundsDidChange(const fnd::Rect& old);
    void detachFromSuperlayer();
    bool animationIsAttached(const BasicAnimation& animation) const;

    fnd::Rect bounds_;
    fnd::Point position_;
    fnd::Point anchorPoint_{0.5, 0.5};
    cg::AffineTransform transform_;
    double opacity_ = 1;
    bool hidden_ = false;
    std::optional<cg::Color> backgroundColor_;
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    std::optional<cg::Color> borderColor_ = cg::Color::black();
    double borderWidth_ = 0;
    std::optional<cg::Color> shadowColor_ = cg::Color::black();
    double shadowOpacity_ = 0;
    double shadowRadius_ = 3;
    fnd::Size shadowOffset_{0, -3};
    std::optional<cg::Path> shadowPath_;
    std::shared_ptr<Layer> mask_;
    bool opaque_ = false;
    bool shouldRasterize_ = false;
    double rasterizationScale_ = 1;
    double contentsScale_ = 1;
    std::shared_ptr<const cg::Image> contents_;
    std::string name_;

    std::weak_ptr<Layer> superlayer_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::weak_ptr<LayerDelegate> delegate_;
    bool needsDisplay_ = false;
    bool needsDisplayOnBoundsChange_ = false;
    std::map<Animated, PropertyAnimation> animations_;

    struct ExplicitAnimation {
        std::string key;
        std::shared_ptr<BasicAnimation> animation;
        std::function<void()> tracked;
    };
    // Explicit animations in the order they were added.
    std::vector<ExplicitAnimation> explicit_;
    std::map<std::string, std::shared_ptr<BasicAnimation>> actions_;
    double zPosition_ = 0;
};

}  // namespace ui
