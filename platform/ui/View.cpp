/*
 * Implements the view tree on top of layers: geometry and visual properties such as alpha live in
 * the view's layer, while the view holds the tree, constraints, guides, gestures and layout flags.
 * Inserting or removing a subview updates the subview list, the layer order, the stored window and
 * the inherited direction together, with the move callbacks sent around those changes. Layout
 * requests mark a view and its superviews and ask the window for a pass, which walks down the
 * marked branches. Animations are handed to Animation as records. Changes to the tree belong on
 * the main thread.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ConstraintLayout.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

// Responder has no file of its own that is always linked; it registers here.
namespace {

// The system's default tint: the blue of buttons and links.
const cg::Color kDefaultTintColor(0, 122.0 / 255.0, 1, 1);

// Whether the subtree of `root` (itself included) holds `view`.
bool subtreeHolds(const View& root, const Object* object) {
    // Compares identity only, so the object may be of a type other than View, and null matches
    // nothing.
    if (&root == object) {
        return true;
    }
    for (const auto& sub : root.subviews()) {
        if (subtreeHolds(*sub, object)) {
            return true;
        }
    }
    return false;
}

// Whether `item` (a view or guide) lies in the subtree of `root`.
bool subtreeHoldsItem(const View& root, const std::shared_ptr<Object>& item) {
    if (!item) {
        return false;
    }
    if (auto guide = std::dynamic_pointer_cast<LayoutGuide>(item)) {
        // A guide has no place of its own in the tree and counts as being where its owner is;
        // without an owner it lies in no subtree.
        auto owner = guide->owningView();
        return owner && subtreeHolds(root, owner.get());
    }
    return subtreeHolds(root, item.get());
}

// One axis of autoresizing: the leading margin, size and trailing margin of
// a view in a superview that grew by `delta`, the flexible parts sharing the
// change in proportion to their current lengths (equally when all are zero).
void autoresizeAxis(double& origin, double& size, double oldSuperSize, double delta,
                    bool flexibleLead, bool flexibleSize, bool flexibleTrail) {
    // The trailing margin follows from the old superview size: origin 10 and size 80 in 100 leave
    // 10. When that superview grows by 50 and only the size is flexible, the size becomes 130;
    // when only the two margins are, each takes 50 * 10 / 20 = 25 and the origin becomes 35.
    const double trail = oldSuperSize - origin - size;
    double parts[3] = {origin, size, trail};
    const bool flexible[3] = {flexibleLead, flexibleSize, flexibleTrail};
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (flexible[i]) {
            // A negative margin, where the view sticks out of its superview, weighs nothing here
            // and in the division below, so the shares still add up to the whole change.
            sum += std::max(0.0, parts[i]);
            ++count;
        }
    }
    if (count == 0) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) {
            continue;
        }
        // With no length to weigh by, the change is split evenly: 30 over three flexible parts is
        // 10 each.
        parts[i] += sum > 0 ? delta * std::max(0.0, parts[i]) / sum : delta / count;
    }
    origin = parts[0];
    size = parts[1];
}

}  // namespace

// The layer needs a pointer to this view as its delegate, which self() can give only once the
// object is owned; until buildParts the frame is merely kept.
View::View(const fnd::Rect& frame) : initialFrame_(frame) {}

View::~View() {
    // A subview that outlives this view has no window now (the one it had is this view's, and
    // it is going or gone) and no longer inherits a direction from here.
    for (const auto& sub : subviews_) {
        // Has to come before updateAttributeDirection, which would otherwise look to the old
        // superview for a direction.
        sub->superview_.reset();
        sub->updateAttributeDirection();
    }
}

void View::buildParts() {
    Responder::buildParts();
    layer_ = makeLayer();
    // The delegate goes in before the frame, so that the size change made by the first frame can
    // already be reported to this view.
    layer_->setDelegate(std::static_pointer_cast<LayerDelegate>(self<View>()));
    layer_->setFrame(initialFrame_);
}

std::shared_ptr<Layer> View::makeLayer() const {
    return create<Layer>();
}

const std::shared_ptr<Layer>& View::layer() const {
    // No layer exists before buildParts has run, so the geometry and appearance accessors that go
    // through here cannot be used in a constructor.
    assert(layer_ && "views are made with ui::create");
    return layer_;
}

// MARK: geometry

fnd::Rect View::frame() const {
    return layer()->frame();
}

void View::setFrame(const fnd::Rect& frame) {
    assertMainThread();
    layer()->setFrame(frame);
}

fnd::Rect View::bounds() const {
    return layer()->bounds();
}

void View::setBounds(const fnd::Rect& bounds) {
    assertMainThread();
    layer()->setBounds(bounds);
}

fnd::Point View::center() const {
    return layer()->position();
}

void View::setCenter(const fnd::Point& center) {
    assertMainThread();
    layer()->setPosition(center);
}

cg::AffineTransform View::transform() const {
    return layer()->affineTransform();
}

void View::setTransform(const cg::AffineTransform& transform) {
    assertMainThread();
    layer()->setAffineTransform(transform);
}

// MARK: appearance

double View::alpha() const {
    return layer()->opacity();
}

void View::setAlpha(double alpha) {
    layer()->setOpacity(alpha);
}

bool View::isHidden() const {
    return layer()->isHidden();
}

void View::setHidden(bool hidden) {
    // Setting the present value again must not cost the superview a layout.
    if (hidden == isHidden()) {
        return;
    }
    layer()->setHidden(hidden);
    // Containers that skip hidden subviews (stack views) place the rest anew.
    if (auto parent = superview()) {
        parent->setNeedsLayout();
    }
}

std::optional<cg::Color> View::backgroundColor() const {
    return layer()->backgroundColor();
}

void View::setBackgroundColor(std::optional<cg::Color> color) {
    Appearance::noteExplicitValue(*this, "backgroundColor");
    layer()->setBackgroundColor(std::move(color));
}

bool View::clipsToBounds() const {
    return layer()->masksToBounds();
}

void View::setClipsToBounds(bool clips) {
    layer()->setMasksToBounds(clips);
}

bool View::isOpaque() const {
    return layer()->isOpaque();
}

void View::setOpaque(bool opaque) {
    layer()->setOpaque(opaque);
}

cg::Color View::tintColor() const {
    // The nearest colour set on the way up wins, starting with the view's own; the default applies
    // when no view on the way has one.
    for (const View* view = this; view != nullptr; view = view->superview_.lock().get()) {
        if (view->tintColor_) {
            return *view->tintColor_;
        }
    }
    return kDefaultTintColor;
}

void View::setTintColor(std::optional<cg::Color> color) {
    assertMainThread();
    Appearance::noteExplicitValue(*this, "tintColor");
    // Compares the colour in effect, not the stored one: giving a view the colour it already
    // inherits changes tintColor_ but notifies nobody.
    const cg::Color before = tintColor();
    tintColor_ = std::move(color);
    if (tintColor() != before) {
        propagateTintChange();
    }
}

void View::propagateTintChange() {
    tintColorDidChange();
    setNeedsDisplay();
    // Walks a copy, since tintColorDidChange may change the list. A subview with a colour of its
    // own ends the walk in its branch, because nothing below it sees the change.
    for (const auto& sub : std::vector<ViewPtr>(subviews_)) {
        if (!sub->tintColor_) {
            sub->propagateTintChange();
        }
    }
}

void View::setContentMode(ContentMode mode) {
    contentMode_ = mode;
    layer()->setNeedsDisplayOnBoundsChange(mode == ContentMode::Redraw);
    setNeedsDisplay();
}

// MARK: direction

void View::setSemanticContentAttribute(SemanticContentAttribute attribute) {
    semanticContentAttribute_ = attribute;
    updateAttributeDirection();
    setNeedsLayout();
}

void View::updateAttributeDirection() {
    // attributeDirection_ keeps the direction of the nearest view, from this one upwards, whose
    // attribute is set, and stays empty when there is none. Reading the direct superview's stored
    // value is therefore enough, provided the superview was updated first.
    std::optional<UserInterfaceLayoutDirection> direction;
    if (semanticContentAttribute_ != SemanticContentAttribute::Unspecified) {
        direction = userInterfaceLayoutDirectionForSemanticContentAttribute(semanticContentAttribute_);
    } else if (const auto parent = superview_.lock()) {
        direction = parent->attributeDirection_;
    }
    if (direction == attributeDirection_) {
        return;  // the subtree already agrees with this view
    }
    attributeDirection_ = direction;
    // A subview with an attribute of its own works out the same value as before and returns early,
    // which ends the recursion in that branch.
    for (const auto& sub : subviews_) {
        sub->updateAttributeDirection();
    }
}

UserInterfaceLayoutDirection View::userInterfaceLayoutDirectionForSemanticContentAttribute(
    SemanticContentAttribute attribute) {
    switch (attribute) {
        // Playback and spatial content keep running left to right even in a right-to-left
        // interface.
        case SemanticContentAttribute::ForceLeftToRight:
        case SemanticContentAttribute::Playback:
        case SemanticContentAttribute::Spatial:
            return UserInterfaceLayoutDirection::LeftToRight;
        case SemanticContentAttribute::ForceRightToLeft:
            return UserInterfaceLayoutDirection::RightToLeft;
        case SemanticContentAttribute::Unspecified:
            break;
    }
    // Reached for Unspecified, which follows the environment.
    return Environment::current().layoutDirection;
}

// MARK: tree

void View::setWindowInSubtree(const std::weak_ptr<Window>& window) {
    // A window placed inside the tree keeps its own identity: neither it nor the views below it
    // take over the outer window.
    if (isWindow_) {
        return;
    }
    window_ = window;
    for (const auto& sub : subviews_) {
        sub->setWindowInSubtree(window);
    }
}

void View::addSubview(const std::shared_ptr<View>& view) {
    insertSubview(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
    assertMainThread();
    // isDescendantOfView walks up from this view and so finds an ancestor at whatever distance.
    // Without the test the tree could close into a ring, and the loops that follow superviews
    // would not end.
    if (!view || view.get() == this || isDescendantOfView(view.get())) {
        // A view cannot hold itself or an ancestor.
        return;
    }
    const std::shared_ptr<View> moving = view;  // alive through the move
    // Superview, window and tint are read before anything moves; afterwards it could no longer be
    // told whether they changed.
    auto oldSuperview = moving->superview();
    auto oldWindow = moving->window();
    auto newWindow = window();
    const cg::Color oldTint = moving->tintColor();

    if (oldSuperview.get() == this) {
        // Only the order changes.
        auto current = std::find(subviews_.begin(), subviews_.end(), moving);
        // Erasing the view shifts the later ones down by one: in [A, B, C], moving A to index 3
        // becomes index 2 once A is out, which gives [B, C, A].
        if (static_cast<size_t>(current - subviews_.begin()) < index) {
            --index;
        }
        subviews_.erase(current);
        moving->layer()->removeFromSuperlayer();
    } else {
        // The moving view hears of the move first, then its old superview, and only then is it
        // detached, so these callbacks still see the old tree.
        moving->willMoveToSuperview(this);
        if (oldWindow != newWindow) {
            moving->notifyWillMoveToWindow(oldWindow.get(), newWindow.get());
        }
        if (oldSuperview) {
            oldSuperview->willRemoveSubview(*moving);
            oldSuperview->detachSubview(*moving);
            oldSuperview->setNeedsLayout();
        }
    }

    // Limits an index that is too large, also when the callbacks above have shortened the list
    // meanwhile.
    index = std::min(index, subviews_.size());
    // Subview layers keep the subviews' order; a subview added at the end
    // goes over every sublayer, as on the platform.
    if (index < subviews_.size()) {
        // The layer goes in while subviews_[index] is still the sibling it must lie under. The
        // sibling's layer is the anchor, not the number, because sublayers that belong to no
        // subview can shift the layer positions against the subview indices.
        layer_->insertSublayerBelow(moving->layer(), subviews_[index]->layer().get());
    } else {
        layer_->addSublayer(moving->layer());
    }
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), moving);
    moving->superview_ = self<View>();

    if (oldSuperview.get() != this) {
        // Read again: the callbacks above may have moved either side.
        if (moving->window() != window()) {
            // Window and direction are settled through the subtree before the did-move callbacks,
            // which may read them.
            moving->setWindowInSubtree(window_);
        }
        moving->updateAttributeDirection();
        if (oldWindow != newWindow) {
            moving->notifyDidMoveToWindow();
        }
        moving->didMoveToSuperview();
        didAddSubview(*moving);
        if (moving->tintColor() != oldTint) {
            moving->propagateTintChange();
        }
        moving->setNeedsLayout();
    }
    setNeedsLayout();
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    auto found = std::find_if(subviews_.begin(), subviews_.end(),
                              [sibling](const auto& v) { return v.get() == sibling; });
    // An unknown sibling puts the view at the back here, but at the front in insertSubviewAbove.
    insertSubview(view,
                  found == subviews_.end() ? 0 : static_cast<size_t>(found - subviews_.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    auto found = std::find_if(subviews_.begin(), subviews_.end(),
                              [sibling](const auto& v) { return v.get() == sibling; });
    // One past the sibling: above B in [A, B, C] is index 2. If A itself is moved there,
    // insertSubview takes one off for the gap A leaves, and the result is [B, A, C].
    insertSubview(view, found == subviews_.end()
                            ? subviews_.size()
                            : static_cast<size_t>(found - subviews_.begin()) + 1);
}

void View::detachSubview(View& subview) {
    // Removes without any callback. The caller has to hold a reference, since the erase may drop
    // the last one, and has to bring the window and direction of the subtree up to date.
    auto found = std::find_if(subviews_.begin(), subviews_.end(),
                              [&subview](const auto& v) { return v.get() == &subview; });
    if (found == subviews_.end()) {
        return;
    }
    subview.layer()->removeFromSuperlayer();
    subview.superview_.reset();
    subviews_.erase(found);
}

void View::removeFromSuperview() {
    assertMainThread();
    auto parent = superview();
    if (!parent) {
        return;
    }
    // The superview's list may hold the last reference; this one keeps the view alive until the
    // method ends.
    const auto keep = self<View>();
    auto oldWindow = window();
    const cg::Color oldTint = tintColor();

    // Constraints held outside this subtree that tie into it go with it.
    for (auto holder = parent; holder; holder = holder->superview()) {
        // Collected first, because removeConstraints changes the list being walked. It has to
        // happen before the detach, while the way up to each holder still exists. Constraints held
        // by this view or below it stay where they are.
        std::vector<LayoutConstraintPtr> dropped;
        for (const auto& constraint : holder->constraints_) {
            if (subtreeHoldsItem(*this, constraint->firstItem()) ||
                subtreeHoldsItem(*this, constraint->secondItem())) {
                dropped.push_back(constraint);
            }
        }
        holder->removeConstraints(dropped);
    }

    willMoveToSuperview(nullptr);
    if (oldWindow) {
        notifyWillMoveToWindow(oldWindow.get(), nullptr);
    }
    parent->willRemoveSubview(*this);
    parent->detachSubview(*this);
    // detachSubview does not touch the stored window, so it is cleared here, before
    // notifyDidMoveToWindow asks for it.
    if (window()) {
        setWindowInSubtree({});
    }
    updateAttributeDirection();
    if (oldWindow) {
        notifyDidMoveToWindow();
    }
    didMoveToSuperview();
    if (tintColor() != oldTint) {
        propagateTintChange();
    }
    parent->setNeedsLayout();
}

void View::notifyWillMoveToWindow(Window* oldWindow, Window* newWindow) {
    if (oldWindow != nullptr) {
        // The first responder leaves with its window.
        auto responder = std::dynamic_pointer_cast<View>(oldWindow->firstResponder());
        if (responder && subtreeHolds(*this, responder.get())) {
            oldWindow->clearFirstResponder();
        }
    }
    willMoveToWindow(newWindow);
    // A controller's view entering or leaving a window: it appears or
    // disappears (before its subviews' controllers, which it may tell).
    if (auto controller = viewController_.lock()) {
        controller->viewWillMoveToWindow(newWindow);
    }
    // Walks a copy, as willMoveToWindow may add or remove subviews.
    for (const auto& sub : std::vector<ViewPtr>(subviews_)) {
        sub->notifyWillMoveToWindow(oldWindow, newWindow);
    }
}

void View::notifyDidMoveToWindow() {
    if (window()) {
        // Runs ahead of didMoveToWindow, so values set in that callback come later and stand.
        Appearance::applyOnce(*this);
    }
    didMoveToWindow();
    safeAreaInsetsDidChange();
    setNeedsLayout();
    for (const auto& sub : std::vector<ViewPtr>(subviews_)) {
        sub->notifyDidMoveToWindow();
    }
    // Once the whole subtree has moved.
    if (auto controller = viewController_.lock()) {
        controller->viewDidMoveToWindow();
    }
}

void View::bringSubviewToFront(const View* view) {
    auto found = std::find_if(subviews_.begin(), subviews_.end(),
                              [view](const auto& v) { return v.get() == view; });
    if (found == subviews_.end()) {
        return;
    }
    // The view is already in this list, so insertSubview only reorders it and sends no move
    // callbacks.
    insertSubview(*found, subviews_.size());
}

void View::sendSubviewToBack(const View* view) {
    auto found = std::find_if(subviews_.begin(), subviews_.end(),
                              [view](const auto& v) { return v.get() == view; });
    if (found == subviews_.end()) {
        return;
    }
    insertSubview(*found, 0);
}

void View::exchangeSubviewAtIndex(size_t index1, size_t index2) {
    if (index1 >= subviews_.size() || index2 >= subviews_.size() || index1 == index2) {
        return;
    }
    auto first = subviews_[index1];
    auto second = subviews_[index2];
    std::swap(subviews_[index1], subviews_[index2]);
    // Rebuild the layer order of the two.
    auto sublayers = layer_->sublayers();
    // Layer positions are looked up on their own, since sublayers without a subview can make them
    // differ from the subview indices.
    auto at = [&](const ViewPtr& v) {
        return static_cast<size_t>(std::find(sublayers.begin(), sublayers.end(), v->layer()) -
                                   sublayers.begin());
    };
    const size_t layer1 = at(first);
    const size_t layer2 = at(second);
    // Both layers come out before either goes back, the lower position first: exchanging a and c
    // in [a, b, c] leaves [b], then c goes to 0 and a to 2, giving [c, b, a]. Starting with the
    // higher position would use an index beyond the end of [b].
    first->layer()->removeFromSuperlayer();
    second->layer()->removeFromSuperlayer();
    const size_t low = std::min(layer1, layer2);
    const size_t high = std::max(layer1, layer2);
    const ViewPtr& lowView = layer1 < layer2 ? second : first;
    const ViewPtr& highView = layer1 < layer2 ? first : second;
    layer_->insertSublayer(lowView->layer(), low);
    layer_->insertSublayer(highView->layer(), high);
}

bool View::isDescendantOfView(const View* view) const {
    // The walk begins at this view, so a view counts as its own descendant. A null argument is not
    // found.
    for (const View* v = this; v != nullptr; v = v->superview_.lock().get()) {
        if (v == view) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<View> View::viewWithTag(int64_t tag) const {
    // Searches depth-first in subview order, beginning with the view itself, so among views with
    // the same tag the first one met is returned.
    if (tag_ == tag) {
        return self<View>();
    }
    for (const auto& sub : subviews_) {
        if (auto found = sub->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

// MARK: layout

void View::setNeedsLayout() {
    needsLayout_ = true;
    noteSubtreeNeedsLayout();
    // Before buildParts has made the layer the flag alone is kept, and no pass is asked for.
    if (!layer_) {
        return;
    }
    if (auto w = window()) {
        w->scheduleLayoutPass();
    }
}

void View::noteSubtreeNeedsLayout() {
    // Every marked view's superviews are marked (outside a running pass, which sets the flags of
    // the views it passes from their subviews once it is done with them), so the first marked
    // one ends the walk up.
    for (auto view = superview(); view && !view->subtreeNeedsLayout_; view = view->superview()) {
        view->subtreeNeedsLayout_ = true;
    }
}

void View::layoutIfNeeded() {
    assertMainThread();
    View* start = this;
    // Goes on past the first marked superview so that the topmost one is chosen: its layout may
    // set the frames that the layouts below it build on.
    for (auto view = superview(); view; view = view->superview()) {
        if (view->needsLayout_) {
            start = view.get();
        }
    }
    // The superviews of `start` stay marked as they were: each request below them marked them,
    // and the pass does not go through them.
    start->layoutSubtreeIfNeeded();
}

void View::layoutSubtreeIfNeeded() {
    // Constraints are brought up to date first, since the default layoutSubviews places the
    // subviews by them.
    updateConstraintsIfNeeded();
    if (needsLayout_) {
        // Cleared ahead of the callbacks, so that a request made during them stays marked for a
        // later pass instead of being wiped out.
        needsLayout_ = false;
        auto controller = viewController_.lock();
        if (controller) {
            controller->viewWillLayoutSubviews();
        }
        layoutSubviews();
        if (controller) {
            controller->viewDidLayoutSubviews();
        }
    }
    // Asked beforehand so that the list is copied only when there is something to lay out.
    const bool anyWaits = std::any_of(subviews_.begin(), subviews_.end(),
                                      [](const ViewPtr& sub) { return sub->waitsForLayoutPass(); });
    if (anyWaits) {
        // Each subview of the moment is asked when its turn comes: laying out one may ask for
        // the layout of a later one, or take it away (it is still laid out, as it was asked).
        for (const auto& sub : std::vector<ViewPtr>(subviews_)) {
            if (sub->waitsForLayoutPass()) {
                sub->layoutSubtreeIfNeeded();
            }
        }
    }
    // Layout asked for in a branch already passed, or below a subview added meanwhile, waits for
    // the next pass.
    subtreeNeedsLayout_ = std::any_of(subviews_.begin(), subviews_.end(),
                                      [](const ViewPtr& sub) { return sub->waitsForLayoutPass(); });
}

void View::layoutSubviews() {
    ConstraintLayout::layoutSubviewsOf(*this);
}

fnd::Size View::sizeThatFits(const fnd::Size& /*size*/) const {
    // A plain view has no content to measure, so it answers its present size and ignores the one
    // offered.
    return bounds().size;
}

