/*
 * Runs the page of one category group: a header with ring, icon and name above an embedded
 * category grid. The layout builder fills the outlets, then viewDidLoad creates the grid, wires it
 * up and draws the header from item_. Edit mode and change-category mode exist both in the page
 * and in the grid, and a change is passed across just when the two values differ, which stops the
 * echo. Changes reported by CategoryLogic reach the header through the main queue, while picks in
 * the grid go on to the page's picker action.
 */
#include "app/features/budget/grid/SubCategoryCollectionViewController.h"

#include <algorithm>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/TransactionType.h"
#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

constexpr double kPageWidth = 320;
constexpr double kPageHeight = 480;
constexpr double kArrowSize = 22;
constexpr double kSubCategoryIconSize = 30;

// Template rendering lets the tint given in applyColors colour the arrow. The result is null when
// the image is not found, and callers hand that straight to setImage.
cg::ImagePtr arrowImage(const char* name, bool rightToLeft) {
    auto image = cg::Image::imageNamed(name);
    if (!image) {
        return nullptr;
    }
    image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
    return rightToLeft ? image->imageFlippedForRightToLeftLayoutDirection() : image;
}

cg::Color tint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

}  // namespace

// The page's interface: header (ring with the icon, name, arrows, separator),
// the drop-out zone over the header and the grid area under it.
struct SubCategoryPageLayout {
    // The frames are laid out for a page of 320 by 480 points, and the autoresizing masks adapt
    // them to the real size. Without an owner of the page type the tree is still built and
    // returned, but no outlets are filled.
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        using Page = SubCategoryCollectionViewController;
        auto page = context.ownerAs<Page>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, kPageWidth, kPageHeight));
        // The page takes the taps on its ring and name itself.
        root->setAccessibilityIdentifier("subCategory.page");
        const double h = Page::kHeaderHeight;
        const double ringY = (h - Page::kRingSize) / 2;
        auto back =
            context.make<ui::ImageView>(fnd::Rect(4, (h - kArrowSize) / 2, kArrowSize, kArrowSize));
        back->setContentMode(ui::ContentMode::Center);
        back->setAccessibilityIdentifier("subCategory.back");
        auto ring = BudgetArcRing::make(fnd::Rect(28, ringY, Page::kRingSize, Page::kRingSize));
        ring->setAccessibilityIdentifier("subCategory.ring");
        // Shares its centre with the ring: the inset (kRingSize - 30) / 2 is added to the ring's
        // left edge of 28, and both are centred in the header's height.
        auto icon = context.make<ui::ImageView>(
            fnd::Rect(28 + (Page::kRingSize - kSubCategoryIconSize) / 2,
                      (h - kSubCategoryIconSize) / 2, kSubCategoryIconSize, kSubCategoryIconSize));
        icon->setContentMode(ui::ContentMode::ScaleAspectFit);
        icon->setAccessibilityIdentifier("subCategory.icon");
        const double nameX = 28 + Page::kRingSize + 12;
        // The field ends at 320 - 22 - 12 = 286 and the edit arrow starts at 320 - 22 - 8 = 290,
        // which leaves 4 points between them.
        auto name = context.make<ui::TextField>(
            fnd::Rect(nameX, (h - 30) / 2, kPageWidth - nameX - kArrowSize - 12, 30));
        name->setUserInteractionEnabled(false);
        name->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        name->setAccessibilityIdentifier("subCategory.name");
        auto edit = context.make<ui::ImageView>(
            fnd::Rect(kPageWidth - kArrowSize - 8, (h - kArrowSize) / 2, kArrowSize, kArrowSize));
        edit->setContentMode(ui::ContentMode::Center);
        edit->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
        edit->setAccessibilityIdentifier("subCategory.edit");
        auto line = context.make<ui::View>(fnd::Rect(0, h - 0.5, kPageWidth, 0.5));
        line->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        auto placeholder = context.make<ui::View>(fnd::Rect(0, h, kPageWidth, kPageHeight - h));
        placeholder->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                         ui::Autoresizing::FlexibleHeight);
        placeholder->setAccessibilityIdentifier("subCategory.grid");
        auto dropOut = context.make<ui::View>(fnd::Rect(8, 8, kPageWidth - 16, h - 16));
        dropOut->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        dropOut->setClipsToBounds(true);
        dropOut->setAccessibilityIdentifier("subCategory.dropOut");
        auto dropOutArrow = context.make<ui::ImageView>(dropOut->bounds());
        dropOutArrow->setContentMode(ui::ContentMode::Center);
        dropOutArrow->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                          ui::Autoresizing::FlexibleHeight);
        dropOut->addSubview(dropOutArrow);
        // The order is the stacking order. The grid area goes in first and lies at the bottom; the
        // drop-out zone goes in last, so it covers the header once its alpha is raised.
        for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
                 placeholder, back, ring, icon, name, edit, line, dropOut}) {
            root->addSubview(view);
        }
        if (page) {
            page->setView(root);
            page->imageView_ = icon;
            page->nameTextField_ = name;
            page->backBudgetArcView_ = ring;
            page->backImageView_ = back;
            page->editImageView_ = edit;
            page->collectionViewPlaceholder_ = placeholder;
            page->dropOutView_ = dropOut;
            page->dropOutImageView_ = dropOutArrow;
            page->lineView_ = line;
        }
        return {root};
    }
};

