#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orv {

// Type codes of a column; a code above 3 writes no type word.
enum OVSQLiteColumnType : uint64_t {
    OVSQLiteColumnTypeText = 0,     // "TEXT"
    OVSQLiteColumnTypeInteger = 1,  // "INTEGER"
    OVSQLiteColumnTypeDouble = 2,   // "DOUBLE"
    OVSQLiteColumnTypeBlob = 3,     // "BLOB"
};

// Bits of a column's attributes: 5 is a primary key that is not null.
using OVSQLiteColumnAttributes = uint64_t;
inline constexpr OVSQLiteColumnAttributes OVSQLiteColumnAttributeNotNull = 1;
inline constexpr OVSQLiteColumnAttributes OVSQLiteColumnAttributeUnique = 2;
inline constexpr OVSQLiteColumnAttributes OVSQLiteColumnAttributePrimaryKey = 4;

// One column of an OVSQLiteTableDefinition. Made and configured in one chain:
//
//   std::make_shared<OVSQLiteColumnDefinition>("id", OVSQLiteColumnTypeText)
//       ->withAttributes(OVSQLiteColumnAttributeNotNull | OVSQLiteColumnAttributePrimaryKey);
class OVSQLiteColumnDefinition : public std::enable_shared_from_this<OVSQLiteColumnDefinition> {
public:
    OVSQLiteColumnDefinition(std::string name, uint64_t type);

    // Replaces the three flags with bits 0, 1 and 2 of `attributes`.
    std::shared_ptr<OVSQLiteColumnDefinition> withAttributes(OVSQLiteColumnAttributes attributes);
    // The DEFAULT clause's value, written into the statement as it is: SQL
    // text of the table's author (a text default carries its own quotes),
    // never data.
    std::shared_ptr<OVSQLiteColumnDefinition> withDefaultValue(std::string defaultValue);

    bool isNotNull() const { return notNull_; }
    bool isUnique() const { return unique_; }
    bool isPrimaryKey() const { return primaryKey_; }
    const std::string& name() const { return name_; }
    uint64_t type() const { return type_; }
    const std::optional<std::string>& defaultValue() const { return defaultValue_; }

    // "\"name\" TEXT NOT NULL UNIQUE DEFAULT 0"; the primary key belongs to
    // the table's clause.
    std::string sqlString() const;
    std::string description() const;
    std::string debugDescription() const;

private:
    bool notNull_ = false;
    bool unique_ = false;
    bool primaryKey_ = false;
    std::string name_;
    uint64_t type_;
    std::optional<std::string> defaultValue_;
};

}  // namespace orv