void View::sizeToFit() {
    const fnd::Rect current = frame();
    const fnd::Size fitted = sizeThatFits(current.size);
    setFrame(fnd::Rect(current.origin.x, current.origin.y, fitted.width, fitted.height));
}

fnd::Size View::intrinsicContentSize() const {
    return {kNoIntrinsicMetric, kNoIntrinsicMetric};
}

void View::invalidateIntrinsicContentSize() {
    // The superview needs a layout as well, because it is the one that places this view according
    // to its size.
    setNeedsLayout();
    if (auto parent = superview()) {
        parent->setNeedsLayout();
    }
}

void View::invalidateIntrinsicContentSizeAndDisplay() {
    setNeedsDisplay();
    auto parent = superview();
    if (!parent) {
        invalidateIntrinsicContentSize();
        return;
    }
    // This view answers window() through its superview: both wait for the
    // same window's layout pass.
    needsLayout_ = true;
    parent->needsLayout_ = true;
    // Set directly because noteSubtreeNeedsLayout starts one level above the view it is called on.
    // Together these lines mark what setNeedsLayout on both views would, with a single walk up and
    // one request to the window.
    parent->subtreeNeedsLayout_ = true;
    parent->noteSubtreeNeedsLayout();
    if (!layer_ && !parent->layer_) {
        return;
    }
    if (auto w = parent->window()) {
        w->scheduleLayoutPass();
    }
}

