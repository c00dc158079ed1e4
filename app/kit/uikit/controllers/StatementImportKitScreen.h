#pragma once

#include "app/kit/uikit/controllers/BaseScreen.h"

namespace orv {

// A screen of the statement import that stands on the kit. While one is shown over a tab, the
// tab's screens hold their loading back (ViewController::canLoadData), as they do for a
// StatementImportScreen.
class StatementImportKitScreen : public BaseScreen {
public:
    using BaseScreen::BaseScreen;
};

}  // namespace orv
