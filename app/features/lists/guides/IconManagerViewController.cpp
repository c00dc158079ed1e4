/*
 * Runs the icon picker screen over one list, sections_, which feeds the grid's counts, cells and
 * headers. Loading puts the profile's own images first and the built-in number ranges of the
 * property list after them. Adding and removing change the list before the grid is told, because
 * the grid reads its counts back from that list. A tap turns the entry into its name, stores it,
 * hands it to the picker action and then closes the screen. The custom section sits at index 0 and
 * goes away with its last image.
 */
#include "app/features/lists/guides/IconManagerViewController.h"

#include <algorithm>

#include "app/core/foundation/log/OVLogService.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/lists/guides/IconManagerSectionHeader.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/photos/PhotoManager.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"

namespace orv {

namespace {

// A suffix is joined to both key names, so "2" reads startNumber2 and endNumber2. The order here
// is the order in which the ranges appear in the grid.
constexpr const char* kRangeSuffixes[] = {"", "1", "2", "3"};

// The flag set here, not the title, is what addImageWithName looks at to find the section again.
IconSection customSection(std::vector<IconEntry> icons) {
    return IconSection{localizedText("UsersGuideImages"), std::move(icons), true};
}

// The grid fills the screen under the draggable flow layout: 50-point tiles, 30-point headers.
ui::Layouts::TopLevelObjects buildIconManagerLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto layout = context.make<CollectionViewFlowDraggableLayout>();
    layout->setItemSize({50, 50});
    layout->setMinimumInteritemSpacing(8);
    layout->setMinimumLineSpacing(8);
    // At a width of 375 the side insets leave 345 points, enough for six tiles and five gaps: 300
    // + 40 = 340.
    layout->setSectionInset({8, 15, 12, 15});
    layout->setHeaderReferenceSize({375, IconManagerSectionHeader::kHeight});
    auto collection = context.make<ui::CollectionView>(root->bounds(), layout);
    collection->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    collection->setBackgroundColor(cg::Color::clear());
    collection->setAlwaysBounceVertical(true);
    collection->setAccessibilityIdentifier("iconManager.grid");
    root->addSubview(collection);
    // With an owner of another class the grid is still built, but it is handed to nobody.
    if (auto owner = context.ownerAs<IconManagerViewController>()) {
        owner->setCollectionView(collection);
    }
    return {root};
}

}  // namespace

IconManagerViewController::~IconManagerViewController() = default;

void IconManagerViewController::registerLayout() {
    ui::Layouts::add(kClassName, buildIconManagerLayout);
}

bool IconManagerViewController::hasPickedValue(const ui::ViewController& screen) {
    // The cast gives null for a screen of another class, which then counts as holding no value.
    const auto* icons = dynamic_cast<const IconManagerViewController*>(&screen);
    return icons && icons->hasPickedValue();
}

// MARK: - icon set

std::vector<IconEntry> IconManagerViewController::iconsOfSection(const fnd::Value& section) {
    std::vector<IconEntry> icons;
    for (const char* suffix : kRangeSuffixes) {
        const int64_t start = section[std::string("startNumber") + suffix].integerValue();
        const int64_t end = section[std::string("endNumber") + suffix].integerValue();
        // A bad range is passed over and later ones still count: 1 to 3 followed by 10 to 9 gives
        // 1, 2, 3.
        if (start <= 0 || end <= 0 || end < start) {
            continue;
        }
        // Both ends are included, so a range from 455 to 455 gives one icon.
        for (int64_t number = start; number <= end; ++number) {
            icons.emplace_back(number);
        }
    }
    return icons;
}

std::vector<IconSection> IconManagerViewController::sectionsOfIconSet(const fnd::Value& root) {
    std::vector<IconSection> sections;
    const auto* array = root.array();
    if (!array) {
        return sections;
    }
    for (const fnd::Value& section : *array) {
        // A stray element is left out without ending the walk over the array.
        if (!section.isDictionary()) {
            continue;
        }
        // A dictionary without a valid range still gives a section, with its title and no icons.
        sections.push_back(
            {localizedText(section["title"].stringOr({})), iconsOfSection(section), false});
    }
    return sections;
}

