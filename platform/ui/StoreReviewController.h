#pragma once

#include <cstdint>

namespace ui {

// The system's prompt that asks the user to rate the application. The system decides whether
// the prompt shows; here a request is only counted, for tests to read.
class StoreReviewController {
public:
    static void requestReview();
    static int64_t requestCount();
    static void reset();
};

}  // namespace ui
