#pragma once

#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

// One device of the account as the devices reply lists it ("Id", "Name", "Type"). Only read.
class OVAPIDeviceListItem : public OVAPIObject {
public:
    void initWithJSON(const OVJSON& json) override;

    const std::optional<std::string>& identifier() const { return identifier_; }
    const std::optional<std::string>& name() const { return name_; }
    const std::optional<std::string>& type() const { return type_; }

private:
    std::optional<std::string> identifier_;
    std::optional<std::string> name_;
    std::optional<std::string> type_;
};

}  // namespace orv
