/*
 * Lays out an icon cell in code and fills it asynchronously. setImageItem records the entry before
 * it asks the shared loader, and the answer returns through applyLoadedImage, which checks it
 * against that record because a reused cell may have moved on. The entry also decides whether a
 * long press asks the delegate for a menu.
 */
#include "app/features/lists/guides/SimpleImageCollectionViewCell.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/LongPressGestureRecognizer.h"

namespace orv {

namespace {

// The picture centred in the cell at its fixed side, the indicator over it.
ui::Layouts::TopLevelObjects buildSimpleImageCell(ui::LayoutContext& context) {
    constexpr double kCellSide = 50;
    constexpr double kSide = SimpleImageCollectionViewCell::kImageSide;
    auto cell = context.make<SimpleImageCollectionViewCell>(fnd::Rect(0, 0, kCellSide, kCellSide));
    auto& content = *cell->contentView();
    content.setFrame(cell->bounds());
    // (50 - 30) / 2 leaves 10 points on each side.
    const double inset = (kCellSide - kSide) / 2;
    namespace resize = ui::Autoresizing;
    // With all four margins flexible, a cell of another size changes the margins and leaves the
    // 30-point square alone.
    const auto centred = resize::FlexibleLeftMargin | resize::FlexibleRightMargin |
                         resize::FlexibleTopMargin | resize::FlexibleBottomMargin;
    auto image = context.make<ui::ImageView>(fnd::Rect(inset, inset, kSide, kSide));
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    image->setAutoresizingMask(centred);
    content.addSubview(image);
    auto indicator = context.make<ui::ActivityIndicatorView>(fnd::Rect(inset, inset, kSide, kSide));
    indicator->setHidesWhenStopped(true);
    indicator->setAutoresizingMask(centred);
    content.addSubview(indicator);
    cell->setImageView(image);
    cell->setActivityIndicatorView(indicator);
    return {cell};
}

// An empty optional matches nothing, so a cell that was never given an entry takes no picture.
bool sameEntry(const std::optional<IconEntry>& shown, const IconEntry& entry) {
    return shown && *shown == entry;
}

}  // namespace

void SimpleImageCollectionViewCell::registerLayout() {
    ui::Layouts::add(kClassName, buildSimpleImageCell);
}

void SimpleImageCollectionViewCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    setAccessibilityIdentifier("iconManager.cell");
    UIViewThemeTarget::addThemeTarget(*this);
    // Custom images carry a menu with their removal, opened by a long press.
    menuRecognizer_ = ui::create<ui::LongPressGestureRecognizer>();
    // The cell owns the recognizer and the recognizer holds this action, so a strong capture would
    // keep the cell alive for good.
    std::weak_ptr<SimpleImageCollectionViewCell> weak = self<SimpleImageCollectionViewCell>();
    menuRecognizer_->addAction([weak](ui::GestureRecognizer& recognizer) {
        auto cell = weak.lock();
        // A long press passes through several states; reacting to Began alone asks for one menu
        // per press.
        if (!cell || recognizer.state() != ui::GestureRecognizerState::Began ||
            !cell->itemObject_ || !std::holds_alternative<std::string>(*cell->itemObject_)) {
            return;
        }
        if (auto delegate = cell->delegate()) {
            delegate->showMenuForCell(*cell);
        }
    });
    addGestureRecognizer(menuRecognizer_);
}

void SimpleImageCollectionViewCell::setImageItem(const IconEntry& entry, int64_t /*rowIndex*/) {
    // Recorded first, so that even an answer given during the loader call finds its entry here.
    itemObject_ = entry;
    applyTheme();
    if (activityIndicatorView_) {
        activityIndicatorView_->startAnimating();
    }
    std::weak_ptr<SimpleImageCollectionViewCell> weak = self<SimpleImageCollectionViewCell>();
    IconManagerLoader::sharedInstance()->loadImageFrom(
        entry, [weak](cg::ImagePtr image, const IconEntry& loaded) {
            if (auto cell = weak.lock()) {
                cell->applyLoadedImage(image, loaded);
            }
        });
}

void SimpleImageCollectionViewCell::applyLoadedImage(const cg::ImagePtr& image,
                                                     const IconEntry& entry) {
    // If the cell went from entry A to B, A's late answer stops here and leaves the indicator
    // running for B.
    if (!sameEntry(itemObject_, entry)) {
        return;
    }
    if (activityIndicatorView_) {
        activityIndicatorView_->stopAnimating();
    }
    if (imageView_) {
        imageView_->setImage(image);
    }
}

void SimpleImageCollectionViewCell::deleteAction() {
    if (auto delegate = this->delegate()) {
        delegate->deleteActionForCell(*this);
    }
}

void SimpleImageCollectionViewCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    // Without this the previous entry's picture would stay visible until the next load ends.
    if (imageView_) {
        imageView_->setImage(nullptr);
    }
}

void SimpleImageCollectionViewCell::applyTheme() {
    const auto tint = UIColorOrvane::tintColor();
    if (imageView_) {
        imageView_->setTintColor(tint);
    }
    if (activityIndicatorView_) {
        activityIndicatorView_->setColor(tint);
    }
}

}  // namespace orv
