/*
 * Keeps a tree of layers with their model values and works out what is shown while those values
 * animate. An animated setter stores the new value at once, but first willChange records what is
 * shown as the start for the current animation group; presentation then blends from there to the
 * model value. Opacity and position also pass through changeValueForKey, whose returned action
 * adds a keyed animation after the store. Keyed animations are applied over the group blend. A
 * superlayer owns its sublayers and they link back weakly, so tree edits must update both sides.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Renderer.h"

namespace ui {

namespace {

// Progress is not clamped, so a value outside 0 to 1 lands beyond the ends: 10 to 20 at 1.2 gives
// 22.
double lerpValue(double from, double to, double progress) {
    return from + (to - from) * progress;
}

cg::Color lerpColor(const std::optional<cg::Color>& from, const std::optional<cg::Color>& to,
                    double progress) {
    // A missing colour fades as the other colour at alpha 0.
    cg::Color a = from.value_or(to.value_or(cg::Color()).colorWithAlphaComponent(0));
    // Derived from the settled `a`, so fading opaque red to no colour keeps the red channels and
    // lowers only alpha, to 0.5 halfway.
    cg::Color b = to.value_or(a.colorWithAlphaComponent(0));
    return cg::Color(
        lerpValue(a.red(), b.red(), progress), lerpValue(a.green(), b.green(), progress),
        lerpValue(a.blue(), b.blue(), progress), lerpValue(a.alpha(), b.alpha(), progress));
}

}  // namespace

Layer::~Layer() {
    // Sublayers outlive their parent only when someone else holds them;
    // their back links must not dangle then.
    for (const auto& sublayer : sublayers_) {
        sublayer->superlayer_.reset();
    }
}

// MARK: geometry

fnd::Rect Layer::frame() const {
    // The rectangle is laid around the anchor point, so the transform pivots there, and the bounds
    // origin plays no part. Bounds of 100 × 40 with anchor (0.5, 0.5) give (-50, -20, 100, 40); a
    // scale of 2 makes that (-100, -40, 200, 80) before the position is added.
    const fnd::Rect local(-anchorPoint_.x * bounds_.width(), -anchorPoint_.y * bounds_.height(),
                          bounds_.width(), bounds_.height());
    const fnd::Rect turned = transform_.isIdentity() ? local : transform_.apply(local);
    return cg::offsetBy(turned, position_.x, position_.y);
}

void Layer::setFrame(const fnd::Rect& frame) {
    const fnd::Rect standard = cg::standardized(frame);
    fnd::Size size = standard.size;
    // The scales are divisors below, so zero is kept out here. The absolute value keeps the size
    // positive for a mirrored layer: a frame 200 wide under a scale of -2 gives bounds 100 wide.
    if (transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0) {
        // Scaled (or plain): the bounds are the frame undone by the scale.
        size = {size.width / std::abs(transform_.a), size.height / std::abs(transform_.d)};
    } else {
        // Rotated: the frame cannot be met; keep the size, move the centre.
        size = bounds_.size;
    }
    // The bounds go first because the frame read next depends on the new size. The bounds origin
    // is kept, so a scrolled layer stays scrolled.
    setBounds(fnd::Rect(bounds_.origin.x, bounds_.origin.y, size.width, size.height));
    // Place the frame's origin where asked.
    const fnd::Rect placed = this->frame();
    // Moves the position by the gap between the asked origin and the present one, whatever the
    // anchor. With a present origin of (-50, -20) at position (0, 0), asking for (10, 10) gives
    // position (60, 30).
    setPosition({position_.x + standard.origin.x - placed.origin.x,
                 position_.y + standard.origin.y - placed.origin.y});
}

void Layer::setBounds(const fnd::Rect& bounds) {
    assertMainThread();
    if (bounds == bounds_) {
        return;
    }
    // Must come before the store: it records the old value as the start of the animation and as
    // what a cancelled interaction returns to. The same order holds in the other animated setters.
    willChange(Animated::Bounds);
    const fnd::Rect old = bounds_;
    bounds_ = bounds;
    boundsDidChange(old);
}

void Layer::boundsDidChange(const fnd::Rect& old) {
    // A change of origin alone, as in scrolling, does not ask for a redraw.
    if (needsDisplayOnBoundsChange_ && old.size != bounds_.size) {
        needsDisplay_ = true;
    }
    if (auto owner = delegate()) {
        owner->layerBoundsDidChange(*this, old);
    }
}

void Layer::setPosition(const fnd::Point& position) {
    assertMainThread();
    if (position == position_) {
        return;
    }
    // Prepared while the old value still stands, since the action captures its start from it. It
    // runs after the store because an animation without an end value heads for the model value.
    auto action = changeValueForKey("position");
    willChange(Animated::Position);
    position_ = position;
    if (action) {
        action();
    }
}

void Layer::setAnchorPoint(const fnd::Point& anchorPoint) {
    assertMainThread();
    // The position stays, so the frame moves: for a layer 100 wide at x 50, going from anchor 0.5
    // to 0 shifts the frame's left edge from 0 to 50.
    anchorPoint_ = anchorPoint;
}

void Layer::setAffineTransform(const cg::AffineTransform& transform) {
    assertMainThread();
    if (transform == transform_) {
        return;
    }
    willChange(Animated::Transform);
    transform_ = transform;
}

// MARK: visual attributes

void Layer::setOpacity(double opacity) {
    assertMainThread();
    // Setting the same value again returns before any action is made, so a running animation is
    // left undisturbed.
    if (opacity == opacity_) {
        return;
    }
    auto action = changeValueForKey("opacity");
    willChange(Animated::Opacity);
    opacity_ = opacity;
    if (action) {
        action();
    }
}

void Layer::setHidden(bool hidden) {
    assertMainThread();
    // Stored without willChange, so it takes effect at once even inside an animation block. The
    // other setters that skip willChange behave the same way.
    hidden_ = hidden;
}

void Layer::setBackgroundColor(std::optional<cg::Color> color) {
    assertMainThread();
    if (color == backgroundColor_) {
        return;
    }
    willChange(Animated::BackgroundColor);
    backgroundColor_ = std::move(color);
}

void Layer::setCornerRadius(double radius) {
    assertMainThread();
    if (radius == cornerRadius_) {
        return;
    }
    willChange(Animated::CornerRadius);
    cornerRadius_ = radius;
}

void Layer::setZPosition(double z) {
    assertMainThread();
    zPosition_ = z;
}

void Layer::setMasksToBounds(bool masks) {
    assertMainThread();
    masksToBounds_ = masks;
}

void Layer::setBorderColor(std::optional<cg::Color> color) {
    assertMainThread();
    borderColor_ = std::move(color);
}

void Layer::setBorderWidth(double width) {
    assertMainThread();
    if (width == borderWidth_) {
        return;
    }
    willChange(Animated::BorderWidth);
    borderWidth_ = width;
}

void Layer::setShadowColor(std::optional<cg::Color> color) {
    assertMainThread();
    shadowColor_ = std::move(color);
}

void Layer::setShadowOpacity(double opacity) {
    assertMainThread();
    shadowOpacity_ = opacity;
}

void Layer::setShadowRadius(double radius) {
    assertMainThread();
    shadowRadius_ = radius;
}

void Layer::setShadowOffset(const fnd::Size& offset) {
    assertMainThread();
    shadowOffset_ = offset;
}

void Layer::setShadowPath(std::optional<cg::Path> path) {
    assertMainThread();
    shadowPath_ = std::move(path);
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
    assertMainThread();
    // The mask is owned here but is not put in sublayers_, and its superlayer link is left alone.
    mask_ = std::move(mask);
}

void Layer::setOpaque(bool opaque) {
    assertMainThread();
    opaque_ = opaque;
}

void Layer::setShouldRasterize(bool rasterize) {
    assertMainThread();
    shouldRasterize_ = rasterize;
}

void Layer::setRasterizationScale(double scale) {
    assertMainThread();
    rasterizationScale_ = scale;
}

void Layer::setContentsScale(double scale) {
    assertMainThread();
    contentsScale_ = scale;
}

void Layer::setContents(std::shared_ptr<const cg::Image> image) {
    assertMainThread();
    contents_ = std::move(image);
}

// MARK: tree

void Layer::detachFromSuperlayer() {
    auto parent = superlayer_.lock();
    if (!parent) {
        // The parent is already gone; only the expired link is left to clear.
        superlayer_.reset();
        return;
    }
    auto& siblings = parent->sublayers_;
    auto found = std::find_if(siblings.begin(), siblings.end(),
                              [this](const auto& layer) { return layer.get() == this; });
    if (found != siblings.end()) {
        // This may drop the last owning reference to the layer, so callers hold one of their own
        // until the link below is reset.
        siblings.erase(found);
    }
    superlayer_.reset();
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
    insertSublayer(layer, sublayers_.size());
}

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, size_t index) {
    assertMainThread();
    if (!layer || layer.get() == this) {
        return;
    }
    // Keep the layer alive while it moves from its old place.
    std::shared_ptr<Layer> moving = layer;
    if (moving->superlayer().get() == this) {
        auto current = std::find(sublayers_.begin(), sublayers_.end(), moving);
        if (current != sublayers_.end() &&
            static_cast<size_t>(current - sublayers_.begin()) < index) {
            // Detaching shifts later siblings down by one. In [A, B, C], moving A to index 2,
            // before C, becomes index 1 in [B, C] and gives [B, A, C].
            --index;
        }
    }
    moving->detachFromSuperlayer();
    // Clamped after the detach, when the list has its final length, so an index past the end
    // appends.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), moving);
    // shared_from_this needs this layer to be owned by a shared_ptr already, so sublayers cannot
    // be added from a constructor.
    moving->superlayer_ = std::static_pointer_cast<Layer>(shared_from_this());
}

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
    auto found = std::find_if(sublayers_.begin(), sublayers_.end(),
                              [sibling](const auto& l) { return l.get() == sibling; });
    // An unknown sibling, or a layer placed relative to itself, falls back to the start of the
    // list; insertSublayerAbove falls back to the end.
    if (found == sublayers_.end() || layer.get() == sibling) {
        insertSublayer(layer, 0);
        return;
    }
    insertSublayer(layer, static_cast<size_t>(found - sublayers_.begin()));
}

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
    auto found = std::find_if(sublayers_.begin(), sublayers_.end(),
                              [sibling](const auto& l) { return l.get() == sibling; });
    if (found == sublayers_.end() || layer.get() == sibling) {
        addSublayer(layer);
        return;
    }
    insertSublayer(layer, static_cast<size_t>(found - sublayers_.begin()) + 1);
}

void Layer::replaceSublayer(const Layer* old, const std::shared_ptr<Layer>& layer) {
    auto found = std::find_if(sublayers_.begin(), sublayers_.end(),
                              [old](const auto& l) { return l.get() == old; });
    if (found == sublayers_.end()) {
        return;
    }
    const size_t index = static_cast<size_t>(found - sublayers_.begin());
    // Holds the old layer through its removal. The index was taken before that, and insertSublayer
    // corrects it if the new layer is an earlier sibling: replacing C by A in [A, B, C] gives [B,
    // A]. A null replacement only removes the old layer.
    std::shared_ptr<Layer> removed = *found;
    removed->removeFromSuperlayer();
    insertSublayer(layer, index);
}

void Layer::removeFromSuperlayer() {
    assertMainThread();
    // The caller may hold the only other reference through the superlayer.
    auto keep = std::static_pointer_cast<Layer>(shared_from_this());
    detachFromSuperlayer();
}

bool Layer::isDescendantOf(const Layer& ancestor) const {
    // The walk starts at the superlayer, so a layer is not its own descendant.
    for (auto layer = superlayer(); layer; layer = layer->superlayer()) {
        if (layer.get() == &ancestor) {
            return true;
        }
    }
    return false;
}

// MARK: drawing

void Layer::drawInContext(cg::Context& context) {
    if (auto owner = delegate()) {
        owner->drawLayer(*this, context);
    }
}

void Layer::renderInContext(cg::Context& context) {
    Renderer::renderLayer(*this, context);
}

// MARK: coordinates

cg::AffineTransform Layer::transformToSuperlayer() const {
    // The anchor in bounds coordinates, including the bounds origin, is moved to zero,
    // transformed, and then put at the position. With bounds (0, 100, 100, 40), a centred anchor
    // and position (50, 20), the point (0, 100) goes to (-50, -20) and then to (0, 0).
    const double ox = bounds_.origin.x + anchorPoint_.x * bounds_.width();
    const double oy = bounds_.origin.y + anchorPoint_.y * bounds_.height();
    return cg::AffineTransform::makeTranslation(-ox, -oy)
        .concatenating(transform_)
        .concatenating(cg::AffineTransform::makeTranslation(position_.x, position_.y));
}

fnd::Point Layer::convertPointToSuperlayer(const fnd::Point& point) const {
    return transformToSuperlayer().apply(point);
}

fnd::Rect Layer::convertRectToSuperlayer(const fnd::Rect& rect) const {
    return transformToSuperlayer().apply(rect);
}

fnd::Point Layer::convertPointFromSuperlayer(const fnd::Point& point) const {
    return transformToSuperlayer().inverted().apply(point);
}

namespace {

// This layer's coordinates to those of the root of its tree.
cg::AffineTransform transformToRoot(const Layer* layer) {
    // A null layer gives the identity, so it stands for the root's own coordinates. The root's
    // position and transform are not applied, as the walk stops where there is no superlayer.
    cg::AffineTransform transform;
    for (; layer != nullptr && layer->superlayer(); layer = layer->superlayer().get()) {
        transform = transform.concatenating(layer->transformToSuperlayer());
    }
    return transform;
}

}  // namespace

fnd::Point Layer::convertPoint(const fnd::Point& point, const Layer* toLayer) const {
    // Goes through the root's coordinates, so both layers need to be in the same tree for the
    // result to have meaning.
    const fnd::Point inRoot = transformToRoot(this).apply(point);
    return transformToRoot(toLayer).inverted().apply(inRoot);
}

fnd::Point Layer::convertPointFrom(const fnd::Point& point, const Layer* fromLayer) const {
    const fnd::Point inRoot = transformToRoot(fromLayer).apply(point);
    return transformToRoot(this).inverted().apply(inRoot);
}

fnd::Rect Layer::convertRect(const fnd::Rect& rect, const Layer* toLayer) const {
    // The transforms are joined before the rectangle is mapped, so opposite rotations cancel
    // instead of each being applied to a rectangle in turn.
    const auto transform = transformToRoot(this).concatenating(transformToRoot(toLayer).inverted());
    return transform.apply(rect);
}

fnd::Rect Layer::convertRectFrom(const fnd::Rect& rect, const Layer* fromLayer) const {
    const auto transform =
        transformToRoot(fromLayer).concatenating(transformToRoot(this).inverted());
    return transform.apply(rect);
}

bool Layer::containsPoint(const fnd::Point& point) const {
    return cg::contains(bounds_, point);
}

// MARK: animation

void Layer::willChange(Animated property) {
    auto group = Animation::current();
    if (!group) {
        return;
    }
    // Comes before the mode check, so an interaction can be cancelled even when its changes are
    // not timed.
    if (group->hold) {
        rememberForCancellation(*group->hold, property);
    }
    if (Animation::mode() != AnimationMode::Timed) {
        return;
    }
    const double time = Animation::now();
    auto existing = animations_.find(property);
    if (existing != animations_.end()) {
        if (existing->second.group == group) {
            // Changed twice in one block: it still moves from where it was.
            return;
        }
        const auto& old = *existing->second.group;
        // Only a group still running counts as interrupted; an entry whose time has passed is
        // simply replaced.
        if (time < old.beginTime + old.record.duration) {
            existing->second.group->interrupted = true;
        }
    }
    // Starts from what is shown now, so a move caught at 50 on its way from 0 to 100 goes on from
    // 50 without a jump. The right side is evaluated before the map entry is created or replaced,
    // which matters because presentation reads this map and dereferences every group in it.
    animations_[property] = PropertyAnimation{group, presentation(time)};
}

void Layer::rememberForCancellation(InteractiveHold& hold, Animated property) {
    // The closures hold the layer weakly, so a pending hold does not keep it alive. They capture
    // the model value rather than the shown one, and restore it through the setter so that its
    // usual notifications run.
    std::weak_ptr<Layer> weak = self<Layer>();
    std::function<void()> restore;
    switch (property) {
        case Animated::Bounds:
            restore = [weak, value = bounds_] {
                if (auto layer = weak.lock()) {
                    layer->setBounds(value);
                }
            };
            break;
        case Animated::Position:
            restore = [weak, value = position_] {
                if (auto layer = weak.lock()) {
                    layer->setPosition(value);
                }
            };
            break;
        case Animated::Transform:
            restore = [weak, value = transform_] {
                if (auto layer = weak.lock()) {
                    layer->setAffineTransform(value);
                }
            };
            break;
        case Animated::Opacity:
            restore = [weak, value = opacity_] {
                if (auto layer = weak.lock()) {
                    layer->setOpacity(value);
                }
            };
            break;
        case Animated::BackgroundColor:
            restore = [weak, value = backgroundColor_] {
                if (auto layer = weak.lock()) {
                    layer->setBackgroundColor(value);
                }
            };
            break;
        case Animated::CornerRadius:
            restore = [weak, value = cornerRadius_] {
                if (auto layer = weak.lock()) {
                    layer->setCornerRadius(value);
                }
            };
            break;
        case Animated::BorderWidth:
            restore = [weak, value = borderWidth_] {
                if (auto layer = weak.lock()) {
                    layer->setBorderWidth(value);
                }
            };
            break;
    }
    hold.rememberChange(this, static_cast<int>(property), std::move(restore));
}

LayerPresentation Layer::presentation(double time) const {
    LayerPresentation shown;
    shown.bounds = bounds_;
    shown.position = position_;
    shown.transform = transform_;
    shown.opacity = opacity_;
    shown.backgroundColor = backgroundColor_;
    shown.cornerRadius = cornerRadius_;
    shown.borderWidth = borderWidth_;
    // Finished entries are skipped, not erased; they stay in the map until the property animates
    // again or all animations are removed. The duration test also guards the division below.
    for (const auto& [property, animation] : animations_) {
        const auto& group = *animation.group;
        const double duration = group.record.duration;
        if (duration <= 0 || time >= group.beginTime + duration) {
            continue;
        }
        // Before the begin time, progress is held at 0 and the old value shows. With a begin time
        // of 2 and a duration of 0.5, time 2.25 gives 0.5.
        const double linear = std::max(0.0, (time - group.beginTime) / duration);
        const double p = Animation::ease(group.record.curve, linear);
        const auto& from = animation.from;
        switch (property) {
            case Animated::Bounds:
                shown.bounds = fnd::Rect(lerpValue(from.bounds.origin.x, bounds_.origin.x, p),
                                         lerpValue(from.bounds.origin.y, bounds_.origin.y, p),
                                         lerpValue(from.bounds.width(), bounds_.width(), p),
                                         lerpValue(from.bounds.height(), bounds_.height(), p));
                break;
            case Animated::Position:
                shown.position = {lerpValue(from.position.x, position_.x, p),
                                  lerpValue(from.position.y, position_.y, p)};
                break;
            case Animated::Transform: {
                // The matrix entries are blended one by one, without separating rotation from
                // scale: halfway from the identity to a scale of 3, a and d are 2.
                const auto& a = from.transform;
                const auto& b = transform_;
                shown.transform = {lerpValue(a.a, b.a, p),   lerpValue(a.b, b.b, p),
                                   lerpValue(a.c, b.c, p),   lerpValue(a.d, b.d, p),
                                   lerpValue(a.tx, b.tx, p), lerpValue(a.ty, b.ty, p)};
                break;
            }
            case Animated::Opacity:
                shown.opacity = lerpValue(from.opacity, opacity_, p);
                break;
            case Animated::BackgroundColor:
                // With no colour at either end the result stays empty instead of becoming a
                // transparent colour.
                if (from.backgroundColor || backgroundColor_) {
                    shown.backgroundColor = lerpColor(from.backgroundColor, backgroundColor_, p);
                }
                break;
            case Animated::CornerRadius:
                shown.cornerRadius = lerpValue(from.cornerRadius, cornerRadius_, p);
                break;
            case Animated::BorderWidth:
                shown.borderWidth = lerpValue(from.borderWidth, borderWidth_, p);
                break;
        }
    }
    // Applied last, so keyed animations win over the group blend. std::get throws on another type,
    // so an animation of "opacity" must carry doubles and one of "position" points.
    if (!explicit_.empty()) {
        if (auto value = presentationValueForKey("opacity", time)) {
            shown.opacity = std::get<double>(*value);
        }
        if (auto value = presentationValueForKey("position", time)) {
            shown.position = std::get<fnd::Point>(*value);
        }
    }
    return shown;
}

bool Layer::hasRunningAnimations(double time) const {
    // Times are compared because a non-empty map proves nothing: finished group entries remain in
    // it.
    return std::any_of(animations_.begin(), animations_.end(), [time](const auto& entry) {
        const auto& group = *entry.second.group;
        return time < group.beginTime + group.record.duration;
    }) || std::any_of(explicit_.begin(), explicit_.end(), [time](const auto& entry) {
        return time < entry.animation->beginTime() + entry.animation->duration();
    });
}

void Layer::removeAllAnimations() {
    animations_.clear();
    while (!explicit_.empty()) {
        // Removing one by one lets each delegate hear of its stop. The key passed refers into the
        // entry being removed, so removeAnimationForKey must not read it after moving that entry
        // out.
        removeAnimationForKey(explicit_.front().key);
    }
}

// MARK: explicit animations

namespace {

// Tells the delegate (when it is still there) that `animation` stopped.
void postStop(std::shared_ptr<BasicAnimation> animation, std::function<void()> tracked,
              bool finished) {
    // Queued so that the delegate is not called in the middle of the removal. `tracked` runs after
    // it, and also when there is no delegate, so that a transaction tracking the animation is
    // still told.
    fnd::DispatchQueue::main().async([animation, tracked, finished] {
        if (auto delegate = animation->delegate()) {
            delegate->animationDidStop(*animation, finished);
        }
        if (tracked) {
            tracked();
        }
    });
}

}  // namespace

namespace {
// Set while an implicit action (a property change's default animation) is
// being added.
bool layerAddsImplicitAction = false;
}  // namespace

void Layer::addAnimation(const std::shared_ptr<BasicAnimation>& animation,
                         const std::string& key) {
    assertMainThread();
    if (!animation) {
        return;
    }
    // The layer runs its own copy, so later changes to the caller's object have no effect, and
    // delegates receive the copy.
    auto added = std::make_shared<BasicAnimation>(*animation);
    if (added->duration() <= 0) {
        added->setDuration(Transaction::animationDuration());
    }
    const double time = Animation::now();
    if (!added->fromValue()) {
        // Read before the old animation under this key is removed, so a replacement starts from
        // where its predecessor had got to. For a key path the layer has no value for, it stays
        // empty.
        added->setFromValue(presentationValueForKey(added->keyPath(), time));
    }
    added->setBeginTime(time);
    removeAnimationForKey(key);
    const bool endless = added->repeatsForever();
    // An endless animation never ends a transaction that would wait for it.
    explicit_.push_back(
        ExplicitAnimation{key, added, endless ? nullptr : Transaction::trackAnimation()});
    if (!layerAddsImplicitAction) {
        AnimationRecord record;
        record.kind = "layer";
        record.name = key;
        record.duration = added->duration();
        record.options = (added->autoreverses() ? AnimationOption::Autoreverse : 0) |
                         (added->repeatCount() != 0 ? AnimationOption::Repeat : 0);
        record.animated = Animation::areAnimationsEnabled();
        AnimationLog::shared().add(std::move(record));
    }

    std::weak_ptr<Layer> weak = self<Layer>();
    // Ends `added` when it is still the one under `key`.
    auto finish = [weak, key, added] {
        auto layer = weak.lock();
        if (!layer) {
            return;
        }
        auto& list = layer->explicit_;
        // Matched by object, not by key: if the animation was replaced, its late timer finds
        // nothing and leaves the successor running. The removal has already queued the stop.
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const auto& entry) { return entry.animation == added; });
        if (found == list.end()) {
            return;
        }
        // Taken out before the erase destroys the entry. The erase comes before the callbacks, so
        // a delegate may add or remove animations without disturbing this iterator.
        auto tracked = std::move(found->tracked);
        list.erase(found);
        if (auto delegate = added->delegate()) {
            delegate->animationDidStop(*added, true);
        }
        if (tracked) {
            tracked();
        }
    };
    auto start = [weak, added] {
        auto layer = weak.lock();
        // An animation removed before this block runs gets no start, only the unfinished stop that
        // its removal queued.
        if (!layer || !layer->animationIsAttached(*added)) {
            return false;
        }
        if (auto delegate = added->delegate()) {
            delegate->animationDidStart(*added);
        }
        return true;
    };
    if (endless) {
        // Runs until removed.
        fnd::DispatchQueue::main().async([start] { start(); });
        return;
    }
    if (Animation::mode() == AnimationMode::Immediate) {
        // The stop is queued behind the starts of everything added in the
        // same turn, so a delegate hears all starts before the first stop.
        fnd::DispatchQueue::main().async([start, finish] {
            if (start()) {
                fnd::DispatchQueue::main().async(finish);
            }
        });
        return;
    }
    fnd::DispatchQueue::main().async([start] { start(); });
    // Waits for activeDuration, the same limit after which presentationValueForKey returns to the
    // model value.
    fnd::DispatchQueue::main().asyncAfter(added->activeDuration(), finish);
}

bool Layer::animationIsAttached(const BasicAnimation& animation) const {
    return std::any_of(explicit_.begin(), explicit_.end(),
                       [&](const auto& entry) { return entry.animation.get() == &animation; });
}

void Layer::removeAnimationForKey(const std::string& key) {
    auto found = std::find_if(explicit_.begin(), explicit_.end(),
                              [&](const auto& entry) { return entry.key == key; });
    if (found == explicit_.end()) {
        return;
    }
    // Moved out first, because the erase would destroy the animation and its callback before they
    // could be handed on.
    ExplicitAnimation removed = std::move(*found);
    explicit_.erase(found);
    postStop(std::move(removed.animation), std::move(removed.tracked), false);
}

std::shared_ptr<BasicAnimation> Layer::animationForKey(const std::string& key) const {
    for (const auto& entry : explicit_) {
        if (entry.key == key) {
            // This is the layer's own copy, not the object given to addAnimation, so changing it
            // changes the running animation.
            return entry.animation;
        }
    }
    return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& entry : explicit_) {
        keys.push_back(entry.key);
    }
    return keys;
}

std::optional<AnimationValue> Layer::valueForKey(const std::string& key) const {
    // Only these two keys have values. An animation of another key path still gets its start and
    // stop calls, but changes nothing shown.
    if (key == "opacity") {
        return opacity_;
    }
    if (key == "position") {
        return position_;
    }
    return std::nullopt;
}

void Layer::setValueForKey(const std::string& key, const AnimationValue& value) {
    // An unknown key or a value of the wrong type is ignored.
    if (key == "opacity" && std::holds_alternative<double>(value)) {
        setOpacity(std::get<double>(value));
    } else if (key == "position" && std::holds_alternative<fnd::Point>(value)) {
        setPosition(std::get<fnd::Point>(value));
    }
}

std::optional<AnimationValue> Layer::presentationValueForKey(const std::string& key,
                                                             double time) const {
    auto model = valueForKey(key);
    if (!model) {
        return std::nullopt;
    }
    // Newest first: the latest animation of the key path decides alone, and older ones are not
    // mixed in.
    for (auto it = explicit_.rbegin(); it != explicit_.rend(); ++it) {
        const BasicAnimation& animation = *it->animation;
        if (animation.keyPath() != key) {
            continue;
        }
        const AnimationValue to = animation.toValue().value_or(*model);
        // Without timing, the end value shows for as long as the animation is attached.
        if (Animation::mode() == AnimationMode::Immediate) {
            return to;
        }
        const double duration = animation.duration();
        const double elapsed = time - animation.beginTime();
        if (duration <= 0 || elapsed >= animation.activeDuration()) {
            // Over: the layer shows its own value again.
            return model;
        }
        // Where in its cycle (there, and back when autoreversing) it is.
        const double cycle = duration * (animation.autoreverses() ? 2 : 1);
        double local = std::fmod(elapsed + animation.timeOffset(), cycle);
        // std::fmod keeps the sign of its first argument, so a negative time offset can give a
        // negative result: -0.5 in a cycle of 2 becomes 1.5.
        if (local < 0) {
            local += cycle;
        }
        // The second half of an autoreversing cycle runs backwards. With a duration of 2 the cycle
        // is 4, so local time 1 gives 0.5 on the way out and 3 gives 0.5 on the way back.
        const double linear = local <= duration ? local / duration : (cycle - local) / duration;
        const AnimationValue from = animation.fromValue().value_or(*model);
        return interpolate(from, to, applyTiming(animation.timingFunction(), linear));
    }
    return model;
}

std::function<void()> Layer::changeValueForKey(const std::string& key) {
    // Comes before the early returns, so the layer is redrawn even when actions are disabled.
    if (needsDisplayForKey(key)) {
        setNeedsDisplay();
    }
    // A layer still being made (changing its own values in its constructor) is owned by no
    // one yet: no one can see it move, and it cannot run an animation of its own.
    if (Transaction::disableActions() || weak_from_this().expired()) {
        return nullptr;
    }
    // As on the platform: the delegate is asked first (an answer, even "no action", is final),
    // then the layer's own actions, then the default animation.
    std::optional<std::shared_ptr<BasicAnimation>> answer;
    if (auto owner = delegate()) {
        answer = owner->actionForLayer(*this, key);
    }
    std::shared_ptr<BasicAnimation> action;
    if (answer) {
        // An answer holding null means no animation, while an empty answer lets the search go on.
        action = *answer;
    } else if (auto found = actions_.find(key); found != actions_.end()) {
        action = found->second;
    } else {
        action = BasicAnimation::animationWithKeyPath(key);
    }
    if (!action) {
        return nullptr;
    }
    // In immediate mode the new value shows at once: only an action with a
    // delegate to tell is worth running.
    if (Animation::mode() == AnimationMode::Immediate && !action->delegate()) {
        return nullptr;
    }
    auto from = presentationValueForKey(key);
    // The closure holds a bare `this`, so the setter must run it before returning and not keep it.
    return [this, key, action, from] {
        // Copied because the action may be shared through actions_ or the delegate; the key path
        // and start value set here belong to this change alone.
        auto animation = std::make_shared<BasicAnimation>(*action);
        animation->setKeyPath(key);
        if (!animation->fromValue()) {
            animation->setFromValue(from);
        }
        // Implicit actions are not logged: only animations asked for by key.
        layerAddsImplicitAction = true;
        // Using the property name as the key makes each new change replace the previous implicit
        // animation. The flag is read during this call and not by the queued blocks, so it can be
        // reset straight after.
        addAnimation(animation, key);
        layerAddsImplicitAction = false;
    };
}

}  // namespace ui
