/*
 * Keeps one table from names to shared transformers for the whole process. Registration and lookup
 * both reach it through registry() and hold its mutex while they touch the map, so threads may use
 * them at the same time. A lookup hands out a shared pointer, so a transformer in use outlives its
 * removal from the table.
 */
#include "app/core/foundation/mapping/OVValueTransformer.h"

#include <map>
#include <mutex>

#include "app/core/foundation/mapping/OVIntToBoolValueTransformer.h"
#include "app/core/foundation/mapping/OVMillisecondsToDateTransformer.h"
#include "app/core/foundation/mapping/OVSecondsToDateTransformer.h"

namespace orv {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<OVValueTransformer>> byName;

    // The shared transformers are in place before the first lookup, whichever
    // file of a static library the program happens to link.
    Registry() {
        byName[OVSecondsToDateTransformer::name()] = std::make_shared<OVSecondsToDateTransformer>();
        byName[OVMillisecondsToDateTransformer::name()] =
            std::make_shared<OVMillisecondsToDateTransformer>();
        byName[OVIntToBoolValueTransformer::name()] =
            std::make_shared<OVIntToBoolValueTransformer>();
    }
};

// The local static is built on first use, once even if threads race, so its constructor can fill
// the map without taking the mutex.
Registry& registry() {
    static Registry shared;
    return shared;
}

}  // namespace

void OVValueTransformer::setValueTransformer(std::shared_ptr<OVValueTransformer> transformer,
                                             const std::string& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (transformer) {
        r.byName[name] = std::move(transformer);
    } else {
        r.byName.erase(name);
    }
}

std::shared_ptr<OVValueTransformer> OVValueTransformer::valueTransformerForName(
    const std::string& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

}  // namespace orv
