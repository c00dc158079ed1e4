/*
 * Makes a grid cell that quivers while its grid is edited and can show a delete button in its
 * corner. The editing flag arrives with the layout attributes, the other flags through setters.
 * The setters store their value and then recompute both the quivering and the button from the
 * whole state, so they can be called in any order. Reuse restores the defaults but leaves the
 * editing flag for the next layout attributes to set.
 */
#include "app/kit/uikit/collections/CollectionViewDraggableCell.h"

#include <cmath>
#include <limits>
#include <random>

#include "app/kit/uikit/collections/CollectionViewDraggableLayoutAttributes.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"

namespace orv {

namespace {

uint32_t quiverRandom() {
    // Seeded once, on first use; cells share the engine, so they draw successive numbers and get
    // different phases.
    static std::mt19937 engine{std::random_device{}()};
    return static_cast<uint32_t>(engine());
}

}  // namespace

void CollectionViewDraggableCell::didInit() {
    ui::CollectionViewCell::didInit();
    initialize();
}

void CollectionViewDraggableCell::initialize() {
    // The cell is drawn once into a bitmap, which the quivering then rotates. The bitmap's scale
    // has to match the screen, or the cell looks blurred on dense displays.
    layer()->setShouldRasterize(true);
    if (auto screen = UIScreenExtension::customMainScreen()) {
        layer()->setRasterizationScale(screen->scale());
    }
    deleteButton_ = ui::Button::buttonWithType(ui::ButtonType::System);
    // Hangs 6 points outside the top left corner and reaches 28 points into the cell. The flexible
    // right and bottom margins keep it there when the cell resizes.
    deleteButton_->setFrame(fnd::Rect(-6, -6, 34, 34));
    deleteButton_->setTintColor(UIColorOrvane::tintColor());
    deleteButton_->setBackgroundColor(cg::Color::clear());
    deleteButton_->setAutoresizingMask(ui::Autoresizing::FlexibleRightMargin |
                                       ui::Autoresizing::FlexibleBottomMargin);
    deleteButton_->setHidden(true);
    if (auto image = cg::Image::imageNamed("close-outline")) {
        // As a template the picture takes the button's tint colour.
        deleteButton_->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                                ui::ControlStates::Normal);
    }
    // The cell owns the button and the button owns this action, so a strong capture would keep the
    // cell alive for good.
    std::weak_ptr<CollectionViewDraggableCell> weak = self<CollectionViewDraggableCell>();
    deleteButton_->addAction(ui::ControlEvent::TouchUpInside, [weak] {
        if (auto cell = weak.lock()) {
            cell->deleteButtonClick();
        }
    });
    deleteButton_->setAccessibilityIdentifier("deleteButton");
    addSubview(deleteButton_);
}

void CollectionViewDraggableCell::deleteButtonClick() {
    if (deleteButtonAction_) {
        // Works on a copy because the action may lead to this cell being reused, which clears the
        // member while the call is still running.
        auto action = deleteButtonAction_;
        action();
    }
}

void CollectionViewDraggableCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    resetToDefaults();
}

// The setters refresh the cell one by one. A cell still in editing mode therefore quivers again
// once it is editable, while the button ends hidden because `hasDeleteButton_` is false.
void CollectionViewDraggableCell::resetToDefaults() {
    deleteButtonAction_ = nullptr;
    setDeleteButtonAlwaysVisible(false);
    setIsGroup(false);
    setIsEditable(true);
    setHasDeleteButton(false);
}

void CollectionViewDraggableCell::applyLayoutAttributes(
    const ui::CollectionViewLayoutAttributes& attributes) {
    ui::CollectionViewCell::applyLayoutAttributes(attributes);
    // Attributes of another kind leave the editing state as it was.
    if (const auto* draggable = CollectionViewDraggableLayoutAttributes::of(attributes)) {
        setEditing(draggable->isEditing());
    }
}

void CollectionViewDraggableCell::setHasDeleteButton(bool has) {
    hasDeleteButton_ = has;
    updateLayout();
}

void CollectionViewDraggableCell::setDeleteButtonAlwaysVisible(bool visible) {
    deleteButtonAlwaysVisible_ = visible;
    updateLayout();
}

void CollectionViewDraggableCell::setIsGroup(bool group) {
    isGroup_ = group;
    updateLayout();
}

void CollectionViewDraggableCell::setIsEditable(bool editable) {
    isEditable_ = editable;
    updateLayout();
}

void CollectionViewDraggableCell::setEditing(bool editing) {
    editing_ = editing;
    updateLayout();
}

void CollectionViewDraggableCell::updateLayout() {
    if (editing_ && isEditable_) {
        startQuivering();
    } else {
        stopQuivering();
    }
    updateDeletaButtonVisibility();
}

void CollectionViewDraggableCell::updateDeletaButtonVisibility() {
    if (!deleteButton_) {
        return;
    }
    // `hasDeleteButton_` is required in both cases. With it set, a cell that is editing but not
    // editable hides the button unless it is marked as visible at all times.
    const bool shown = hasDeleteButton_ && ((editing_ && isEditable_) || deleteButtonAlwaysVisible_);
    deleteButton_->setHidden(!shown);
}

void CollectionViewDraggableCell::startQuivering() {
    std::lock_guard<std::mutex> lock(layerLock_);
    // The setters call this repeatedly, so a running swing is left alone; adding it again would
    // make it jump to a new phase.
    if (layer()->animationForKey(kQuiveringKey)) {
        return;
    }
    auto animation = ui::BasicAnimation::animationWithKeyPath("transform.rotation");
    // Held as single-precision numbers; the swing is -1 to +3 degrees.
    const float from = static_cast<float>(-M_PI / 180);
    const float to = static_cast<float>(3 * M_PI / 180);
    animation->setFromValue(ui::AnimationValue(static_cast<double>(from)));
    animation->setToValue(ui::AnimationValue(static_cast<double>(to)));
    animation->setAutoreverses(true);
    animation->setDuration(0.1);
    // Repeats until `stopQuivering` removes it by key. One swing there and back takes 0.2 s.
    animation->setRepeatCount(std::numeric_limits<float>::infinity());
    // Tiles of one grid swing out of phase: -0.5 s to +0.49 s in 0.01 s steps.
    animation->setTimeOffset(static_cast<double>(quiverRandom() % 100) / 100.0 - 0.5);
    layer()->addAnimation(animation, kQuiveringKey);
}

void CollectionViewDraggableCell::stopQuivering() {
    std::lock_guard<std::mutex> lock(layerLock_);
    if (layer()->animationForKey(kQuiveringKey)) {
        layer()->removeAnimationForKey(kQuiveringKey);
    }
}

bool CollectionViewDraggableCell::isQuivering() const {
    // The mutex is not recursive, so this must not be called from code that already holds it, such
    // as the two methods above.
    std::lock_guard<std::mutex> lock(layerLock_);
    return layer()->animationForKey(kQuiveringKey) != nullptr;
}

}  // namespace orv
