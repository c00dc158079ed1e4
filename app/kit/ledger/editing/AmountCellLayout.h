#pragma once

#include "app/kit/ledger/editing/AmountTextField.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "platform/ui/Button.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"

namespace orv {

// The layout of the amount rows, made with the row's own class (AmountTextFieldCell or a
// subclass), so that every amount row of the application has the same views.
struct AmountCellLayout {
    static constexpr double kMinimumAmountWidth = 60;
    static constexpr double kPlainSpace = 10;
    static constexpr double kConverterSide = 30;
    static constexpr double kMinimumConverterGap = 10;
    static constexpr double kDetailGap = 5;

    // The row's layout: the title at the leading edge, the amount field at the trailing edge (10
    // points from top and bottom), the converted second line under it, and the overlay button over
    // the amount (hidden until a device or subclass shows it). Before the amount sit the converter
    // button (shown while the row has a converter handler) and the detail label, which shares
    // the title's span and is right-aligned against the amount or the converter button.
    // With `sliding`, every part lies in the swipe container (cellContentView), so that a swipe
    // slides the whole row off its buttons panel; the container then stays opaque over the
    // panel. Otherwise the parts lie in the content view and the container is clear.
    template <typename Cell>
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        return buildParts<Cell>(context, false);
    }
    template <typename Cell>
    static ui::Layouts::TopLevelObjects buildParts(ui::LayoutContext& context, bool sliding) {
        auto cell = context.make<Cell>();
        CellLayouts::buildSwipeRow(context, *cell, false);
        if (!sliding) {
            cell->cellContentView->setBackgroundColor(cg::Color::clear());
        }
        auto& content = sliding ? *cell->cellContentView : *cell->contentView();

        auto title = context.make<ui::Label>();
        CellLayouts::addConstrained(content, title);
        cell->setTitleLeftConstraint(
            CellLayouts::activate(title->leadingAnchor().constraintEqualToAnchor(
                content.leadingAnchor(), CellLayouts::kTitleLeading)));
        CellLayouts::activate(
            title->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
        auto titleWidth =
            CellLayouts::activate(title->widthAnchor().constraintEqualToConstant(100));
        cell->setTitleLabel(title);

        auto field = context.make<AmountTextField>();
        CellLayouts::addConstrained(content, field);
        auto top = CellLayouts::activate(
            field->topAnchor().constraintEqualToAnchor(content.topAnchor(), kPlainSpace));
        auto bottom = CellLayouts::activate(
            content.bottomAnchor().constraintEqualToAnchor(field->bottomAnchor(), kPlainSpace));
        cell->setTextFieldRightConstraint(
            CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
                field->trailingAnchor(), CellLayouts::kTitleLeading)));
        auto fieldWidth = CellLayouts::activate(
            field->widthAnchor().constraintEqualToConstant(kMinimumAmountWidth));
        cell->setTextField(field);

        auto other = context.make<ui::Label>();
        other->setHidden(true);
        other->setTextAlignment(fnd::TextAlignment::Right);
        CellLayouts::addConstrained(content, other);
        CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
            other->trailingAnchor(), CellLayouts::kTitleLeading));
        CellLayouts::activate(other->topAnchor().constraintEqualToAnchor(field->bottomAnchor()));
        CellLayouts::activate(other->heightAnchor().constraintEqualToConstant(14));
        auto otherWidth = CellLayouts::activate(
            other->widthAnchor().constraintEqualToConstant(kMinimumAmountWidth));
        cell->setOtherCurrencyAmountLabel(other);

        auto button = context.make<ui::Button>();
        button->setHidden(true);
        CellLayouts::addConstrained(content, button);
        CellLayouts::activate(button->topAnchor().constraintEqualToAnchor(content.topAnchor()));
        CellLayouts::activate(
            button->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()));
        auto buttonWidth = CellLayouts::activate(
            button->widthAnchor().constraintEqualToAnchor(field->widthAnchor(), 1, 20));
        auto buttonCenter = CellLayouts::activate(
            button->centerXAnchor().constraintEqualToAnchor(field->centerXAnchor()));
        cell->setTextFieldbutton(button);
        if constexpr (requires { cell->setTextButtonConstraints(buttonWidth, buttonCenter); }) {
            cell->setTextButtonConstraints(buttonWidth, buttonCenter);
        }

        // The converter button ends at least 10 points before the amount; layout widens the gap
        // to where the overlay button's reach begins, so that each keeps its own taps.
        auto converter = context.make<ui::Button>();
        converter->setHidden(true);
        converter->setAccessibilityIdentifier("amount.converter");
        CellLayouts::addConstrained(content, converter);
        auto converterGap = CellLayouts::activate(field->leadingAnchor().constraintEqualToAnchor(
            converter->trailingAnchor(), kMinimumConverterGap));
        CellLayouts::activate(
            converter->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
        CellLayouts::activate(converter->widthAnchor().constraintEqualToConstant(kConverterSide));
        CellLayouts::activate(converter->heightAnchor().constraintEqualToConstant(kConverterSide));
        cell->setConverterButton(converter, converterGap);

        auto detail = context.make<ui::Label>();
        detail->setHidden(true);
        CellLayouts::addConstrained(content, detail);
        CellLayouts::activate(
            detail->leadingAnchor().constraintEqualToAnchor(title->leadingAnchor()));
        CellLayouts::activate(
            detail->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()));
        auto beforeAmount = CellLayouts::activate(
            field->leadingAnchor().constraintEqualToAnchor(detail->trailingAnchor(), kDetailGap));
        auto beforeConverter = converter->leadingAnchor().constraintEqualToAnchor(
            detail->trailingAnchor(), kDetailGap);
        cell->setDetailLabel(detail);
        cell->setDetailTrailingConstraints(beforeAmount, beforeConverter);

        cell->setSpaceConstraints(top, bottom);
        cell->setWidthConstraints(fieldWidth, titleWidth, otherWidth);
        return {cell};
    }
};

}  // namespace orv
