/*
 * Holds the archive's name-to-code vocabulary as two literal row lists and turns them into sorted
 * maps for lookup. Both lists are copied into maps from name to code, and the class list is also
 * inverted into a map from code to name. Lists and maps are function-local statics, built when
 * first asked for and then shared by reference. The getters may be called in any order, because
 * each pulls in the rows it depends on.
 */
#include "app/core/model/archive/AnyCoderConstants.h"

#include <string_view>
#include <utility>
#include <vector>

#include "app/core/foundation/log/OVLog.h"

namespace orv {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Property name to code, in the order the codes were handed out. Gaps and the
// swapped pair around "3q"/"3r" are part of the vocabulary, not mistakes to
// tidy: stored archives rely on every code as it stands.
const std::vector<Row>& keyRows() {
    // Codes count in base 36, digits before letters, so splitArray at "0z" is followed by
    // ofxForSync at "10". Both columns must stay unique: a repeated name is dropped when the map
    // is built, and a repeated code would give two properties the same short key. Row order has no
    // effect on lookups, since the map sorts by name.
    static const std::vector<Row> rows = {
        {"primaryKey", "00"},
        {"name", "01"},
        {"imageName", "02"},
        {"isDeleted", "03"},
        {"image", "04"},
        {"sum", "05"},
        {"description", "06"},
        {"date", "07"},
        {"currency", "08"},
        {"imageArray", "09"},
        {"transactionType", "0a"},
        {"cashFlow", "0b"},
        {"secondCashFlow", "0c"},
        {"assets", "0d"},
        {"liabilities", "0e"},
        {"secondSum", "0f"},
        {"classType", "0g"},
        {"interest", "0h"},
        {"principal", "0i"},
        {"extraPayment", "0j"},
        {"ofxId", "0k"},
        {"ofxSIC", "0l"},
        {"ofxTRNTYPE", "0m"},
        {"ofxPAYEEID", "0n"},
        {"ofxNAME", "0o"},
        {"ofxMEMO", "0p"},
        {"payee", "0q"},
        {"transactionClassType", "0r"},
        {"isBalanceChange", "0s"},
        {"periodicity", "0t"},
        {"planPrimaryKey", "0u"},
        {"planDate", "0v"},
        {"balanceAdjasmentPK", "0w"},
        {"isCleared", "0x"},
        {"checkNumber", "0y"},
        {"splitArray", "0z"},
        {"ofxForSync", "10"},
        {"csvForSync", "11"},
        {"csvId", "12"},
        {"csvDescription", "13"},
        {"csvPayee", "14"},
        {"userId", "15"},
        {"transactionPrimaryKey", "16"},
        {"category", "17"},
        {"index", "18"},
        {"limit", "19"},
        {"balanceType", "1a"},
        {"indexNumber", "1b"},
        {"linksArray", "1c"},
        {"incomeCategoryArray", "1d"},
        {"outcomeCategoryArray", "1e"},
        {"useReconcile", "1f"},
        {"useDirectConnect", "1g"},
        {"isHidden", "1h"},
        {"defaultCleared", "1i"},
        {"ofxAccountId", "1j"},
        {"ofxAccountType", "1k"},
        {"ofxAppId", "1l"},
        {"ofxAppVersion", "1m"},
        {"ofxBankId", "1n"},
        {"ofxBankName", "1o"},
        {"ofxBrokerId", "1p"},
        {"ofxDescription", "1q"},
        {"ofxFIBrokerId", "1r"},
        {"ofxFIId", "1s"},
        {"ofxFIOrganization", "1t"},
        {"ofxFIUrl", "1u"},
        {"ofxLastUpdateDate", "1v"},
        {"ofxServiceType", "1w"},
        {"ofxUpdateFromDate", "1x"},
        {"ofxUser", "1y"},
        {"flowType", "1z"},
        {"defaultCashFlow", "20"},
        {"parentCategory", "21"},
        {"categoryArray", "22"},
        {"hidden", "23"},
        {"existTransaction", "24"},
        {"dateLastChange", "25"},
        {"checkForGeneralCategory", "26"},
        {"rollover", "27"},
        {"email", "28"},
        {"parentPrimaryKey", "29"},
        {"beginDate", "2a"},
        {"endDate", "2b"},
        {"isIncome", "2c"},
        {"FITID", "2d"},
        {"SIC", "2e"},
        {"TRTYPE", "2f"},
        {"PAYEEID", "2g"},
        {"PAYEE", "2h"},
        {"MEMO", "2i"},
        {"CHECKNUM", "2j"},
        {"REFNUM", "2k"},
        {"accountId", "2l"},
        {"trnType", "2m"},
        {"isCreditLine", "2n"},
        {"itemId", "2o"},
        {"tableName", "2p"},
        {"syncCount", "2q"},
        {"systemDate", "2r"},
        {"versionDatabase", "2s"},
        {"object", "2t"},
        {"action", "2u"},
        {"type", "2v"},
        {"data", "2w"},
        {"number", "2x"},
        {"count", "2y"},
        {"deviceId", "2z"},
        {"deviceSyncCount", "30"},
        {"deviceName", "31"},
        {"accountPrimaryKey", "32"},
        {"version", "33"},
        {"path", "34"},
        {"picture", "35"},
        {"lastName", "36"},
        {"dateLastChangeAccount", "37"},
        {"password", "38"},
        {"dateDownloadFile", "39"},
        {"enableResetPassword", "3a"},
        {"isSimplePassword", "3b"},
        {"useTouchID", "3c"},
        {"descriptionText", "3d"},
        {"balancePrimaryKey", "3e"},
        {"importedDate", "3f"},
        {"ofxBalance", "3g"},
        {"ofxBalanceDate", "3h"},
        {"ignoreDuplicate", "3i"},
        {"ignoreDuplicatesDate", "3j"},
        {"identifier", "3k"},
        {"key", "3l"},
        {"symbol", "3m"},
        {"rate", "3n"},
        {"isDefault", "3o"},
        {"isFavorite", "3p"},
        {"isGeneral", "3r"},
        {"onlineAccount", "3q"},
        {"bankName", "3s"},
        {"bankCode", "3t"},
        {"importId", "3u"},
        {"importType", "3v"},
        {"importCategory", "3w"},
        {"source", "3x"},
        {"createdDate", "3y"},
        {"accountName", "3z"},
        {"customerHash", "40"},
        {"isFinished", "41"},
        {"needEnterCode", "42"},
        {"importDescription", "43"},
        {"onlineCategoryForSync", "44"},
        {"obCashFlow", "45"},
        {"obSecondCashFlow", "46"},
        {"obSum", "47"},
        {"obSecondSum", "49"},
        {"transactionId", "50"},
        {"loadDate", "51"},
        {"loadedSum", "52"},
        {"isCalculated", "53"},
        {"pendingSum", "54"},
        {"showRunningBalance", "55"},
        {"loginId", "56"},
        {"isTransferedToOVS", "57"},
        {"categoryName", "58"},
        {"categoryPrimaryKey", "59"},
    };
    return rows;
}

// Class codes are a separate space from key codes: "00" is Sync here and primaryKey above. The
// sequence passes from DeviceSync at "0i" to MessageSync at "0k", and the unit test expects "0j"
// to come back as itself, so that hole must stay unfilled.
const std::vector<Row>& classRows() {
    static const std::vector<Row> rows = {
        {"Sync", "00"},
        {"Transaction", "01"},
        {"Balance", "02"},
        {"Categories", "03"},
        {"Periodicity", "04"},
        {"SplitTransaction", "05"},
        {"Payee", "06"},
        {"ClassType", "07"},
        {"TransactionType", "08"},
        {"Currency", "09"},
        {"ImageAttachment", "0a"},
        {"ImportTransactionLog", "0b"},
        {"Csv", "0c"},
        {"Ofx", "0d"},
        {"OfxBalance", "0e"},
        {"PlanItem", "0f"},
        {"User", "0g"},
        {"UserAccount", "0h"},
        {"DeviceSync", "0i"},
        {"MessageSync", "0k"},
        {"OBAccount", "0l"},
        {"OBCategoryObject", "0m"},
        {"OnlineCategoryMatch", "0n"},
    };
    return rows;
}

// Copies the views into strings the map owns. emplace keeps an entry that is already there, so if
// a name were listed twice, the first code would win without a message and the map would come out
// one short of the rows.
AnyCoderConstants::Table tableOf(const std::vector<Row>& rows) {
    AnyCoderConstants::Table table;
    for (const auto& [name, code] : rows) {
        table.emplace(name, code);
    }
    return table;
}

}  // namespace

