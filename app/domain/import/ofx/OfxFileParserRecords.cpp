// The statement file records of OfxFileParser: ".dictionaryOfHashOfxFiles.plist" in the
// documents folder, one record per file content (the MD5 of its bytes). Every change reads,
// changes and writes the whole file under one lock (a mutex of the process and a lock file for
// other processes), writing a temporary file that then replaces it, so two writers never lose
// each other's records and a crash never leaves a torn file.

#include <mutex>

#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/foundation/files/HashFunctions.h"
#include "app/domain/import/ofx/OfxFile.h"
#include "app/domain/import/ofx/OfxFileParser.h"
#include "app/domain/import/ofx/OfxFileRecords.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace orv {

namespace {

// Built on the first call, with racing threads held until it is ready, so it exists even for a
// caller that runs during static initialisation.
std::mutex& recordsMutex() {
    static std::mutex mutex;
    return mutex;
}

// The lock file lives in the caches folder: the documents folder, which backups carry, holds
// only the records.
std::filesystem::path lockPath() {
    const auto folder = fnd::Sandbox::caches();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder / ".dictionaryOfHashOfxFiles.lock";
}

}  // namespace

// Holds both locks until the Guard's scope ends. std::mutex cannot be locked twice by one thread,
// so code that runs while a Guard lives must not make another: the callbacks given to change and
// createIfMissing must not call back into recordForKey, change or createIfMissing.
OfxFileRecords::Guard::Guard()
    : lock_(recordsMutex()), fileLock_(std::make_unique<fnd::FileLock>(lockPath())) {}

OfxFileRecords::Guard::~Guard() = default;

std::filesystem::path OfxFileRecords::path() {
    return DatabaseProvider::mainOfxPreferensePath();
}

// The unused Guard parameter makes a caller prove that it holds the locks. A missing file gives an
// empty dictionary, so a first record can be added; a file that does not read as a dictionary
// gives none, which lets change refuse instead of overwriting it with a single record.
std::optional<fnd::Value::Dictionary> OfxFileRecords::readLocked(const Guard&) {
    const auto file = path();
    if (!fnd::FileManager::defaultManager().fileExists(file)) {
        return fnd::Value::Dictionary{};
    }
    auto read = fnd::PropertyList::readFile(file);
    if (!read || !read->dictionary()) {
        return std::nullopt;
    }
    return *read->dictionary();
}

bool OfxFileRecords::exists() {
    return fnd::FileManager::defaultManager().fileExists(path());
}

std::optional<fnd::Value> OfxFileRecords::recordForKey(const std::string& key) {
    Guard guard;
    if (!exists()) {
        return std::nullopt;
    }
    auto records = readLocked(guard);
    if (!records) {
        return std::nullopt;
    }
    auto found = records->find(key);
    if (found == records->end()) {
        return std::nullopt;
    }
    return found->second;
}

bool OfxFileRecords::change(const std::function<void(fnd::Value::Dictionary&)>& edit) {
    Guard guard;
    auto records = readLocked(guard);
    if (!records) {
        return false;
    }
    edit(*records);
    return fnd::PropertyList::writeFile(fnd::Value(std::move(*records)), path()).ok();
}

// The check and the write share one Guard, so a second caller sees the file the first one wrote.
// NO means either that the file was already there, in which case build is not run, or that the
// write failed.
bool OfxFileRecords::createIfMissing(const std::function<fnd::Value::Dictionary()>& build) {
    Guard guard;
    if (exists()) {
        return false;
    }
    return fnd::PropertyList::writeFile(fnd::Value(build()), path()).ok();
}

// MARK: - The parser's record operations

std::optional<fnd::Value> OfxFileParser::getPreferenceForOFXFilePath(
    const std::filesystem::path& path) {
    return OfxFileRecords::recordForKey(HashFunctions::fileMD5(path));
}

