#pragma once

#include <string>

namespace ui {
class View;
}

namespace ui::testing {

// A text picture of a view tree for golden tests: one line a view, indented
// two spaces a level, with the class name and the view's dump attributes
// (View::describeForDump: frame, alpha, hidden, texts, ...), then, for a
// controller's view, the controller's (ViewController::describeForDump:
// its class, what it presents, a navigation stack). Presentations show as
// transition views over the window's root:
//     Window frame={{0, 0}, {375, 812}} key=YES root=NavigationController
//       View frame={{0, 0}, {375, 812}} vc=NavigationController stack=[Home]
//         ...
//       TransitionView frame={{0, 0}, {375, 812}} presentation=fullScreen
//         View frame={{0, 0}, {375, 812}} vc=Editor
std::string dumpTree(const View& root);

}  // namespace ui::testing
