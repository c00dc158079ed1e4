/*
 * Builds the rows, screens and segues of the guide lists in code and registers them by name.
 * registerServices() ties class names to builders; when a layout is loaded, its builder creates
 * the views and hands the ones that matter to the cell or the owning controller through setters.
 * The segue helpers return factories that create a new controller each time a segue runs, so no
 * controller exists until then.
 */
#include "app/screens/lists/guides/ListsGuides.h"

#include "app/screens/lists/guides/CategoryItemCell.h"
#include "app/screens/lists/guides/CustomImageItemCell.h"
#include "app/screens/lists/guides/GuideEditView.h"
#include "app/screens/lists/guides/GuideListViewController.h"
#include "app/screens/lists/guides/GuideViewController.h"
#include "app/screens/lists/guides/SearchBar.h"
#include "app/foundation/mapping/OVLocalizedText.h"
#include "app/uikit/cells/BaseTableCell.h"
#include "app/uikit/cells/CustomTableView.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/StoryboardSegue.h"
#include "app/screens/lists/guides/OVGuideEditViewCell.h"
#include "app/uikit/cells/CellLayouts.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/StackView.h"

namespace orv {

namespace lists_guides {

template <typename T, typename Super>
void registerClassOnce() {
    // Skips a name that is already registered, so a repeated registerServices() does not register
    // the class again.
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

template <typename Cell>
std::shared_ptr<Cell> makeRow(ui::LayoutContext& context, double height) {
    auto cell = context.make<Cell>();
    cell->setFrame({0, 0, 320, height});
    // The content view is sized here because a builder may read its bounds, as the guide edit row
    // does for its stack view.
    cell->contentView()->setFrame(cell->bounds());
    return cell;
}

// A stack view filling the row, holding the header the owner places in it.
ui::Layouts::TopLevelObjects buildGuideEditRow(ui::LayoutContext& context) {
    auto cell = makeRow<OVGuideEditViewCell>(context, OVGuideEditViewCell::kRowHeight);
    auto& content = *cell->contentView();
    auto stack = context.make<ui::StackView>();
    stack->setFrame(content.bounds());
    stack->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    content.addSubview(stack);
    cell->setStackView(stack);
    return {cell};
}

// The standard picture (30 × 30, 15 in) measures the icon; the row's own icon and title beside.
ui::Layouts::TopLevelObjects buildCategoryRow(ui::LayoutContext& context) {
    auto cell = makeRow<CategoryItemCell>(context, 50);
    auto& content = *cell->contentView();
    if (const auto& image = cell->imageView()) {
        // In the 50 point row a top of 10 centres the 30 point picture: 10 + 30 + 10.
        image->setFrame({CellLayouts::kTitleLeading, 10, 30, 30});
    }
    auto icon = context.make<ui::ImageView>();
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    icon->setFrame({CellLayouts::kTitleLeading, 10, 30, 30});
    content.addSubview(icon);
    cell->setItemImageView(icon);
    auto title = context.make<ui::Label>();
    CellLayouts::addConstrained(content, title);
    // The title starts at the same inset as the icon. The cell receives this constraint, whose
    // constant decides whether the text clears the icon.
    auto leading = CellLayouts::activate(title->leadingAnchor().constraintEqualToAnchor(
        content.leadingAnchor(), CellLayouts::kTitleLeading));
    CellLayouts::activate(title->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    // An inequality lets a short title keep its natural width and stops a long one before the
    // trailing edge: at an inset of 15 in a 320 point row, no further than 305.
    CellLayouts::activate(content.trailingAnchor().constraintGreaterThanOrEqualToAnchor(
        title->trailingAnchor(), CellLayouts::kTitleLeading));
    cell->setItemTitleLabel(title);
    cell->setTitleLeadeingConstaint(leading);
    return {cell};
}

// The icon slot 15 in and centred, its width and height constraints; the title after it.
ui::Layouts::TopLevelObjects buildCustomImageRow(ui::LayoutContext& context) {
    auto cell = makeRow<CustomImageItemCell>(context, 50);
    auto& content = *cell->contentView();
    auto icon = context.make<ui::ImageView>();
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    CellLayouts::addConstrained(content, icon);
    CellLayouts::activate(icon->leadingAnchor().constraintEqualToAnchor(
        content.leadingAnchor(), CellLayouts::kTitleLeading));
    CellLayouts::activate(icon->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    // Both size constraints go to the cell so that the icon slot can be resized later without
    // rebuilding the row.
    cell->setImageViewWidthConstraint(CellLayouts::activate(
        icon->widthAnchor().constraintEqualToConstant(CustomImageItemCell::kIconSide)));
    cell->setImageViewHeightConstraint(CellLayouts::activate(
        icon->heightAnchor().constraintEqualToConstant(CustomImageItemCell::kIconSide)));
    cell->setCustomImageView(icon);
    auto title = context.make<ui::Label>();
    CellLayouts::addConstrained(content, title);
    // The title is tied to the icon's trailing edge, so it moves with the slot's width. The gap is
    // a constraint of its own and remains even if the width becomes 0, which is why the cell
    // receives it too.
    cell->setLabelLeftSpaceLayoutConstraint(
        CellLayouts::activate(title->leadingAnchor().constraintEqualToAnchor(
            icon->trailingAnchor(), CustomImageItemCell::kLabelSpacing)));
    CellLayouts::activate(title->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    CellLayouts::activate(content.trailingAnchor().constraintGreaterThanOrEqualToAnchor(
        title->trailingAnchor(), CellLayouts::kTitleLeading));
    cell->setTitleLabel(title);
    return {cell};
}

namespace resize = ui::Autoresizing;

// The list fills the screen; its table header is the search view, which holds the quick-add
// button under the place of the search bar.
ui::Layouts::TopLevelObjects buildGuideListLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->registerCellClass<BaseTableCell>(GuideListViewController::kCellIdentifier);
    table->setAccessibilityIdentifier("guideList.table");
    root->addSubview(table);
    auto search =
        context.make<ui::View>(fnd::Rect(0, 0, 375, GuideListViewController::kSearchViewHeight));
    search->setAutoresizingMask(resize::FlexibleWidth);
    // 15 + 345 leaves 15 on the right of 375, and the flexible width keeps both margins at other
    // screen widths. The button spans 54 to 88 from the top.
    auto fast = context.make<ui::Button>(fnd::Rect(15, 54, 345, 34));
    fast->setAutoresizingMask(resize::FlexibleWidth);
    fast->setAccessibilityIdentifier("guideList.fastAdd");
    search->addSubview(fast);
    // The search view is never added to the root; it gets on screen only as the table's header, so
    // with another kind of owner the layout is the bare table.
    if (auto owner = context.ownerAs<GuideListViewController>()) {
        owner->setTableView(table);
        owner->setSearchView(search);
        owner->setFastButton(fast);
        table->setTableHeaderView(search);
    }
    return {root};
}

// The editor's form table fills the screen.
ui::Layouts::TopLevelObjects buildGuideEditorLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setAccessibilityIdentifier("guideEditor.table");
    root->addSubview(table);
    // With an owner of another class the table still fills the root, but no controller is given
    // it.
    if (auto owner = context.ownerAs<GuideViewController>()) {
        owner->setTableView(table);
    }
    return {root};
}

// A list of payees (with the search bar) or classes, titled for the transaction editor.
ui::Segues::Factory guideListSegue(std::string identifier, std::string titleKey,
                                   std::string objectClass, bool search) {
    // The strings are captured by value because the factory outlives this call. The title is
    // localized when the segue runs, not at registration, and the list is set up before the segue
    // receives it.
    return [identifier, titleKey, objectClass,
            search](const std::shared_ptr<ui::ViewController>& source) {
        auto list = ui::create<GuideListViewController>();
        list->setTitle(localizedText(titleKey));
        list->setObjectClass(objectClass);
        list->setShowSearchBar(search);
        return std::make_shared<ui::StoryboardSegue>(identifier, source, list);
    };
}

// Add and edit share this factory and get the same unconfigured editor; only the identifier in the
// segue tells them apart.
ui::Segues::Factory guideEditorSegue(std::string identifier) {
    return [identifier](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(identifier, source,
                                                     ui::create<GuideViewController>());
    };
}

}  // namespace lists_guides

void ListsGuides::registerServices() {
    using namespace lists_guides;
    GuideEditView::registerLayout();
    registerClassOnce<OVGuideEditViewCell, BaseTableCell>();
    registerClassOnce<CategoryItemCell, ItemCell>();
    registerClassOnce<CustomImageItemCell, ItemCell>();
    // Unlike the class registrations, the layout, segue and controller entries are added again on
    // each call.
    ui::Layouts::add(OVGuideEditViewCell::kClassName, buildGuideEditRow);
    ui::Layouts::add(CategoryItemCell::kClassName, buildCategoryRow);
    ui::Layouts::add(CustomImageItemCell::kClassName, buildCustomImageRow);

    registerClassOnce<SearchBar, ui::SearchBar>();
    registerClassOnce<GuideListViewController, ui::ViewController>();
    registerClassOnce<GuideViewController, ui::ViewController>();
    ui::Layouts::add(GuideListViewController::kClassName, buildGuideListLayout);
    ui::Layouts::add(GuideViewController::kClassName, buildGuideEditorLayout);
    ui::Segues::add(
        GuideListViewController::kPayeeSegue,
        guideListSegue(GuideListViewController::kPayeeSegue, "PayeeTitle", "Payee", true));
    ui::Segues::add(GuideListViewController::kClassTypeSegue,
                    guideListSegue(GuideListViewController::kClassTypeSegue, "ClassTypeName",
                                   "ClassType", false));
    ui::Segues::add(GuideListViewController::kAddSegue,
                    guideEditorSegue(GuideListViewController::kAddSegue));
    ui::Segues::add(GuideListViewController::kEditSegue,
                    guideEditorSegue(GuideListViewController::kEditSegue));
    // A list made by name has none of the title, object class or search settings that the segues
    // apply, so the code asking for it has to set what it needs.
    ControllerRegistry::add(GuideListViewController::kClassName,
                            [] { return ui::create<GuideListViewController>(); });
}

}  // namespace orv
