/*
 * Builds a scrolling page of help text and sizes it to the screen. The layout builder creates the
 * scroll view and hands it to the controller; viewDidLoad then sets the titles and the back button
 * and fills one label with attributed text, either the currency help or the report sections in
 * table order. Each layout pass measures that label again and sets its frame and the content size.
 * The choice between the two forms is read while the view loads, so it has to be made before that.
 */
#include "app/features/reports/ReportHelpViewController.h"

#include <algorithm>
#include <limits>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/AttributedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"

namespace orv {

// The order here is the order on the page, whatever the numbers in the help keys: "ReportHelp8" is
// shown fifth. The array size is repeated in the class declaration, so a new section changes both.
const ReportHelpViewController::Section ReportHelpViewController::kSections[8] = {
    {"FactReportTitle", "ReportHelp1"},
    {"ReportTypeBalanceName", "ReportHelp2"},
    {"ReportTypeBudgetName", "ReportHelp3"},
    {"FutureBalanceReportTitle", "ReportHelp4"},
    {"DebtBalanceTitle", "ReportHelp8"},
    {"BalanceTotalTitle", "ReportHelp5"},
    {"TransactionsPageTitle", "ReportHelp6"},
    {"notification_planned_channel_name", "ReportHelp7"},
};

void ReportHelpViewController::registerLayouts() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        // The text keeps 18 points from both edges: the scroll view starts 18 points in and the
        // label is 18 points narrower than it.
        auto scroll = context.make<ui::ScrollView>(
            fnd::Rect(kSideInset, 0, root->bounds().width() - kSideInset, root->bounds().height()));
        scroll->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
        scroll->setAccessibilityIdentifier("reportHelp.scroll");
        root->addSubview(scroll);
        // The controller keeps just a weak reference to the scroll view; the root view, which has
        // it as a subview, keeps it alive.
        if (auto owner = context.ownerAs<ReportHelpViewController>()) {
            owner->setScrollView(scroll);
        }
        return ui::Layouts::TopLevelObjects{root};
    });
}

void ReportHelpViewController::awakeFromNib() {
    ViewController::awakeFromNib();
    setHidesBottomBarWhenPushed(false);
}

void ReportHelpViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    auto scroll = scrollView();
    if (scroll) {
        scroll->setTintColor(tint);
    }
    setTitle(localizedText("ReportsPageTitle"));
    // The back button's handler holds the screen weakly, because the button hangs on the screen's
    // own navigation item and a strong capture would keep the two alive in a ring.
    auto back = UIViewControllerOrvane::customBackNavigationItem(
        *this, [weak = std::weak_ptr<ReportHelpViewController>(
                    self<ReportHelpViewController>())] {
            if (auto screen = weak.lock()) {
                screen->backButtonClick();
            }
        });
    back->setAccessibilityIdentifier("reportHelp.back");
    navigationItem()->setLeftBarButtonItem(back);

    fnd::ParagraphStyle paragraph;
    paragraph.alignment = ui::Environment::current().isRightToLeft() ? fnd::TextAlignment::Right
                                                                 : fnd::TextAlignment::Left;
    fnd::TextAttributes title;
    title.font = UIFontOrvane::transactionTitleCellFont();
    title.foregroundColor = tint.rgba();
    title.paragraphStyle = paragraph;
    // Copied after the colour and the paragraph style are set, so title and body share both and
    // differ in font alone.
    fnd::TextAttributes body = title;
    body.font = UIFontOrvane::titleCellFont();

    fnd::AttributedString text;
    if (showForCurrency_) {
        // Replaces the reports title set above.
        setTitle(localizedText("CurrencyTitle"));
        text = fnd::AttributedString(localizedText("CurrencyHelp"), body);
    } else {
        bool first = true;
        for (const Section& section : kSections) {
            // A blank line goes before each section but the first, so the text neither starts nor
            // ends with empty lines.
            if (!first) {
                text.appendAttributedString(fnd::AttributedString("\n\n", title));
            }
            first = false;
            text.appendAttributedString(fnd::AttributedString(localizedText(section.titleKey), title));
            text.appendAttributedString(fnd::AttributedString("\n\n", title));
            text.appendAttributedString(fnd::AttributedString(localizedText(section.helpKey), body));
        }
    }
    label_ = ui::create<ui::Label>();
    label_->setNumberOfLines(0);
    label_->setAccessibilityIdentifier("reportHelp.label");
    label_->setAttributedText(text);
    if (scroll) {
        scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
        scroll->addSubview(label_);
    }
}

void ReportHelpViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto scroll = scrollView();
    if (!scroll || !label_) {
        return;
    }
    const double width = scroll->bounds().width() - kSideInset;
    // The label is measured at its final width with a practically unlimited height, so the result
    // is the full height of the wrapped text.
    double height =
        label_->sizeThatFits({width, static_cast<double>(std::numeric_limits<float>::max())}).height;
    if (showForCurrency_) {
        scroll->setContentSize({width, height});
    } else {
        // With a page 667 points high and text of 500, the label becomes 667 high and the content
        // 703, which leaves 36 points to scroll. The label sits 18 points down, so 18 points also
        // remain below it.
        height = std::max(height, scroll->bounds().height());
        scroll->setContentSize({width, height + kBottomExtra});
    }
    label_->setFrame(fnd::Rect(0, kTopInset, width, height));
}

void ReportHelpViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

}  // namespace orv
