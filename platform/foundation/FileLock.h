#pragma once

#include <filesystem>

namespace fnd {

// Holds an exclusive advisory lock (flock) on a lock file while it lives, so
// that processes sharing a data file read, merge and write it one at a time.
// The lock file is made (0600) when missing and is never removed: removing it
// would let a later process lock a new file while another still holds the old
// one. The data file itself is not locked, because an atomic write replaces
// it with a new file.
//
// The lock is also exclusive between two FileLocks of one process, since
// each opens the file anew.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when the lock file could not be opened (the folder is missing or
    // not writable); the caller then goes on unlocked.
    bool isLocked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace fnd
