/*
 * Keeps one ShellHooks for the process; reset assigns a default one over it, so references from
 * shared() stay valid.
 */
#include "app/shell/launch/ShellHooks.h"

namespace orv {

ShellHooks& ShellHooks::shared() {
    static ShellHooks hooks;
    return hooks;
}

void ShellHooks::reset() {
    shared() = ShellHooks{};
}

}  // namespace orv