SubCategoryCollectionViewController::SubCategoryCollectionViewController()
    : ViewController(kClassName) {}

// The logic is held weakly and may be gone before the page. The token is taken off its targets
// when both still exist; a refresh already queued finds the page gone and does nothing.
SubCategoryCollectionViewController::~SubCategoryCollectionViewController() {
    if (auto logic = observedLogic_.lock(); logic && logicObserver_) {
        logic->removeTarget(logicObserver_);
    }
}

// The layout and the factory share the name that the constructor passes to ViewController, so
// these uses have to stay the same. The factory makes a new page on each call.
void SubCategoryCollectionViewController::registerLayout() {
    ui::Layouts::add(kClassName, &SubCategoryPageLayout::build);
    ControllerRegistry::add(kClassName, []() -> std::shared_ptr<ui::ViewController> {
        return ui::create<SubCategoryCollectionViewController>();
    });
}

// MARK: - configuration

void SubCategoryCollectionViewController::setItem(std::shared_ptr<Categories> group) {
    // Before the view is loaded the group is merely stored; viewDidLoad later gives it to the grid
    // and draws the header from it.
    item_ = std::move(group);
    if (isViewLoaded()) {
        reloadData();
    }
}

// The page keeps no copy of this value. It lives in the grid, so the getter returns null and the
// setter below has no effect until viewDidLoad has made the grid.
std::shared_ptr<Categories> SubCategoryCollectionViewController::notShowObject() const {
    auto grid = categoryCollectionViewController();
    return grid ? grid->notShowObject() : nullptr;
}

void SubCategoryCollectionViewController::setNotShowObject(std::weak_ptr<Categories> category) {
    if (auto grid = categoryCollectionViewController()) {
        grid->setNotShowObject(std::move(category));
    }
}

void SubCategoryCollectionViewController::setChangeCategoryMode(bool mode) {
    // This check ends the round trip between page and grid. Setting true here stores true, then
    // sets it on the grid; the grid's observer finds true on both sides and does not call back.
    if (mode == changeCategoryMode_) {
        return;
    }
    const bool old = changeCategoryMode_;
    // Announces the old value before the field changes. The matching call at the end comes after
    // the grid and the bar buttons have followed, so whoever observes the finished change finds
    // them in step.
    if (isObserved()) {
        willChangeValueForKey("changeCategoryMode", fnd::PropertyValue(fnd::Value(old)));
    }
    changeCategoryMode_ = mode;
    if (auto grid = categoryCollectionViewController();
        grid && grid->changeCategoryMode() != mode) {
        grid->setChangeCategoryMode(mode);
    }
    updateNavigationItem();
    if (isObserved()) {
        didChangeValueForKey("changeCategoryMode", fnd::PropertyValue(fnd::Value(old)),
                             fnd::PropertyValue(fnd::Value(mode)));
    }
}

