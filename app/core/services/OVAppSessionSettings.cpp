/*
 * Keeps key-value settings in memory behind a concurrent queue: reads wait for their answer,
 * writes are queued as barriers. The deprecated flag is an ordinary entry that goes through the
 * same two methods. Writes call shared_from_this(), so the object must be owned by a shared_ptr,
 * as create() provides.
 */
#include "app/core/services/OVAppSessionSettings.h"

#include <cstdio>
#include <utility>

namespace orv {

std::shared_ptr<OVAppSessionSettings> OVAppSessionSettings::create() {
    return std::make_shared<OVAppSessionSettings>();
}

OVAppSessionSettings::OVAppSessionSettings() {
    char address[32];
    // The address keeps the queue labels of stores that live at the same time apart.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    isolationQueue_ = fnd::DispatchQueue::makeConcurrent(className() + ".isolation." + address);
}

fnd::Value OVAppSessionSettings::objectForKey(const std::string& key) const {
    fnd::Value object;
    // sync() returns only after the block has run, so it may fill the local by reference.
    isolationQueue_->sync([&] {
        auto found = internalStorage_.find(key);
        if (found != internalStorage_.end()) {
            object = found->second;
        }
    });
    return object;
}

void OVAppSessionSettings::setObject(fnd::Value object, const std::string& key) {
    // The queue holds the settings object only while the write waits: a store released by then
    // is released after the write.
    auto self = std::static_pointer_cast<OVAppSessionSettings>(shared_from_this());
    isolationQueue_->asyncBarrier([self, key, object = std::move(object)] {
        if (object.isNull()) {
            self->internalStorage_.erase(key);
        } else {
            self->internalStorage_[key] = object;
        }
    });
}

bool OVAppSessionSettings::isAPIDeprecated() const {
    // A missing key gives a null value, which reads as false.
    return objectForKey(kAPIDeprecatedKey).boolValue();
}

void OVAppSessionSettings::setApiDeprecated(bool deprecated) {
    setObject(fnd::Value(deprecated), kAPIDeprecatedKey);
}

}  // namespace orv
