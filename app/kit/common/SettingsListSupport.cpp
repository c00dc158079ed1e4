/*
 * Gives settings lists their table and title-label lookup, and makes a list's scrolling yield to
 * the navigation delegate's back swipe.
 */
#include "app/kit/common/SettingsListSupport.h"

#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/TableView.h"

namespace orv {

void waitForPopGesture(ui::TableView& table, const ui::ViewController& screen) {
    auto navigation = screen.navigationController();
    // The navigation controller is looked up once, at this call, so a screen not yet in one gets
    // no link between the gestures; the cast also gives null for a delegate of another type.
    auto delegate =
        navigation ? std::dynamic_pointer_cast<PopGestureSource>(navigation->delegate()) : nullptr;
    if (delegate && delegate->popRecognizer() && table.panGestureRecognizer()) {
        table.panGestureRecognizer()->requireGestureRecognizerToFail(delegate->popRecognizer());
    }
}

std::shared_ptr<ui::TableView> makeListTable(ui::LayoutContext& context, ui::View& root,
                                             ui::TableViewStyle style, const char* identifier) {
    auto table = context.make<ui::TableView>(root.bounds(), style);
    // The table starts at the root's bounds, so flexible width and height keep it filling the
    // root: a 375 by 667 root resized to 390 by 844 gives a 390 by 844 table.
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setAccessibilityIdentifier(identifier);
    table->setBackgroundColor(cg::Color::clear());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    root.addSubview(table);
    return table;
}

std::shared_ptr<ui::Label> rowTitleLabel(const BaseTableCell& cell) {
    if (auto title = cell.titleLabel()) {
        return title;
    }
    return cell.textLabel();
}

}  // namespace orv