fnd::PropertyValue SubCategoryCollectionViewController::valueForKeyForObservation(
    const std::string& key) const {
    if (key == "changeCategoryMode") {
        return fnd::PropertyValue(fnd::Value(changeCategoryMode_));
    }
    if (key == "editing") {
        return fnd::PropertyValue(fnd::Value(isEditing()));
    }
    return fnd::KeyValueObservable::valueForKeyForObservation(key);
}

// MARK: - life cycle

void SubCategoryCollectionViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    UIViewControllerOrvane::setCanPopBySwipe(*this, false);
    UIViewControllerOrvane::addThemeTarget(*this);
    // Has to come first, as it creates the grid. createMask then turns off clipping on that grid's
    // collection view, and applyColors tints the arrows whose images were set here.
    configureSubCategoryCollectionViewController();
    reloadData();
    createMask();
    applyColors();
    if (auto name = nameTextField(); name && UIViewLayer::isRightToLeftLayoutDirection(*view())) {
        name->setTextAlignment(fnd::TextAlignment::Right);
    }
}

void SubCategoryCollectionViewController::configureSubCategoryCollectionViewController() {
    const bool rtl = UIViewLayer::isRightToLeftLayoutDirection(*view());
    if (auto back = backImageView()) {
        back->setImage(arrowImage("arrow-back", rtl));
    }
    if (auto edit = editImageView()) {
        edit->setImage(arrowImage("arrow-forward", rtl));
        // Edit mode may have been switched on before the view was loaded, when setEditing returns
        // early, so the starting alpha is taken from the current state.
        edit->setAlpha(isEditing() ? 1 : 0);
    }
    if (auto arrow = dropOutImageView()) {
        arrow->setImage(arrowImage("arrow-up-thin", rtl));
        arrow->setAlpha(0);
    }
    if (auto zone = dropOutView()) {
        zone->setBackgroundColor(tint().colorWithAlphaComponent(kDropOutAlpha));
        zone->layer()->setCornerRadius(kDropOutRadius);
        zone->setAlpha(0);
    }

    auto grid = ui::create<CategoryCollectionViewController_v2>();
    categoryCollectionViewController_ = grid;
    // Given before the grid's view is first asked for below, so the grid knows its group by the
    // time it loads.
    if (item_) {
        grid->setParentCategory(item_);
    }
    grid->setDragDelegate(self<SubCategoryCollectionViewController>());
    // The closures below are stored in the grid, its observers, the logic and the recognizer,
    // which the page holds or may outlive it. A weak reference avoids an ownership cycle and lets
    // late calls do nothing.
    std::weak_ptr<SubCategoryCollectionViewController> weak =
        self<SubCategoryCollectionViewController>();
    grid->setPickerAction([weak](const std::shared_ptr<fnd::Object>& picked) {
        auto page = weak.lock();
        if (!page) {
            return;
        }
        // Recorded before the action runs, so the action can already read the pick from the page.
        page->pickedValue_ = picked;
        if (page->pickerAction_) {
            // Works on a copy, because the action may replace pickerAction_ or release the page
            // while it is still running.
            auto action = page->pickerAction_;
            action(picked);
        }
    });
    // Containment order: the child is added, its view is placed in the grid area, and then
    // didMoveToParentViewController closes the step.
    addChildViewController(grid);
    if (auto area = collectionViewPlaceholder()) {
        grid->view()->setFrame(area->bounds());
        grid->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                          ui::Autoresizing::FlexibleHeight);
        area->addSubview(grid->view());
    }
    grid->didMoveToParentViewController(this);
    // Hands over an edit state set before loading. The observers are attached after this line, so
    // the first sync does not come back to the page.
    grid->setEditing(isEditing(), false);

    // A drag that starts edit mode inside the grid, or a pick that ends
    // change-category mode there, switches the page too.
    categoryCollectionViewControllerEditingValueObserver_ =
        KeyValueObserver::observeObject(grid, "editing", [weak](const KeyValueObserver::Change&) {
            auto page = weak.lock();
            auto embedded = page ? page->categoryCollectionViewController() : nullptr;
            if (embedded && embedded->isEditing() != page->isEditing()) {
                page->setEditing(embedded->isEditing(), true);
            }
        });
    categoryCollectionViewControllerChangeCategoryModeObserver_ = KeyValueObserver::observeObject(
        grid, "changeCategoryMode", [weak](const KeyValueObserver::Change&) {
            auto page = weak.lock();
            auto embedded = page ? page->categoryCollectionViewController() : nullptr;
            if (embedded && embedded->changeCategoryMode() != page->changeCategoryMode()) {
                page->setChangeCategoryMode(embedded->changeCategoryMode());
            }
        });
    // The drag container is the page's whole view and not just the grid area, so the header with
    // its drop-out zone lies inside it.
    grid->setDragContainerView(view());

    // Without a provider or its logic the page still works, but it then gets no refresh when
    // categories change.
    if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        if (auto logic = provider->getLogic<CategoryLogic>()) {
            // A bare object that serves as the token of this registration; the destructor passes
            // the same one to removeTarget.
            logicObserver_ = std::make_shared<fnd::Object>();
            observedLogic_ = logic;
            std::weak_ptr<CategoryLogic> weakLogic = logic;
            logic->addTarget(logicObserver_, [weak, weakLogic] {
                // The refresh touches views, so it is moved to the main queue. Page and logic are
                // locked again inside the block, since either may be gone by the time it runs.
                fnd::DispatchQueue::main().async([weak, weakLogic] {
                    auto page = weak.lock();
                    auto categories = weakLogic.lock();
                    if (!page || !page->item_) {
                        return;
                    }
                    if (categories) {
                        // Rereads the group before the header is drawn, so the name, icon and
                        // progress shown come from the reloaded object.
                        categories->reloadObject(page->item_);
                    }
                    page->reloadData();
                });
            });
        }
    }
    configureNavigationItem();
    auto tap = ui::create<ui::TapGestureRecognizer>();
    // The recognizer covers the whole page. Without this setting a recognised tap would cancel the
    // touches meant for the grid's cells.
    tap->setCancelsTouchesInView(false);
    tap->addAction([weak](ui::GestureRecognizer& recognizer) {
        auto page = weak.lock();
        if (page && recognizer.state() == ui::GestureRecognizerState::Ended) {
            page->handleTap(recognizer.locationInView(page->view().get()));
        }
    });
    view()->addGestureRecognizer(tap);
}

void SubCategoryCollectionViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The group may have changed while another screen, such as the category editor, was on top, so
    // the header is drawn again on each return.
    if (item_) {
        reloadData();
    }
}

void SubCategoryCollectionViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // The grid area has no observable frame here: the mask follows each layout
    // that changed the area's bounds.
    if (auto area = collectionViewPlaceholder(); area && area->bounds() != maskedBounds_) {
        createMask();
    }
}

// MARK: - header

void SubCategoryCollectionViewController::reloadData() {
    if (!item_ || !isViewLoaded()) {
        return;
    }
    if (auto name = nameTextField()) {
        name->setText(item_->name());
    }
    if (auto ring = backBudgetArcView()) {
        ring->setIsNegativeColor(item_->flowType() == Categories::kExpense);
        ring->setFillBackground(true);
        ring->setFillBorder(true);
        ring->setProcent(item_->currentBudgetProgressValue());
    }
    if (auto icon = imageView()) {
        const std::string& imageName = item_->imageName();
        cg::ImagePtr image;
        // The length of the name picks the drawing style. A name of one to five characters gives a
        // template image that takes the tint; one of six or more, or an empty one, goes to the
        // branch that cuts the picture to a circle.
        if (!imageName.empty() && imageName.size() <= 5) {
            if (auto standard = item_->image()) {
                image = standard->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
            }
        } else if (auto picture = item_->image()) {
            // The circle is as wide as the icon view is high, so the layout's height of 30 gives a
            // 30 by 30 picture.
            const double side = icon->frame().size.height;
            image = UIImageExtensions::circularImageWithRect(picture, fnd::Rect(0, 0, side, side),
                                                             false);
        }
        // Reached when the category yields no image in either branch. Income gets its own default,
        // and every other flow type gets the outgoing one.
        if (!image) {
            image = item_->flowType() == Categories::kIncome
                        ? UIImageOrvane::defaultCategoryImageIn()
                        : UIImageOrvane::defaultCategoryImageOut();
            if (image) {
                image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
            }
        }
        icon->setImage(image);
    }
    navigationItem()->setTitle(localizedText("CategoryTypeName"));
}