fnd::Size View::systemLayoutSizeFittingSize(const fnd::Size& target) {
    return ConstraintLayout::fittingSizeOf(*this, target);
}

LayoutPriority View::contentHuggingPriorityForAxis(LayoutConstraintAxis axis) const {
    return huggingPriority_[static_cast<int>(axis)];
}

void View::setContentHuggingPriority(LayoutPriority priority, LayoutConstraintAxis axis) {
    huggingPriority_[static_cast<int>(axis)] = priority;
    // A priority weighs how far the content size is kept, so a change has to reach the superview's
    // layout just as a new content size does.
    invalidateIntrinsicContentSize();
}

LayoutPriority View::contentCompressionResistancePriorityForAxis(LayoutConstraintAxis axis) const {
    return compressionPriority_[static_cast<int>(axis)];
}

void View::setContentCompressionResistancePriority(LayoutPriority priority,
                                                   LayoutConstraintAxis axis) {
    compressionPriority_[static_cast<int>(axis)] = priority;
    invalidateIntrinsicContentSize();
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates) {
    translatesMask_ = translates;
    if (auto parent = superview()) {
        parent->setNeedsLayout();
    }
}

void View::layerBoundsDidChange(Layer& /*layer*/, const fnd::Rect& oldBounds) {
    // A change of origin alone shifts what is shown and needs neither a new layout nor resized
    // subviews.
    if (oldBounds.size == bounds().size) {
        return;
    }
    setNeedsLayout();
    if (autoresizesSubviews_) {
        resizeSubviewsWithOldSize(oldBounds.size);
    }
    if (contentMode_ == ContentMode::Redraw) {
        setNeedsDisplay();
    }
}

