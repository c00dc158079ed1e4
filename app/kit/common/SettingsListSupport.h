#pragma once

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class Label;
}  // namespace ui

namespace orv {

class BaseTableCell;

// The settings lists under the application's navigation delegate: the table's pan waits for the
// delegate's edge swipe back to fail, so that a swipe from the edge pops the screen instead of
// scrolling the list. Nothing happens when the screen has no navigation controller or its
// delegate keeps no such gesture.
void waitForPopGesture(ui::TableView& table, const ui::ViewController& screen);

// The label that shows a row's title: the layout's title outlet when it has one, else the row's
// own text label (the kit's switch row fits that one before its switch).
std::shared_ptr<ui::Label> rowTitleLabel(const BaseTableCell& cell);

// The table of a settings list's layout, added to `root` (see registerListLayout).
std::shared_ptr<ui::TableView> makeListTable(ui::LayoutContext& context, ui::View& root,
                                             ui::TableViewStyle style, const char* identifier);

// Registers a screen class under its name unless it is registered already (start-up and every
// test fixture register the screens).
template <typename T>
void registerSettingsScreenClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, ui::ViewController>(T::kClassName);
    }
}

// Registers the layout named after `Screen`, the interface resource of a settings list: a clear
// table of `style` filling the screen's view and resized with it, without separators (the rows
// draw their own), with the accessibility identifier `identifier`; the screen that owns the
// layout takes the table through setTableView.
template <typename Screen>
void registerListLayout(ui::TableViewStyle style, const char* identifier) {
    ui::Layouts::add(Screen::kClassName, [style, identifier](ui::LayoutContext& context) {
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto table = makeListTable(context, *root, style, identifier);
        if (auto owner = context.ownerAs<Screen>()) {
            owner->setTableView(table);
        }
        return ui::Layouts::TopLevelObjects{root};
    });
}

// Registers the segue `identifier`, which shows a new `Screen` from its source (pushed onto the
// source's navigation stack). The source configures the screen in its prepareForSegue.
template <typename Screen>
void registerShowSegue(const char* identifier) {
    ui::Segues::add(identifier, [identifier](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(identifier, source, ui::create<Screen>());
    });
}

// Registers a settings list pushed by a segue: its class (once), its list layout with the table
// `tableIdentifier`, and the segue `segueIdentifier`.
template <typename Screen>
void registerListScreen(ui::TableViewStyle style, const char* tableIdentifier,
                        const char* segueIdentifier) {
    registerSettingsScreenClassOnce<Screen>();
    registerListLayout<Screen>(style, tableIdentifier);
    registerShowSegue<Screen>(segueIdentifier);
}

}  // namespace orv
