/*
 * Keeps one process-wide map from model class name to maker, guarded by a mutex. A lookup tries
 * the exact name, then climbs the superclass chain, and returns a copy of the maker, so the caller
 * runs it after the lock is released.
 */
#include "app/storage/LogicFactory.h"

#include <utility>

#include "platform/foundation/ClassRegistry.h"

namespace orv {

LogicFactory& LogicFactory::shared() {
    static LogicFactory factory;
    return factory;
}

void LogicFactory::registerLogicClass(const std::string& modelClassName, Maker maker) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (maker) {
        makers_[modelClassName] = std::move(maker);
    } else {
        makers_.erase(modelClassName);
    }
}

void LogicFactory::unregisterLogicClass(const std::string& modelClassName) {
    std::lock_guard<std::mutex> guard(mutex_);
    makers_.erase(modelClassName);
}

LogicFactory::Maker LogicFactory::makerForModelClass(std::string_view modelClassName) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (auto found = makers_.find(modelClassName); found != makers_.end()) {
        return found->second;
    }
    const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classNamed(modelClassName);
    // The walk starts at the superclass because the exact name was tried above; without class info
    // the loop is skipped and the empty maker is returned.
    for (info = info ? info->superclass() : nullptr; info; info = info->superclass()) {
        if (auto found = makers_.find(info->name()); found != makers_.end()) {
            return found->second;
        }
    }
    return {};
}

}  // namespace orv