void View::resizeSubviewsWithOldSize(const fnd::Size& oldSize) {
    for (const auto& sub : std::vector<ViewPtr>(subviews_)) {
        sub->resizeWithOldSuperviewSize(oldSize);
    }
}

void View::resizeWithOldSuperviewSize(const fnd::Size& oldSize) {
    auto parent = superview();
    // A view placed by constraints gets its frame from the constraint layout, so the mask must not
    // move it as well.
    if (!parent || !translatesMask_ || autoresizingMask_ == Autoresizing::None) {
        return;
    }
    const fnd::Size newSize = parent->bounds().size;
    fnd::Rect f = frame();
    const auto mask = autoresizingMask_;
    // The axes are worked out separately. When the superview goes from 100 to 150 wide, the
    // horizontal call gets the old size 100 and a delta of 50.
    autoresizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width - oldSize.width,
                   mask & Autoresizing::FlexibleLeftMargin, mask & Autoresizing::FlexibleWidth,
                   mask & Autoresizing::FlexibleRightMargin);
    autoresizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height - oldSize.height,
                   mask & Autoresizing::FlexibleTopMargin, mask & Autoresizing::FlexibleHeight,
                   mask & Autoresizing::FlexibleBottomMargin);
    setFrame(f);
}

void View::setLayoutMargins(const cg::EdgeInsets& margins) {
    if (margins == layoutMargins_) {
        return;
    }
    layoutMargins_ = margins;
    layoutMarginsDidChange();
    setNeedsLayout();
    if (auto parent = superview()) {
        parent->setNeedsLayout();
    }
}

