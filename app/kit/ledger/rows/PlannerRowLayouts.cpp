/*
 * Builds the ledger's rows, section footer and section header in code and registers a builder for
 * each under its class name. The three transaction rows share buildTransactionRow, and a RowShape
 * carries what differs between them. Views are created, added to the content view, constrained and
 * then stored in the cell's outlets, which the cell classes fill later. Vertical positions form a
 * chain: the amount fixes the plate, the plate fixes the date line, and the date line fixes the
 * owner and the state icon, so moving the amount moves them all.
 */
#include "app/kit/ledger/rows/PlannerRowLayouts.h"

#include "app/kit/ledger/rows/BalanceBillsTableViewCell.h"
#include "app/kit/ledger/rows/BillsSectionFooterView.h"
#include "app/kit/ledger/rows/BillsSectionHeaderView.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/kit/ledger/rows/TransactionView.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

namespace resize = ui::Autoresizing;
using ui::LayoutConstraintPtr;

// Returns the constraint it activates, so one expression can both pin a view and fill an outlet. A
// constraint made without this call stays inactive.
LayoutConstraintPtr on(LayoutConstraintPtr constraint) {
    return CellLayouts::activate(std::move(constraint));
}

// What differs between the transaction rows' layouts.
struct RowShape {
    // The defaults describe the plain row; registerLayouts overrides them for the other two.
    double height = BillsTableViewCell::kRowHeight;
    double iconSide = 28;
    // The amount's top; none centres it.
    std::optional<double> amountTop;
    // The register rows: the title hangs from the top, the running balance and the reconcile
    // icon are added.
    bool registerRow = false;
};