// MARK: - navigation items

void SubCategoryCollectionViewController::configureNavigationItem() {
    // The selector needs both the flag and a registered factory; otherwise the plain text title
    // stays. It is kept in titleView_ because change-category mode takes it off the bar and it has
    // to be put back later.
    if (showTransactionTypePicker_) {
        if (const auto& make = TransactionTypeSelectorFactory::get()) {
            std::weak_ptr<SubCategoryCollectionViewController> weak =
                self<SubCategoryCollectionViewController>();
            titleView_ =
                make(transactionType_, [weak](const std::shared_ptr<TransactionType>& type) {
                    if (auto page = weak.lock()) {
                        page->transactionTypePicked(type);
                    }
                });
            if (titleView_) {
                titleView_->setTintColor(tint());
                if (auto control = std::dynamic_pointer_cast<ui::Control>(titleView_)) {
                    // Disabled just for the start: updateNavigationItem, called at the end of this
                    // method, sets the final state from the edit mode once the view is on the bar.
                    control->setEnabled(false);
                }
                titleView_->sizeToFit();
                navigationItem()->setTitleView(titleView_);
            }
        }
    }
    updateNavigationItem();
}

// Chooses between three sets of bar items. Change-category mode is tested first and wins over
// editing; then come the editing set and the normal set. It reads the current flags, so callers
// have to store a new mode before calling it.
void SubCategoryCollectionViewController::updateNavigationItem() {
    auto navigation = navigationItem();
    std::weak_ptr<SubCategoryCollectionViewController> weak =
        self<SubCategoryCollectionViewController>();
    const auto button = [weak](const char* key, ui::BarButtonItemStyle style, const char* id,
                               void (SubCategoryCollectionViewController::*method)()) {
        auto item = ui::BarButtonItem::itemWithTitle(localizedText(key), style);
        item->setAccessibilityIdentifier(id);
        item->setAction([weak, method](ui::BarButtonItem&) {
            if (auto page = weak.lock()) {
                ((*page).*method)();
            }
        });
        return item;
    };
    // Animates the right button just when the page is on a window; during loading the buttons are
    // simply put in place.
    const bool animated = isViewLoaded() && view()->window() != nullptr;
    if (changeCategoryMode_) {
        navigation->setLeftBarButtonItem(
            button("CancelButtonTitle", ui::BarButtonItemStyle::Plain, "subCategory.cancel",
                   &SubCategoryCollectionViewController::cancelButtonClicked));
        navigation->setRightBarButtonItem(nullptr, animated);
        navigation->setTitleView(nullptr);
        navigation->setTitle(localizedText("SelectCategoryTitle"));
        return;
    }
    // Puts the selector back after change-category mode, which cleared the title view.
    if (titleView_ && !navigation->titleView()) {
        navigation->setTitleView(titleView_);
    }
    if (isEditing()) {
        // A blank in Cancel's place while the grid edits: nothing to tap.
        auto empty = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
        empty->setEnabled(false);
        navigation->setLeftBarButtonItem(empty);
        navigation->setRightBarButtonItem(
            button("DoneButtonTitle", ui::BarButtonItemStyle::Done, "subCategory.done",
                   &SubCategoryCollectionViewController::doneButtonClicked),
            animated);
    } else {
        navigation->setLeftBarButtonItem(
            button("CancelButtonTitle", ui::BarButtonItemStyle::Plain, "subCategory.cancel",
                   &SubCategoryCollectionViewController::cancelButtonClicked));
        navigation->setRightBarButtonItem(
            button("EditButtonTitle", ui::BarButtonItemStyle::Plain, "subCategory.editButton",
                   &SubCategoryCollectionViewController::editButtonClicked),
            animated);
    }
    // The transaction type cannot be switched while editing. The cast gives null for a missing
    // title view or one that is not a control, and then nothing is done.
    if (auto control = std::dynamic_pointer_cast<ui::Control>(navigation->titleView())) {
        control->setEnabled(!isEditing());
    }
}

