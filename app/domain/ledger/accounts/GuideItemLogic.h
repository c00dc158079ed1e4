#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/journal/BaseSyncLogic.h"

namespace orv {

class BaseGuideObject;
class StoredColumns;

// What the payee and class stores share: a journaled table of named reference-list items that
// are deleted softly (the deletion travels as an edit), found by name and saved under the
// rule that two live items never share a name. Rows are read by column name; a subclass gives
// its table, its record's stored columns and its writes.
class GuideItemLogic : public BaseSyncLogic {
public:
    using ItemPtr = std::shared_ptr<BaseGuideObject>;
    using ItemList = std::vector<ItemPtr>;

    // Alert texts of refused saves.
    static constexpr const char* kErrorEmptyName = "ErrorEmptyGuideItem";
    static constexpr const char* kErrorRepeatedName = "ErrorRepeatGuideItem";

    GuideItemLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass,
                   std::string table);

    using BaseSyncLogic::getObjectWithStatement;
    // The cached item of the row's key, else a new one of the row (cached when `cash`), filed
    // into the lists.
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    void fillArrayFromDatabase() override;
    // The items of the table, deleted ones only when asked, in the store's order (prepareItems).
    ItemList getItems(bool withDeleted);
    std::vector<fnd::ObjectPtr> getArray() override;
    // Reads the item's row again into the item; nothing without a row.
    void reloadObject(const fnd::ObjectPtr& object) override;
    // Every row, deleted ones included; 0 when the count fails.
    int64_t reportsCount() override;

    // The first item whose name is like the text, letter case aside (the text is matched
    // literally); deleted ones included; none for an empty text. Not cached.
    ItemPtr getObjectByName(const std::string& text);
    // The lower-cased names of the live items, in getItems order.
    std::vector<std::string> getNameArray();
    // The first live item whose lower-cased name occurs in the text.
    ItemPtr getObjectByString(const std::string& text);
    // The first item of exactly this name, deleted or not.
    virtual ItemPtr itemWithExactName(const std::string& name);

    // Saves the edited value `edited` over the stored item `stored` (none for a new item):
    // refused, with an alert, for an empty name or the name of another live item; a new item
    // named like a deleted one revives that one under its key.
    fnd::Status saveObject(const std::shared_ptr<BaseObject>& stored,
                           const std::shared_ptr<BaseObject>& edited,
                           const WriteOptions& options) override;
    bool canSaveObject(const std::shared_ptr<BaseObject>& stored,
                       const std::shared_ptr<BaseObject>& edited) override;

    // Renames every item (deleted ones too) "<prefix> <position>" without journal entries,
    // then tells the observers once.
    void depersonalizeData() override;

    const std::string& table() const { return table_; }

protected:
    // A new item of the row.
    virtual ItemPtr itemWithStatement(const StatementPtr& statement) = 0;
    // The row of an item: the declared columns of the subclass's record class.
    virtual const StoredColumns& storedColumns() const = 0;
    // Fills the item from the row's stored columns.
    virtual void fillItem(BaseGuideObject& item, const StatementPtr& statement);
    // Puts the items of getItems in their order (and refreshes them where the store wants).
    virtual void prepareItems(ItemList& items) = 0;
    // The prefix of depersonalised names and the clearing of other personal fields.
    virtual std::string depersonalizedPrefix() const = 0;
    virtual void depersonalizeItem(BaseGuideObject& /*item*/) {}
    // Writes the accepted save: the add or the copy and edit.
    virtual fnd::Status writeSave(const std::shared_ptr<BaseObject>& stored,
                                  const std::shared_ptr<BaseObject>& edited,
                                  const WriteOptions& options);
    // Shows an information alert with the localised text of the key, unless alerts are off.
    virtual void presentRefusal(const std::string& key);

    // The rows of the query, as new items (not cached).
    ItemList itemsOf(const std::string& sql, const std::vector<fnd::Value>& values);
    ItemPtr firstItemOf(const std::string& sql, const std::vector<fnd::Value>& values);
    // Runs a statement whose rows nobody reads.
    fnd::Status run(const std::string& sql, const std::vector<fnd::Value>& values);
    // The first column of the first row as text; none without a row.
    std::optional<std::string> firstText(const std::string& sql,
                                         const std::vector<fnd::Value>& values);

private:
    std::string table_;
};

// A LIKE pattern that matches the text literally: "\", "%" and "_" are escaped with "\"
// (the statement says ESCAPE '\').
std::string likeLiteral(const std::string& text);

}  // namespace orv
