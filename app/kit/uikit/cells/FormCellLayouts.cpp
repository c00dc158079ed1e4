/*
 * Builds the view trees of the form rows in code and registers one builder for each cell class
 * under its class name. A builder makes the cell and its views, adds the views, ties them together
 * with constraints and hands the cell the parts it needs later. Where a row can show or hide a
 * part, the builder makes two competing constraints, activates the one for the full row and leaves
 * the other inactive on the cell. Text field and subtitle rows start from the shared swipe row,
 * while the others place their views straight in the content view.
 */
#include "app/kit/uikit/cells/FormCellLayouts.h"

#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/cells/ImageAccessoryCell.h"
#include "app/kit/uikit/cells/ImageTableCell.h"
#include "app/kit/uikit/cells/ImageTitleDetailCell.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/cells/SwitchDetailCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

using Layout = CellLayouts;

// A text field over the swipe row, 15 points in at the sides and 2 at top
// and bottom. It lies directly in the content view, where the form table
// looks for the row that edits when the keyboard shows.
ui::Layouts::TopLevelObjects buildTextFieldCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<TextFieldCell>();
    // The row gets no title of its own; the text field takes that place.
    Layout::buildSwipeRow(context, *cell, false);
    // Without actions to hide, the container lets the row's background show.
    cell->cellContentView->setBackgroundColor(cg::Color::clear());
    auto& content = *cell->contentView();
    auto field = context.make<ui::FloatingLabelTextField>();
    // Added after the swipe row's parts, so the field lies above both the panel and the container.
    // As a child of the content view, it does not slide with the container.
    Layout::addConstrained(content, field);
    Layout::activate(field->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
    Layout::activate(field->topAnchor().constraintEqualToAnchor(content.topAnchor(), 2));
    Layout::activate(content.bottomAnchor().constraintEqualToAnchor(field->bottomAnchor(), 2));
    // Kept on the cell so the field's end can be moved. With 15 points on both sides of a
    // 320-point row the field is 290 wide.
    cell->setTextFieldRightConstraint(Layout::activate(
        content.trailingAnchor().constraintEqualToAnchor(field->trailingAnchor(), 15)));
    cell->setTextField(field);
    return {cell};
}

// A text view 10 points in at the sides and 4 at top and bottom of a
// 100-point row.
ui::Layouts::TopLevelObjects buildTextViewCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<TextViewCell>();
    // The starting frame only: the text view is tied to all four edges, 300 × 92 here, and follows
    // the row when its height changes.
    cell->setFrame({0, 0, 320, 100});
    auto& content = *cell->contentView();
    auto view = context.make<ui::FloatingLabelTextView>();
    view->setFont(fnd::Font::systemFontOfSize(17));
    view->setBackgroundColor(cg::Color::clear());
    Layout::addConstrained(content, view);
    Layout::activate(view->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 10));
    Layout::activate(content.trailingAnchor().constraintEqualToAnchor(view->trailingAnchor(), 10));
    Layout::activate(view->topAnchor().constraintEqualToAnchor(content.topAnchor(), 4));
    Layout::activate(content.bottomAnchor().constraintEqualToAnchor(view->bottomAnchor(), 4));
    cell->setTextView(view);
    return {cell};
}