void SubCategoryCollectionViewController::transactionTypePicked(
    const std::shared_ptr<TransactionType>& type) {
    if (!type) {
        return;
    }
    auto grid = categoryCollectionViewController();
    // The grid's flow type is preferred, then the group's, and 2 is used when there is neither.
    const int64_t flow = grid ? grid->flowType() : (item_ ? item_->flowType() : 2);
    const bool shownExpense = flow != Categories::kIncome;
    // Identifier 0 stands for the expense side and 1 for income, and picking the side already
    // shown does nothing. With an expense group shown, 0 returns here while 1 goes on to the
    // picker action.
    if ((type->identifier() == 0 && shownExpense) || (type->identifier() == 1 && !shownExpense)) {
        return;
    }
    if (pickerAction_) {
        auto action = pickerAction_;
        action(type);
    }
}

// MARK: - actions

void SubCategoryCollectionViewController::editButtonClicked() {
    setEditing(true, true);
}

void SubCategoryCollectionViewController::doneButtonClicked() {
    setEditing(false, true);
}

void SubCategoryCollectionViewController::cancelButtonClicked() {
    dismiss();
}

void SubCategoryCollectionViewController::setEditing(bool editing, bool animated) {
    // The base class takes the new state first, because the grid's observer and
    // updateNavigationItem both read isEditing(). Setting true then reaches the grid, whose
    // observer finds equal values and stops.
    ViewController::setEditing(editing, animated);
    if (!isViewLoaded()) {
        return;
    }
    if (auto edit = editImageView()) {
        edit->setAlpha(editing ? 1 : 0);
    }
    if (auto grid = categoryCollectionViewController(); grid && grid->isEditing() != editing) {
        grid->setEditing(editing, animated);
    }
    updateNavigationItem();
}

// Expects the point in the coordinates of the page's view. The ring is tested first and goes back
// in either mode, so it wins where its frame overlaps the icon's; icon and name react just in edit
// mode.
void SubCategoryCollectionViewController::handleTap(const fnd::Point& location) {
    auto root = view();
    auto ring = backBudgetArcView();
    if (!root) {
        return;
    }
    // A frame is given in its superview's coordinates, so it is converted before it is compared
    // with the tap.
    const auto inRoot = [&root](const ui::View& v) {
        return v.superview() ? v.superview()->convertRectToView(v.frame(), root.get()) : v.frame();
    };
    if (ring && cg::contains(inRoot(*ring), location)) {
        if (auto navigation = navigationController()) {
            navigation->popViewControllerAnimated(true);
        }
        return;
    }
    if (!isEditing() || !item_) {
        return;
    }
    auto icon = imageView();
    auto name = nameTextField();
    // The union is one rectangle around icon and name, so a tap in the gap between them counts as
    // well.
    if (!icon || !name || !cg::contains(cg::unionOf(inRoot(*icon), inRoot(*name)), location)) {
        return;
    }
    auto navigation = navigationController();
    if (!navigation || !ControllerRegistry::contains(kCategoryEditorIdentifier)) {
        return;
    }
    auto editor = ControllerRegistry::instantiate(kCategoryEditorIdentifier);
    auto* configuring = dynamic_cast<CategoryEditorConfiguring*>(editor.get());
    if (!configuring) {
        return;
    }
    // The editor takes over the type shown by the topmost screen. A title view that does not
    // implement TransactionTypeTitleView leaves the type null, yet the editor is still told to
    // show its picker.
    auto top = navigation->topViewController();
    auto title = top ? top->navigationItem()->titleView() : nullptr;
    std::shared_ptr<TransactionType> type;
    if (auto typed = std::dynamic_pointer_cast<TransactionTypeTitleView>(title)) {
        type = typed->titleTransactionType();
    }
    // The editor gets its values before the push, so they are in place when its view loads. A
    // controller without the configuring interface was already turned away above and is not
    // pushed.
    configuring->setCategoryEditorEditing(isEditing());
    configuring->setItem(item_);
    configuring->setIsEditingItem(true);
    configuring->setShowTransactionTypePicker(title != nullptr);
    configuring->setTransactionType(type);
    navigation->pushViewController(editor, true);
}

