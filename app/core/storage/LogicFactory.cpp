/*
 * Finds the maker for a model class in three maps under one mutex: makers_ holds direct makers,
 * while logicNames_ leads to a logic class name whose maker is in logicMakers_. The two halves of
 * the named route can be registered in either order, since they are joined at lookup. Makers are
 * returned as copies, so a caller runs them without the lock.
 */
#include "app/core/storage/LogicFactory.h"

#include <utility>
#include <vector>

#include "platform/foundation/ClassRegistry.h"

namespace orv {

LogicFactory& LogicFactory::shared() {
    static LogicFactory factory;
    return factory;
}

void LogicFactory::registerLogicClass(const std::string& modelClassName, Maker maker) {
    std::lock_guard<std::mutex> guard(mutex_);
    // An empty maker is taken as a removal, so a maker found in the map can be called.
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

void LogicFactory::setLogicClassName(const std::string& modelClassName,
                                     std::string logicClassName) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (logicClassName.empty()) {
        logicNames_.erase(modelClassName);
    } else {
        logicNames_[modelClassName] = std::move(logicClassName);
    }
}

std::string LogicFactory::logicClassName(std::string_view modelClassName) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = logicNames_.find(modelClassName);
    return found != logicNames_.end() ? found->second : std::string();
}

void LogicFactory::registerLogic(const std::string& logicClassName, Maker maker) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (maker) {
        logicMakers_[logicClassName] = std::move(maker);
    } else {
        logicMakers_.erase(logicClassName);
    }
}

LogicFactory::Maker LogicFactory::makerForModelClass(std::string_view modelClassName) const {
    // The registry is asked outside the factory's lock: it has a lock of its own.
    std::vector<std::string> chain{std::string(modelClassName)};
    const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classNamed(modelClassName);
    // A class unknown to the registry leaves only its own name in the chain.
    for (info = info ? info->superclass() : nullptr; info; info = info->superclass()) {
        chain.push_back(info->name());
    }
    std::lock_guard<std::mutex> guard(mutex_);
    for (const std::string& name : chain) {
        if (auto found = makers_.find(name); found != makers_.end()) {
            return found->second;
        }
        // The first class that names a logic class settles the search. If B names L, L has no
        // maker and B's superclass A has one, B still gets an empty maker, not A's.
        if (auto named = logicNames_.find(name); named != logicNames_.end()) {
            auto found = logicMakers_.find(named->second);
            return found != logicMakers_.end() ? found->second : Maker();
        }
    }
    return {};
}

}  // namespace orv
