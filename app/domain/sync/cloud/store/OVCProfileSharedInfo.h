/*
 * Holds one user's access to one profile in memory and declares the table layout and mapping that
 * persist it.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/store/OVSQLiteMappingProtocol.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

// One user with access to a shared profile: a row of table "sharedInfo", keyed by profile and
// user. The owner has a row too, with `isOwner` set.
class OVCProfileSharedInfo : public fnd::Object, public OVSQLiteMappedRecord<OVCProfileSharedInfo> {
public:
    // Pairs with the ORV_CLASS block in the .cpp file, where each private field gets the name the
    // mapping uses.
    ORV_DECLARE_PROPERTIES(OVCProfileSharedInfo);

    // Leaves both ids unset. They must be set before the record is stored, because both columns
    // are NOT NULL.
    OVCProfileSharedInfo() = default;
    // Takes the strings by value and moves them in, so a caller passing temporaries pays for no
    // copy.
    OVCProfileSharedInfo(std::string profileID, std::string userID, bool isOwner)
        : profileId_(std::move(profileID)), userId_(std::move(userID)), isOwner_(isOwner) {}
    static std::shared_ptr<OVCProfileSharedInfo> newWithProfileID(std::string profileID,
                                                                  std::string userID,
                                                                  bool isOwner) {
        return std::make_shared<OVCProfileSharedInfo>(std::move(profileID), std::move(userID),
                                                      isOwner);
    }

    const std::optional<std::string>& profileId() const { return profileId_; }
    void setProfileId(std::optional<std::string> value) { profileId_ = std::move(value); }
    const std::optional<std::string>& userId() const { return userId_; }
    void setUserId(std::optional<std::string> value) { userId_ = std::move(value); }
    bool isOwner() const { return isOwner_; }
    void setIsOwner(bool value) { isOwner_ = value; }

    static std::shared_ptr<const OVSQLiteTableDefinition> classSQLiteTable();
    static std::shared_ptr<const OVMapping> classSQLiteMapping();
    std::string className() const override { return "OVCProfileSharedInfo"; }

private:
    // Optional so that an id not yet given differs from an empty one.
    std::optional<std::string> profileId_;
    std::optional<std::string> userId_;
    // Plain bool: a record not told otherwise describes a member, not the owner.
    bool isOwner_ = false;
};

}  // namespace orv
