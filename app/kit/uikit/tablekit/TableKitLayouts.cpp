/*
 * Builds in code the view trees for the table kit's cells, its banner header and its generic
 * screen. registerLayouts files each builder under the class name that classNib yields, and
 * screens later ask for a layout by that same name, so registration has to precede the first load.
 * The cell and header builders make the root view, constrain its parts inside contentView, hand
 * the parts over through setters and return the root as the one top-level object. The screen's
 * builder differs: it connects its view and table to the owner found in the layout context.
 */
#include "app/kit/uikit/tablekit/TableKitLayouts.h"

#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/tablekit/AttributedTextTableCellView.h"
#include "app/kit/uikit/tablekit/BannerSectionView.h"
#include "app/kit/uikit/tablekit/ErrorTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableCellView.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorTableCellView.h"
#include "app/kit/uikit/tablekit/TableViewController.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

using Add = CellLayouts;

// Title over subtitle, 15 points in, 8 from the top and the bottom.
ui::Layouts::TopLevelObjects buildGeneralTableCellViewLayout(ui::LayoutContext& context) {
    // The frame is only a starting size. The constraints below tie the height to the labels, so a
    // table with automatic row heights can size the row from them.
    auto cell = context.make<GeneralTableCellView>();
    cell->setFrame({0, 0, 320, 56});
    auto& content = *cell->contentView();
    auto stack = context.make<ui::StackView>();
    stack->setAxis(ui::LayoutConstraintAxis::Vertical);
    stack->setSpacing(2);
    // Fill stretches both labels to the stack's full width, so a long title and a short subtitle
    // share the same edges.
    stack->setAlignment(ui::StackViewAlignment::Fill);
    Add::addConstrained(content, stack);
    // Trailing and bottom constraints run from the content to the part, which keeps their
    // constants positive; written the other way round they would need -15 and -8. In a row 320
    // wide the stack gets 320 - 15 - 15 = 290 points.
    Add::activate(stack->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
    Add::activate(content.trailingAnchor().constraintEqualToAnchor(stack->trailingAnchor(), 15));
    // Pinning both top and bottom makes the row's height 8 + title + 2 + subtitle + 8. A stack
    // view leaves out hidden arranged subviews and their spacing, so hiding one label shortens the
    // row.
    Add::activate(stack->topAnchor().constraintEqualToAnchor(content.topAnchor(), 8));
    Add::activate(content.bottomAnchor().constraintEqualToAnchor(stack->bottomAnchor(), 8));
    auto title = context.make<ui::Label>();
    title->setFont(fnd::Font::systemFontOfSize(16));
    auto subtitle = context.make<ui::Label>();
    subtitle->setFont(fnd::Font::systemFontOfSize(13));
    subtitle->setTextColor(cg::Color(0.45, 0.45, 0.48, 1));
    stack->addArrangedSubview(title);
    stack->addArrangedSubview(subtitle);
    cell->setTitleLabel(title);
    cell->setSubtitleLabel(subtitle);
    return {cell};
}

// A rounded box 15 points in at the sides and 8 at top and bottom, pale
// red, behind the row's parts: 10 points inside it the 20-point picture,
// the message 8 after it and the buttons stacked under the message.
ui::Layouts::TopLevelObjects buildErrorTableCellViewLayout(ui::LayoutContext& context) {
    auto cell = context.make<ErrorTableCellView>();
    cell->setFrame({0, 0, 320, 120});
    auto& content = *cell->contentView();
    // The box goes in before the other parts, because siblings added later draw on top of it.
    // Those parts are children of the content view, not of the box.
    auto box = context.make<ui::View>();
    box->setBackgroundColor(cg::Color(1, 0.93, 0.92, 1));
    Add::addConstrained(content, box);
    Add::activate(box->topAnchor().constraintEqualToAnchor(content.topAnchor(), 8));
    Add::activate(box->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
    Add::activate(content.trailingAnchor().constraintEqualToAnchor(box->trailingAnchor(), 15));
    Add::activate(content.bottomAnchor().constraintEqualToAnchor(box->bottomAnchor(), 8));
    // The parts are measured from the content view, so each inset is the box's own inset plus 10:
    // 18 at top and bottom, 25 at the sides. Changing the box's 8 or 15 above means changing the
    // first number here too.
    constexpr double kInside = 8 + 10;
    constexpr double kSide = 15 + 10;

    auto picture = context.make<ui::ImageView>(cg::Image::imageNamed("ofxInfoTemplate"));
    picture->setContentMode(ui::ContentMode::ScaleAspectFit);
    picture->setTintColor(cg::Color(0.85, 0.2, 0.18, 1));
    Add::addConstrained(content, picture);
    // Fixed width and height keep the picture at 20 by 20 whatever the image's own size; the
    // aspect-fit mode then keeps its proportions inside that square.
    Add::activate(picture->widthAnchor().constraintEqualToConstant(20));
    Add::activate(picture->heightAnchor().constraintEqualToConstant(20));
    Add::activate(picture->topAnchor().constraintEqualToAnchor(content.topAnchor(), kInside));
    Add::activate(picture->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), kSide));

    auto message = context.make<ui::Label>();
    // Zero means no line limit: the message wraps within the width its side constraints leave and
    // grows downwards, pushing the buttons and the row's bottom edge with it.
    message->setNumberOfLines(0);
    message->setFont(fnd::Font::systemFontOfSize(14));
    Add::addConstrained(content, message);
    Add::activate(message->topAnchor().constraintEqualToAnchor(content.topAnchor(), kInside));
    // The text starts at 25 + 20 + 8 = 53 points, so in a row 320 wide it has 320 - 53 - 25 = 242
    // points to wrap in.
    Add::activate(message->leadingAnchor().constraintEqualToAnchor(picture->trailingAnchor(), 8));
    Add::activate(
        content.trailingAnchor().constraintEqualToAnchor(message->trailingAnchor(), kSide));

    auto buttons = context.make<ui::StackView>();
    buttons->setAxis(ui::LayoutConstraintAxis::Vertical);
    // Leading alignment leaves each button its own width instead of stretching it across the
    // stack. The stack is still empty when this builder returns.
    buttons->setAlignment(ui::StackViewAlignment::Leading);
    buttons->setSpacing(2);
    Add::addConstrained(content, buttons);
    Add::activate(buttons->topAnchor().constraintEqualToAnchor(message->bottomAnchor(), 6));
    Add::activate(buttons->leadingAnchor().constraintEqualToAnchor(message->leadingAnchor()));
    Add::activate(
        content.trailingAnchor().constraintEqualToAnchor(buttons->trailingAnchor(), kSide));
    // This closes the vertical chain, so the row is 18 + message + 6 + buttons + 18 high. The
    // picture has no bottom constraint and takes no part in that sum.
    Add::activate(content.bottomAnchor().constraintEqualToAnchor(buttons->bottomAnchor(), kInside));

    cell->setContentContainer(box);
    cell->setErrorImageView(picture);
    cell->setErrorLabel(message);
    cell->setButtonsContainer(buttons);
    return {cell};
}