void IconManagerViewController::loadData() {
    // Collected apart from sections_ and moved in at the end, so the grid's list goes from the old
    // state to the new one in one step.
    std::vector<IconSection> sections;
    if (auto provider = ModelEnvironment::openDatabaseProvider()) {
        std::vector<std::string> names = provider->getGuideImageNameArray();
        // Without images no section is made; an empty one would show a header over nothing.
        if (!names.empty()) {
            sections.push_back(customSection({names.begin(), names.end()}));
        }
    }
    // If the file is missing or unreadable, the custom images are the whole grid.
    if (auto path = fnd::Bundle::mainBundle().pathForResource(kIconSetResource, "plist")) {
        auto root = fnd::PropertyList::readFile(*path);
        if (root.ok()) {
            auto builtIn = sectionsOfIconSet(root.value());
            sections.insert(sections.end(), builtIn.begin(), builtIn.end());
        }
    }
    sections_ = std::move(sections);
    // The grid may not exist yet; when it does, it is reloaded after sections_ is replaced, since
    // it reads its counts from there.
    if (auto collection = collectionView()) {
        collection->reloadData();
    }
}

// MARK: - picking

void IconManagerViewController::pickValue(const std::string& value) {
    // Stored before the action runs, so an action that asks pickedValue() gets the new value.
    pickedValue_ = value;
    if (pickerAction_) {
        pickerAction_(value);
    }
}

void IconManagerViewController::pickItemAtIndexPath(const ui::IndexPath& path) {
    // A path outside the list picks nothing and leaves the screen open.
    if (path.section < 0 || path.section >= static_cast<int64_t>(sections_.size())) {
        return;
    }
    const auto& icons = sections_[static_cast<size_t>(path.section)].icons;
    if (path.row < 0 || path.row >= static_cast<int64_t>(icons.size())) {
        return;
    }
    // Picking comes before closing, because the navigation transitions ask hasPickedValue and must
    // find the value when the pop begins. The number 107 is picked as the text "107", a custom
    // image as its key.
    pickValue(iconNameOfEntry(icons[static_cast<size_t>(path.row)]));
    dismissPicker();
}

void IconManagerViewController::dismissPicker() {
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // On a tablet a stack of one has nothing beneath the picker to go back to, so it stays; with
    // two screens it pops. On a phone the size of the stack is not looked at.
    if (ui::Environment::current().isPad() && navigation->viewControllers().size() < 2) {
        return;
    }
    navigation->popViewControllerAnimated(true);
}

// Leaves without touching pickedValue_ or calling the picker action.
void IconManagerViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// MARK: - adding

const std::shared_ptr<PhotoManager>& IconManagerViewController::photoManager() {
    // The manager stays with the screen, so a second tap on Add uses the same one.
    if (!photoManager_) {
        photoManager_ = std::make_shared<PhotoManager>();
    }
    return photoManager_;
}

void IconManagerViewController::addButtonClicked() {
    photoManager()->showImagePickerWithViewController(
        self<IconManagerViewController>(),
        connections_.guarded([this](bool picked, const cg::ImagePtr& image) {
            // A false flag or a missing image ends the request without a change.
            if (picked && image) {
                addPickedImage(image);
            }
        }));
}

void IconManagerViewController::addPickedImage(const cg::ImagePtr& image) {
    auto provider = ModelEnvironment::openDatabaseProvider();
    // Stays empty in three cases: no open database, no image, or a store that failed. They share
    // the error path below.
    std::optional<std::string> key;
    if (provider && image) {
        key = provider->addGuideImage(image->pngData());
    }
    if (!key) {
        // Nothing was stored: no grid entry may stand for a picture that is not there.
        UIViewControllerOVAlertModel::presentAlert(
            *this, OVAlertModel::infoAlertWithTitle(localizedText("ErrorDialogTitle"),
                                                    localizedText("GuideImageNotSaved")));
        return;
    }
    addImageWithName(*key);
}

void IconManagerViewController::addImageWithName(const std::string& name) {
    auto collection = collectionView();
    // Looking at the front is enough, as both this method and loadData put the custom section at
    // index 0.
    const bool existed = !sections_.empty() && sections_.front().isCustom;
    if (!existed) {
        sections_.insert(sections_.begin(), customSection({}));
    }
    // Taken after the insert above, which may move the sections in memory and would leave an
    // earlier reference dangling.
    auto& icons = sections_.front().icons;
    icons.emplace_back(name);
    // The new entry is the last of section 0, so the second image gets row 2 - 1 = 1.
    const ui::IndexPath added{0, static_cast<int64_t>(icons.size()) - 1};
    // Without a grid the change to the list is the whole job.
    if (!collection) {
        return;
    }
    // The grid learns the new section with its first entry, or the entry alone.
    if (existed) {
        collection->insertItemsAtIndexPaths({added});
    } else {
        // The new section's count already includes the first image; inserting that item as well
        // would count it twice.
        collection->insertSections({0});
    }
    collection->scrollToItemAtIndexPath(added, ui::CollectionViewScrollPosition::Bottom, true);
}