// MARK: - fade mask

void SubCategoryCollectionViewController::createMask() {
    auto area = collectionViewPlaceholder();
    if (!area) {
        return;
    }
    // With clipping off, cells scrolled past the top edge are still drawn in the strip above the
    // area, where the mask fades them out.
    if (auto grid = categoryCollectionViewController(); grid && grid->collectionView()) {
        grid->collectionView()->setClipsToBounds(false);
    }
    const fnd::Rect bounds = area->bounds();
    // Height of the mask: the area plus the fade strip above it. If the strip were 20 and the area
    // 380 points high, f would be 400 and the stops 0, 0.025, 0.05, 0.05 and 1: clear at the top,
    // half visible 10 points down and opaque from the area's own top edge.
    const double f = bounds.size.height + kFadeHeight;
    auto mask = ui::create<ui::GradientLayer>();
    mask->setFrame(fnd::Rect(bounds.origin.x, -kFadeHeight, bounds.size.width, f));
    mask->setStartPoint({0.5, 0});
    mask->setEndPoint({0.5, 1});
    const cg::Color white = cg::Color::white();
    mask->setColors({white.colorWithAlphaComponent(0), white.colorWithAlphaComponent(0.5), white,
                     white, white});
    mask->setLocations({0, 10 / f, kFadeHeight / f, kFadeHeight / f, 1});
    area->layer()->setMask(mask);
    maskedBounds_ = bounds;
}

// MARK: - dragging

void SubCategoryCollectionViewController::setHeaderHidden(bool hidden) {
    const double header = hidden ? 0 : 1;
    for (const std::shared_ptr<ui::View>& headerView :
         {std::static_pointer_cast<ui::View>(backBudgetArcView()),
          std::static_pointer_cast<ui::View>(nameTextField()),
          std::static_pointer_cast<ui::View>(imageView()), lineView()}) {
        if (headerView) {
            headerView->setAlpha(header);
        }
    }
    if (auto edit = editImageView()) {
        // The edit arrow comes back just while editing, unlike the other header views, which
        // return to full alpha.
        edit->setAlpha(hidden ? 0 : (isEditing() ? 1 : 0));
    }
}

void SubCategoryCollectionViewController::collectionViewLayoutBeginDraggingItemAtIndexPath(
    ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath&) {
    std::weak_ptr<SubCategoryCollectionViewController> weak =
        self<SubCategoryCollectionViewController>();
    // The zone lies over the header and its fill is translucent, so the header is faded out in the
    // same animation; otherwise ring and name would show through.
    ui::View::animateWithDuration(kDragAnimationDuration, [weak] {
        auto page = weak.lock();
        if (!page) {
            return;
        }
        if (auto zone = page->dropOutView()) {
            zone->setAlpha(1);
        }
        if (auto arrow = page->dropOutImageView()) {
            arrow->setAlpha(1);
        }
        page->setHeaderHidden(true);
    });
}

// Brings the header back with the same duration as the fade at the start of the drag.
void SubCategoryCollectionViewController::collectionViewLayoutEndDraggingItemAtIndexPath(
    ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath&) {
    std::weak_ptr<SubCategoryCollectionViewController> weak =
        self<SubCategoryCollectionViewController>();
    ui::View::animateWithDuration(kDragAnimationDuration, [weak] {
        auto page = weak.lock();
        if (!page) {
            return;
        }
        if (auto zone = page->dropOutView()) {
            zone->setAlpha(page->isEditing() ? 0 : 1);
        }
        if (auto arrow = page->dropOutImageView()) {
            arrow->setAlpha(0);
        }
        page->setHeaderHidden(false);
    });
}