void View::setPreservesSuperviewLayoutMargins(bool preserves) {
    preservesSuperviewMargins_ = preserves;
    setNeedsLayout();
}

void View::setInsetsLayoutMarginsFromSafeArea(bool insets) {
    insetsMarginsFromSafeArea_ = insets;
    setNeedsLayout();
}

cg::EdgeInsets View::effectiveLayoutMargins() const {
    cg::EdgeInsets margins = layoutMargins_;
    if (insetsMarginsFromSafeArea_) {
        // The safe area is added to the margins, not compared with them: a top margin of 8 and an
        // inset of 20 give 28.
        const cg::EdgeInsets safe = safeAreaInsets();
        margins.top += safe.top;
        margins.left += safe.left;
        margins.bottom += safe.bottom;
        margins.right += safe.right;
    }
    auto parent = superview();
    if (preservesSuperviewMargins_ && parent) {
        const cg::EdgeInsets outer = parent->effectiveLayoutMargins();
        const fnd::Rect f = frame();
        const fnd::Rect b = parent->bounds();
        // Only the part of the superview's margin that reaches into this view counts: an outer
        // left margin of 16 with the view 10 from the edge leaves 6, used when the view's own
        // margin is smaller. Distances are taken from the bounds' origin, so they hold for a
        // scrolled superview too.
        margins.left = std::max(margins.left, outer.left - (f.origin.x - b.origin.x));
        margins.top = std::max(margins.top, outer.top - (f.origin.y - b.origin.y));
        margins.right = std::max(margins.right, outer.right - (cg::maxX(b) - cg::maxX(f)));
        margins.bottom = std::max(margins.bottom, outer.bottom - (cg::maxY(b) - cg::maxY(f)));
    }
    return margins;
}