// The row 320 points wide: the icon (18, 16), the title over the date line and the owner, the
// state icon after the date line, and the amount plate 18 points from the trailing edge, the
// amount 24 points from it in a column as wide as sumWidthLayoutConstraint.
void buildTransactionRow(ui::LayoutContext& context, BillsTableViewCell& cell,
                         const RowShape& shape) {
    // Has to come first, because cellContentView is dereferenced a few lines below.
    CellLayouts::buildSwipeRow(context, cell, false);
    cell.setFrame({0, 0, 320, shape.height});
    cell.contentView()->setFrame(cell.bounds());
    auto& box = *cell.cellContentView;

    // Added before the other views and therefore beneath them. It is sized by frame and mask, so
    // it grows with the content view instead of staying 320 points wide.
    auto drawing = context.make<TransactionView>();
    drawing->setFrame({0, 0, 320, shape.height});
    drawing->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    drawing->setBackgroundColor(cg::Color::clear());
    box.addSubview(drawing);
    cell.transactionView = drawing;

    auto icon = context.make<ui::ImageView>();
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    CellLayouts::addConstrained(box, icon);
    cell.transactionImageLeadingConstraint = on(icon->leadingAnchor().constraintEqualToAnchor(
        box.leadingAnchor(), BillsTableViewCell::kImageLeading));
    // A fixed distance from the top, worked out from the shape's height: a 28-point icon in a
    // 60-point row gets (60 - 28) / 2 = 16. A table that makes the row taller leaves the icon
    // where it is.
    on(icon->topAnchor().constraintEqualToAnchor(box.topAnchor(),
                                                 (shape.height - shape.iconSide) / 2));
    on(icon->widthAnchor().constraintEqualToConstant(shape.iconSide));
    on(icon->heightAnchor().constraintEqualToConstant(shape.iconSide));
    cell.transactionImageView = icon;

    // Added before the amount so that it lies behind it.
    auto plate = context.make<ui::View>();
    CellLayouts::addConstrained(box, plate);
    cell.sumBackgroundView = plate;
    auto amount = context.make<ui::Label>();
    CellLayouts::addConstrained(box, amount);
    // Trailing edges are pinned from the outer view to the inner one, which keeps the constants
    // positive.
    on(box.trailingAnchor().constraintEqualToAnchor(amount->trailingAnchor(), 24));
    cell.sumWidthLayoutConstraint =
        on(amount->widthAnchor().constraintEqualToConstant(BillsTableViewCell::kMinimumSumWidth));
    // With a top of 20 the amount spans 20 to 40 and the plate 14 to 46. Without one, both follow
    // the middle of the content view.
    if (shape.amountTop) {
        on(amount->topAnchor().constraintEqualToAnchor(box.topAnchor(), *shape.amountTop));
    } else {
        on(amount->centerYAnchor().constraintEqualToAnchor(box.centerYAnchor()));
    }
    on(amount->heightAnchor().constraintEqualToConstant(20));
    // The plate has no size of its own: these four constraints wrap it 6 points around the amount.
    // A 20-point amount gives a 32-point plate, and the amount's 24 points from the trailing edge
    // leave the plate 18.
    on(amount->leadingAnchor().constraintEqualToAnchor(plate->leadingAnchor(), 6));
    on(plate->trailingAnchor().constraintEqualToAnchor(amount->trailingAnchor(), 6));
    on(amount->topAnchor().constraintEqualToAnchor(plate->topAnchor(), 6));
    on(plate->bottomAnchor().constraintEqualToAnchor(amount->bottomAnchor(), 6));
    cell.sumLabel = amount;

    auto title = context.make<ui::Label>();
    CellLayouts::addConstrained(box, title);
    auto titleLeft = on(title->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor(), 8));
    // The title takes the width the amount leaves. In a 320-point row with an amount 100 wide, the
    // plate starts at 190 and the title ends at 186, so widening sumWidthLayoutConstraint shortens
    // the title.
    on(plate->leadingAnchor().constraintEqualToAnchor(title->trailingAnchor(), 4));
    // In the plain row the title hangs from the plate and follows the amount; in the register rows
    // it depends on the content view alone.
    LayoutConstraintPtr titleTop =
        shape.registerRow
            ? on(title->topAnchor().constraintEqualToAnchor(box.topAnchor(),
                                                             BalanceBillsTableViewCell::kTitleGap))
            : on(title->topAnchor().constraintEqualToAnchor(plate->topAnchor(), -2));
    on(title->heightAnchor().constraintEqualToConstant(18));
    cell.setTitleLabel(title);

    auto date = context.make<ui::Label>();
    CellLayouts::addConstrained(box, date);
    on(date->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor(), 8));
    // Overlaps the plate's vertical span: with the plate ending at 46 the date line runs from 32
    // to 48, and the owner below it from 48 to 60.
    on(date->topAnchor().constraintEqualToAnchor(plate->bottomAnchor(), -14));
    on(date->heightAnchor().constraintEqualToConstant(16));
    cell.subtitleLabel = date;

    auto state = context.make<ui::ImageView>();
    state->setContentMode(ui::ContentMode::ScaleAspectFit);
    CellLayouts::addConstrained(box, state);
    // The state icon is pinned to the plate and the date line to the icon, so the date's width
    // follows from both. With the plate starting at 190, the icon spans 174 to 186 and the date
    // ends at 170.
    on(plate->leadingAnchor().constraintEqualToAnchor(state->trailingAnchor(), 4));
    on(state->widthAnchor().constraintEqualToConstant(12));
    on(state->heightAnchor().constraintEqualToConstant(12));
    on(state->centerYAnchor().constraintEqualToAnchor(date->centerYAnchor()));
    cell.subtitleTrailingLayoutConstraint =
        on(state->leadingAnchor().constraintEqualToAnchor(date->trailingAnchor(), 4));
    cell.transactionTypeImageView = state;

    auto owner = context.make<ui::Label>();
    owner->setFont(fnd::Font::systemFontOfSize(10));
    CellLayouts::addConstrained(box, owner);
    on(owner->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor(), 8));
    on(plate->leadingAnchor().constraintEqualToAnchor(owner->trailingAnchor(), 4));
    on(owner->topAnchor().constraintEqualToAnchor(date->bottomAnchor()));
    on(owner->heightAnchor().constraintEqualToConstant(12));
    cell.ownerLabel = owner;

    auto categoryButton = context.make<ui::Button>();
    // A 44-point touch area around the icon: it spans 10 to 54 across, and an icon of 28 points
    // starting at 18 has the same centre, 32. It is placed by frame, so it keeps its position if
    // the row grows.
    categoryButton->setFrame({10, (shape.height - 44) / 2, 44, 44});
    categoryButton->setHidden(true);
    categoryButton->setAccessibilityIdentifier("bills.category");
    box.addSubview(categoryButton);
    cell.ofxCategoryButton = categoryButton;

    // Tests the cell's type rather than shape.registerRow, because these outlets belong to
    // BalanceBillsTableViewCell. The imported row derives from it and gets them too. The flag and
    // the type have to be paired correctly in registerLayouts, or the title would hang from the
    // top without a running balance below.
    if (auto registerRow = dynamic_cast<BalanceBillsTableViewCell*>(&cell)) {
        registerRow->transactionTitleLeftContraint = titleLeft;
        registerRow->transactionTitleTopContraint = titleTop;
        auto reconcile = context.make<ui::ImageView>();
        // Centred under a 28-point icon that starts at 18: both have their middle at 32.
        reconcile->setFrame({25, 50, 14, 14});
        reconcile->setContentMode(ui::ContentMode::ScaleAspectFit);
        box.addSubview(reconcile);
        registerRow->reconcileImageView = reconcile;
        auto running = context.make<ui::Label>();
        running->setTextAlignment(fnd::TextAlignment::Right);
        running->setFont(fnd::Font::systemFontOfSize(13));
        // Pinned to the row's bottom, so that it stays inside however high the table makes it.
        CellLayouts::addConstrained(box, running);
        // Spans the row between two 18-point margins, so the right-aligned text ends in line with
        // the plate's trailing edge.
        on(running->leadingAnchor().constraintEqualToAnchor(box.leadingAnchor(), 18));
        on(box.trailingAnchor().constraintEqualToAnchor(running->trailingAnchor(), 18));
        on(box.bottomAnchor().constraintEqualToAnchor(running->bottomAnchor(), 2));
        on(running->heightAnchor().constraintEqualToConstant(16));
        registerRow->clearedAmountLabel = running;
    }
}

