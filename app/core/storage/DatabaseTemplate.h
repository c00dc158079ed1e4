#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Result.h"

namespace orv {

// A database template: a resource of SQL text ("accounts.sql", "database.sql") from which a new
// database file is made. Keeping the templates as text keeps every table and column reviewable.
class DatabaseTemplate {
public:
    DatabaseTemplate() = delete;

    // Error domain of template failures (codes below).
    static constexpr const char* kErrorDomain = "com.kestrix.orvane.DatabaseTemplate.ErrorDomain";
    static constexpr int64_t kErrorMissingTemplate = 1;
    static constexpr int64_t kErrorDestinationExists = 2;
    static constexpr int64_t kErrorSQL = 3;
    static constexpr int64_t kErrorFile = 4;

    // Path of the application resource `name` of type "sql", or none when the bundle lacks it.
    static std::optional<std::filesystem::path> resourcePath(const std::string& name);

    // Makes the database file `destination` from the SQL text of `templatePath`. The text runs in
    // one transaction on a temporary file beside the destination, which is renamed into place
    // only when every statement succeeded; so the destination is either a complete database or
    // absent. An existing destination is never replaced.
    static fnd::Status createDatabase(const std::filesystem::path& templatePath,
                                      const std::filesystem::path& destination);

    // The same for the application resource `name` of type "sql".
    static fnd::Status createDatabaseFromResource(const std::string& name,
                                                  const std::filesystem::path& destination);
};

}  // namespace orv
