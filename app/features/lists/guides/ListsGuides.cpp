/*
 * Builds the rows and screens of the guide lists, currencies and filters in code and registers
 * them, with their classes, segues and controllers, under string names. registerServices fills the
 * registries; the builders and factories it hands over run later, when a name is asked for. A row
 * builder makes a cell and passes it its subviews and the constraints that may move. A screen
 * builder returns a root view and connects the table to the owning controller if the context has
 * one of the right type. A class and its layout meet only through the shared name constant.
 */
#include "app/features/lists/guides/ListsGuides.h"

#include "app/features/lists/guides/CategoryItemCell.h"
#include "app/features/lists/guides/CurrencyButton.h"
#include "app/features/lists/guides/CurrencyCell.h"
#include "app/features/lists/guides/CurrencyListViewController.h"
#include "app/features/lists/guides/CurrencyScreensHooks.h"
#include "app/features/lists/guides/CurrencyViewController.h"
#include "app/features/lists/guides/DecimalTextFieldCell.h"
#include "app/features/lists/guides/FilterCategoryTableViewCell.h"
#include "app/features/lists/guides/FilterCategoryViewController.h"
#include "app/features/lists/guides/GuideFilterListViewController.h"
#include "app/features/lists/guides/CategoryViewController.h"
#include "app/features/lists/guides/IconManagerSectionHeader.h"
#include "app/features/lists/guides/InfoCollectionReusableView.h"
#include "app/features/lists/guides/InfoViewController.h"
#include "app/features/lists/guides/IconManagerViewController.h"
#include "app/features/lists/guides/SimpleImageCollectionViewCell.h"
#include "app/kit/uikit/collections/UIKitCollections.h"
#include "app/features/lists/guides/RateTableViewCell.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "app/features/lists/guides/CustomImageItemCell.h"
#include "app/features/lists/guides/GuideEditView.h"
#include "app/features/lists/guides/GuideListViewController.h"
#include "app/features/lists/guides/GuideViewController.h"
#include "app/features/lists/guides/SearchBar.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/navigation/Navigator.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/StoryboardSegue.h"
#include "app/features/lists/guides/OVGuideEditViewCell.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/StackView.h"