// MARK: - removing

void IconManagerViewController::showMenuForCell(SimpleImageCollectionViewCell& cell) {
    // An entry held as text is a custom image. A number is a built-in icon and gets no menu.
    if (!cell.itemObject() || !std::holds_alternative<std::string>(*cell.itemObject())) {
        return;
    }
    auto collection = collectionView();
    if (!collection) {
        return;
    }
    // The menu of one custom image: its removal.
    std::weak_ptr<SimpleImageCollectionViewCell> weakCell =
        cell.self<SimpleImageCollectionViewCell>();
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("RemoveButtonTitle"), ui::AlertActionStyle::Destructive,
        connections_.guarded([this, weakCell](ui::AlertAction&) {
            // The handler holds the cell weakly; once the cell is gone, choosing removal does
            // nothing.
            if (auto shown = weakCell.lock()) {
                deleteActionForCell(*shown);
            }
        })));
    const bool pad = ui::Environment::current().isPad();
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"),
        pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel, nullptr));
    if (pad) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            // The popover needs a place to point at: the cell's bounds, given in the cell's own
            // coordinates.
            popover->setSourceView(cell.self<ui::View>());
            popover->setSourceRect(cell.bounds());
        }
    }
    presentViewController(sheet, true, nullptr);
}

void IconManagerViewController::deleteActionForCell(SimpleImageCollectionViewCell& cell) {
    auto collection = collectionView();
    if (!collection) {
        return;
    }
    // Asked at the time of removal, as earlier changes to the grid may have moved the cell since
    // its menu opened.
    auto path = collection->indexPathForCell(cell);
    if (!path) {
        return;
    }
    removeEntryAtIndexPath(*path);
}

void IconManagerViewController::removeEntryAtIndexPath(const ui::IndexPath& path) {
    if (path.section < 0 || path.section >= static_cast<int64_t>(sections_.size())) {
        return;
    }
    auto& section = sections_[static_cast<size_t>(path.section)];
    if (path.row < 0 || path.row >= static_cast<int64_t>(section.icons.size())) {
        return;
    }
    // A number stops here, so a path to a built-in icon removes nothing.
    const auto* name = std::get_if<std::string>(&section.icons[static_cast<size_t>(path.row)]);
    if (!name) {
        return;
    }
    // A copy, because name points into the entry that is erased below, while the key is still
    // needed for the storage at the end.
    const std::string removed = *name;
    auto first = std::find(section.icons.begin(), section.icons.end(), IconEntry(removed));
    section.icons.erase(first);
    auto collection = collectionView();
    if (!section.icons.empty()) {
        if (collection) {
            collection->deleteItemsAtIndexPaths({path});
        }
    } else {
        // After this erase the reference section no longer stands for the custom section, so
        // nothing below may use it.
        sections_.erase(sections_.begin() + path.section);
        if (collection) {
            collection->deleteSections({path.section});
        }
    }
    if (auto provider = ModelEnvironment::openDatabaseProvider()) {
        provider->deleteGuideImage(removed);
    }
}

// MARK: - controller

std::string IconManagerViewController::cellClass() const {
    // Has to name this class: collectionViewConfigureCell leaves a cell of another class without
    // an image.
    return SimpleImageCollectionViewCell::kClassName;
}

void IconManagerViewController::viewDidLoad() {
    CollectionViewController::viewDidLoad();
    if (ui::Environment::current().isPad()) {
        setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
    }
    auto collection = collectionView();
    auto navigation = navigationController();
    if (collection && navigation) {
        // The edge swipe back wins over the grid's pan.
        if (auto pop = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate());
            pop && pop->popRecognizer()) {
            collection->panGestureRecognizer()->requireGestureRecognizerToFail(
                pop->popRecognizer());
        }
    }
    UIViewControllerOrvane::addThemeTarget(*this);
    setNeedApplyTitleTextAttributesTheme(true);
    // Runs on a later turn of the main queue, so the title is not yet set here and addButton() is
    // still null when viewDidLoad returns.
    dispatchAsyncOnMainQueue(connections_.guarded([this] { configureNavigationItem(); }));
    if (auto layout =
            std::dynamic_pointer_cast<CollectionViewFlowDraggableLayout>(collectionViewLayout())) {
        // Icons are picked, never moved.
        if (auto press = layout->longPressGestureRecognizer()) {
            press->setEnabled(false);
        }
    }
    if (collection) {
        // The header must be registered before one is dequeued under this identifier, hence before
        // loadData fills the grid.
        collection->registerSupplementaryViewLayout(ui::kCollectionElementKindSectionHeader,
                                                    IconManagerSectionHeader::kClassName,
                                                    kHeaderIdentifier);
    }
    loadData();
}

