// The CSV file import records: ".dictionaryOfHashCsvFiles.plist" in the documents folder, one
// record per file content (the MD5 of its bytes). The dictionary is read once per process and
// changed under one mutex (the statement list's queue and the import both change it); every
// change writes the whole dictionary to a temporary file that then replaces the records file,
// so a crash mid-write never leaves a file no reader accepts.

#include <mutex>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/csv/CsvImportRegistration.h"
#include "app/domain/import/ofx/CsvFileRecords.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace orv {

namespace {

struct Records {
    std::mutex mutex;
    // The dictionary and the records file it was read from (tests change the documents folder).
    std::optional<fnd::Value::Dictionary> dictionary;
    std::filesystem::path path;
};

Records& records() {
    static Records shared;
    return shared;
}

// With the mutex held: the dictionary of the current records file, read on first use.
fnd::Value::Dictionary* loadLocked() {
    Records& shared = records();
    const auto path = DatabaseProvider::csvPreferencePath();
    if (shared.dictionary && shared.path == path) {
        return &*shared.dictionary;
    }
    shared.dictionary.reset();
    shared.path = path;
    if (!fnd::FileManager::defaultManager().fileExists(path)) {
        shared.dictionary = fnd::Value::Dictionary{};
        return &*shared.dictionary;
    }
    auto read = fnd::PropertyList::readFile(path);
    if (!read || !read->dictionary()) {
        OV_LOG_WARN("CsvFileParser: The file of CSV import records cannot be read.");
        return nullptr;
    }
    shared.dictionary = *read->dictionary();
    return &*shared.dictionary;
}

// With the mutex held: applies the change to a copy, writes it and only then keeps it.
bool changeLocked(const std::function<void(fnd::Value::Dictionary&)>& edit) {
    fnd::Value::Dictionary* current = loadLocked();
    if (!current) {
        return false;
    }
    fnd::Value::Dictionary changed = *current;
    edit(changed);
    if (!fnd::PropertyList::writeFile(fnd::Value(changed), records().path).ok()) {
        OV_LOG_WARN("CsvFileParser: The file of CSV import records cannot be written.");
        return false;
    }
    *current = std::move(changed);
    return true;
}

class CsvFileParserRecords final : public CsvFileRecords {
public:
    std::optional<bool> recordedImported(const std::filesystem::path& path) override {
        auto record = CsvFileParser::getPreferenceForFilePath(path);
        if (!record) {
            return std::nullopt;
        }
        return CsvFileParser::recordSaysImported(*record);
    }
    bool checkFileImported(const std::filesystem::path& path) override {
        return CsvFileParser::checkFileImported(path);
    }
    void deletePreferenceOfCsvFile(const std::filesystem::path& path) override {
        CsvFileParser::deletePreferenceOfCsvFile(path);
    }
};

}  // namespace

std::optional<fnd::Value::Dictionary> CsvFileParser::getPreferenceDictionary() {
    std::lock_guard<std::mutex> guard(records().mutex);
    const auto* dictionary = loadLocked();
    if (!dictionary) {
        return std::nullopt;
    }
    return *dictionary;
}

std::optional<fnd::Value> CsvFileParser::getPreferenceForFilePath(
    const std::filesystem::path& path) {
    const std::string key = HashFunctions::fileMD5(path);
    std::lock_guard<std::mutex> guard(records().mutex);
    const auto* dictionary = loadLocked();
    if (!dictionary) {
        return std::nullopt;
    }
    auto found = dictionary->find(key);
    if (found == dictionary->end()) {
        return std::nullopt;
    }
    return found->second;
}

bool CsvFileParser::addFileToDictionaryOfHashs(const fnd::Value& record) {
    const fnd::Value* name = record.find("fileName");
    if (!record.dictionary() || !name || !name->string()) {
        return false;
    }
    const std::string key =
        HashFunctions::fileMD5(DatabaseProvider::documentsPath() / *name->string());
    std::lock_guard<std::mutex> guard(records().mutex);
    return changeLocked([&](fnd::Value::Dictionary& dictionary) { dictionary[key] = record; });
}

bool CsvFileParser::createPreferenceOfCsvFile(bool imported, std::optional<int64_t> importedLines) {
    fnd::Value::Dictionary record;
    record["fileName"] = fnd::Value(filePath_.filename().string());
    record["imported"] = fnd::Value(imported);
    if (importedLines) {
        record["importedLines"] = fnd::Value(*importedLines);
    }
    return addFileToDictionaryOfHashs(fnd::Value(std::move(record)));
}

void CsvFileParser::deletePreferenceOfCsvFile(const std::filesystem::path& path) {
    const std::string key = HashFunctions::fileMD5(path);
    std::lock_guard<std::mutex> guard(records().mutex);
    const auto* dictionary = loadLocked();
    if (!dictionary || !dictionary->count(key)) {
        return;
    }
    changeLocked([&](fnd::Value::Dictionary& changed) { changed.erase(key); });
}

bool CsvFileParser::checkFileImported(const std::filesystem::path& path,
                                      std::shared_ptr<BaseProvider> provider) {
    CsvFileParser parser(path, std::move(provider));
    bool imported = false;
    if (parser.quickParse()) {
        auto transactions =
            parser.provider_ ? parser.provider_->getLogic<TransactionLogic>() : nullptr;
        for (const auto& line : parser.dataLineArray()) {
            if (transactions && transactions->existTransactionByCsvId(HashFunctions::md5(line))) {
                imported = true;
                break;
            }
        }
    }
    OV_LOG_INFO("CsvFileParser: File is imported: " + std::to_string(imported ? 1 : 0));
    parser.createPreferenceOfCsvFile(imported);
    return imported;
}

bool CsvFileParser::recordSaysImported(const fnd::Value& record) {
    const fnd::Value* imported = record.find("imported");
    return imported && imported->isNumber() && imported->integerValue() == 1;
}

void CsvFileParser::forgetPreferenceDictionary() {
    std::lock_guard<std::mutex> guard(records().mutex);
    records().dictionary.reset();
}

void registerCsvImport() { CsvFileRecords::setShared(std::make_shared<CsvFileParserRecords>()); }

}  // namespace orv
