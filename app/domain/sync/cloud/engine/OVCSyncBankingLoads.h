#pragma once

#include <string>

namespace orv {

// What the cloud sync engine asks of the online-banking router when it replaces or deletes a
// profile. The program hands it one over the router; until then the engine holds none and
// there is nothing to cancel or reset. (Its own name: the router's class is another type, and
// one name for two classes would give the engine the wrong table of functions.)
class OVCSyncBankingLoads {
public:
    virtual ~OVCSyncBankingLoads() = default;
    // Cancels every running bank load.
    virtual void cancelAllOperations() = 0;
    // Forgets the stored load state and connections data of the profile.
    virtual void resetLoadInfoWithProfilePrimaryKey(const std::string& profilePrimaryKey) = 0;
};

}  // namespace orv