// Title, detail picture, detail text from leading to trailing; the picture
// indent image 20 × 20 at 8 points; the indicator at the detail's end.
ui::Layouts::TopLevelObjects buildTitleTextCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<TitleTextCell>();
    cell->setFrame({0, 0, 320, 50});
    auto& content = *cell->contentView();
    auto title = context.make<ui::Label>();
    auto picture = context.make<ui::ImageView>();
    auto detail = context.make<ui::Label>();
    auto custom = context.make<ui::ImageView>();
    auto indicator = context.make<ui::ActivityIndicatorView>();
    // The explicit element type is needed because the list mixes labels, pictures and an
    // indicator, which share only the base view type. All five are added here, before the
    // constraints between neighbours below, which need both views in the tree.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{title, picture, detail,
                                                                             custom, indicator}) {
        Layout::addConstrained(content, view);
        Layout::activate(view->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    }
    picture->setHidden(true);
    indicator->setHidesWhenStopped(true);
    // Gathers the constraints that the cell receives together at the end; those not stored here
    // are fixed.
    TitleTextCell::Constraints constraints;
    constraints.titleLeft = Layout::activate(
        title->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 18));
    // Title, picture and detail form one chain from edge to edge, so the title gets the room the
    // others leave. In a 320-point row with a detail width of 0, the detail sits at 302, the
    // picture spans 283 to 299 and the title ends at 278.
    constraints.titleDetailSpace = Layout::activate(
        picture->leadingAnchor().constraintEqualToAnchor(title->trailingAnchor(), 5));
    Layout::activate(picture->widthAnchor().constraintEqualToConstant(16));
    Layout::activate(picture->heightAnchor().constraintEqualToConstant(16));
    constraints.detailImageRight = Layout::activate(
        detail->leadingAnchor().constraintEqualToAnchor(picture->trailingAnchor(), 3));
    // The detail starts with no width. Raising the constant to 80 moves the picture and the
    // title's end 80 points towards the leading side, so the title would end at 198.
    constraints.detailWidth = Layout::activate(detail->widthAnchor().constraintEqualToConstant(0));
    constraints.detailRight = Layout::activate(
        content.trailingAnchor().constraintEqualToAnchor(detail->trailingAnchor(), 18));
    // Not tied to the title: this picture spans 8 to 28 points, so only a larger titleLeft
    // constant takes the title clear of it.
    Layout::activate(custom->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 8));
    Layout::activate(custom->widthAnchor().constraintEqualToConstant(20));
    Layout::activate(custom->heightAnchor().constraintEqualToConstant(20));
    // Follows the detail's trailing edge, so it also moves when the detailRight constant changes.
    Layout::activate(indicator->trailingAnchor().constraintEqualToAnchor(detail->trailingAnchor()));
    cell->setTitleLabel(title);
    // The same constraint goes to the cell here and in the set below, so a change through either
    // one moves the title.
    cell->setTitleLeftConstraint(constraints.titleLeft);
    cell->setDetailImageView(picture);
    cell->setDetailLabel(detail);
    cell->setCustomImageView(custom);
    cell->setIndicator(indicator);
    cell->setConstraints(constraints);
    return {cell};
}

// In the swipe container: the title 6 points from the top and 15 in, the
// detail 2 under it; the row ends 6 points under the detail, or under the
// title when there is no detail.
ui::Layouts::TopLevelObjects buildSubtitleDetailsCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<SubtitleDetailsCell>();
    Layout::buildSwipeRow(context, *cell, false);
    // Both labels go into the swipe container, so they slide with the row when its buttons are
    // uncovered.
    auto& container = *cell->cellContentView;
    auto title = context.make<ui::Label>();
    auto detail = context.make<ui::Label>();
    for (const auto& label : {title, detail}) {
        Layout::addConstrained(container, label);
        Layout::activate(
            label->leadingAnchor().constraintEqualToAnchor(container.leadingAnchor(), 15));
        Layout::activate(
            container.trailingAnchor().constraintEqualToAnchor(label->trailingAnchor(), 15));
    }
    // The top, the gap and the bottom constraint together fix the container's height from the
    // labels. A title 20 high and a detail 16 high need 6 + 20 + 2 + 16 + 6 = 50 points.
    cell->titleTopConstraint =
        Layout::activate(title->topAnchor().constraintEqualToAnchor(container.topAnchor(), 6));
    Layout::activate(detail->topAnchor().constraintEqualToAnchor(title->bottomAnchor(), 2));
    cell->detailLabelBottomLayoutConstraint = Layout::activate(
        container.bottomAnchor().constraintEqualToAnchor(detail->bottomAnchor(), 6));
    // The alternative bottom for a row without a detail, left inactive: a title 20 high then needs
    // 6 + 20 + 6 = 32 points. Both bottoms cannot hold at once, as the detail starts 2 points
    // below the title, so turn one off before turning the other on.
    cell->titleLabelBottomConstraint =
        container.bottomAnchor().constraintEqualToAnchor(title->bottomAnchor(), 6);
    cell->setTitleLabel(title);
    cell->detailLabel = detail;
    return {cell};
}

