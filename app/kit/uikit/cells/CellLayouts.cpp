/*
 * Builds the view trees of the base row, the swipe row and the section headers in code, and
 * registers them by class name. Each builder makes its views, adds them to the content view,
 * activates the constraints and stores on the cell those that may change later. The shared steps
 * addConstrained, activate and placeTitle also serve other layout builders. A view has to be added
 * before it is tied to its container, because a constraint needs both ends in one view tree.
 */
#include "app/kit/uikit/cells/CellLayouts.h"

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/cells/SectionHeaderView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layouts.h"

namespace orv {

void CellLayouts::addConstrained(ui::View& container, const std::shared_ptr<ui::View>& view) {
    // Without this the view's frame would be turned into constraints of its own, which would clash
    // with those the layouts add.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    container.addSubview(view);
}

ui::LayoutConstraintPtr CellLayouts::activate(ui::LayoutConstraintPtr constraint) {
    constraint->setActive(true);
    return constraint;
}

// Sets no trailing edge, so a long title is not held back unless the caller adds a constraint for
// that.
ui::LayoutConstraintPtr CellLayouts::placeTitle(ui::View& container,
                                                const std::shared_ptr<ui::Label>& label) {
    addConstrained(container, label);
    auto leading = activate(
        label->leadingAnchor().constraintEqualToAnchor(container.leadingAnchor(), kTitleLeading));
    activate(label->centerYAnchor().constraintEqualToAnchor(container.centerYAnchor()));
    return leading;
}

namespace {

// The base row: a title 15 points in, and a 16-point detail picture whose
// distance from the trailing edge the layout pass computes.
ui::Layouts::TopLevelObjects buildBaseTableCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<BaseTableCell>();
    cell->setFrame({0, 0, 320, 50});
    auto& content = *cell->contentView();
    auto title = context.make<ui::Label>();
    cell->setTitleLabel(title);
    cell->setTitleLeftConstraint(CellLayouts::placeTitle(content, title));
    auto picture = context.make<ui::ImageView>();
    // The picture starts hidden but keeps its 16-point size and its place.
    picture->setHidden(true);
    CellLayouts::addConstrained(content, picture);
    CellLayouts::activate(picture->widthAnchor().constraintEqualToConstant(16));
    CellLayouts::activate(picture->heightAnchor().constraintEqualToConstant(16));
    CellLayouts::activate(
        picture->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    cell->setDetailImageView(picture);
    // Written from the content's edge to the picture's, so a larger constant moves the picture
    // inwards. At 15 in a 320-point row it ends at 305.
    cell->setDetailImageViewRightConstraint(CellLayouts::activate(
        content.trailingAnchor().constraintEqualToAnchor(picture->trailingAnchor(), 15)));
    return {cell};
}

// A section header: the title 15 points in, ending before the activity
// indicator, which sits 15 points from the trailing edge.
template <typename Header>
ui::Layouts::TopLevelObjects buildSectionHeaderLayout(ui::LayoutContext& context) {
    auto header = context.make<Header>();
    header->setFrame({0, 0, 320, 30});
    auto& content = *header->contentView();
    auto title = context.make<ui::Label>();
    header->titleLabel = title;
    header->titleLabelLeftSpaceConstraint = CellLayouts::placeTitle(content, title);
    auto indicator = context.make<ui::ActivityIndicatorView>();
    indicator->setHidesWhenStopped(true);
    CellLayouts::addConstrained(content, indicator);
    CellLayouts::activate(
        content.trailingAnchor().constraintEqualToAnchor(indicator->trailingAnchor(), 15));
    CellLayouts::activate(
        indicator->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    header->activityIndicator = indicator;
    // Ties the title's end to the indicator's start, 5 points apart. With the indicator 20 wide in
    // a 320-point header, it starts at 285 and the title ends at 280.
    header->titleRightConstraint = CellLayouts::activate(
        indicator->leadingAnchor().constraintEqualToAnchor(title->trailingAnchor(), 5));
    return {header};
}

}  // namespace

void CellLayouts::buildSwipeRow(ui::LayoutContext& context, NewSwipeTableViewCell& cell,
                                bool withTitle) {
    cell.setFrame({0, 0, 320, 50});
    auto& content = *cell.contentView();
    // The panel is added before the container, so the container lies on top and covers the buttons
    // until it is moved aside.
    auto panel = context.make<ButtonsPanel>();
    addConstrained(content, panel);
    activate(panel->topAnchor().constraintEqualToAnchor(content.topAnchor()));
    activate(panel->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()));
    activate(panel->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor()));
    auto panelWidth = activate(panel->widthAnchor().constraintEqualToConstant(0));
    cell.rightButtonsPanel = panel;

    auto container = context.make<ui::View>();
    // An opaque background is what hides the panel beneath while the row is closed.
    container->setBackgroundColor(cg::Color::white());
    addConstrained(content, container);
    activate(container->topAnchor().constraintEqualToAnchor(content.topAnchor()));
    activate(container->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()));
    activate(container->widthAnchor().constraintEqualToAnchor(content.widthAnchor()));
    // The container has a fixed width and no leading constraint, so this constant alone slides it.
    // Set to 108, the width of two 50-point buttons, it shifts the container 108 points towards
    // the leading side and uncovers them.
    cell.cellContentViewRightSpaceConstraint =
        activate(content.trailingAnchor().constraintEqualToAnchor(container->trailingAnchor(), 0));
    cell.cellContentView = container;

    if (withTitle) {
        auto title = context.make<ui::Label>();
        cell.setTitleLabel(title);
        // The title goes into the container, not the content view, so it slides along with the
        // row.
        cell.setTitleLeftConstraint(placeTitle(*container, title));
    }
    // Handed over last, when the row's views are in place, because the panel writes the constant
    // and lays itself out at once. With no buttons yet the constant stays 0.
    panel->setWidthConstraint(panelWidth);
}

void CellLayouts::registerLayouts() {
    ui::Layouts::add(NewSwipeTableViewCell::kClassName, [](ui::LayoutContext& context) {
        auto cell = context.make<NewSwipeTableViewCell>();
        buildSwipeRow(context, *cell);
        return ui::Layouts::TopLevelObjects{cell};
    });
    ui::Layouts::add(BaseTableCell::kClassName, buildBaseTableCellLayout);
    ui::Layouts::add(SectionHeaderView::kClassName, buildSectionHeaderLayout<SectionHeaderView>);
    ui::Layouts::add(BottomSectionHeaderView::kClassName,
                     buildSectionHeaderLayout<BottomSectionHeaderView>);
}

}  // namespace orv
