#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/lists/guides/IconManagerLoader.h"
#include "app/features/lists/guides/ReferenceListPickers.h"
#include "app/features/lists/guides/SimpleImageCollectionViewCell.h"
#include "app/kit/uikit/collections/CollectionViewController.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "platform/foundation/Value.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class PhotoManager;

// One titled section of the icon grid.
struct IconSection {
    std::string title;
    std::vector<IconEntry> icons;
    // The section of the user's own images.
    bool isCustom = false;
};

// The icon picker: the user's own images (when there are any) in the first section, then the
// built-in icons in the titled sections of the icon set file "GuideImages.plist". A tap picks the
// icon (its name goes to `pickerAction`) and closes the screen; Add stores a new image from the
// photo library or the camera; a custom image's menu removes it, without a question.
class IconManagerViewController : public CollectionViewController,
                                  public SimpleImageCollectionViewCellDelegate,
                                  public IconManagerPicking {
public:
    static constexpr const char* kClassName = "IconManagerViewController";
    static constexpr const char* kSegue = "IconManagerViewController";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr const char* kIconSetResource = "GuideImages";
    // Icon names of 1 to this many characters are built-in icon numbers.
    static constexpr size_t kBuiltInNameLength = 5;

    using CollectionViewController::CollectionViewController;
    // The opener accessor below hides the platform's presenting method otherwise.
    using CollectionViewController::presentViewController;
    ~IconManagerViewController() override;

    const PickerAction& pickerAction() const { return pickerAction_; }
    void setPickerAction(PickerAction action) override { pickerAction_ = std::move(action); }
    const std::optional<std::string>& pickedValue() const { return pickedValue_; }
    bool hasPickedValue() const { return pickedValue_.has_value(); }
    std::shared_ptr<ui::ViewController> presentViewController() const {
        return presentViewController_.lock();
    }
    void setPresentViewController(const std::weak_ptr<ui::ViewController>& opener) override {
        presentViewController_ = opener;
    }
    // Made on first use.
    const std::shared_ptr<PhotoManager>& photoManager();
    const std::vector<IconSection>& sections() const { return sections_; }
    const std::shared_ptr<ui::BarButtonItem>& addButton() const { return addButton_; }

    // Whether `screen` is an icon picker holding a picked value (for the navigation transitions).
    static bool hasPickedValue(const ui::ViewController& screen);

    // The icons of one section of the icon set: the numbers of its valid ranges, in the order
    // of the keys "startNumber"/"endNumber" with the suffixes "", "1", "2", "3". A range counts
    // when start > 0, end > 0 and end >= start; a missing key reads as 0.
    static std::vector<IconEntry> iconsOfSection(const fnd::Value& section);
    // The sections of an icon set file's root array, titles localised; none for anything else.
    static std::vector<IconSection> sectionsOfIconSet(const fnd::Value& root);

    // Rebuilds the sections from the icon set file and the profile's custom images.
    void loadData();
    // Stores the value as picked and hands it to the picker action.
    void pickValue(const std::string& value);
    // Picks the entry at the path, then closes.
    void pickItemAtIndexPath(const ui::IndexPath& path);
    // Pops the screen, except on a tablet where it is the only screen of its stack.
    void dismissPicker();
    // Asks the photo manager for a picture.
    void addButtonClicked();
    // Stores a picture the user chose as a custom image and shows it; a failed write shows an
    // error and changes nothing.
    void addPickedImage(const cg::ImagePtr& image);
    // Adds a stored custom image's key to the custom section (made at the top when missing).
    void addImageWithName(const std::string& name);
    void backButtonClick();

    // SimpleImageCollectionViewCellDelegate
    void deleteActionForCell(SimpleImageCollectionViewCell& cell) override;
    void showMenuForCell(SimpleImageCollectionViewCell& cell) override;

    std::string cellClass() const override;
    void viewDidLoad() override;
    void applyTheme() override;

    int64_t numberOfSectionsInCollectionView(ui::CollectionView& collection) override;
    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    void collectionViewConfigureCell(ui::CollectionView& collection, ui::CollectionViewCell& cell,
                                     const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(
        ui::CollectionView& collection, const std::string& kind,
        const ui::IndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                const ui::IndexPath& indexPath) override;

    std::string className() const override { return kClassName; }

    // The screen's interface file: the grid under the draggable flow layout.
    static void registerLayout();

private:
    void configureNavigationItem();
    void removeEntryAtIndexPath(const ui::IndexPath& path);

    PickerAction pickerAction_;
    std::optional<std::string> pickedValue_;
    std::weak_ptr<ui::ViewController> presentViewController_;
    std::shared_ptr<PhotoManager> photoManager_;
    std::vector<IconSection> sections_;
    std::shared_ptr<ui::BarButtonItem> addButton_;
    std::shared_ptr<ui::BarButtonItem> backButton_;
    ScreenConnections connections_;
};

}  // namespace orv
