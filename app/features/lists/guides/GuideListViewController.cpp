/*
 * Shows a list of named items and lets the user search, quick-add, edit, delete or pick one. A
 * load reads the items and their folded names off the main queue, and installLoaded then puts both
 * in place on the main queue. perfomSearch fills searchArray_ from those two lists and sets up the
 * quick-add button, while itemsArray decides which list the table callbacks see. Adds and deletes
 * go to the logic object, and the rows follow through the reload that its change report starts.
 * The object class must be set before viewDidLoad, which looks up the logic by it.
 */
#include "app/features/lists/guides/GuideListViewController.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/domain/ledger/accounts/GuideItemLogic.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/lists/guides/GuideNameMatcher.h"
#include "app/features/lists/guides/GuideViewController.h"
#include "app/features/lists/guides/SearchBar.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/foundation/AttributedString.h"
#include "platform/ui/Layer.h"

namespace orv {

namespace {

std::string trimmedSearch(const std::string& text) {
    return fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(text);
}

}  // namespace

// Unregisters from the logic if viewDidLoad registered and the logic still exists. No owning
// pointer to this object can be made during destruction, so the target is passed as an aliasing
// shared_ptr with an empty owner: it carries the address of this object but no reference count,
// and dropping it deletes nothing.
GuideListViewController::~GuideListViewController() {
    if (auto logic = logic_.lock(); logic && observing_) {
        logic->removeTarget(
            std::static_pointer_cast<fnd::Object>(std::shared_ptr<GuideListViewController>(
                std::shared_ptr<GuideListViewController>(), this)));
    }
}

// MARK: state

const GuideListViewController::ItemList& GuideListViewController::itemsArray() const {
    // The test uses the raw text, so a bar holding just spaces also selects searchArray_. That
    // still shows every item, because perfomSearch copies items_ into searchArray_ when the
    // trimmed text is empty.
    if (showSearchBar_ && searchBar_ && !searchBar_->text().empty()) {
        return searchArray_;
    }
    return items_;
}

std::string GuideListViewController::trimmedSearchText() const {
    return searchBar_ ? trimmedSearch(searchBar_->text()) : std::string();
}

// Looks the row up in the list now on show, so the same path can name different items before and
// after a search. A row that is negative or past the end gives null, and callers must check for
// it.
std::shared_ptr<BaseGuideObject> GuideListViewController::itemAt(const ui::IndexPath& path) const {
    const auto& rows = itemsArray();
    if (path.row < 0 || static_cast<size_t>(path.row) >= rows.size()) {
        return nullptr;
    }
    return rows[static_cast<size_t>(path.row)];
}

// MARK: controller

void GuideListViewController::viewDidLoad() {
    BaseListViewController::viewDidLoad();
    auto table = tableView();
    if (auto navigation = navigationController(); navigation && table) {
        if (auto pop = std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate())) {
            if (pop->popRecognizer()) {
                // The table's pan waits until the pop recognizer has failed, so a swipe back is
                // not taken as a scroll.
                table->panGestureRecognizer()->requireGestureRecognizerToFail(pop->popRecognizer());
            }
        }
    }
    hideFastAddButton();
    UIViewControllerOrvane::addThemeTarget(*this);
    setNeedApplyTitleTextAttributesTheme(true);
    if (table) {
        table->setDataSource(self<GuideListViewController>());
        table->setDelegate(self<GuideListViewController>());
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->setTableFooterView(ui::create<ui::View>(fnd::Rect()));
        // Without this a tap on a row in editing mode would not reach
        // tableViewDidSelectRowAtIndexPath, which opens the item editor in that mode.
        table->setAllowsSelectionDuringEditing(true);
    }
    if (fastButton_) {
        connections_.onAction(*fastButton_, ui::ControlEvent::TouchUpInside,
                              [this] { fastButtonClick(); });
    }