namespace orv {

namespace lists_guides {

// Looks the class name up first and leaves an existing entry alone, so a repeated call does not
// register the class twice. The name alone decides: a second type with the same kClassName would
// be skipped without a word, so these names have to be unique across the program.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// Gives a new cell a starting frame 320 points wide. The content view is stretched to the cell's
// bounds at once, because builders that place subviews by frame read content.bounds() right after
// this call.
template <typename Cell>
std::shared_ptr<Cell> makeRow(ui::LayoutContext& context, double height) {
    auto cell = context.make<Cell>();
    cell->setFrame({0, 0, 320, height});
    cell->contentView()->setFrame(cell->bounds());
    return cell;
}

// A stack view filling the row, holding the header the owner places in it.
ui::Layouts::TopLevelObjects buildGuideEditRow(ui::LayoutContext& context) {
    auto cell = makeRow<OVGuideEditViewCell>(context, OVGuideEditViewCell::kRowHeight);
    auto& content = *cell->contentView();
    auto stack = context.make<ui::StackView>();
    // The frame equals the content's bounds, so the flexible width and height below keep the stack
    // filling the row when its size changes. Starting from another size would keep that difference
    // as a margin.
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
    // The standard image view may be absent; the row then goes without the measuring picture and
    // keeps its own icon.
    if (const auto& image = cell->imageView()) {
        image->setFrame({CellLayouts::kTitleLeading, 10, 30, 30});
    }
    auto icon = context.make<ui::ImageView>();
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    icon->setFrame({CellLayouts::kTitleLeading, 10, 30, 30});
    content.addSubview(icon);
    cell->setItemImageView(icon);
    auto title = context.make<ui::Label>();
    CellLayouts::addConstrained(content, title);
    // The title begins at the same inset as the icon. The cell receives this constraint so that
    // the title can be moved by changing its constant; it is the only constraint that fixes the
    // title's left edge.
    auto leading = CellLayouts::activate(title->leadingAnchor().constraintEqualToAnchor(
        content.leadingAnchor(), CellLayouts::kTitleLeading));
    CellLayouts::activate(title->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    // Reads as content right ≥ title right + inset. A short title keeps its natural width, and a
    // long one has to stop at least the inset before the row's edge.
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
    // Width and height go to the cell as two separate constraints, so the icon slot can be resized
    // without rebuilding the row. Both start at kIconSide, a square slot.
    cell->setImageViewWidthConstraint(CellLayouts::activate(
        icon->widthAnchor().constraintEqualToConstant(CustomImageItemCell::kIconSide)));
    cell->setImageViewHeightConstraint(CellLayouts::activate(
        icon->heightAnchor().constraintEqualToConstant(CustomImageItemCell::kIconSide)));
    cell->setCustomImageView(icon);
    auto title = context.make<ui::Label>();
    CellLayouts::addConstrained(content, title);
    // The title hangs on the icon's right edge, not on the row's, so a change of the icon's width
    // moves the title too. With the icon width and this spacing both set to 0, the title starts at
    // the 15-point inset where the icon began.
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
    // 375 × 667 is only a starting size. Root and table share it, so the table's flexible width
    // and height keep it filling the root at whatever size the screen gets.
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    // The table can make plain rows for this identifier by itself; dequeuing with another
    // identifier would not find this class.
    table->registerCellClass<BaseTableCell>(GuideListViewController::kCellIdentifier);
    table->setAccessibilityIdentifier("guideList.table");
    root->addSubview(table);
    auto search =
        context.make<ui::View>(fnd::Rect(0, 0, 375, GuideListViewController::kSearchViewHeight));
    // Only the width follows the table; the height stays at kSearchViewHeight.
    search->setAutoresizingMask(resize::FlexibleWidth);
    // Runs from 15 to 15 + 345 = 360, leaving 15 points on the right of 375. The flexible width
    // keeps both margins: in a view 320 wide the button becomes 290. Its bottom edge is at 54 + 34
    // = 88.
    auto fast = context.make<ui::Button>(fnd::Rect(15, 54, 345, 34));
    fast->setAutoresizingMask(resize::FlexibleWidth);
    fast->setAccessibilityIdentifier("guideList.fastAdd");
    search->addSubview(fast);
    // The search view joins the table only in this branch. With an owner of another type, or none,
    // the returned tree holds a table without a header.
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
    // The controller learns of its table only here; the returned root does not tell it which
    // subview the table is.
    if (auto owner = context.ownerAs<GuideViewController>()) {
        owner->setTableView(table);
    }
    return {root};
}

// A list of payees (with the search bar) or classes, titled for the transaction editor.
ui::Segues::Factory guideListSegue(std::string identifier, std::string titleKey,
                                   std::string objectClass, bool search) {
    // The strings are captured by value, since the factory is kept and run long after the
    // registering call has returned. Each run makes a new list and sets its title, object class
    // and search flag before the segue wraps it, so no state passes from one opening to the next.
    return [identifier, titleKey, objectClass,
            search](const std::shared_ptr<ui::ViewController>& source) {
        auto list = ui::create<GuideListViewController>();
        list->setTitle(localizedText(titleKey));
        list->setObjectClass(objectClass);
        list->setShowSearchBar(search);
        return std::make_shared<ui::StoryboardSegue>(identifier, source, list);
    };
}

// Adding and editing use the same factory and the same screen; only the identifier differs. The
// factory does not tell the editor which object to work on, so that has to be passed on from
// outside while the segue is being carried out.
ui::Segues::Factory guideEditorSegue(std::string identifier) {
    return [identifier](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(identifier, source,
                                                     ui::create<GuideViewController>());
    };
}

// The check mark (its width the constraint the row sets), the picture, the code, the rate before
// the info button.
ui::Layouts::TopLevelObjects buildCurrencyRow(ui::LayoutContext& context) {
    auto cell = makeRow<CurrencyCell>(context, 50);
    auto& content = *cell->contentView();
    auto mark = context.make<ui::ImageView>();
    mark->setContentMode(ui::ContentMode::Center);
    CellLayouts::addConstrained(content, mark);
    CellLayouts::activate(mark->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor()));
    CellLayouts::activate(mark->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    CellLayouts::activate(mark->heightAnchor().constraintEqualToConstant(20));
    // The picture is tied to the mark's right edge and the title to the picture's, so this one
    // width shifts the whole left side. With a mark 20 wide the picture starts at 26 and the title
    // at 20 + 6 + 30 + 10 = 66; at width 0 they start at 6 and 46.
    cell->setCheckMarkWidthConstraint(CellLayouts::activate(
        mark->widthAnchor().constraintEqualToConstant(CurrencyCell::kCheckMarkWidth)));
    cell->setCheckMarkView(mark);
    auto image = context.make<ui::ImageView>();
    CellLayouts::addConstrained(content, image);
    CellLayouts::activate(
        image->leadingAnchor().constraintEqualToAnchor(mark->trailingAnchor(), 6));
    CellLayouts::activate(image->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    CellLayouts::activate(image->widthAnchor().constraintEqualToConstant(30));
    CellLayouts::activate(image->heightAnchor().constraintEqualToConstant(20));
    cell->setCurrencyImage(image);
    auto title = context.make<ui::Label>();
    CellLayouts::addConstrained(content, title);
    CellLayouts::activate(
        title->leadingAnchor().constraintEqualToAnchor(image->trailingAnchor(), 10));
    CellLayouts::activate(title->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    cell->setTitleLabel(title);
    auto rate = context.make<ui::Label>();
    rate->setTextAlignment(fnd::TextAlignment::Right);
    CellLayouts::addConstrained(content, rate);
    // Measured from the row's edge, not from the info button, so hiding or moving the button does
    // not move the rate by itself. The button covers the strip from 38 to 8 points before the edge
    // (30 wide, 8 in); a constant below 38 would let the rate overlap it.
    cell->setRateLabelRightSpaceConstraint(
        CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
            rate->trailingAnchor(), CurrencyListViewController::kRateLabelRightSpace)));
    CellLayouts::activate(rate->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    // The empty frame does not matter: the four constraints below give the button its place and
    // its 30 × 30 size.
    auto button = context.make<CurrencyButton>(fnd::Rect(), ui::ButtonType::InfoLight);
    button->setAccessibilityIdentifier("currencyList.info");
    CellLayouts::addConstrained(content, button);
    CellLayouts::activate(
        content.trailingAnchor().constraintEqualToAnchor(button->trailingAnchor(), 8));
    CellLayouts::activate(button->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    CellLayouts::activate(button->widthAnchor().constraintEqualToConstant(30));
    CellLayouts::activate(button->heightAnchor().constraintEqualToConstant(30));
    cell->setAccessoryButton(button);
    cell->setRateLabel(rate);
    return {cell};
}

// The form's text-field row with a decimal field.
ui::Layouts::TopLevelObjects buildDecimalRow(ui::LayoutContext& context) {
    auto cell = context.make<DecimalTextFieldCell>();
    // Has to run before the next line, which dereferences cellContentView without a check.
    CellLayouts::buildSwipeRow(context, *cell, false);
    cell->cellContentView->setBackgroundColor(cg::Color::clear());
    auto& content = *cell->contentView();
    auto field = context.make<ui::FloatingLabelTextField>();
    field->setKeyboardType(8);  // the decimal pad
    field->setAccessibilityIdentifier("currencyEditor.rate");
    // The field goes into contentView, not into cellContentView, so the insets below count from
    // the row's own edges.
    CellLayouts::addConstrained(content, field);
    CellLayouts::activate(
        field->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
    CellLayouts::activate(field->topAnchor().constraintEqualToAnchor(content.topAnchor(), 2));
    // With top and bottom both pinned, the field's height follows the row's: a row 50 high gives a
    // field of 50 − 2 − 2 = 46.
    CellLayouts::activate(content.bottomAnchor().constraintEqualToAnchor(field->bottomAnchor(), 2));
    // The left inset is fixed, while the right one is handed to the cell, which can raise its
    // constant to make room beside the field. Both start at 15.
    cell->setTextFieldRightConstraint(CellLayouts::activate(
        content.trailingAnchor().constraintEqualToAnchor(field->trailingAnchor(), 15)));
    cell->setTextField(field);
    return {cell};
}

// Two detail texts over five stars.
ui::Layouts::TopLevelObjects buildRateRow(ui::LayoutContext& context) {
    auto cell = makeRow<RateTableViewCell>(context, 60);
    auto& content = *cell->contentView();
    // Texts and stars are placed by plain frames with no autoresizing mask set here, so their
    // places are counted from the row's left edge and are not tied to its right one.
    auto detail = context.make<ui::Label>(fnd::Rect(15, 6, 200, 20));
    auto second = context.make<ui::Label>(fnd::Rect(15, 34, 200, 20));
    content.addSubview(detail);
    content.addSubview(second);
    cell->setDetailLabel(detail);
    cell->setSecondDetailLabel(second);
    // Looked up once, then shared by the five star views.
    auto star = cg::Image::imageNamed("star");
    for (size_t i = 0; i < 5; ++i) {
        // Stars are 14 wide and 16 apart, which leaves gaps of 2 points. The last one (i = 4)
        // starts at 220 + 16 × 4 = 284 and ends at 298, inside the starting row width of 320.
        auto view =
            context.make<ui::ImageView>(fnd::Rect(220 + 16 * static_cast<double>(i), 22, 14, 14));
        view->setImage(star);
        content.addSubview(view);
        // The index runs from 0 at the left to 4 at the right, so the cell can address a star by
        // its position.
        cell->setStarImageView(i, view);
    }
    return {cell};
}

ui::Layouts::TopLevelObjects buildCurrencyListLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setAccessibilityIdentifier("currencyList.table");
    root->addSubview(table);
    // Without an owner of this type the table still fills the returned root, but no controller is
    // given it.
    if (auto owner = context.ownerAs<CurrencyListViewController>()) {
        owner->setTableView(table);
    }
    return {root};
}

// The form table, and the help text under it in the footer view.
ui::Layouts::TopLevelObjects buildCurrencyEditorLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setAccessibilityIdentifier("currencyEditor.table");
    root->addSubview(table);
    // The footer is not added to the root: it reaches the screen only through the owner, which has
    // to place it. Without a matching owner it is no part of the returned tree.
    auto footer = context.make<ui::View>(fnd::Rect(0, 0, 375, 120));
    // Leaves 10 points on each side: 375 − 2 × 10 = 355 wide and 120 − 2 × 10 = 100 high. The
    // flexible width keeps the side margins, so a footer 414 wide gives a text 394 wide; the
    // height stays at 100.
    auto text = context.make<ui::TextView>(fnd::Rect(10, 10, 355, 100));
    text->setAutoresizingMask(resize::FlexibleWidth);
    text->setEditable(false);
    text->setBackgroundColor(cg::Color::clear());
    footer->addSubview(text);
    if (auto owner = context.ownerAs<CurrencyViewController>()) {
        owner->setTableView(table);
        owner->setFootterView(footer);
        owner->setTextView(text);
    }
    return {root};
}

// Wraps a function that makes a screen into a segue factory, for screens that need no setup on the
// way. The function runs anew at each use of the segue, so each opening gets what it returns then.
ui::Segues::Factory plainSegue(std::string identifier,
                               std::function<std::shared_ptr<ui::ViewController>()> make) {
    return [identifier, make](const std::shared_ptr<ui::ViewController>& source)
               -> std::shared_ptr<ui::StoryboardSegue> {
        auto destination = make();
        // The function may find no screen to show, as the help segue's registry lookup can. The
        // factory then returns a null segue instead of one without a destination. The two kinds of
        // return are why the lambda spells out its return type.
        if (!destination) {
            return nullptr;
        }
        return std::make_shared<ui::StoryboardSegue>(identifier, source, destination);
    };
}

// The filter lists fill the screen.
template <typename Screen>
ui::Layouts::TopLevelObjects buildFilterListLayout(ui::LayoutContext& context,
                                                   const std::string& tableIdentifier) {
    // Shared by both filter screens. The Screen parameter matters only for the owner check below,
    // which has to ask for the exact controller type to reach its setTableView.
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = context.make<CustomTableView>(fnd::Rect(0, 0, 375, 667));
    table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    table->setAccessibilityIdentifier(tableIdentifier);
    root->addSubview(table);
    if (auto owner = context.ownerAs<Screen>()) {
        owner->setTableView(table);
    }
    return {root};
}

// The icon (30 × 30) and the name from the left, the check mark on the right; the four
// constraints the row moves.
ui::Layouts::TopLevelObjects buildFilterCategoryRow(ui::LayoutContext& context) {
    using Cell = FilterCategoryTableViewCell;
    auto cell = makeRow<Cell>(context, 50);
    auto& content = *cell->contentView();
    auto icon = context.make<ui::ImageView>();
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    CellLayouts::addConstrained(content, icon);
    // The cell gets the icon's left constraint and, further down, the name's. Both count from the
    // row's edge and not from each other, so a row that indents or hides the icon has to change
    // the two constants together, or the name stays where it was.
    cell->categoryImageLeftLayoutConstraint = CellLayouts::activate(
        icon->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), Cell::kImageLeft));
    CellLayouts::activate(icon->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    CellLayouts::activate(icon->widthAnchor().constraintEqualToConstant(30));
    CellLayouts::activate(icon->heightAnchor().constraintEqualToConstant(30));
    cell->setCategoryImageView(icon);
    auto mark = context.make<ui::ImageView>();
    CellLayouts::addConstrained(content, mark);
    // Starts with the constant for a row without an accessory. The check mark and the name's right
    // edge are also independent of each other: showing the mark does not shorten the name until
    // the name's right constant is raised.
    cell->checkmarkImageViewRightLayoutConstaraint =
        CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
            mark->trailingAnchor(), Cell::kCheckRightWithoutAccessory));
    CellLayouts::activate(mark->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    CellLayouts::activate(mark->widthAnchor().constraintEqualToConstant(20));
    CellLayouts::activate(mark->heightAnchor().constraintEqualToConstant(20));
    cell->setCheckmarkImageView(mark);
    auto name = context.make<ui::Label>();
    CellLayouts::addConstrained(content, name);
    cell->categoryNameLabelLeftLayoutConstraint =
        CellLayouts::activate(name->leadingAnchor().constraintEqualToAnchor(
            content.leadingAnchor(), Cell::kNameLeftAfterImage));
    // An equality on both sides fixes the name's width to the row width less the two constants.
    // With 320 points, 60 on the left and 20 on the right, the name would get 240, whatever its
    // text.
    cell->categoryNameLabelRightLayoutConstaraint =
        CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
            name->trailingAnchor(), Cell::kNameRightWithoutCheck));
    CellLayouts::activate(name->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    cell->setCategoryNameLabel(name);
    return {cell};
}

}  // namespace lists_guides