bool OfxFileParser::createPreferenceOfOFXFile(bool imported) {
    fnd::Value::Dictionary record;
    record["fileName"] = fnd::Value(fileName_);
    if (!accountId_.empty()) {
        record["accountId"] = fnd::Value(accountId_);
    }
    if (balance_) {
        record["balance"] = fnd::Value(balance_->primaryKey());
    }
    if (dateStart_) {
        record["dateStart"] = fnd::Value(*dateStart_);
    }
    if (dateEnd_) {
        record["dateEnd"] = fnd::Value(*dateEnd_);
    }
    record["imported"] = fnd::Value(imported);
    return addFileToDictionaryOfHashs(fnd::Value(std::move(record)));
}

bool OfxFileParser::addFileToDictionaryOfHashs(const fnd::Value& record) {
    const fnd::Value* name = record.find("fileName");
    if (!record.dictionary() || !name || !name->string()) {
        return false;
    }
    // The key comes from the bytes of the named file in the documents folder, not from filePath_.
    // Two names for the same content share one key, and a new record replaces the old one whole;
    // fields are not merged.
    const std::string key =
        HashFunctions::fileMD5(DatabaseProvider::documentsPath() / *name->string());
    return OfxFileRecords::change(
        [&](fnd::Value::Dictionary& records) { records[key] = record; });
}

// Takes the first DTSTART, DTEND and ACCTID, and the FITIDs, found after the first statement
// response opens, without the full walk. When the file cannot be read or holds no such response,
// `file` is left as it was, though fileName_ has already been taken from it.
void OfxFileParser::fillOfxFilePreferenceAndCreate(OfxFile& file) {
    fileName_ = file.fileName();
    OfxTokenizer tokenizer;
    if (!tokenizer.readFile(filePath_)) {
        return;
    }
    const auto& events = tokenizer.events();
    size_t at = 0;
    for (; at < events.size(); ++at) {
        const std::string& tag = events[at].value;
        if (events[at].kind == OfxEvent::Kind::Open &&
            (tag == "<STMTTRNRS>" || tag == "<CCSTMTTRNRS>" || tag == "<INVSTMTTRNRS>")) {
            break;
        }
    }
    if (at == events.size()) {
        return;
    }
    std::optional<std::string> start, end, account;
    std::vector<std::string> fitids;
    // An element counts only when its text follows at once, so an empty FITID before a NAME adds
    // nothing. The bound at + 1 keeps the look at the next event inside the list.
    for (++at; at + 1 < events.size(); ++at) {
        if (events[at].kind != OfxEvent::Kind::Open ||
            events[at + 1].kind != OfxEvent::Kind::Text) {
            continue;
        }
        const std::string& tag = events[at].value;
        const std::string& text = events[at + 1].value;
        if (tag == "<DTSTART>" && !start) {
            start = text;
        } else if (tag == "<DTEND>" && !end) {
            end = text;
        } else if (tag == "<ACCTID>" && !account) {
            account = text;
        } else if (tag == "<FITID>") {
            fitids.push_back(text);
        }
    }
    if (start) {
        dateStart_ = OVDateTexts::parseOfxDate(*start);
    }
    if (end) {
        dateEnd_ = OVDateTexts::parseOfxDate(*end);
    }
    if (account) {
        accountId_ = *account;
        // One stored FITID is enough to mark the file, so the search ends at the first hit.
        // Without an ACCTID no key can be built and nothing is looked up.
        for (const std::string& fitid : fitids) {
            if (transactionLogic_ &&
                transactionLogic_->existTransactionByShortOfxId(
                    OfxTransaction::shortPrimaryKeyForOfxAccountId(accountId_, fitid))) {
                file.setImported(true);
                break;
            }
        }
    }
    file.setDateStart(dateStart_);
    file.setDateEnd(dateEnd_);
    file.setAccountId(accountId_.empty() ? std::nullopt : std::optional<std::string>(accountId_));
}

}  // namespace orv