    if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        // The cast gives null when the profile has no logic of this class or one of another type.
        // The screen then registers no target, loads nothing and stays empty.
        logic_ = std::dynamic_pointer_cast<GuideItemLogic>(provider->getLogicForType(objectClass_));
    }
    if (auto logic = logic_.lock()) {
        // The target is registered before the first load, so a change reported while that load is
        // running starts another one.
        logic->addTarget(self<GuideListViewController>(),
                         connections_.guarded([this] { loadData(); }));
        // Tells the destructor that there is a target to remove.
        observing_ = true;
        loadData();
    }

    backItem_ = UIViewControllerOrvane::customBackNavigationItem(
        *this, connections_.guarded([this] { backButtonClick(); }));
    addItem_ = ui::BarButtonItem::itemWithTitle(localizedText("AddButtonTitle"),
                                                ui::BarButtonItemStyle::Plain);
    addItem_->setAccessibilityIdentifier("guideList.add");
    addItem_->setAction(connections_.guarded([this](ui::BarButtonItem&) { addButtonClick(); }));
    editItem_ = ui::BarButtonItem::itemWithTitle(localizedText("EditButtonTitle"),
                                                 ui::BarButtonItemStyle::Plain);
    editItem_->setAccessibilityIdentifier("guideList.edit");
    editItem_->setAction(connections_.guarded([this](ui::BarButtonItem&) { editButtonClick(); }));
    doneItem_ = ui::BarButtonItem::itemWithTitle(localizedText("DoneButtonTitle"),
                                                 ui::BarButtonItemStyle::Done);
    doneItem_->setAccessibilityIdentifier("guideList.done");
    doneItem_->setAction(connections_.guarded([this](ui::BarButtonItem&) { editButtonClick(); }));
    navigationItem()->setLeftBarButtonItem(backItem_);
    navigationItem()->setRightBarButtonItem(editItem_);
    // Runs last because it tints the four bar buttons, which exist only from here on. The search
    // bar is made later and takes its tint in loadSearchUI.
    applyTheme();
}

void GuideListViewController::viewWillAppear(bool animated) {
    BaseListViewController::viewWillAppear(animated);
    if (showSearchBar_) {
        // This runs at each appearance, but loadSearchUI returns at once when the bar is already
        // there.
        loadSearchUI();
    }
}

void GuideListViewController::viewDidAppear(bool animated) {
    BaseListViewController::viewDidAppear(animated);
    // The first of two attempts: the load may finish before or after the screen appears, so
    // installLoaded makes the same call.
    checkActivateSearchBar();
}

void GuideListViewController::applyTheme() {
    BaseListViewController::applyTheme();
    const auto tint = UIColorOrvane::tintColor();
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
    }
    for (const auto& item : {backItem_, addItem_, editItem_, doneItem_}) {
        if (!item) {
            continue;
        }
        item->setTintColor(tint);
        if (const auto& custom = item->customView()) {
            custom->setTintColor(tint);
        }
    }
    if (searchBar_) {
        searchBar_->setTintColor(tint);
    }
}

// MARK: loading

void GuideListViewController::loadData() {
    auto logic = logic_.lock();
    if (!logic) {
        return;
    }
    std::weak_ptr<GuideListViewController> weakSelf = self<GuideListViewController>();
    // The block owns the logic, which therefore outlives the read, but holds the screen weakly, so
    // a pending load does not keep a closed screen alive.
    q_loadData()->async([weakSelf, logic] {
        Loaded loaded;
        for (const auto& object : logic->getArray()) {
            if (auto item = std::dynamic_pointer_cast<BaseGuideObject>(object)) {
                // One folded name is stored for each item kept, so the two vectors match index by
                // index. The name is read before the item is moved from; in the other order item
                // would be null here.
                loaded.foldedNames.push_back(GuideNameMatcher::fold(item->name()));
                loaded.items.push_back(std::move(item));
            }
        }
        // The lambda is mutable because a captured value is const otherwise, and the move into
        // installLoaded would become a copy.
        fnd::DispatchQueue::main().async([weakSelf, loaded = std::move(loaded)]() mutable {
            if (auto screen = weakSelf.lock()) {
                screen->installLoaded(std::move(loaded));
            }
        });
    });
}

// Replaces items_ and foldedNames_ together, as perfomSearch pairs them by index. It must run on
// the main queue, where the table reads them.
void GuideListViewController::installLoaded(Loaded loaded) {
    items_ = std::move(loaded.items);
    foldedNames_ = std::move(loaded.foldedNames);
    loaded_ = true;
    setDataArray(std::vector<std::shared_ptr<fnd::Object>>(items_.begin(), items_.end()));
    // searchArray_ still holds objects from the previous load, so the search is run again over the
    // new items before the table is redrawn.
    if (searchBar_ && !searchBar_->text().empty()) {
        perfomSearch(searchBar_->text());
    }
    checkActivateSearchBar();
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
    }
}

void GuideListViewController::waitForLoads() {
    // An empty block queued behind the loads on a serial queue returns once they have finished
    // reading. Their results are installed by separate main queue blocks, so items_ may still be
    // the old list when this returns.
    q_loadData()->sync([] {});
}

// MARK: search

