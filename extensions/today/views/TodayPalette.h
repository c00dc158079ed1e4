#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace ui {
class Screen;
class View;
}  // namespace ui

namespace orv::today {

// The list side's colour roles (the planned-payment list, its rows, buttons panel and sheet).
enum class TodayColorRole {
    paidButton,
    sheetTitleBackground,
    widgetBackground,
    main,
    overdue,
    incomeSumBackground,
    expenseSumBackground,
    defaultSumBackground,
    incomeSumText,
    expenseSumText,
    defaultSumText,
    secondaryText,
    separator,
};

// The colour of `role` in theme `theme` (0 to 9; any other index takes the "other" column),
// a new colour each call. Theme 0's widget background is a pattern of
// `backgroundPatternImage()`, #23515B while that gives nothing.
cg::Color todayColor(TodayColorRole role, int64_t theme);

// The theme index `view` carries; a view without one takes the suite's current index
// (`TodayWidgetLogic::currentTheme`, 0 without one), keeps it and answers it from then on.
int64_t attachedTheme(ui::View& view);

// Theme 0's background tile for the device: nothing on the first two calls of the process
// (the widget's first layouts), then by the longer side L of `largestScreen()`: on a tablet
// "iPadPro12" from L = 1366, else "iPad"; otherwise "iPhonePlus" from 736, "iPhone6" from
// 667, "iPhone5" below. Nothing while the picture is missing.
cg::ImagePtr backgroundPatternImage();
// Starts the call count again (tests of a fresh process).
void resetBackgroundPatternImageCalls();

// The device's screen with the greatest longer side, the first of equal ones.
std::shared_ptr<ui::Screen> largestScreen();

}  // namespace orv::today