cg::EdgeInsets View::safeAreaInsets() const {
    auto w = window();
    // Without a window there is nothing to measure against. notifyDidMoveToWindow calls
    // safeAreaInsetsDidChange once the view has arrived in one.
    if (!w) {
        return {};
    }
    const cg::EdgeInsets windowInsets = w->safeAreaInsets();
    // The safe rectangle is kept in the window's coordinates, narrowed on the way up and only at
    // the end compared with this view's own rectangle.
    fnd::Rect safe = windowInsets.inset(w->bounds());
    // Controllers' views on the way up narrow it by the bars over them.
    for (const View* view = this; view != nullptr; view = view->superview_.lock().get()) {
        auto controller = view->viewController_.lock();
        if (!controller) {
            continue;
        }
        const cg::EdgeInsets extra = controller->extraSafeAreaInsets();
        if (extra == cg::EdgeInsets()) {
            continue;
        }
        const fnd::Rect narrowed = view->convertRectToView(extra.inset(view->bounds()), nullptr);
        // Rectangles that do not overlap leave an empty one at the former corner, so that the
        // insets can still be worked out.
        safe = cg::intersection(safe, narrowed)
                   .value_or(fnd::Rect(safe.origin.x, safe.origin.y, 0, 0));
    }
    const fnd::Rect mine = convertRectToView(bounds(), nullptr);
    // Each value, in the order top, left, bottom, right, is how far this view reaches past the
    // safe rectangle, but at least zero. With the safe rectangle starting at y 20, a view starting
    // at 0 gets a top inset of 20 and one starting at 30 gets 0.
    return {std::max(0.0, cg::minY(safe) - cg::minY(mine)),
            std::max(0.0, cg::minX(safe) - cg::minX(mine)),
            std::max(0.0, cg::maxY(mine) - cg::maxY(safe)),
            std::max(0.0, cg::maxX(mine) - cg::maxX(safe))};
}

// MARK: constraints

void View::addConstraint(const LayoutConstraintPtr& constraint) {
    assertMainThread();
    if (!constraint) {
        return;
    }
    // A constraint has one holder at a time: it is taken from the previous one, and adding it
    // again to the same view does nothing.
    auto holder = constraint->owningView();
    if (holder.get() == this) {
        return;
    }
    if (holder) {
        holder->removeConstraint(constraint);
    }
    constraints_.push_back(constraint);
    constraint->owner_ = self<View>();
    // The items may be other views than the holder, so they are asked for a layout besides it.
    constraint->setItemsNeedLayout();
    setNeedsLayout();
}

void View::addConstraints(const std::vector<LayoutConstraintPtr>& constraints) {
    for (const auto& constraint : constraints) {
        addConstraint(constraint);
    }
}

void View::removeConstraint(const LayoutConstraintPtr& constraint) {
    assertMainThread();
    auto found = std::find(constraints_.begin(), constraints_.end(), constraint);
    if (found == constraints_.end()) {
        return;
    }
    // The argument may refer to the very element that is erased next; this copy keeps the
    // constraint alive for the calls after it.
    const LayoutConstraintPtr keep = *found;
    constraints_.erase(found);
    keep->owner_.reset();
    keep->setItemsNeedLayout();
    setNeedsLayout();
}

void View::removeConstraints(const std::vector<LayoutConstraintPtr>& constraints) {
    for (const auto& constraint : constraints) {
        removeConstraint(constraint);
    }
}

void View::setNeedsUpdateConstraints() {
    needsUpdateConstraints_ = true;
    // Marks the way down for a layout pass. The update itself runs at the start of this view's
    // turn in layoutSubtreeIfNeeded.
    noteSubtreeNeedsLayout();
}

void View::updateConstraintsIfNeeded() {
    if (!needsUpdateConstraints_) {
        return;
    }
    // Cleared before the update, so that a request made during it is not lost.
    needsUpdateConstraints_ = false;
    // A controller's view updates through the controller.
    if (auto controller = viewController_.lock()) {
        controller->updateViewConstraints();
    } else {
        updateConstraints();
    }
}

std::shared_ptr<LayoutGuide> View::layoutMarginsGuide() const {
    // Made on first request and then kept, so that constraints tied to the guide and later callers
    // share one object.
    if (!marginsGuide_) {
        marginsGuide_ = create<LayoutGuide>(LayoutGuide::Kind::LayoutMargins);
        marginsGuide_->owningView_ = self<View>();
        marginsGuide_->setIdentifier("LayoutMarginsGuide");
    }
    return marginsGuide_;
}

