#pragma once

namespace ui {
class View;
}

namespace orv::today {

// The rows' and the sheet's right-to-left constraint shim. The platform is always at least
// system 9.0, where leading and trailing constraints already follow the layout direction, so
// nothing is replaced.
inline void fixRightToLeftConstraints(ui::View& /*view*/) {}

}  // namespace orv::today
