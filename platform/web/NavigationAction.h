#pragma once

// What a web view asks its navigation delegate before it loads a request: the request, how
// the user (or the page) asked for it, and the frames it leaves and goes to.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/foundation/URLSession.h"

namespace web {

enum class NavigationType : int64_t {
    linkActivated = 0,
    formSubmitted = 1,
    backForward = 2,
    reload = 3,
    formResubmitted = 4,
    other = -1,
};

// A frame of a page: the web view's pages have one frame, the main one.
struct FrameInfo {
    bool mainFrame = true;
    // The request of the page the frame shows (empty before the first page).
    fnd::URLRequest request;
};

enum class NavigationActionPolicy : int64_t { cancel = 0, allow = 1 };

// The delegate's answer. It may be called later, from the main thread; only the first answer
// counts (a second one is ignored, and asserted against in debug builds).
using NavigationActionDecisionHandler = std::function<void(NavigationActionPolicy policy)>;

struct NavigationAction {
    fnd::URLRequest request;
    NavigationType navigationType = NavigationType::other;
    FrameInfo sourceFrame;
    // None when the request opens a new window.
    std::optional<FrameInfo> targetFrame;

    bool isMainFrame() const { return targetFrame && targetFrame->mainFrame; }
};

// What a page asks of a window it opens (the page cannot say: all unset).
struct WindowFeatures {
    std::optional<double> width;
    std::optional<double> height;
};

}  // namespace web
