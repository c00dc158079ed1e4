/*
 * Builds a new SQLite database file from SQL text. The text is read whole and run in one
 * transaction on a uniquely named neighbour of the destination, and that file is then moved to the
 * final name. A failed run or move deletes the neighbour and returns a status with one of the
 * class's error codes. The resource variant only finds the template in the main bundle and hands
 * over to the path-based method.
 */
#include "app/core/storage/DatabaseTemplate.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

fnd::Error makeError(int64_t code, const std::string& text) {
    return fnd::Error(DatabaseTemplate::kErrorDomain, code,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(text)}});
}

// Gives none only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `sql` on a new database file at `path` inside one transaction.
fnd::Status runScript(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still hands back a handle, which holds the message and must be
        // closed; without one the text comes from the result code alone.
        std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return makeError(DatabaseTemplate::kErrorSQL, message);
    }
    char* errorText = nullptr;
    rc = sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, &errorText);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &errorText);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "COMMIT TRANSACTION", nullptr, nullptr, &errorText);
    }
    std::string message = errorText != nullptr ? errorText : "";
    sqlite3_free(errorText);
    if (rc != SQLITE_OK) {
        // A statement that fails midway can leave the transaction open, so it is ended here. The
        // result is ignored: when BEGIN itself failed there is nothing to roll back.
        sqlite3_exec(db, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    }
    if (sqlite3_close_v2(db) != SQLITE_OK && rc == SQLITE_OK) {
        return makeError(DatabaseTemplate::kErrorSQL, "the new database did not close");
    }
    if (rc != SQLITE_OK) {
        return makeError(DatabaseTemplate::kErrorSQL, message);
    }
    return fnd::Status::success();
}

}  // namespace

std::optional<std::filesystem::path> DatabaseTemplate::resourcePath(const std::string& name) {
    return fnd::Bundle::mainBundle().pathForResource(name, "sql");
}

fnd::Status DatabaseTemplate::createDatabase(const std::filesystem::path& templatePath,
                                             const std::filesystem::path& destination) {
    std::error_code ec;
    // Spares the work when the name is taken already; the name can still be taken later, so the
    // move below decides.
    if (std::filesystem::exists(destination, ec)) {
        return makeError(kErrorDestinationExists, "The database file exists already.");
    }
    std::optional<std::string> sql = readText(templatePath);
    if (!sql) {
        return makeError(kErrorMissingTemplate, "The database template cannot be read.");
    }
    // `a.sqlite` becomes `a.sqlite.UUID.tmp`: in the same folder, so the move stays within one
    // directory, and different for each call, so two makers do not write to one file.
    std::filesystem::path temporary = destination;
    temporary += "." + fnd::makeUUIDString() + ".tmp";
    fnd::Status status = runScript(temporary, *sql);
    if (!status.ok()) {
        std::filesystem::remove(temporary, ec);
        return status;
    }
    // The move itself refuses to replace: a file that appeared meanwhile (a second maker won
    // the race, or anything else took the name) stays as it is.
    fnd::Status moved = fnd::FileManager::defaultManager().moveItem(temporary, destination);
    if (!moved.ok()) {
        std::filesystem::remove(temporary, ec);
        // Callers get the same code whether the name was taken before the work or during it.
        if (moved.error().code == fnd::kFileWriteFileExistsError) {
            return makeError(kErrorDestinationExists, "The database file exists already.");
        }
        return makeError(kErrorFile, "The new database file cannot be moved into place.");
    }
    return fnd::Status::success();
}

fnd::Status DatabaseTemplate::createDatabaseFromResource(const std::string& name,
                                                         const std::filesystem::path& destination) {
    std::optional<std::filesystem::path> path = resourcePath(name);
    if (!path) {
        return makeError(kErrorMissingTemplate, "The database template is missing.");
    }
    return createDatabase(*path, destination);
}

}  // namespace orv
