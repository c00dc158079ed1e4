#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/store/OVSQLiteMappingProtocol.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

class OVAPIDeviceListItem;

// One device of the account: a row of table "device". `isCurrent` lives in memory only; the
// device manager sets it for this device.
class OVCDevice : public fnd::Object, public OVSQLiteMappedRecord<OVCDevice> {
public:
    ORV_DECLARE_PROPERTIES(OVCDevice);

    OVCDevice() = default;
    OVCDevice(std::string identifier, std::string name, std::string type)
        : identifier_(std::move(identifier)), name_(std::move(name)), type_(std::move(type)) {}
    // The device as the devices reply lists it; not current.
    static std::shared_ptr<OVCDevice> initWithAPIObject(const OVAPIDeviceListItem& item);

    const std::optional<std::string>& identifier() const { return identifier_; }
    void setIdentifier(std::optional<std::string> value) { identifier_ = std::move(value); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> value) { name_ = std::move(value); }
    const std::optional<std::string>& type() const { return type_; }
    void setType(std::optional<std::string> value) { type_ = std::move(value); }
    bool isCurrent() const { return isCurrent_; }
    void setIsCurrent(bool value) { isCurrent_ = value; }

    static std::shared_ptr<const OVSQLiteTableDefinition> classSQLiteTable();
    static std::shared_ptr<const OVMapping> classSQLiteMapping();
    std::string className() const override { return "OVCDevice"; }

private:
    std::optional<std::string> identifier_;
    std::optional<std::string> name_;
    std::optional<std::string> type_;
    bool isCurrent_ = false;
};

}  // namespace orv
