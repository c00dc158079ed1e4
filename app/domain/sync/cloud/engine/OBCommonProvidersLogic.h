#pragma once

#include <string>

namespace orv {

// What the cloud sync engine asks of the online-banking router when it replaces or deletes a
// profile. Online banking registers its router here once it is built; until then the engine
// holds none and there is nothing to cancel or reset.
class OBCommonProvidersLogic {
public:
    virtual ~OBCommonProvidersLogic() = default;
    // Cancels every running bank load.
    virtual void cancelAllOperations() = 0;
    // Forgets the stored load state and connections data of the profile.
    virtual void resetLoadInfoWithProfilePrimaryKey(const std::string& profilePrimaryKey) = 0;
};

}  // namespace orv
