#pragma once

#include <memory>

namespace orv {

// What the profile migration needs of the backup subsystem: pruning the automatic backups once.
// The backup subsystem registers its implementation at start-up; with nothing registered no
// backup is touched.
class OldBackupsPruner {
public:
    virtual ~OldBackupsPruner() = default;

    // Deletes the automatic backups of each profile beyond the newest five (four when
    // `keepFour`). Returns at once while the backup manager is busy; never fails.
    virtual void deleteOldBackups(bool keepFour) = 0;

    // The registered pruner, or null.
    static std::shared_ptr<OldBackupsPruner> shared();
    static void setShared(std::shared_ptr<OldBackupsPruner> pruner);
};

}  // namespace orv
