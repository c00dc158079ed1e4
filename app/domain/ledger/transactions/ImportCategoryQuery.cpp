/*
 * Joins fixed pieces in the order SQL needs: the head, the filter for the imports, the two
 * candidates, the key filter, the sort and, for a keyed query, the limit. Text and values both
 * test the key against `None`, so `?3` appears exactly when a third value is bound.
 */
#include "app/domain/ledger/transactions/ImportCategoryQuery.h"

namespace orv {
namespace import_category_query {

const char* importsFilter(ImportCategoryQuery::Imports imports) {
    switch (imports) {
        case ImportCategoryQuery::Imports::Ofx:
            return " AND importType = 1";
        // The brackets keep the OR inside the surrounding ANDs; without them a row of type 5 would
        // pass whatever its category. Types 0 and 5 match, 1 and 2 do not.
        case ImportCategoryQuery::Imports::OnlineBanking:
            return " AND (importType = 0 OR importType > 2)";
        case ImportCategoryQuery::Imports::ImportedClass:
            return " AND transactionClassType = 3";
        case ImportCategoryQuery::Imports::Any:
            break;
    }
    return "";
}

const char* keyFilter(ImportCategoryQuery::Key key) {
    switch (key) {
        case ImportCategoryQuery::Key::OfxSic:
            return " AND importId IN (SELECT primaryKey FROM ofx WHERE SIC = ?3)";
        case ImportCategoryQuery::Key::OfxPayee:
            return " AND importId IN (SELECT primaryKey FROM ofx WHERE PAYEE = ?3)";
        case ImportCategoryQuery::Key::OnlineCategory:
            return " AND importId IN (SELECT primaryKey FROM onlineCategories WHERE category = ?3)";
        case ImportCategoryQuery::Key::None:
            break;
    }
    return "";
}

}  // namespace import_category_query

std::string ImportCategoryQuery::sql() const {
    // A NULL import id is left out too, since comparing NULL with `<>` is not true in SQL.
    std::string sql =
        "SELECT categoryPrimaryKey FROM `splitTransaction`, `transactions` WHERE "
        "`splitTransaction`.`transactionsPrimaryKey` = `transactions`.`primaryKey` AND "
        "`importId`<>''";
    sql += import_category_query::importsFilter(imports);
    sql += " AND (`categoryPrimaryKey`=?1 OR `categoryPrimaryKey`=?2)";
    sql += import_category_query::keyFilter(key);
    sql += " ORDER BY date DESC";
    if (latestOnly()) {
        sql += " LIMIT 1";
    }
    return sql;
}

std::vector<fnd::Value> ImportCategoryQuery::values(const std::string& firstCategory,
                                                    const std::string& secondCategory,
                                                    const std::string& keyValue) const {
    std::vector<fnd::Value> values{fnd::Value(firstCategory), fnd::Value(secondCategory)};
    // Without a key, `keyValue` is ignored, as the text then has no third parameter.
    if (key != Key::None) {
        values.push_back(fnd::Value(keyValue));
    }
    return values;
}

}  // namespace orv