std::shared_ptr<LayoutGuide> View::safeAreaLayoutGuide() const {
    if (!safeAreaGuide_) {
        safeAreaGuide_ = create<LayoutGuide>(LayoutGuide::Kind::SafeArea);
        safeAreaGuide_->owningView_ = self<View>();
        safeAreaGuide_->setIdentifier("SafeAreaLayoutGuide");
    }
    return safeAreaGuide_;
}

void View::addLayoutGuide(const std::shared_ptr<LayoutGuide>& guide) {
    // The margins and safe-area guides belong to the view that made them, so only custom guides
    // can be added.
    if (!guide || guide->kind() != LayoutGuide::Kind::Custom) {
        return;
    }
    if (auto owner = guide->owningView()) {
        owner->removeLayoutGuide(guide);
    }
    guides_.push_back(guide);
    guide->owningView_ = self<View>();
    setNeedsLayout();
}

void View::removeLayoutGuide(const std::shared_ptr<LayoutGuide>& guide) {
    auto found = std::find(guides_.begin(), guides_.end(), guide);
    if (found == guides_.end()) {
        return;
    }
    guides_.erase(found);
    guide->owningView_.reset();
}

// MARK: drawing

void View::setNeedsDisplay() {
    // Before the layer exists there is nothing to redraw, and the request is dropped.
    if (layer_) {
        layer_->setNeedsDisplay();
    }
}

void View::setNeedsDisplayInRect(const fnd::Rect& /*rect*/) {
    // The rectangle is not used: a request for a part redraws the whole view.
    setNeedsDisplay();
}

void View::draw(cg::Context& /*context*/, const fnd::Rect& /*rect*/) {}

void View::drawLayer(Layer& layer, cg::Context& context) {
    // The rectangle that draw() receives is the layer's full bounds.
    draw(context, layer.bounds());
}

bool View::drawViewHierarchyInRect(const fnd::Rect& rect, bool afterScreenUpdates) {
    // Draws into the current image context; when there is none, nothing is drawn and the answer is
    // false.
    auto context = cg::ImageContext::current();
    if (!context) {
        return false;
    }
    Renderer::drawViewHierarchy(*this, *context, rect, afterScreenUpdates);
    return true;
}

// MARK: coordinates

namespace {
const Layer* layerOfView(const View* view) {
    // A null view becomes a null layer, which the conversions below pass on. safeAreaInsets uses a
    // null target to compare rectangles in the window's coordinates.
    return view != nullptr ? view->layer().get() : nullptr;
}
}  // namespace

fnd::Point View::convertPointToView(const fnd::Point& point, const View* view) const {
    return layer()->convertPoint(point, layerOfView(view));
}

fnd::Point View::convertPointFromView(const fnd::Point& point, const View* view) const {
    return layer()->convertPointFrom(point, layerOfView(view));
}

fnd::Rect View::convertRectToView(const fnd::Rect& rect, const View* view) const {
    return layer()->convertRect(rect, layerOfView(view));
}

fnd::Rect View::convertRectFromView(const fnd::Rect& rect, const View* view) const {
    return layer()->convertRectFrom(rect, layerOfView(view));
}

// MARK: hit testing and responders

std::shared_ptr<View> View::hitTest(const fnd::Point& point) {
    // A view that fails here takes its whole subtree out of the search, so a subview that sticks
    // out of its superview is not hit there. An alpha under 0.01 counts as invisible, while 0.01
    // itself can still be hit.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || !pointInside(point)) {
        return nullptr;
    }
    // Later subviews lie on top, so going backwards asks the topmost one first. When no subview
    // takes the point, this view does.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const ViewPtr sub = *it;
        const fnd::Point inSub = sub->layer()->convertPointFromSuperlayer(point);
        if (auto hit = sub->hitTest(inSub)) {
            return hit;
        }
    }
    return self<View>();
}

bool View::pointInside(const fnd::Point& point) const {
    return cg::contains(bounds(), point);
}

std::shared_ptr<Responder> View::nextResponder() const {
    // A controller's view passes on to its controller.
    if (auto controller = viewController_.lock()) {
        return controller;
    }
    return superview();
}

bool View::becomeFirstResponder() {
    assertMainThread();
    if (isFirstResponder()) {
        return true;
    }
    if (!canBecomeFirstResponder()) {
        return false;
    }
    auto w = window();
    // The window keeps the first responder, so a view outside a window cannot become it and the
    // answer is false.
    return w && w->makeFirstResponder(self<Responder>());
}

bool View::resignFirstResponder() {
    assertMainThread();
    if (!isFirstResponder()) {
        return true;
    }
    if (!canResignFirstResponder()) {
        return false;
    }
    // isFirstResponder() is true only for a view in a window, which is why window() is used here
    // without a test.
    window()->clearFirstResponder();
    return true;
}

bool View::isFirstResponder() const {
    auto w = window();
    return w && w->firstResponder().get() == this;
}

bool View::endEditing(bool force) {
    auto w = window();
    if (!w) {
        return true;
    }
    auto responder = std::dynamic_pointer_cast<View>(w->firstResponder());
    // True means that nothing in this subtree is left editing, which also holds when the first
    // responder lies elsewhere or there is none.
    if (!responder || !subtreeHolds(*this, responder.get())) {
        return true;
    }
    if (responder->resignFirstResponder()) {
        return true;
    }
    // Overrides a responder that refuses to resign: the window drops it without asking again.
    if (force) {
        w->clearFirstResponder();
        return true;
    }
    return false;
}