void SubCategoryCollectionViewController::collectionViewDidDropOutItemAtIndexPath(
    ui::CollectionView&, const ui::IndexPath&) {
    // A subcategory dropped out of the group closes this page and returns to the screen below it.
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// MARK: - transitions

SubCategoryCollectionViewController::TransitionData
SubCategoryCollectionViewController::transitionData() {
    TransitionData data;
    auto root = view();
    auto window = root ? root->window() : nullptr;
    // Gives a view's place in window coordinates, because the copies made below are not children
    // of the header.
    const auto place = [&window](const ui::View& v) {
        return v.superview() ? v.superview()->convertRectToView(v.frame(), window.get())
                             : v.frame();
    };
    if (auto icon = imageView()) {
        // The transition gets copies of icon, name and ring under the keys "image", "title" and
        // "arcView", so it can move them without disturbing the page's own views. An outlet that
        // is missing leaves its key out.
        auto copy = ui::create<ui::ImageView>(place(*icon));
        copy->setImage(icon->image());
        copy->setContentMode(icon->contentMode());
        copy->setTintColor(icon->tintColor());
        data["image"] = copy;
    }
    if (auto name = nameTextField()) {
        auto copy = ui::create<ui::Label>(place(*name));
        copy->setText(name->text());
        copy->setTextColor(tint());
        data["title"] = copy;
    }
    if (auto ring = backBudgetArcView()) {
        auto copy = BudgetArcRing::make();
        copy->copyMainPropertyFrom(*ring);
        copy->setFrame(place(*ring));
        data["arcView"] = copy;
    }
    return data;
}

SubCategoryCollectionViewController::TransitionData
SubCategoryCollectionViewController::transitionDataForCategory(
    const std::shared_ptr<Categories>& category) {
    // Compares primary keys and not pointers, so another object for the same category also
    // matches. The page's own group is answered from the header; other categories are looked up in
    // the grid.
    if (category && item_ && category->primaryKey() == item_->primaryKey()) {
        return transitionData();
    }
    auto grid = categoryCollectionViewController();
    return grid ? grid->transitionDataForCategory(category) : TransitionData{};
}

// Hides the views that transitionData copies, so they are not seen twice while the copies move. It
// works through alpha and has to be followed by showTransitionObject, or the header stays
// invisible.
void SubCategoryCollectionViewController::hideTransitionObject() {
    for (const std::shared_ptr<ui::View>& headerView :
         {std::static_pointer_cast<ui::View>(nameTextField()),
          std::static_pointer_cast<ui::View>(imageView()),
          std::static_pointer_cast<ui::View>(backBudgetArcView())}) {
        if (headerView) {
            headerView->setAlpha(0);
        }
    }
}

void SubCategoryCollectionViewController::showTransitionObject() {
    for (const std::shared_ptr<ui::View>& headerView :
         {std::static_pointer_cast<ui::View>(nameTextField()),
          std::static_pointer_cast<ui::View>(imageView()),
          std::static_pointer_cast<ui::View>(backBudgetArcView())}) {
        if (headerView) {
            headerView->setAlpha(1);
        }
    }
}

// MARK: - theme

void SubCategoryCollectionViewController::applyColors() {
    const cg::Color color = tint();
    if (auto name = nameTextField()) {
        name->setTextColor(color);
        name->setTintColor(color);
    }
    for (const auto& image : {imageView(), backImageView(), editImageView(), dropOutImageView()}) {
        if (image) {
            image->setTintColor(color);
        }
    }
    if (auto line = lineView()) {
        line->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    }
    if (auto zone = dropOutView()) {
        // kDropOutAlpha is part of the fill colour, while the zone's own alpha shows or hides it.
        // A new colour therefore does not bring up a hidden zone.
        zone->setBackgroundColor(color.colorWithAlphaComponent(kDropOutAlpha));
    }
}

void SubCategoryCollectionViewController::applyTheme() {
    ViewController::applyTheme();
    // The outlets are filled when the view loads; before that there is nothing to recolour, and
    // viewDidLoad calls applyColors itself.
    if (!isViewLoaded()) {
        return;
    }
    applyColors();
    if (auto ring = backBudgetArcView()) {
        // Clears the fill colours the ring holds before it is redrawn, so none from the previous
        // theme stays in use.
        ring->setPositiveFillColor(std::nullopt);
        ring->setNegativeFillColor(std::nullopt);
        ring->setNeedsDisplay();
    }
    // Tints the stored selector and not the one on the bar, so it has the right colour even when
    // the theme changes while change-category mode has it removed.
    if (titleView_) {
        titleView_->setTintColor(tint());
    }
}

}  // namespace orv