// Left picture 24 × 24 at 16 points, the title 12 after it and 8 from the
// top, the detail 2 under the title, the right picture (16 high) 8 after the
// title and 16 from the trailing edge; the warning on the detail's line.
ui::Layouts::TopLevelObjects buildImageTitleDetailCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<ImageTitleDetailCell>();
    cell->setFrame({0, 0, 320, 60});
    auto& content = *cell->contentView();
    auto left = context.make<ui::ImageView>();
    auto right = context.make<ui::ImageView>();
    auto titlePicture = context.make<ui::ImageView>();
    auto title = context.make<ui::Label>();
    auto detail = context.make<ui::Label>();
    auto warning = context.make<ui::Label>();
    // All six views are added before any constraint is activated, because the constraints below
    // tie them to one another as well as to the content view.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             left, right, titlePicture, title, detail, warning}) {
        Layout::addConstrained(content, view);
    }
    titlePicture->setHidden(true);
    Layout::activate(left->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16));
    Layout::activate(left->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    Layout::activate(left->widthAnchor().constraintEqualToConstant(24));
    Layout::activate(left->heightAnchor().constraintEqualToConstant(24));
    Layout::activate(title->topAnchor().constraintEqualToAnchor(content.topAnchor(), 8));
    // With the left picture the title starts at 16 + 24 + 12 = 52 points.
    cell->leftImageViewTrailingLayoutConstraint = Layout::activate(
        title->leadingAnchor().constraintEqualToAnchor(left->trailingAnchor(), 12));
    // The inactive alternative, which starts the title at 16 as if there were no left picture. It
    // must not be active together with the constraint above, which asks for 52.
    cell->viewLeadingLayoutConstraint =
        title->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16);
    Layout::activate(right->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    // Height and width are stored on the cell so the right picture can be resized; the title's end
    // moves with the width.
    cell->rightImageViewHeightConstraint =
        Layout::activate(right->heightAnchor().constraintEqualToConstant(16));
    cell->rightImageViewWidthConstraint =
        Layout::activate(right->widthAnchor().constraintEqualToConstant(16));
    cell->rightImageViewTrailingConstraint = Layout::activate(
        content.trailingAnchor().constraintEqualToAnchor(right->trailingAnchor(), 16));
    // In a 320-point row the right picture spans 288 to 304, so the title ends at 280.
    cell->rightImageViewLeadingLayoutConstraint = Layout::activate(
        right->leadingAnchor().constraintEqualToAnchor(title->trailingAnchor(), 8));
    // The inactive alternative for the trailing side: the title runs to 304, over the right
    // picture's place, so it replaces the constraint above and is not added to it.
    cell->viewTrailingLayoutConstraint =
        content.trailingAnchor().constraintEqualToAnchor(title->trailingAnchor(), 16);
    // The detail takes both side edges from the title, so switching the title's leading or
    // trailing constraint moves the detail too.
    Layout::activate(detail->leadingAnchor().constraintEqualToAnchor(title->leadingAnchor()));
    Layout::activate(detail->trailingAnchor().constraintEqualToAnchor(title->trailingAnchor()));
    Layout::activate(detail->topAnchor().constraintEqualToAnchor(title->bottomAnchor(), 2));
    cell->detailLabelBottomLayoutConstraint =
        Layout::activate(content.bottomAnchor().constraintEqualToAnchor(detail->bottomAnchor(), 8));
    // Inactive counterpart of the detail's bottom constraint: the row then ends 8 points under the
    // title. Only one of the two can hold, since the detail begins below the title.
    cell->titleLabelBottomLayoutConstraint =
        content.bottomAnchor().constraintEqualToAnchor(title->bottomAnchor(), 8);
    // Has no leading edge or width of its own here, so its text decides how far it reaches back
    // along the detail's line.
    Layout::activate(warning->trailingAnchor().constraintEqualToAnchor(title->trailingAnchor()));
    Layout::activate(warning->centerYAnchor().constraintEqualToAnchor(detail->centerYAnchor()));
    Layout::activate(
        titlePicture->trailingAnchor().constraintEqualToAnchor(title->trailingAnchor()));
    // The title's own picture sits at the title's trailing end, on its centre line, and so follows
    // it when the title's edges change.
    Layout::activate(titlePicture->centerYAnchor().constraintEqualToAnchor(title->centerYAnchor()));
    cell->setTitleLabel(title);
    cell->leftImageView = left;
    cell->rightImageView = right;
    cell->titleLabelImageView = titlePicture;
    cell->detailLabel = detail;
    cell->warningLabel = warning;
    return {cell};
}