// MARK: gestures

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    assertMainThread();
    if (!recognizer) {
        return;
    }
    // A recognizer belongs to one view at a time. Adding it again to the same view moves it to the
    // end of the list.
    if (auto previous = recognizer->view()) {
        previous->removeGestureRecognizer(recognizer.get());
    }
    gestureRecognizers_.push_back(recognizer);
    recognizer->view_ = self<View>();
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    assertMainThread();
    auto found = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                              [recognizer](const auto& r) { return r.get() == recognizer; });
    if (found == gestureRecognizers_.end()) {
        return;
    }
    // Erasing may drop the last reference, and the recognizer's view_ still has to be reset after
    // that.
    const auto keep = *found;
    gestureRecognizers_.erase(found);
    keep->view_.reset();
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) {
    return true;
}

// MARK: animation

void View::animateWithDuration(double duration, double delay, AnimationOptions options,
                               const Animation::Block& animations,
                               Animation::Completion completion) {
    // The record carries the kind and timing, while the block and the completion travel beside it.
    // The shorter overloads below end up here with no delay and no options.
    AnimationRecord record;
    record.kind = "animate";
    record.duration = duration;
    record.delay = delay;
    record.options = options;
    record.curve = curveOfOptions(options);
    Animation::run(std::move(record), animations, std::move(completion));
}

void View::animateWithDuration(double duration, const Animation::Block& animations,
                               Animation::Completion completion) {
    animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

void View::animateWithDuration(double duration, const Animation::Block& animations) {
    animateWithDuration(duration, 0, 0, animations, nullptr);
}

void View::animateWithDuration(double duration, double delay, double dampingRatio,
                               double initialSpringVelocity, AnimationOptions options,
                               const Animation::Block& animations,
                               Animation::Completion completion) {
    AnimationRecord record;
    record.kind = "spring";
    record.duration = duration;
    record.delay = delay;
    record.options = options;
    record.curve = curveOfOptions(options);
    // Damping and initial velocity are what this record carries beyond that of a plain animation.
    record.dampingRatio = dampingRatio;
    record.initialVelocity = initialSpringVelocity;
    Animation::run(std::move(record), animations, std::move(completion));
}

void View::animateKeyframesWithDuration(double duration, double delay, AnimationOptions options,
                                        const Animation::Block& animations,
                                        Animation::Completion completion) {
    AnimationRecord record;
    // No curve is taken from the options here, so the record keeps its default one.
    record.kind = "keyframes";
    record.duration = duration;
    record.delay = delay;
    record.options = options;
    Animation::run(std::move(record), animations, std::move(completion));
}

void View::addKeyframeWithRelativeStartTime(double relativeStartTime, double relativeDuration,
                                            const Animation::Block& animations) {
    Animation::addKeyframe(relativeStartTime, relativeDuration, animations);
}

void View::transitionWithView(const std::shared_ptr<View>& /*view*/, double duration,
                              AnimationOptions options, const Animation::Block& animations,
                              Animation::Completion completion) {
    // The view is not used: the record describes only kind, timing, options and curve, and the
    // delay stays at its default.
    AnimationRecord record;
    record.kind = "transition";
    record.duration = duration;
    record.options = options;
    record.curve = curveOfOptions(options);
    Animation::run(std::move(record), animations, std::move(completion));
}

void View::transitionFromView(const std::shared_ptr<View>& fromView,
                              const std::shared_ptr<View>& toView, double duration,
                              AnimationOptions options, Animation::Completion completion) {
    // Read before the animation starts, while fromView still has its superview; the block may
    // remove it from there.
    auto container = fromView ? fromView->superview() : nullptr;
    transitionWithView(
        container, duration, options,
        [&] {
            if (!fromView || !toView) {
                return;
            }
            // With this option both views stay in the tree and only their visibility changes.
            if (options & AnimationOption::ShowHideTransitionViews) {
                fromView->setHidden(true);
                toView->setHidden(false);
                return;
            }
            if (container) {
                // toView goes in before fromView leaves and so takes over its place in the order:
                // [A, from, B] becomes [A, from, to, B] and then [A, to, B]. Without a superview
                // nothing is inserted.
                container->insertSubviewAbove(toView, fromView.get());
            }
            fromView->removeFromSuperview();
        },
        std::move(completion));
}

void View::beginAnimations(std::string name) {
    Animation::beginAnimations(std::move(name));
}

void View::commitAnimations() {
    Animation::commitAnimations();
}

void View::setAnimationDuration(double duration) {
    Animation::setAnimationDuration(duration);
}

void View::setAnimationDelay(double delay) {
    Animation::setAnimationDelay(delay);
}

void View::setAnimationCurve(AnimationCurve curve) {
    Animation::setAnimationCurve(curve);
}

void View::setAnimationBeginsFromCurrentState(bool begins) {
    Animation::setAnimationBeginsFromCurrentState(begins);
}

void View::performWithoutAnimation(const Animation::Block& changes) {
    Animation::performWithoutAnimation(changes);
}

void View::setAnimationsEnabled(bool enabled) {
    Animation::setAnimationsEnabled(enabled);
}

bool View::areAnimationsEnabled() {
    return Animation::areAnimationsEnabled();
}

// MARK: dump

void View::describeForDump(DumpAttributes& attributes) const {
    // Attributes are listed in the order they are added here. The frame is written in each case,
    // the others only when they differ from their defaults, which keeps a dump short.
    attributes.emplace_back("frame", cg::stringFromRect(frame()));
    if (alpha() != 1) {
        attributes.emplace_back("alpha", cg::formatNumber(alpha()));
    }
    if (isHidden()) {
        attributes.emplace_back("hidden", "YES");
    }
    if (tag_ != 0) {
        attributes.emplace_back("tag", std::to_string(tag_));
    }
    if (!accessibilityIdentifier_.empty()) {
        attributes.emplace_back("id", accessibilityIdentifier_);
    }
}

}  // namespace ui
