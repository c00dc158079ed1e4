#pragma once

#include <string>

namespace orv {

// A backup file as the password screen checks it: the backups register their file objects
// with this interface, so the screen can prove the user knows a backup's password without
// depending on the backups themselves.
class BackupFilePassword {
public:
    virtual ~BackupFilePassword() = default;
    // Whether `password` opens the backup (any entry does for a backup without a password).
    virtual bool correctInputPassword(const std::string& password) = 0;
};

}  // namespace orv
