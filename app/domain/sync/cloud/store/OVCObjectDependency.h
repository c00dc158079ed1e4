#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/store/OVSQLiteMappingProtocol.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

// One thing a parked received object still waits for: a row of table "objectDependency".
// `dependencyUID` is the profile id and a ledger reference ("table.key") joined with ".", so it
// has the form of the `objectUID` of the object it waits for.
class OVCObjectDependency : public fnd::Object, public OVSQLiteMappedRecord<OVCObjectDependency> {
public:
    ORV_DECLARE_PROPERTIES(OVCObjectDependency);

    // The dependency of the object on the profile's record `dependencyID` ("table.key").
    static std::shared_ptr<OVCObjectDependency> newWithObjectUID(const std::string& objectUID,
                                                                 const std::string& profileID,
                                                                 const std::string& dependencyID);
    static std::shared_ptr<OVCObjectDependency> newWithObjectUID(std::string objectUID,
                                                                 std::string dependencyUID);

    const std::optional<std::string>& objectUID() const { return objectUID_; }
    void setObjectUID(std::optional<std::string> value) { objectUID_ = std::move(value); }
    const std::optional<std::string>& dependencyUID() const { return dependencyUID_; }
    void setDependencyUID(std::optional<std::string> value) { dependencyUID_ = std::move(value); }

    static std::shared_ptr<const OVSQLiteTableDefinition> classSQLiteTable();
    static std::shared_ptr<const OVMapping> classSQLiteMapping();
    std::string className() const override { return "OVCObjectDependency"; }

private:
    std::optional<std::string> objectUID_;
    std::optional<std::string> dependencyUID_;
};

}  // namespace orv
