/*
 * Builds one column's part of a CREATE TABLE statement. The with functions change the object in
 * place and return a shared pointer to it for chaining, and sqlString turns the collected settings
 * into text.
 */
#include "app/core/storage/queue/OVSQLiteColumnDefinition.h"

#include <cstdio>

#include "app/core/foundation/text/OVStringUtils.h"

namespace orv {

OVSQLiteColumnDefinition::OVSQLiteColumnDefinition(std::string name, uint64_t type)
    : name_(std::move(name)), type_(type) {}

std::shared_ptr<OVSQLiteColumnDefinition> OVSQLiteColumnDefinition::withAttributes(
    OVSQLiteColumnAttributes attributes) {
    notNull_ = (attributes & OVSQLiteColumnAttributeNotNull) != 0;
    unique_ = (attributes & OVSQLiteColumnAttributeUnique) != 0;
    primaryKey_ = (attributes & OVSQLiteColumnAttributePrimaryKey) != 0;
    // The object must already be owned by a shared_ptr; on one made on the stack this call throws
    // std::bad_weak_ptr.
    return shared_from_this();
}

std::shared_ptr<OVSQLiteColumnDefinition> OVSQLiteColumnDefinition::withDefaultValue(
    std::string defaultValue) {
    defaultValue_ = std::move(defaultValue);
    return shared_from_this();
}

std::string OVSQLiteColumnDefinition::sqlString() const {
    static constexpr const char* kTypeWords[] = {"TEXT", "INTEGER", "DOUBLE", "BLOB"};
    std::string sql = OVStringUtils::quotedIdentifier(name_);
    // The check keeps the index inside the four type words; a type of 4 leaves just the quoted
    // name and the clauses after it.
    if (type_ <= OVSQLiteColumnTypeBlob) {
        sql += " ";
        sql += kTypeWords[type_];
    }
    if (notNull_) {
        sql += " NOT NULL";
    }
    if (unique_) {
        sql += " UNIQUE";
    }
    // An empty default text still counts as set; only a column never given one skips the clause.
    if (defaultValue_) {
        sql += " DEFAULT " + *defaultValue_;
    }
    return sql;
}

std::string OVSQLiteColumnDefinition::description() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "<OVSQLiteColumnDefinition: %p>",
                  static_cast<const void*>(this));
    return buffer;
}

std::string OVSQLiteColumnDefinition::debugDescription() const {
    return description() + " { " + sqlString() + " }";
}

}  // namespace orv
