#pragma once

#include <string>

namespace ui {
class View;
}

namespace ui::testing {

// A text picture of a view tree for golden tests: one line a view, indented
// two spaces a level, with the class name and the view's dump attributes
// (View::describeForDump: frame, alpha, hidden, texts, ...):
//     Window frame={{0, 0}, {375, 812}} key=YES
//       Label frame={{10, 20}, {100, 21}} text="Total"
std::string dumpTree(const View& root);

}  // namespace ui::testing