// The text view fills the row, 10 points in at the sides; it neither edits
// nor scrolls.
ui::Layouts::TopLevelObjects buildAttributedTextTableCellViewLayout(ui::LayoutContext& context) {
    auto cell = context.make<AttributedTextTableCellView>();
    cell->setFrame({0, 0, 320, 60});
    auto& content = *cell->contentView();
    auto text = context.make<ui::TextView>();
    text->setEditable(false);
    // With scrolling off, a text view reports the height of its whole text as its own size. The
    // top and bottom pins pass that height on to the row; a scrolling text view would give the row
    // no height to follow.
    text->setScrollEnabled(false);
    text->setBackgroundColor(cg::Color::clear());
    text->setFont(fnd::Font::systemFontOfSize(14));
    Add::addConstrained(content, text);
    Add::activate(text->topAnchor().constraintEqualToAnchor(content.topAnchor()));
    Add::activate(text->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 10));
    Add::activate(content.trailingAnchor().constraintEqualToAnchor(text->trailingAnchor(), 10));
    Add::activate(content.bottomAnchor().constraintEqualToAnchor(text->bottomAnchor()));
    // The cell itself receives the text view's delegate calls. The static cast compiles only while
    // the cell class derives from TextViewDelegate.
    text->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(cell));
    cell->setTextView(text);
    return {cell};
}

// The spinner and, 8 points after it, the text, together centred across the
// row, 12 points from its top and bottom.
ui::Layouts::TopLevelObjects buildLoadingIndicatorTableCellViewLayout(ui::LayoutContext& context) {
    auto cell = context.make<LoadingIndicatorTableCellView>();
    cell->setFrame({0, 0, 320, 44});
    auto& content = *cell->contentView();
    auto stack = context.make<ui::StackView>();
    stack->setAxis(ui::LayoutConstraintAxis::Horizontal);
    stack->setSpacing(8);
    stack->setAlignment(ui::StackViewAlignment::Center);
    Add::addConstrained(content, stack);
    // Only the centre is fixed across the row, so the stack is as wide as spinner + 8 + label.
    // When the label is hidden the stack drops it along with the gap, and the spinner alone sits
    // in the middle.
    Add::activate(stack->centerXAnchor().constraintEqualToAnchor(content.centerXAnchor()));
    Add::activate(stack->topAnchor().constraintEqualToAnchor(content.topAnchor(), 12));
    Add::activate(content.bottomAnchor().constraintEqualToAnchor(stack->bottomAnchor(), 12));
    auto spinner = context.make<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Medium);
    // The spinner stays visible when stopped. If it hid itself, the stack would close up and the
    // label would jump sideways on each start and stop.
    spinner->setHidesWhenStopped(false);
    auto label = context.make<ui::Label>();
    label->setFont(fnd::Font::systemFontOfSize(14));
    stack->addArrangedSubview(spinner);
    stack->addArrangedSubview(label);
    cell->setActivityIndicatorView(spinner);
    cell->setActivityIndicatorLabel(label);
    return {cell};
}