// Has to run before these screens, rows or segues are asked for by name. Only the class
// registrations are guarded against repetition; layouts, segues and controllers are added again on
// each call.
void ListsGuides::registerServices() {
    using namespace lists_guides;
    GuideEditView::registerLayout();
    registerClassOnce<OVGuideEditViewCell, BaseTableCell>();
    registerClassOnce<CategoryItemCell, ItemCell>();
    registerClassOnce<CustomImageItemCell, ItemCell>();
    // The layout key is the cell's class name, the same constant the class was registered under.
    // Changing one without the other would leave the class without its layout.
    ui::Layouts::add(OVGuideEditViewCell::kClassName, buildGuideEditRow);
    ui::Layouts::add(CategoryItemCell::kClassName, buildCategoryRow);
    ui::Layouts::add(CustomImageItemCell::kClassName, buildCustomImageRow);

    registerClassOnce<SearchBar, ui::SearchBar>();
    registerClassOnce<GuideListViewController, ui::ViewController>();
    registerClassOnce<GuideViewController, ui::ViewController>();
    ui::Layouts::add(GuideListViewController::kClassName, buildGuideListLayout);
    ui::Layouts::add(GuideViewController::kClassName, buildGuideEditorLayout);
    // The segue name is given twice: as the key it is looked up by and as the identifier the
    // finished segue carries. Both have to be the same, since code that handles a segue tells it
    // apart by its identifier. Payees get the search bar, classes do not.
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
    registerClassOnce<CurrencyButton, ui::Button>();
    registerClassOnce<CurrencyCell, BaseTableCell>();
    registerClassOnce<DecimalTextFieldCell, TextFieldCell>();
    registerClassOnce<RateTableViewCell, BaseTableCell>();
    registerClassOnce<CurrencyListViewController, ui::ViewController>();
    registerClassOnce<CurrencyViewController, ui::ViewController>();
    ui::Layouts::add(CurrencyCell::kClassName, buildCurrencyRow);
    ui::Layouts::add(DecimalTextFieldCell::kClassName, buildDecimalRow);
    ui::Layouts::add(RateTableViewCell::kClassName, buildRateRow);
    ui::Layouts::add(CurrencyListViewController::kClassName, buildCurrencyListLayout);
    ui::Layouts::add(CurrencyViewController::kClassName, buildCurrencyEditorLayout);
    // The same list can be opened in three ways: by this segue, bare through the registry by class
    // name, and inside a navigation controller by its own ID.
    ui::Segues::add(CurrencyListViewController::kSegue,
                    plainSegue(CurrencyListViewController::kSegue,
                               [] { return ui::create<CurrencyListViewController>(); }));
    ui::Segues::add(CurrencyListViewController::kEditorSegue,
                    plainSegue(CurrencyListViewController::kEditorSegue,
                               [] { return ui::create<CurrencyViewController>(); }));
    // The report screens register the help screen; until then the list shows no Help button.
    ui::Segues::add(CurrencyListViewController::kHelpSegue,
                    plainSegue(CurrencyListViewController::kHelpSegue, [] {
                        // The registry is asked when the segue is used, not while it is
                        // registered, so the help screen may be added after this method has run.
                        // If no controller comes back, plainSegue returns no segue.
                        return ControllerRegistry::instantiate(ReportHelpShowing::kControllerID);
                    }));
    ControllerRegistry::add(CurrencyListViewController::kClassName,
                            [] { return ui::create<CurrencyListViewController>(); });
    ControllerRegistry::add(CurrencyListViewController::kNavigationControllerID, [] {
        // The caller receives the navigation controller, not the list; to set up the list it has
        // to go through topViewController, as the route below does.
        auto list = ui::create<CurrencyListViewController>();
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<ui::NavigationController>(list));
    });
    // The list other features open (the More tab's Currency row: in its navigation controller
    // on a tablet, nothing when the registry makes no such list; the segue's list on a phone).
    auto applyCurrencyList = [](const routes::CurrencyList& route, ui::ViewController& screen) {
        // Returns false for a screen that is not a currency list and leaves it untouched, so the
        // result tells whether the route could be applied.
        auto* list = dynamic_cast<CurrencyListViewController*>(&screen);
        if (!list) {
            return false;
        }
        list->setShowFromMore(route.fromMore);
        // An expired delegate is not passed on, so a list that already has one keeps it. The
        // fromMore flag, by contrast, is overwritten each time.
        if (!route.delegate.expired()) {
            list->setDelegate(route.delegate);
        }
        return true;
    };
    // Takes two functions: one that makes a screen for the route and one that applies the route to
    // a screen that exists already. The first captures applyCurrencyList by value, because the
    // local variable is gone once this method returns.
    Navigator::add<routes::CurrencyList>(
        [applyCurrencyList](const routes::CurrencyList& route) -> std::shared_ptr<ui::ViewController> {
            auto made =
                ControllerRegistry::instantiate(CurrencyListViewController::kNavigationControllerID);
            // Handles both shapes the registry may give: for a navigation controller the list is
            // its top screen, otherwise the made controller itself is taken as the list. A null
            // result passes through the cast and leaves top null.
            auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made);
            auto top = navigation ? navigation->topViewController() : made;
            // The route is applied to the inner list, but the outer controller is returned, so the
            // list keeps its navigation bar. No screen, or a top screen of another type, gives
            // null.
            return top && applyCurrencyList(route, *top) ? made : nullptr;
        },
        applyCurrencyList);
    // A list made here lacks the title, object class and search flag that guideListSegue sets;
    // whoever asks for it has to set them.
    ControllerRegistry::add(GuideListViewController::kClassName,
                            [] { return ui::create<GuideListViewController>(); });

    registerClassOnce<GuideFilterListViewController, ui::ViewController>();
    registerClassOnce<FilterCategoryViewController, ui::ViewController>();
    registerClassOnce<FilterCategoryTableViewCell, BaseTableCell>();
    // The lambda fits the shared two-argument builder to the one-argument form of a layout and
    // adds the identifier of this screen's table.
    ui::Layouts::add(GuideFilterListViewController::kClassName, [](ui::LayoutContext& context) {
        return buildFilterListLayout<GuideFilterListViewController>(context, "filterList.table");
    });
    ui::Layouts::add(FilterCategoryViewController::kClassName, [](ui::LayoutContext& context) {
        return buildFilterListLayout<FilterCategoryViewController>(context,
                                                                   "categoryFilter.table");
    });
    ui::Layouts::add(FilterCategoryTableViewCell::kClassName, buildFilterCategoryRow);
    ui::Segues::add(GuideFilterListViewController::kSegue,
                    plainSegue(GuideFilterListViewController::kSegue,
                               [] { return ui::create<GuideFilterListViewController>(); }));
    ui::Segues::add(FilterCategoryViewController::kSegue,
                    plainSegue(FilterCategoryViewController::kSegue,
                               [] { return ui::create<FilterCategoryViewController>(); }));
    // Here the list comes inside a navigation controller, while the category filter below is
    // registered bare under its class name.
    ControllerRegistry::add(GuideFilterListViewController::kNavigationControllerID, [] {
        auto list = ui::create<GuideFilterListViewController>();
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<ui::NavigationController>(list));
    });
    ControllerRegistry::add(FilterCategoryViewController::kClassName,
                            [] { return ui::create<FilterCategoryViewController>(); });

    UIKitCollections::registerServices();
    registerClassOnce<SimpleImageCollectionViewCell, ui::CollectionViewCell>();
    registerClassOnce<IconManagerSectionHeader, ui::CollectionReusableView>();
    registerClassOnce<IconManagerViewController, ui::ViewController>();
    SimpleImageCollectionViewCell::registerLayout();
    IconManagerSectionHeader::registerLayout();
    IconManagerViewController::registerLayout();
    // The icon manager can be reached by this segue or through the registry identifier below; each
    // makes a new controller.
    ui::Segues::add(IconManagerViewController::kSegue,
                    plainSegue(IconManagerViewController::kSegue,
                               [] { return ui::create<IconManagerViewController>(); }));
    ControllerRegistry::add(kIconManagerControllerIdentifier,
                            [] { return ui::create<IconManagerViewController>(); });

    registerClassOnce<CategoryViewController, ui::ViewController>();
    registerClassOnce<InfoViewController, ui::ViewController>();
    // The category grids' info footer, which they make by this class name.
    registerClassOnce<InfoCollectionReusableView, ui::CollectionReusableView>();
    // Only the two controllers have layouts to register. The info footer has none, since it makes
    // its text view itself in didInit.
    CategoryViewController::registerLayout();
    InfoViewController::registerLayout();
    ControllerRegistry::add(CategoryViewController::kClassName,
                            [] { return ui::create<CategoryViewController>(); });
    // A popover made here shows the default subcategory text until setInfo gives it another.
    ControllerRegistry::add(InfoViewController::kClassName,
                            [] { return ui::create<InfoViewController>(); });
}

}  // namespace orv