void IconManagerViewController::configureNavigationItem() {
    setTitle(localizedText("ICONMANAGER"));
    addButton_ = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Add);
    addButton_->setAccessibilityIdentifier("iconManager.add");
    addButton_->setAction(connections_.guarded([this](ui::BarButtonItem&) { addButtonClicked(); }));
    navigationItem()->setRightBarButtonItem(addButton_);
    backButton_ = UIViewControllerOrvane::customBackNavigationItem(
        *this, connections_.guarded([this] { backButtonClick(); }));
    navigationItem()->setLeftBarButtonItem(backButton_);
    auto navigation = navigationController();
    // A count of 1 means the picker is the root of its own stack, and then it tints that stack's
    // bar itself.
    if (navigation && navigation->viewControllers().size() == 1) {
        if (auto bar = navigation->navigationBar()) {
            bar->setTintColor(UIColorOrvane::standartButtonTintColor());
        }
    }
}

void IconManagerViewController::applyTheme() {
    CollectionViewController::applyTheme();
    if (auto collection = collectionView()) {
        // Has the cells and headers set up again under the new theme.
        collection->reloadData();
    }
    auto navigation = navigationController();
    // On a tablet the background of the navigation's view is left alone.
    if (navigation && !ui::Environment::current().isPad()) {
        navigation->view()->setBackgroundColor(UIColorOrvane::viewControllerBackgroundColor());
    }
}

// MARK: - grid

int64_t IconManagerViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return static_cast<int64_t>(sections_.size());
}

int64_t IconManagerViewController::collectionViewNumberOfItemsInSection(ui::CollectionView&,
                                                                        int64_t section) {
    // An unknown section counts as empty instead of being read past the end of the list.
    if (section < 0 || section >= static_cast<int64_t>(sections_.size())) {
        return 0;
    }
    return static_cast<int64_t>(sections_[static_cast<size_t>(section)].icons.size());
}

void IconManagerViewController::collectionViewConfigureCell(ui::CollectionView&,
                                                            ui::CollectionViewCell& cell,
                                                            const ui::IndexPath& indexPath) {
    auto* icon = dynamic_cast<SimpleImageCollectionViewCell*>(&cell);
    // A cell of another class, or a path past the end of the list, leaves the cell as it came.
    if (!icon || indexPath.section >= static_cast<int64_t>(sections_.size())) {
        return;
    }
    const auto& icons = sections_[static_cast<size_t>(indexPath.section)].icons;
    if (indexPath.row >= static_cast<int64_t>(icons.size())) {
        return;
    }
    // Makes this screen the one that answers the cell's showMenuForCell and deleteActionForCell.
    icon->setDelegate(self<IconManagerViewController>());
    icon->setImageItem(icons[static_cast<size_t>(indexPath.row)], indexPath.row);
}

std::shared_ptr<ui::CollectionReusableView>
IconManagerViewController::collectionViewViewForSupplementaryElementOfKind(
    ui::CollectionView& collection, const std::string& kind, const ui::IndexPath& indexPath) {
    if (kind != ui::kCollectionElementKindSectionHeader) {
        return nullptr;
    }
    auto view =
        collection.dequeueReusableSupplementaryViewOfKind(kind, kHeaderIdentifier, indexPath);
    // A header of another class is still returned, but gets no title.
    auto header = std::dynamic_pointer_cast<IconManagerSectionHeader>(view);
    if (header && header->titleLabel() &&
        indexPath.section < static_cast<int64_t>(sections_.size())) {
        header->titleLabel()->setText(sections_[static_cast<size_t>(indexPath.section)].title);
    }
    return view;
}

void IconManagerViewController::collectionViewDidSelectItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath& indexPath) {
    pickItemAtIndexPath(indexPath);
}

}  // namespace orv
