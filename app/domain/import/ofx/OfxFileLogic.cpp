/*
 * Lists the statement and CSV files of the documents folder, tells imported ones from new ones and
 * deletes them on request. Names come from a fresh folder listing on each call; a statement name
 * becomes an OfxFile filled from its stored record, while a CSV file stays a plain name whose
 * state comes from CsvFileRecords. getSortedArray joins both kinds into a new and an imported
 * list, each sorted newest first. The first load parses the statements present and builds the
 * records file, keyed by content hash. Registration also connects the profile database to this
 * first load and to the finishing of interrupted imports.
 */
#include "app/domain/import/ofx/OfxFileLogic.h"

#include <algorithm>
#include <exception>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/import/ofx/CsvFileRecords.h"
#include "app/domain/import/ofx/ImportFollowUp.h"
#include "app/domain/import/ofx/OfxFile.h"
#include "app/domain/import/ofx/OfxFileParser.h"
#include "app/domain/import/ofx/OfxFileRecords.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/FileManager.h"

namespace orv {
namespace {

// Lets the profile database start statement work through an interface. Each call uses the provider
// it is handed, and the first load is skipped if that provider has no OfxFileLogic.
class StatementServices : public ProfileStatementServices {
public:
    void firstLoadOfOfxFiles(DatabaseProvider& provider) override {
        if (auto logic = provider.getLogic<OfxFileLogic>()) {
            logic->firstLoadOfOfxFiles();
        }
    }
    void finishInterruptedImports(DatabaseProvider& provider) override {
        ImportFollowUps::finishInterruptedImports(provider);
    }
};

// The ".Data" entry is excluded by its exact name, then the extension decides. loadCsvFilesArray
// applies the same two tests for CSV files.
bool isListedStatement(const std::string& name) {
    return name != ".Data" && OVStringUtils::getFileExtension(name) == OVStringUtils::kFileKindStatement;
}

// Writes the keys that fileOf reads, so the two must change together. Missing values are left out
// rather than stored empty, and the account is stored by its primary key, which fileOf resolves to
// a Balance again.
fnd::Value recordOf(const OfxFile& file) {
    fnd::Value::Dictionary record;
    record["fileName"] = fnd::Value(file.fileName());
    if (file.accountId()) {
        record["accountId"] = fnd::Value(*file.accountId());
    }
    if (file.balance()) {
        record["balance"] = fnd::Value(file.balance()->primaryKey());
    }
    if (file.dateStart()) {
        record["dateStart"] = fnd::Value(*file.dateStart());
    }
    if (file.dateEnd()) {
        record["dateEnd"] = fnd::Value(*file.dateEnd());
    }
    record["imported"] = fnd::Value(file.imported());
    return fnd::Value(std::move(record));
}

}  // namespace

OfxFileLogic::OfxFileLogic(const std::shared_ptr<BaseProvider>& provider,
                           const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

namespace ofx_files {

// Answers only the name of the copy, not its path, which is the form the listing uses. A failed
// copy is logged with the caller's text and answers none.
std::optional<std::string> copyDocument(const std::string& url,
                                        const std::optional<std::filesystem::path>& folder,
                                        const char* failureText) {
    auto copy = OVFilesUtils::copyOpenedFile(url, folder);
    if (!copy) {
        OV_LOG_WARN(std::string(failureText) + copy.error().localizedDescription());
        return std::nullopt;
    }
    return copy->filename().string();
}

}  // namespace ofx_files

std::optional<std::string> OfxFileLogic::handleDocumentOpenURL(
    const std::string& url, const std::optional<std::filesystem::path>& folder) {
    return ofx_files::copyDocument(url, folder,
                                   "OfxFileLogic: Failed to handle document openURL. Error: ");
}

std::optional<std::string> OfxFileLogic::handleDocumentOpenCsvURL(
    const std::string& url, const std::optional<std::filesystem::path>& folder) {
    return ofx_files::copyDocument(
        url, folder, "OfxFileLogic: Failed to handle csv document openURL. Error: ");
}

void OfxFileLogic::registerLogic() {
    LogicFactory::shared().registerLogic<OfxFileLogic>("OfxFileLogic");
}

// Starts from the current hooks and replaces only `statements`; setting a new, empty set would
// drop the hooks others have registered.
void OfxFileLogic::registerProfileServices() {
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.statements = std::make_shared<StatementServices>();
    ProfileDatabaseHooks::setCurrent(std::move(hooks));
}

// A folder that can't be read gives an empty list, so callers see it as a folder without files.
std::vector<std::string> OfxFileLogic::listing() const {
    auto names =
        fnd::FileManager::defaultManager().contentsOfDirectory(DatabaseProvider::documentsPath());
    return names ? *names : std::vector<std::string>{};
}

// A file without a usable record still gets an object, carrying just its name. Each field is
// checked for its type on its own, so one missing or mistyped value leaves only that field unset.
std::shared_ptr<OfxFile> OfxFileLogic::fileOf(const std::string& name) const {
    auto file = OfxFile::create();
    file->setFileName(name);
    auto record = OfxFileParser::getPreferenceForOFXFilePath(DatabaseProvider::documentsPath() / name);
    if (!record || !record->dictionary()) {
        return file;
    }
    if (const fnd::Value* value = record->find("dateStart"); value && value->date()) {
        file->setDateStart(*value->date());
    }
    if (const fnd::Value* value = record->find("dateEnd"); value && value->date()) {
        file->setDateEnd(*value->date());
    }
    if (const fnd::Value* value = record->find("accountId"); value && value->string()) {
        file->setAccountId(*value->string());
    }
    // The record holds only the account's key. If the account or the provider can't be found, the
    // balance is null although the rest of the record is filled.
    if (const fnd::Value* value = record->find("balance"); value && value->string()) {
        auto owner = provider();
        auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
        file->setBalance(balances ? std::dynamic_pointer_cast<Balance>(
                                        balances->getObject(*value->string()))
                                  : nullptr);
    }
    if (const fnd::Value* value = record->find("imported")) {
        file->setImported(value->boolValue());
    }
    return file;
}

// Returns at once when the records file exists, so statements are not parsed again at each load.
void OfxFileLogic::firstLoadOfOfxFiles() {
    if (OfxFileRecords::exists()) {
        return;
    }
    try {
        auto owner = provider();
        OfxFileRecords::createIfMissing([&] {
            fnd::Value::Dictionary records;
            // getArrayOfOfxFiles answers none for a folder without statements; the empty list
            // makes that an empty set of records instead of an exception.
            for (const std::string& name : getArrayOfOfxFiles().value_or(std::vector<std::string>{})) {
                const auto path = DatabaseProvider::documentsPath() / name;
                auto file = OfxFile::create();
                file->setFileName(name);
                OfxFileParser parser(path, owner);
                // Has to run before recordOf, which copies whatever the parser has put into `file`
                // by then.
                parser.fillOfxFilePreferenceAndCreate(*file);
                // Keyed by content, so renaming a file doesn't change its key. Two files with the
                // same bytes share one record, and the one listed later wins: for a.ofx and then
                // its copy b.ofx, the record names b.ofx.
                records[HashFunctions::fileMD5(path)] = recordOf(*file);
            }
            return records;
        });
    } catch (const std::exception&) {
        // Ends quietly; the records file is built at the next load.
    }
}

// Answers none rather than an empty list when no statement is there, so callers must handle the
// missing value.
std::optional<std::vector<std::string>> OfxFileLogic::getArrayOfOfxFiles() const {
    std::vector<std::string> names;
    for (const std::string& name : listing()) {
        if (isListedStatement(name)) {
            names.push_back(name);
        }
    }
    if (names.empty()) {
        return std::nullopt;
    }
    return names;
}

// An exception ends the gathering but not the call: if the third file throws, the first two are
// still answered.
std::vector<std::shared_ptr<OfxFile>> OfxFileLogic::getArray() const {
    std::vector<std::shared_ptr<OfxFile>> files;
    try {
        for (const std::string& name : listing()) {
            if (isListedStatement(name)) {
                files.push_back(fileOf(name));
            }
        }
    } catch (const std::exception&) {
        // The files gathered so far.
    }
    return files;
}

// The name must match a listed one exactly, including case. Without this check fileOf would answer
// an object for a file that doesn't exist.
std::shared_ptr<OfxFile> OfxFileLogic::getFileByName(const std::string& name) const {
    const auto names = listing();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        return nullptr;
    }
    return fileOf(name);
}

std::vector<std::vector<std::string>> OfxFileLogic::loadCsvFilesArray() const {
    std::vector<std::string> fresh, imported;
    auto records = CsvFileRecords::shared();
    for (const std::string& name : listing()) {
        if (name == ".Data" || OVStringUtils::getFileExtension(name) != OVStringUtils::kFileKindCsv) {
            continue;
        }
        const auto path = DatabaseProvider::documentsPath() / name;
        bool done = false;
        if (records) {
            // A recorded answer is taken as it stands, including a recorded false;
            // checkFileImported is asked only when nothing is recorded. Without a records store
            // each CSV file counts as new.
            const auto recorded = records->recordedImported(path);
            done = recorded ? *recorded : records->checkFileImported(path);
        }
        (done ? imported : fresh).push_back(name);
    }
    // The order is fixed, new files first and imported ones second, because getSortedArray reads
    // them by index.
    return {fresh, imported};
}

OfxFileLogic::List OfxFileLogic::sortArray(const List& items) const {
    if (items.size() <= 1) {
        return items;
    }
    // Taken once, so undated items share one date and the stable sort keeps them in their given
    // order. They come ahead of items with past dates: statements ending 5 March, undated and 20
    // March come out as undated, 20 March, 5 March.
    const fnd::Date now = fnd::Date::now();
    std::vector<std::pair<fnd::Date, ListItem>> dated;
    for (const ListItem& item : items) {
        fnd::Date date = now;
        // A statement is dated by the end of its period, a CSV file by its creation date on disk.
        // Dates are gathered before sorting, so file attributes are read once per item and not at
        // each comparison.
        if (const auto* file = std::get_if<std::shared_ptr<OfxFile>>(&item)) {
            if (*file && (*file)->dateEnd()) {
                date = *(*file)->dateEnd();
            }
        } else {
            auto attributes = fnd::FileManager::defaultManager().attributesOfItem(
                DatabaseProvider::documentsPath() / std::get<std::string>(item));
            if (attributes) {
                date = attributes->creationDate;
            }
        }
        dated.emplace_back(date, item);
    }
    // The comparison is reversed to put the newest first.
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return b.first < a.first; });
    List sorted;
    for (auto& [date, item] : dated) {
        sorted.push_back(std::move(item));
    }
    return sorted;
}

