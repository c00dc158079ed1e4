#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orv {

class OVCUser;

// The store's users as last read or saved, by user id. Safe from any thread; an entry may be
// dropped at any time, so a miss only means reading the row again.
class OVCUsersCache {
public:
    std::shared_ptr<OVCUser> objectForKey(const std::string& userId) const;
    void setObject(const std::shared_ptr<OVCUser>& user, const std::string& userId);
    void removeObjectForKey(const std::string& userId);
    void removeAllObjects();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<OVCUser>> users_;
};

}  // namespace orv
