#pragma once

#include <memory>
#include <string>

#include "app/model/BaseObject.h"

namespace orv {

// A record with a name: the base of every record that travels through the journal on its own.
class BaseSyncObject : public BaseObject {
public:
    BaseSyncObject() = default;

    static std::shared_ptr<BaseSyncObject> create() { return createInstance<BaseSyncObject>(); }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    void applyCreationDefaults() override;
    void copyPropertyFromObject(const BaseObject& other) override;
    // Its own keys and its base's are guarded together: a failure skips the rest of them and
    // the subclass goes on with its own.
    void encodeWithAnyCoder(AnyCoder& coder) const override;
    void initWithAnyCoder(AnyCoder& coder) override;

    ORV_DECLARE_PROPERTIES(BaseSyncObject);

private:
    std::string name_;
};

}  // namespace orv