std::vector<OfxFileLogic::List> OfxFileLogic::getSortedArray() const {
    const auto csv = loadCsvFilesArray();
    // CSV names go in ahead of the statements, so at equal dates the stable sort keeps them first.
    // The results keep the order of loadCsvFilesArray: index 0 is new, index 1 imported.
    List fresh(csv[0].begin(), csv[0].end());
    List imported(csv[1].begin(), csv[1].end());
    for (const auto& file : getArray()) {
        (file->imported() ? imported : fresh).push_back(file);
    }
    return {sortArray(fresh), sortArray(imported)};
}

void OfxFileLogic::deleteObject(const fnd::ObjectPtr& object) {
    auto file = std::dynamic_pointer_cast<OfxFile>(object);
    // An empty name would make the path below the documents folder itself, so it must not get as
    // far as removeItem. deleteCsvFile checks for the same reason.
    if (!file || file->fileName().empty()) {
        return;
    }
    const auto path = DatabaseProvider::documentsPath() / file->fileName();
    auto& manager = fnd::FileManager::defaultManager();
    if (manager.fileExists(path) && !manager.removeItem(path).ok()) {
        OV_LOG_WARN("OfxFileLogic: Can't remove the statement file " + file->fileName());
    }
    // Reached also when the file was already gone or its removal failed; a failure is only logged.
    perform();
}

void OfxFileLogic::deleteCsvFile(const std::string& name) {
    const auto path = DatabaseProvider::documentsPath() / name;
    auto& manager = fnd::FileManager::defaultManager();
    if (name.empty() || !manager.fileExists(path)) {
        return;
    }
    // The record goes first, while the file is still at the path passed along.
    if (auto records = CsvFileRecords::shared()) {
        records->deletePreferenceOfCsvFile(path);
    }
    if (!manager.removeItem(path).ok()) {
        OV_LOG_WARN("OfxFileLogic: Can't remove the CSV file " + name);
    }
}

}  // namespace orv
