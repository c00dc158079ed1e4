#pragma once

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class Label;
class TableView;
}  // namespace ui

namespace orv {

class SwitchCell;

// The settings lists under the application's navigation delegate: the table's pan waits for the
// delegate's edge swipe back to fail, so that a swipe from the edge pops the screen instead of
// scrolling the list. Nothing happens when the screen has no navigation controller or its
// delegate keeps no such gesture.
void waitForPopGesture(ui::TableView& table, const ui::ViewController& screen);

// The label that shows a switch row's title: the layout's title outlet when it has one, else the
// row's own text label (the kit's switch row fits that one before its switch).
std::shared_ptr<ui::Label> switchCellTitle(const SwitchCell& cell);

// Registers a screen class under its name unless it is registered already (start-up and every
// test fixture register the screens).
template <typename T>
void registerSettingsScreenClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, ui::ViewController>(T::kClassName);
    }
}

// Registers the segue `identifier`, which shows a new `Screen` from its source (pushed onto the
// source's navigation stack). The source configures the screen in its prepareForSegue.
template <typename Screen>
void registerShowSegue(const char* identifier) {
    ui::Segues::add(identifier, [identifier](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(identifier, source, ui::create<Screen>());
    });
}

}  // namespace orv