template <typename Row>
ui::Layouts::Builder rowLayout(RowShape shape) {
    // The shape is captured by value, since the builder runs after registerLayouts and its local
    // shapes are gone. Each run makes a new cell.
    return [shape](ui::LayoutContext& context) {
        auto cell = context.make<Row>();
        buildTransactionRow(context, *cell, shape);
        return ui::Layouts::TopLevelObjects{cell};
    };
}

// The totals footer: captions 15 points from the leading edge, amounts 15 from the trailing
// edge, 16 points high; the second line 4 points under the first. One line sits 12 points from
// the top, two lines start at 8. The separator line (1 point) runs along the top.
ui::Layouts::TopLevelObjects buildFooterLayout(ui::LayoutContext& context) {
    auto footer = context.make<BillsSectionFooterView>(
        std::string(BillsSectionFooterView::kReuseIdentifier));
    footer->setFrame({0, 0, 320, 48});
    auto& content = *footer->contentView();
    content.setFrame(footer->bounds());
    auto separator = context.make<ui::View>();
    CellLayouts::addConstrained(content, separator);
    footer->separatorViewLeftConstraint =
        on(separator->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
    footer->separatorViewRightConstraint =
        on(content.trailingAnchor().constraintEqualToAnchor(separator->trailingAnchor(), 15));
    on(separator->topAnchor().constraintEqualToAnchor(content.topAnchor()));
    on(separator->heightAnchor().constraintEqualToConstant(1));
    footer->separatorView = separator;

    // The first index is the line, the second is 0 for the caption and 1 for the amount.
    std::shared_ptr<ui::Label> lines[2][2];
    for (int line = 0; line < 2; ++line) {
        auto caption = context.make<ui::Label>();
        auto amount = context.make<ui::Label>();
        amount->setTextAlignment(fnd::TextAlignment::Right);
        CellLayouts::addConstrained(content, caption);
        CellLayouts::addConstrained(content, amount);
        on(caption->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
        on(content.trailingAnchor().constraintEqualToAnchor(amount->trailingAnchor(), 15));
        on(amount->leadingAnchor().constraintEqualToAnchor(caption->trailingAnchor(), 8));
        on(caption->heightAnchor().constraintEqualToConstant(16));
        on(amount->heightAnchor().constraintEqualToConstant(16));
        // The amount takes its height position from its caption, so placing the caption places the
        // whole line.
        on(amount->topAnchor().constraintEqualToAnchor(caption->topAnchor()));
        lines[line][0] = caption;
        lines[line][1] = amount;
    }
    // The second line hangs from the first, so switching the first line's top constraint moves
    // both. With the top at 8 the lines span 8 to 24 and 28 to 44 of the 48 points.
    on(lines[1][0]->topAnchor().constraintEqualToAnchor(lines[0][0]->bottomAnchor(), 4));
    footer->total1TitleLabel = lines[0][0];
    footer->total1SumLabel = lines[0][1];
    footer->total2TitleLabel = lines[1][0];
    footer->total2SumLabel = lines[1][1];
    // Left inactive on purpose of the pair: both sets pin the same caption to the same edge, at 12
    // and at 8, and would conflict if active together. The footer starts in the two-line state; a
    // switch should deactivate one set before activating the other.
    footer->oneLineConstraints = {
        lines[0][0]->topAnchor().constraintEqualToAnchor(content.topAnchor(), 12)};
    footer->twoLinesConstraints = {
        on(lines[0][0]->topAnchor().constraintEqualToAnchor(content.topAnchor(), 8))};
    return {footer};
}

// The section header: the title 15 points from the leading edge, the total 15 from the
// trailing edge, both centred vertically in 30 points.
ui::Layouts::TopLevelObjects buildHeaderLayout(ui::LayoutContext& context) {
    auto header = context.make<BillsSectionHeaderView>();
    header->setFrame({0, 0, 320, 30});
    auto& content = *header->contentView();
    content.setFrame(header->bounds());
    auto title = context.make<ui::Label>();
    auto total = context.make<ui::Label>();
    total->setTextAlignment(fnd::TextAlignment::Right);
    CellLayouts::addConstrained(content, title);
    CellLayouts::addConstrained(content, total);
    on(title->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 15));
    on(content.trailingAnchor().constraintEqualToAnchor(total->trailingAnchor(), 15));
    // Keeps a gap of 8 points between the two labels; neither has a fixed width, so they share the
    // row according to their contents.
    on(total->leadingAnchor().constraintEqualToAnchor(title->trailingAnchor(), 8));
    on(title->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    on(total->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
    header->titleLabel = title;
    header->totalLabel = total;
    return {header};
}

}  // namespace

// Has to run before a layout is requested under one of these class names.
void PlannerRowLayouts::registerLayouts() {
    ui::Layouts::add(BillsTableViewCell::kClassName, rowLayout<BillsTableViewCell>(RowShape{}));
    RowShape registerShape;
    registerShape.height = BalanceBillsTableViewCell::kRowHeight;
    registerShape.amountTop = 20;
    registerShape.registerRow = true;
    ui::Layouts::add(BalanceBillsTableViewCell::kClassName,
                     rowLayout<BalanceBillsTableViewCell>(registerShape));
    // Copied after registerShape is complete, so the imported row inherits its height and the
    // top-hung title.
    RowShape importedShape = registerShape;
    // The same constant sizes the cell's importedImageRect, which keeps the view and the computed
    // rect equal in size.
    importedShape.iconSide = ImportedBalanceBillsTableViewCell::kImportedImageSide;
    // Clears the inherited top of 20, so the amount is centred, and the plate, date line and owner
    // move with it.
    importedShape.amountTop = std::nullopt;
    ui::Layouts::add(ImportedBalanceBillsTableViewCell::kClassName,
                     rowLayout<ImportedBalanceBillsTableViewCell>(importedShape));
    ui::Layouts::add(BillsSectionFooterView::kClassName, buildFooterLayout);
    ui::Layouts::add(BillsSectionHeaderView::kClassName, buildHeaderLayout);
}

}  // namespace orv