void GuideListViewController::loadSearchUI() {
    if (searchBar_) {
        return;
    }
    const auto& environment = ui::Environment::current();
    const fnd::Size screen = environment.screenBounds().size;
    // Taking the longer side gives the same answer in portrait and landscape. A 375 by 812 phone
    // screen puts the bar at y 5, a 375 by 667 one at y 0.
    const bool tallPhone = !environment.isPad() && std::max(screen.width, screen.height) >= 812;
    searchBar_ = ui::create<SearchBar>(
        fnd::Rect(0, tallPhone ? 5 : 0, view()->bounds().width(), kSearchBarHeight));
    searchBar_->setAccessibilityIdentifier("guideList.search");
    searchBar_->setDelegate(self<GuideListViewController>());
    searchBar_->setSearchBarStyle(ui::SearchBarStyle::Minimal);
    searchBar_->setShowsCancelButton(false);
    searchBar_->setAutoresizingMask(ui::Autoresizing::None);
    if (auto icon = cg::Image::imageNamed("search_tr")) {
        searchBar_->setImage(icon->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                             ui::SearchBarIcon::Search, ui::ControlStates::Normal);
    }
    if (auto clear = cg::Image::imageNamed("CloseIcon")) {
        // As a template the icon is drawn in the tint colour rather than its own, so it follows
        // the theme.
        auto shown = clear->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        searchBar_->setImage(shown, ui::SearchBarIcon::Clear, ui::ControlStates::Normal);
        searchBar_->setImage(shown, ui::SearchBarIcon::Clear, ui::ControlStates::Highlighted);
    }
    searchBar_->setTintColor(UIColorOrvane::tintColor());
    localizeSearchBar();
    if (searchView_) {
        searchView_->addSubview(searchBar_);
        if (auto table = tableView()) {
            table->setTableHeaderView(searchView_);
        }
    }
    if (fastButton_) {
        fastButton_->setBackgroundColor(UIColorOrvane::neutralValueColor());
        fastButton_->layer()->setCornerRadius(kFastButtonCornerRadius);
        fastButton_->setTitleColor(UIColorOrvane::neutralSumTextColor(), ui::ControlStates::Normal);
    }
}

// Sets the texts and colours of the controls inside the search bar. They are found by walking the
// whole view tree, since they may sit at any depth, and views of other types are just passed
// through.
void GuideListViewController::localizeSearchBar() {
    if (!searchBar_) {
        return;
    }
    const auto tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    // A std::function is used so that the lambda can call itself by name. It captures by
    // reference, which holds because the walk ends before this method returns.
    std::function<void(ui::View&)> visit = [&](ui::View& parent) {
        for (const auto& subview : parent.subviews()) {
            if (auto field = std::dynamic_pointer_cast<ui::TextField>(subview)) {
                field->setTextColor(tint);
                fnd::TextAttributes attributes;
                attributes.font = field->font();
                attributes.foregroundColor = tint.colorWithAlphaComponent(0.5).rgba();
                field->setAttributedPlaceholder(
                    fnd::AttributedString(localizedText("SearchType"), attributes));
            } else if (auto button = std::dynamic_pointer_cast<ui::Button>(subview)) {
                button->setTitle(localizedText("CancelButtonTitle"), ui::ControlStates::Normal);
            }
            visit(*subview);
        }
    };
    visit(*searchBar_);
    searchBar_->setNeedsLayout();
    searchBar_->layoutIfNeeded();
}

void GuideListViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& text) {
    // Each scheduled search remembers its own count. If "r" and "re" are typed within the delay,
    // they get counts 1 and 2; when the first one fires it finds searchGeneration_ at 2 and drops
    // out, so just "re" is searched.
    const uint64_t generation = ++searchGeneration_;
    fnd::DispatchQueue::main().asyncAfter(kSearchDelay,
                                          connections_.guarded([this, generation, text] {
                                              if (generation == searchGeneration_) {
                                                  perfomSearch(text);
                                              }
                                          }));
}