const AnyCoderConstants::Table& AnyCoderConstants::getShortKeysDictionary() {
    // Later calls hand back this same map, so a caller may keep the reference. Its std::less<>
    // comparator lets find take a string_view or a literal without building a std::string first.
    static const Table table = tableOf(keyRows());
    return table;
}

const AnyCoderConstants::Table& AnyCoderConstants::getShortClassNameDictionary() {
    static const Table table = tableOf(classRows());
    return table;
}

const AnyCoderConstants::Table& AnyCoderConstants::getLongClassNameDictionary() {
    // Calling the lambda on the spot lets a loop fill the map while the finished table is still
    // const and initialised once.
    static const Table table = [] {
        Table inverse;
        // Walks the rows and not the name-sorted map, so list order decides which class would keep
        // a disputed code.
        for (const auto& [name, code] : classRows()) {
            // The second member is false when the code is already taken, and the earlier name then
            // stays. Were a later row also given "06", the inverse would still map "06" to Payee
            // and the later class could not be found from its code. The clash is only logged, and
            // building goes on.
            if (!inverse.emplace(code, name).second) {
                OV_LOG_DEBUG("ERROR!!! There are duplicates in class-name-dictionary!!!");
            }
        }
        return inverse;
    }();
    return table;
}

}  // namespace orv