// A 30 × 30 picture 15 points in, the title 10 after it.
ui::Layouts::TopLevelObjects buildImageTableCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<ImageTableCell>();
    cell->setFrame({0, 0, 320, 50});
    auto& content = *cell->contentView();
    auto picture = context.make<ui::ImageView>();
    Layout::addConstrained(content, picture);
    Layout::activate(picture->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
    Layout::activate(picture->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    Layout::activate(picture->widthAnchor().constraintEqualToConstant(30));
    Layout::activate(picture->heightAnchor().constraintEqualToConstant(30));
    auto title = context.make<ui::Label>();
    cell->setTitleLabel(title);
    auto leading = Layout::placeTitle(content, title);
    // Replaces the usual 15 with 15 + 30 + 10 = 55. The title is measured from the row's edge, not
    // from the picture, so a change to the picture's size or place needs this number changed as
    // well.
    leading->setConstant(55);
    cell->setTitleLeftConstraint(leading);
    cell->customImageView = picture;
    return {cell};
}

// The title as in every row, and a 24 × 24 picture as the accessory view.
ui::Layouts::TopLevelObjects buildImageAccessoryCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<ImageAccessoryCell>();
    cell->setFrame({0, 0, 320, 50});
    auto title = context.make<ui::Label>();
    cell->setTitleLabel(title);
    cell->setTitleLeftConstraint(Layout::placeTitle(*cell->contentView(), title));
    // Sized by a frame rather than constraints, because it is handed over as the accessory view
    // and not added to the content view here.
    auto picture = context.make<ui::ImageView>(fnd::Rect{0, 0, 24, 24});
    cell->setAccessoryView(picture);
    // The same picture as the accessory view, kept under its own type so its image can be set
    // without a cast.
    cell->imageAccessoryView = picture;
    return {cell};
}

// The switch and, in its place, the indicator, 15 points from the trailing
// edge; the title is the platform's text label.
template <typename Cell>
std::shared_ptr<Cell> buildSwitchRow(ui::LayoutContext& context) {
    // Returns the typed cell rather than the list of top-level objects, so that
    // buildSwitchDetailCellLayout can add its labels to the same row.
    auto cell = context.make<Cell>();
    cell->setFrame({0, 0, 320, 50});
    auto& content = *cell->contentView();
    auto control = context.make<ui::Switch>();
    auto indicator = context.make<ui::ActivityIndicatorView>();
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{control, indicator}) {
        Layout::addConstrained(content, view);
        // Both views share one trailing edge and one centre line, so the indicator appears where
        // the switch is.
        Layout::activate(
            content.trailingAnchor().constraintEqualToAnchor(view->trailingAnchor(), 15));
        Layout::activate(view->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    }
    cell->setSwitchControl(control);
    cell->setActivityIndicator(indicator);
    return cell;
}

