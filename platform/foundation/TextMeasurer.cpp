#include "platform/foundation/TextMeasurer.h"

#include <mutex>

#include "platform/foundation/FixedWidthTextMeasurer.h"

namespace fnd {

namespace {

std::mutex& measurerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const TextMeasurer>& registered() {
    static std::shared_ptr<const TextMeasurer> measurer;
    return measurer;
}

}  // namespace

std::shared_ptr<const TextMeasurer> TextMeasurer::shared() {
    std::lock_guard lock(measurerMutex());
    if (!registered()) {
        registered() = std::make_shared<FixedWidthTextMeasurer>();
    }
    return registered();
}

void TextMeasurer::setShared(std::shared_ptr<const TextMeasurer> measurer) {
    std::lock_guard lock(measurerMutex());
    registered() = std::move(measurer);
}

}  // namespace fnd