// Rebuilds searchArray_ for the text, decides whether quick-add is offered, and reloads the table.
// It works on the lists already in memory and does not ask the logic for anything.
void GuideListViewController::perfomSearch(const std::string& text) {
    const std::string trimmedText = trimmedSearch(text);
    if (trimmedText.empty()) {
        hideFastAddButton();
        searchArray_ = items_;
    } else {
        // This comparison is exact, unlike the folded one used for the rows below. With an item
        // "Rent", typing "rent" still lists it but also offers to add "rent" as a new item.
        const bool exact = std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
            return item->name() == trimmedText;
        });
        if (exact) {
            hideFastAddButton();
        } else {
            if (fastButton_) {
                fastButton_->setTitle(OVStringFormat::stringWithFormat(
                                          "%@ %@", {localizedText("AddButtonTitle"), trimmedText}),
                                      ui::ControlStates::Normal);
            }
            if (isEditing()) {
                hideFastAddButton();
            } else if (fastButton_ && fastButton_->isHidden()) {
                showFastAddButton();
            }
        }
        // The search text is folded in the same way as the stored names, so that case and accents
        // do not matter. A match anywhere in the name counts: "ent" finds "Rent".
        const std::string folded = GuideNameMatcher::fold(trimmedText);
        searchArray_.clear();
        // Bounding the index by both sizes keeps it valid in either vector.
        for (size_t i = 0; i < items_.size() && i < foldedNames_.size(); ++i) {
            if (foldedNames_[i].find(folded) != std::string::npos) {
                searchArray_.push_back(items_[i]);
            }
        }
    }
    if (auto table = tableView()) {
        table->reloadData();
    }
}

// Decides once per screen whether to open the keyboard, after the view has appeared and a load has
// been installed, whichever comes last. The optional counts as set even when it holds false, so
// later loads and appearances change nothing: 10 items at first give false, and growing to 11
// afterwards does not open the keyboard.
void GuideListViewController::checkActivateSearchBar() {
    if (!isViewAppeared() || !loaded_ || activateSearchWhenAppear_) {
        return;
    }
    activateSearchWhenAppear_ = items_.size() > kActivateSearchItemCount;
    if (*activateSearchWhenAppear_ && searchBar_) {
        searchBar_->becomeFirstResponder();
    }
}

void GuideListViewController::setSearchViewHeight(double height) {
    if (!searchView_) {
        return;
    }
    fnd::Rect frame = searchView_->frame();
    frame.size.height = height;
    searchView_->setFrame(frame);
    if (auto table = tableView()) {
        // The header is assigned again so that the table takes up its new height and moves the
        // rows to fit.
        table->setTableHeaderView(searchView_);
    }
}

// Shrinks the header along with hiding the button, so that no gap is left: 56 points high without
// the button, 96 with it.
void GuideListViewController::hideFastAddButton() {
    setSearchViewHeight(kSearchViewHeight);
    if (fastButton_) {
        fastButton_->setHidden(true);
    }
}

void GuideListViewController::showFastAddButton() {
    setSearchViewHeight(kSearchViewHeightWithButton);
    if (fastButton_) {
        fastButton_->setHidden(false);
    }
}

void GuideListViewController::resignSearchBar() {
    if (searchBar_ && searchBar_->isFirstResponder()) {
        searchBar_->resignFirstResponder();
    }
}

void GuideListViewController::fastButtonClick() {
    resignSearchBar();
    auto logic = logic_.lock();
    auto item = GuideViewController::newItemOfClass(objectClass_);
    const std::string text = trimmedSearchText();
    if (!logic || !item || text.empty()) {
        return;
    }
    item->setName(text);
    // A quick add takes the name as typed: no validation, and a deleted item of that name
    // stays deleted.
    const fnd::Status added = logic->addObject(std::static_pointer_cast<BaseObject>(item));
    if (added.ok() && returnHandler_) {
        // Opened to pick one (the editor's payee row): the item just made is the pick.
        pickItem(item);
        return;
    }
    // Reached without a return handler or when the add failed. A new item is not in items_ yet, so
    // the button stays for now; the reload that follows the add searches again, finds the exact
    // name and hides it.
    perfomSearch(text);
}

// MARK: editing

void GuideListViewController::editButtonClick() {
    resignSearchBar();
    const bool editing = !isEditing();
    setEditing(editing, true);
    if (editing) {
        hideFastAddButton();
    } else {
        // Runs after setEditing, because perfomSearch keeps the quick-add button hidden while
        // isEditing is true. Leaving editing thus brings the button back if the text still names
        // no item.
        perfomSearch(searchBar_ ? searchBar_->text() : std::string());
    }
}

void GuideListViewController::setEditing(bool editing, bool animated) {
    BaseListViewController::setEditing(editing, animated);
    if (auto table = tableView()) {
        table->setEditing(editing, animated);
    }
    navigationItem()->setLeftBarButtonItem(editing ? addItem_ : backItem_, animated);
    navigationItem()->setRightBarButtonItem(editing ? doneItem_ : editItem_, animated);
    // The add button takes the place of the back button while editing, and the swipe back is
    // turned off with it, so Done must come first.
    UIViewControllerOrvane::setCanPopBySwipe(*this, !editing);
}