// A switch row whose title (15 points in, centred, ending 8 before the
// switch) has the detail 2 points under it.
ui::Layouts::TopLevelObjects buildSwitchDetailCellLayout(ui::LayoutContext& context) {
    auto cell = buildSwitchRow<SwitchDetailCell>(context);
    auto& content = *cell->contentView();
    auto title = context.make<ui::Label>();
    auto detail = context.make<ui::Label>();
    for (const auto& label : {title, detail}) {
        Layout::addConstrained(content, label);
        Layout::activate(
            label->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
        // The constant is negative because the label's edge comes first in this relation: it must
        // end at least 8 points before the switch. As an upper limit it lets a short text keep its
        // own width. The switch can be read from the cell because buildSwitchRow has already
        // stored it.
        Layout::activate(label->trailingAnchor().constraintLessThanOrEqualToAnchor(
            cell->switchControl()->leadingAnchor(), -8));
    }
    // Centres the title alone, with the detail hanging below it. Centring the pair takes a change
    // of constant: for a detail 16 high plus the gap of 2, moving the title up by 9 does it.
    cell->titleCenterConstraint =
        Layout::activate(title->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    Layout::activate(detail->topAnchor().constraintEqualToAnchor(title->bottomAnchor(), 2));
    cell->setTitleLabel(title);
    cell->detailLabel = detail;
    return {cell};
}

// The button centred, 5 points from top and bottom; its width constraint
// starts at 0 with a low priority, so the title decides until a screen
// widens it.
ui::Layouts::TopLevelObjects buildButtonCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<ButtonCell>();
    cell->setFrame({0, 0, 320, 50});
    auto& content = *cell->contentView();
    auto button = context.make<ui::Button>();
    // The insets count towards the button's natural width, so its title keeps 15 points free at
    // each side.
    button->setContentEdgeInsets(cg::EdgeInsets{0, 15, 0, 15});
    Layout::addConstrained(content, button);
    Layout::activate(button->centerXAnchor().constraintEqualToAnchor(content.centerXAnchor()));
    Layout::activate(button->topAnchor().constraintEqualToAnchor(content.topAnchor(), 5));
    // Tied at top and bottom, the button takes its height from the row: 40 points in a 50-point
    // row.
    Layout::activate(content.bottomAnchor().constraintEqualToAnchor(button->bottomAnchor(), 5));
    // A minimum of 0 holds for any width, so it changes nothing until its constant is raised above
    // the natural width.
    auto width = button->widthAnchor().constraintGreaterThanOrEqualToConstant(0);
    // Set while the constraint is still inactive, so it never takes effect as a required one.
    width->setPriority(ui::kLayoutPriorityDefaultLow);
    cell->setButtonWidthConstraint(Layout::activate(width));
    cell->setButton(button);
    return {cell};
}

}  // namespace

// The builders above are private to this code, so this is the only way to reach them. Registering
// builds nothing; it stores one function under each class name, and each name must match the cell
// that its builder makes.
void FormCellLayouts::registerLayouts() {
    ui::Layouts::add(TextFieldCell::kClassName, buildTextFieldCellLayout);
    ui::Layouts::add(TextViewCell::kClassName, buildTextViewCellLayout);
    ui::Layouts::add(TitleTextCell::kClassName, buildTitleTextCellLayout);
    ui::Layouts::add(SubtitleDetailsCell::kClassName, buildSubtitleDetailsCellLayout);
    ui::Layouts::add(ImageTitleDetailCell::kClassName, buildImageTitleDetailCellLayout);
    ui::Layouts::add(ImageTableCell::kClassName, buildImageTableCellLayout);
    ui::Layouts::add(ImageAccessoryCell::kClassName, buildImageAccessoryCellLayout);
    // Wrapped in a lambda because buildSwitchRow returns the cell itself, while a registered
    // layout returns a list of top-level objects.
    ui::Layouts::add(SwitchCell::kClassName, [](ui::LayoutContext& context) {
        return ui::Layouts::TopLevelObjects{buildSwitchRow<SwitchCell>(context)};
    });
    ui::Layouts::add(SwitchDetailCell::kClassName, buildSwitchDetailCellLayout);
    ui::Layouts::add(ButtonCell::kClassName, buildButtonCellLayout);
}

}  // namespace orv
