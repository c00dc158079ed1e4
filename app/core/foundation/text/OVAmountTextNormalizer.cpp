/*
 * Keeps one process-wide normaliser behind a mutex, empty until one is set; callers receive their
 * own copy of the shared pointer.
 */
#include "app/core/foundation/text/OVAmountTextNormalizer.h"

#include <mutex>

namespace orv {

namespace {

std::mutex& normalizerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const OVAmountTextNormalizer>& registeredNormalizer() {
    static std::shared_ptr<const OVAmountTextNormalizer> normalizer;
    return normalizer;
}

}  // namespace

std::shared_ptr<const OVAmountTextNormalizer> OVAmountTextNormalizer::shared() {
    std::lock_guard lock(normalizerMutex());
    // The copy is made under the lock and keeps the object alive even if setShared replaces it
    // meanwhile.
    return registeredNormalizer();
}

void OVAmountTextNormalizer::setShared(std::shared_ptr<const OVAmountTextNormalizer> normalizer) {
    std::lock_guard lock(normalizerMutex());
    registeredNormalizer() = std::move(normalizer);
}

}  // namespace orv