// The title 15 points in, the badge 8 after it (18 high, at least 18
// wide), the action button 15 from the trailing edge; all centred
// vertically in a 320 × 36 header.
ui::Layouts::TopLevelObjects buildBannerSectionViewLayout(ui::LayoutContext& context) {
    auto header = context.make<BannerSectionView>();
    header->setFrame({0, 0, 320, 36});
    auto& content = *header->contentView();
    auto title = context.make<ui::Label>();
    // The title's position comes from the shared CellLayouts helper; the badge below hangs off its
    // trailing edge, so moving the title there moves the badge as well.
    Add::placeTitle(content, title);
    auto badge = UIKitEnvironment::shared()->makeBadgeLabel();
    Add::addConstrained(content, badge);
    Add::activate(badge->leadingAnchor().constraintEqualToAnchor(title->trailingAnchor(), 8));
    Add::activate(badge->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    Add::activate(badge->heightAnchor().constraintEqualToConstant(18));
    // With the height fixed at 18, a minimum width of 18 keeps a short badge as wide as it is
    // high, while longer text can still widen it.
    Add::activate(badge->widthAnchor().constraintGreaterThanOrEqualToConstant(18));
    auto button = context.make<ui::Button>(fnd::Rect{}, ui::ButtonType::System);
    Add::addConstrained(content, button);
    Add::activate(content.trailingAnchor().constraintEqualToAnchor(button->trailingAnchor(), 15));
    Add::activate(button->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    // A touch released inside the button calls the header's own handler, so the header takes part
    // in every tap on its action button.
    button->addTarget(header, &BannerSectionView::handleActionButtonTouchUpInside,
                      ui::ControlEvent::TouchUpInside);
    header->setTitleLabel(title);
    header->setBadgeLabel(badge);
    header->setActionButton(button);
    return {header};
}

// A plain table filling the screen's view, the screen as its data source
// and delegate.
ui::Layouts::TopLevelObjects buildTableViewControllerLayout(ui::LayoutContext& context) {
    // The screen size is read once, when the layout is built. Later size changes reach the table
    // through its flexible width and height, not through constraints.
    auto view = context.make<ui::View>(fnd::Rect{0, 0, ui::Environment::current().screenSize.width,
                                                 ui::Environment::current().screenSize.height});
    auto table = context.make<ui::TableView>(view->bounds(), ui::TableViewStyle::Plain);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    // The controller keeps only a weak pointer to its table, so the view must hold it. Without
    // this call the table would be gone once the local pointer is released.
    view->addSubview(table);
    // Without a TableViewController as owner the view and table are still built, but the table is
    // left with no data source or delegate from here.
    if (auto owner = context.ownerAs<TableViewController>()) {
        owner->setView(view);
        owner->setTableView(table);
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(owner));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(owner));
    }
    return {view};
}

}  // namespace

// A new cell kind with a layout needs its own entry here. GeneralTableSectionHeaderView has none
// because registerStandardRows registers it as a class, not by layout name.
void TableKitLayouts::registerLayouts() {
    ui::Layouts::add(classNib<GeneralTableCellView>(), buildGeneralTableCellViewLayout);
    ui::Layouts::add(classNib<ErrorTableCellView>(), buildErrorTableCellViewLayout);
    ui::Layouts::add(classNib<AttributedTextTableCellView>(),
                     buildAttributedTextTableCellViewLayout);
    ui::Layouts::add(classNib<LoadingIndicatorTableCellView>(),
                     buildLoadingIndicatorTableCellViewLayout);
    ui::Layouts::add(classNib<BannerSectionView>(), buildBannerSectionViewLayout);
    // This key has to equal the "TableViewController" string that the default constructor passes
    // on. Renaming the class changes the key but not that string.
    ui::Layouts::add(classNib<TableViewController>(), buildTableViewControllerLayout);
}

}  // namespace orv
