#include "platform/ui/testing/TreeDump.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui::testing {
namespace {

void dumpView(const View& view, int depth, std::string& out) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += view.className();
    DumpAttributes attributes;
    view.describeForDump(attributes);
    // A controller's view also names its controller (and what that one
    // presents or stacks).
    if (auto controller = view.owningViewController()) {
        controller->describeForDump(attributes);
    }
    for (const auto& [key, value] : attributes) {
        out += ' ';
        out += key;
        out += '=';
        out += value;
    }
    out += '\n';
    for (const auto& sub : view.subviews()) {
        dumpView(*sub, depth + 1, out);
    }
}

}  // namespace

std::string dumpTree(const View& root) {
    std::string out;
    dumpView(root, 0, out);
    return out;
}

}  // namespace ui::testing
