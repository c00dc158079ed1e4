#pragma once

#include <memory>
#include <optional>

#include "app/features/lists/guides/IconManagerLoader.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/CollectionView.h"

namespace ui {
class ActivityIndicatorView;
class ImageView;
class LongPressGestureRecognizer;
}  // namespace ui

namespace orv {

class SimpleImageCollectionViewCell;

// What the icon grid hears from its cells.
class SimpleImageCollectionViewCellDelegate {
public:
    virtual ~SimpleImageCollectionViewCellDelegate() = default;
    // Removal requested for the cell's entry.
    virtual void deleteActionForCell(SimpleImageCollectionViewCell& cell) = 0;
    // The menu of the cell's entry asked for (a long press on a custom image).
    virtual void showMenuForCell(SimpleImageCollectionViewCell& /*cell*/) {}
};

// One icon of the grid: the entry's picture, an activity indicator until the shared loader
// answers. A late answer for an entry the cell no longer shows is dropped.
class SimpleImageCollectionViewCell : public ui::CollectionViewCell, public ThemeApplying {
public:
    static constexpr const char* kClassName = "SimpleImageCollectionViewCell";
    static constexpr double kImageSide = 30;

    using ui::CollectionViewCell::CollectionViewCell;

    std::shared_ptr<SimpleImageCollectionViewCellDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<SimpleImageCollectionViewCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    void setImageView(std::shared_ptr<ui::ImageView> view) { imageView_ = std::move(view); }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const {
        return activityIndicatorView_;
    }
    void setActivityIndicatorView(std::shared_ptr<ui::ActivityIndicatorView> view) {
        activityIndicatorView_ = std::move(view);
    }
    const std::optional<IconEntry>& itemObject() const { return itemObject_; }
    const std::shared_ptr<ui::LongPressGestureRecognizer>& menuRecognizer() const {
        return menuRecognizer_;
    }

    // Shows the entry: tints, starts the indicator and asks the shared loader for the picture.
    // The row index is not used.
    void setImageItem(const IconEntry& entry, int64_t rowIndex);
    // The loader's answer: applied only while the cell still shows that entry.
    void applyLoadedImage(const cg::ImagePtr& image, const IconEntry& entry);
    // Hands the removal of the cell's entry to the delegate.
    void deleteAction();

    void prepareForReuse() override;
    void applyTheme() override;
    void awakeFromNib() override;
    std::string className() const override { return kClassName; }

    // The cell's interface file "SimpleImageCollectionViewCell".
    static void registerLayout();

private:
    std::weak_ptr<SimpleImageCollectionViewCellDelegate> delegate_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    std::shared_ptr<ui::LongPressGestureRecognizer> menuRecognizer_;
    std::optional<IconEntry> itemObject_;
};

}  // namespace orv
