#pragma once

// The input drivers live in the ui library (the headless host uses them
// too); tests keep reaching them as ui::testing names.
#include "platform/ui/InputDriver.h"

namespace ui::testing {

using ui::input::deleteBackward;
using ui::input::HeldFinger;
using ui::input::findView;
using ui::input::longPress;
using ui::input::pan;
using ui::input::panAt;
using ui::input::PanOptions;
using ui::input::pressReturn;
using ui::input::swipeRow;
using ui::input::tap;
using ui::input::tapAt;
using ui::input::tapItem;
using ui::input::tapRow;
using ui::input::type;

}  // namespace ui::testing