void GuideListViewController::addButtonClick() {
    resignSearchBar();
    performSegueWithIdentifier(kAddSegue, nullptr);
}

void GuideListViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void GuideListViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                              const std::shared_ptr<ui::Object>& sender) {
    BaseListViewController::prepareForSegue(segue, sender);
    auto editor = std::dynamic_pointer_cast<GuideViewController>(segue.destinationViewController());
    if (!editor) {
        return;
    }
    // Both segues lead to the same kind of editor. Adding passes just the class; editing also
    // passes the item that the row tap left in showObject_, which is then cleared so that it
    // serves one segue.
    editor->setObjectClass(objectClass_);
    if (segue.identifier() == kEditSegue) {
        editor->setItem(showObject_.lock());
        showObject_.reset();
    }
}

// MARK: table

int64_t GuideListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(itemsArray().size());
}

ui::TableViewCellPtr GuideListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto item = itemAt(path);
    if (!cell || !item) {
        return cell;
    }
    const auto tint = UIColorOrvane::tintColor();
    if (const auto& label = cell->textLabel()) {
        label->setText(item->name());
        label->setTextAlignment(UIViewLayer::isRightToLeftLayoutDirection(*cell)
                                    ? fnd::TextAlignment::Right
                                    : fnd::TextAlignment::Natural);
        label->setFont(UIFontOrvane::titleCellFont());
        label->setTextColor(tint.value_or(cg::Color::black()));
    }
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    auto selected = selectedObject_.lock();
    // Keys are compared rather than pointers, so the mark also shows when the row holds another
    // object for the same item. The selection is a weak reference, so the mark disappears once
    // nothing else keeps that object.
    if (selected && selected->primaryKey() == item->primaryKey()) {
        auto mark = cg::Image::imageNamed("checkMark-left");
        cell->setAccessoryView(ui::create<ui::ImageView>(
            mark ? mark->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr));
    } else {
        // Cells are reused, so a mark left over from another row has to be cleared.
        cell->setAccessoryView(nullptr);
    }
    cell->setEditingAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    // Section 0, row 3 gives "guideList.row.0.3". The number is the position on show, so an item's
    // identifier changes with the search.
    cell->setAccessibilityIdentifier("guideList.row." + std::to_string(path.section) + "." +
                                     std::to_string(path.row));
    cell->setTintColor(tint);
    cell->setBackgroundColor(cg::Color::clear());
    UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    return cell;
}

bool GuideListViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    // Refusing outside editing mode also rules out deleting a row by swiping it.
    return isEditing();
}

std::optional<ui::TableViewCellEditingStyle>
GuideListViewController::tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                const ui::IndexPath&) {
    return ui::TableViewCellEditingStyle::Delete;
}

void GuideListViewController::tableViewCommitEditingStyle(ui::TableView&,
                                                          ui::TableViewCellEditingStyle style,
                                                          const ui::IndexPath& path) {
    auto item = itemAt(path);
    auto logic = logic_.lock();
    if (style != ui::TableViewCellEditingStyle::Delete || !item || !logic) {
        return;
    }
    // Soft deletion, without a question and without a check of use.
    (void)logic->deleteObject(std::static_pointer_cast<BaseObject>(item));
}

void GuideListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& /*table*/,
                                                               const ui::IndexPath& path) {
    auto item = itemAt(path);
    if (!item) {
        return;
    }
    if (isEditing()) {
        // Must be set before the segue is performed, since prepareForSegue reads it.
        showObject_ = item;
        performSegueWithIdentifier(kEditSegue, nullptr);
        return;
    }
    pickItem(item);
}

void GuideListViewController::pickItem(const std::shared_ptr<BaseGuideObject>& item) {
    selectedObject_ = item;
    if (auto table = tableView()) {
        // Redraws the rows so that the check mark moves to the new pick.
        table->reloadData();
    }
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
    if (returnHandler_) {
        // The opener hears the pick once the list has closed.
        fnd::DispatchQueue::main().async([handler = returnHandler_, item] { handler(item); });
    }
}

void GuideListViewController::scrollViewDidScroll(ui::ScrollView&) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
    // Any scrolling puts the keyboard away.
    resignSearchBar();
}

void GuideListViewController::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    // The list is still moving, so the final refresh is left to scrollViewDidEndDecelerating.
    if (willDecelerate) {
        return;
    }
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

void GuideListViewController::scrollViewDidEndDecelerating(ui::ScrollView&) {
    if (auto table = tableView()) {
        UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*table);
    }
}

}  // namespace orv
