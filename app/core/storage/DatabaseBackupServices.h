#pragma once

#include <filesystem>
#include <memory>

namespace orv {

// What opening a profile database needs of the backup subsystem, which registers its
// implementation at start-up. With nothing registered the built-in integrity test answers and
// no repair is possible.
class DatabaseBackupServices {
public:
    virtual ~DatabaseBackupServices() = default;

    // True only when the file exists, opens read-write and the first row of
    // "pragma integrity_check;", lower-cased, is "ok".
    virtual bool testIntegrity(const std::filesystem::path& path);
    // The same with "pragma quick_check;": the file's structure without the comparison of every
    // index with its table, fast enough for every opening. What only the full test finds is
    // looked for once the profile shows (DatabaseProvider::checkDatabaseIntegrity).
    virtual bool testQuickIntegrity(const std::filesystem::path& path);
    // Rebuilds a damaged file from the tables and rows it can still read; false when the file
    // is missing or cannot be opened or rebuilt.
    virtual bool repairDatabase(const std::filesystem::path& path) = 0;

    // The registered services, or null.
    static std::shared_ptr<DatabaseBackupServices> shared();
    static void setShared(std::shared_ptr<DatabaseBackupServices> services);

    // The integrity tests themselves, for callers without registered services. With
    // `readThroughMap` the full test reads the file through a memory map, which spares copying
    // every page into the page cache (a third of the test's time or more), but turns a read
    // error of the disk into the end of the process instead of a failed test: only for a file
    // this process has just written itself. With `threads` above 1 the same full test runs as
    // parts on up to that many connections at once: the quick test of the whole file (b-trees,
    // page accounting, constraints) and the full test of each table with its indexes, which
    // together check everything the full test does; the file passes only when every part does.
    // The parts read the file one after another, so they are for a file no one else writes.
    static bool testIntegrityAtPath(const std::filesystem::path& path, bool readThroughMap = false,
                                    unsigned threads = 1);
    // `readThroughMap` as for the full test: only for a file this process has just written.
    static bool testQuickIntegrityAtPath(const std::filesystem::path& path,
                                         bool readThroughMap = false);
};

}  // namespace orv
