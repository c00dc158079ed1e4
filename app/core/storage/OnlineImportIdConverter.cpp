/*
 * Keeps the process-wide converter factory under a mutex and makes converters from it on request.
 */
#include "app/core/storage/OnlineImportIdConverter.h"

#include <mutex>
#include <utility>

namespace orv {
namespace {

std::mutex& factoryMutex() {
    static std::mutex mutex;
    return mutex;
}

OnlineImportIdConverter::Factory& registeredFactory() {
    static OnlineImportIdConverter::Factory factory;
    return factory;
}

}  // namespace

void OnlineImportIdConverter::setFactory(Factory factory) {
    std::lock_guard<std::mutex> guard(factoryMutex());
    registeredFactory() = std::move(factory);
}

std::shared_ptr<OnlineImportIdConverter> OnlineImportIdConverter::makeConverter() {
    Factory factory;
    {
        std::lock_guard<std::mutex> guard(factoryMutex());
        // Copied under the lock but called after it is released, so a factory may itself call
        // setFactory without a deadlock.
        factory = registeredFactory();
    }
    return factory ? factory() : nullptr;
}

}  // namespace orv
