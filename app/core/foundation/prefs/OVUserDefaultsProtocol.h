#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace orv {

// The operations of a settings store and of each of its back ends.
class OVUserDefaultsProtocol {
public:
    virtual ~OVUserDefaultsProtocol() = default;

    virtual void protectedDataDidBecomeAvailable() = 0;
    // The stored value, else the registered default, else null.
    virtual fnd::Value objectForKey(const std::string& key) = 0;
    // A null value removes the key.
    virtual void setObject(const fnd::Value& value, const std::string& key) = 0;
    virtual void removeObjectForKey(const std::string& key) = 0;
    virtual void registerDefaults(const fnd::Value::Dictionary& defaults) = 0;
    virtual fnd::Value::Dictionary dictionaryRepresentation() = 0;
    virtual bool synchronize() = 0;
    virtual bool boolForKey(const std::string& key) = 0;
    virtual int64_t integerForKey(const std::string& key) = 0;
    virtual std::optional<std::string> stringForKey(const std::string& key) = 0;
    virtual std::optional<fnd::Value::Array> arrayForKey(const std::string& key) = 0;
    virtual void setBool(bool value, const std::string& key) = 0;
    virtual void setInteger(int64_t value, const std::string& key) = 0;
    virtual void setDouble(double value, const std::string& key) = 0;
};

}  // namespace orv
