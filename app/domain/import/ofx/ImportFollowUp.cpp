/*
 * Carries what an import still owes its accounts across its transactions and settles it after an
 * interruption. writeMark turns an ImportFollowUp into a property list next to the profile's
 * database; finishInterruptedImports reads such marks back through fromValue, holds them against
 * the import log and the account's stamp, and writes the follow-up where it is still owed. The
 * limits that size an import's transactions are process-wide atomics. A mark may go only after the
 * commit that settles it, since a follow-up without its mark is not looked for again.
 */
#include "app/domain/import/ofx/ImportFollowUp.h"

#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/import/ofx/ImportTransactionLog.h"
#include "app/domain/import/ofx/ImportTransactionLogLogic.h"
#include "app/domain/import/ofx/OfxBalanceLogic.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/SQLiteConnection.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace follow_up {

namespace fs = std::filesystem;

// finishInterruptedImports finds marks by this prefix and extension alone, so changing either
// would leave marks already on disk unfinished.
constexpr const char* kMarkPrefix = ".importFollowUp-";
constexpr const char* kMarkExtension = ".plist";
constexpr size_t kDefaultLinesPerCommit = 10000;

std::atomic<size_t>& linesPerCommit() {
    static std::atomic<size_t> lines{kDefaultLinesPerCommit};
    return lines;
}

constexpr std::chrono::milliseconds kDefaultBatchTime{100};

// After a commit the import stands back this long, so that a thread waiting for the
// connection gets it before the next transaction takes it again.
constexpr std::chrono::milliseconds kBatchPause{1};
// The longest it stands back while threads still wait for the connection: a waiter woken on a
// busy machine may take longer than the pause to run.
constexpr std::chrono::milliseconds kWaitersBound{50};
// A CSV batch that no thread waits for ends after this many batch times.
constexpr int kUnwaitedBatchTimes = 10;

std::atomic<int64_t>& batchMilliseconds() {
    static std::atomic<int64_t> time{kDefaultBatchTime.count()};
    return time;
}

// Rounding goes down, also before 1970: 1700000000.9 becomes 1700000000 and -0.5 becomes -1, where
// a plain cast would give 0.
int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

// There is no folder for a provider without a database path or with a bare file name such as
// ledger.db; no mark is then written or looked for.
std::optional<fs::path> folderOf(BaseProvider& provider) {
    const auto database = provider.databasePath();
    if (!database || !database->has_parent_path()) {
        return std::nullopt;
    }
    return database->parent_path();
}

// Whether the import stored any line: its first line's log record carries the import's date.
bool linesWereStored(BaseProvider& provider, const ImportFollowUp& followUp) {
    // A record alone proves nothing, as an earlier import of the same transaction may have left
    // one; its date must also fall in the same whole second as this import's.
    auto log = provider.getLogic<ImportTransactionLogLogic>();
    auto record = log ? log->getObjectByTransactionPrimaryKey(followUp.firstLineKey) : nullptr;
    return record && record->importedDate() &&
           wholeSeconds(*record->importedDate()) == wholeSeconds(followUp.importDate);
}

}  // namespace follow_up

fnd::Value ImportFollowUp::toValue() const {
    // A list of pairs, rather than a dictionary by account, keeps the accounts in the order met.
    fnd::Value::Array dates;
    for (const auto& [account, date] : firstDates) {
        dates.push_back(fnd::Value(fnd::Value::Dictionary{{"account", fnd::Value(account)},
                                                          {"date", fnd::Value(date)}}));
    }
    fnd::Value::Dictionary value{
        {"kind", fnd::Value(kind == Kind::Statement ? "statement" : "csv")},
        {"importDate", fnd::Value(importDate)},
        {"firstLineKey", fnd::Value(firstLineKey)},
        {"firstDates", fnd::Value(std::move(dates))},
        {"accountKey", fnd::Value(accountKey)},
        {"accountWasEmpty", fnd::Value(accountWasEmpty)},
        {"statementBalance", fnd::Value(statementBalance)},
        {"statementAccountId", fnd::Value(statementAccountId)},
    };
    if (statementBalanceDate) {
        value["statementBalanceDate"] = fnd::Value(*statementBalanceDate);
    }
    return fnd::Value(std::move(value));
}

std::optional<ImportFollowUp> ImportFollowUp::fromValue(const fnd::Value& value) {
    const std::string* kind = value["kind"].string();
    const auto importDate = value["importDate"].date();
    const std::string* firstLineKey = value["firstLineKey"].string();
    // These three tell whether the import stored anything and what it owes, so a mark lacking one
    // of them counts as unreadable.
    if (!kind || !importDate || !firstLineKey) {
        return std::nullopt;
    }
    ImportFollowUp followUp;
    followUp.kind = *kind == "csv" ? Kind::Csv : Kind::Statement;
    followUp.importDate = *importDate;
    followUp.firstLineKey = *firstLineKey;
    if (const auto* dates = value["firstDates"].array()) {
        for (const fnd::Value& item : *dates) {
            const std::string* account = item["account"].string();
            const auto date = item["date"].date();
            if (account && date) {
                followUp.firstDates.emplace_back(*account, *date);
            }
        }
    }
    followUp.accountKey = value["accountKey"].stringOr("");
    followUp.accountWasEmpty = value["accountWasEmpty"].boolValue();
    followUp.statementBalance = value["statementBalance"].doubleValue();
    if (const auto date = value["statementBalanceDate"].date()) {
        followUp.statementBalanceDate = *date;
    }
    followUp.statementAccountId = value["statementAccountId"].stringOr("");
    return followUp;
}

size_t ImportFollowUps::linesPerCommit() {
    return follow_up::linesPerCommit().load();
}

void ImportFollowUps::setLinesPerCommit(size_t lines) {
    follow_up::linesPerCommit().store(lines > 0 ? lines : follow_up::kDefaultLinesPerCommit);
}

std::chrono::milliseconds ImportFollowUps::batchTime() {
    return std::chrono::milliseconds(follow_up::batchMilliseconds().load());
}

void ImportFollowUps::setBatchTime(std::chrono::milliseconds time) {
    follow_up::batchMilliseconds().store(time.count() > 0 ? time.count()
                                                         : follow_up::kDefaultBatchTime.count());
}

void ImportFollowUps::letWaitersIn(BaseProvider& provider) {
    const auto connection = provider.connection();
    // The first pause is taken even when nobody waits. After it the loop looks again about every
    // millisecond and ends when the queue is empty or 50 ms have passed, so a steady stream of
    // waiters cannot hold the import up for good.
    std::this_thread::sleep_for(follow_up::kBatchPause);
    const auto until = std::chrono::steady_clock::now() + follow_up::kWaitersBound;
    while (connection && connection->waiting() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(follow_up::kBatchPause);
    }
}

bool ImportFollowUps::batchTimeIsUp(BaseProvider& provider,
                                    std::chrono::steady_clock::time_point started) {
    // With the default of 100 ms, a batch at 60 ms goes on, one at 300 ms ends only if another
    // thread waits, and one at 1000 ms ends regardless.
    const auto held = std::chrono::steady_clock::now() - started;
    const auto time = batchTime();
    if (held < time) {
        return false;
    }
    if (held >= time * follow_up::kUnwaitedBatchTimes) {
        return true;
    }
    const auto connection = provider.connection();
    return connection && connection->waiting() > 0;
}

std::optional<std::filesystem::path> ImportFollowUps::writeMark(
    BaseProvider& provider, const ImportFollowUp& followUp,
    const std::optional<std::filesystem::path>& existing) {
    const auto folder = follow_up::folderOf(provider);
    const auto data = fnd::PropertyList::write(followUp.toValue());
    // On failure the caller gets the earlier mark's path back, or none at the first attempt, so it
    // still knows which file to remove at the end.
    if (!folder || !data.ok()) {
        return existing;
    }
    // An import rewrites its own mark under the same name, while the UUID keeps the marks of
    // several imports apart.
    const std::filesystem::path mark =
        existing ? *existing
                 : *folder / (std::string(follow_up::kMarkPrefix) + fnd::makeUUIDString() +
                              follow_up::kMarkExtension);
    // Written whole, synced and renamed into place: a mark is there entirely or not at all.
    if (!fnd::FileManager::defaultManager().writeAtomically(mark, data.value()).ok()) {
        OV_LOG_WARN("ImportFollowUps: Failed to write the mark of an import at path '" +
                    mark.string() + "'");
        return existing;
    }
    return mark;
}

void ImportFollowUps::removeMark(const std::filesystem::path& mark) {
    // A failed removal is not reported; a mark left behind is examined again by the next
    // finishInterruptedImports.
    std::error_code ignored;
    std::filesystem::remove(mark, ignored);
}

void ImportFollowUps::moveOpeningBalances(BaseProvider& provider, const ImportFollowUp& followUp) {
    auto transactions = provider.getLogic<TransactionLogic>();
    if (!transactions) {
        return;
    }
    for (const auto& [account, date] : followUp.firstDates) {
        transactions->checkDateOpeningTransaction(account, date);
    }
}

// Each mark is tested in turn: was any line stored, and is the follow-up still missing? If either
// answer is no, the mark is removed. One whose follow-up cannot be written or committed stays for
// the next run.
void ImportFollowUps::finishInterruptedImports(BaseProvider& provider) {
    namespace fs = std::filesystem;
    const auto folder = follow_up::folderOf(provider);
    if (!folder) {
        return;
    }
    // The paths are collected first because the loop below deletes marks, and a directory iterator
    // need not reflect changes made while it runs. A read error ends the scan with what was found
    // so far.
    std::vector<fs::path> marks;
    std::error_code ec;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(follow_up::kMarkPrefix, 0) == 0 && it->path().extension() ==
                                                              follow_up::kMarkExtension) {
            marks.push_back(it->path());
        }
    }
    // The logics are asked for before the transaction begins.
    auto balances = provider.getLogic<BalanceLogic>();
    auto files = provider.getLogic<OfxFileLogic>();
    (void)provider.getLogic<TransactionLogic>();
    (void)provider.getLogic<ImportTransactionLogLogic>();
    (void)provider.getLogic<OfxBalanceLogic>();
    for (const fs::path& mark : marks) {
        const auto read = fnd::PropertyList::readFile(mark);
        const auto followUp = read.ok() ? ImportFollowUp::fromValue(read.value()) : std::nullopt;
        if (!followUp || !follow_up::linesWereStored(provider, *followUp)) {
            // Nothing of that import reached the ledger (or the mark cannot be read): nothing
            // is owed.
            removeMark(mark);
            continue;
        }
        std::shared_ptr<Balance> account;
        if (followUp->kind == ImportFollowUp::Kind::Statement) {
            account = balances ? std::dynamic_pointer_cast<Balance>(
                                     balances->getObject(followUp->accountKey))
                               : nullptr;
            // The import's own last step stamps the account with the import's date: when it is
            // there, the follow-up was written with the last lines.
            const auto stamped = account ? account->ofxLastUpdateDate() : std::nullopt;
            if (!account || !files ||
                (stamped && follow_up::wholeSeconds(*stamped) ==
                                follow_up::wholeSeconds(followUp->importDate))) {
                removeMark(mark);
                continue;
            }
        }
        OV_LOG_WARN("ImportFollowUps: Finishing an import stopped between its transactions");
        // The mark is kept when no transaction can be had, so the next run tries again.
        if (!provider.beginTransaction()) {
            continue;
        }
        fnd::Status written;
        if (followUp->kind == ImportFollowUp::Kind::Statement) {
            written = files->writeStatementFollowUp(*followUp, account);
        } else {
            // The stored lines' accounts take their counted sums with the moved openings, as
            // the import's last transaction would have given them.
            moveOpeningBalances(provider, *followUp);
            for (const auto& [key, date] : followUp->firstDates) {
                auto touched =
                    balances ? std::dynamic_pointer_cast<Balance>(balances->getObject(key))
                             : nullptr;
                // The first failed sum stops the later ones from being written, and the rollback
                // below takes the moved openings back too.
                if (touched && written.ok()) {
                    written = balances->storeCountedSum(touched);
                }
            }
        }
        // The mark goes after the commit. A stop between the two costs only another look: a
        // statement import is then recognised by its stamp, and a CSV import has its openings
        // checked and its sums counted again. Removed earlier, the mark would be missing if the
        // commit failed.
        if (written.ok() && provider.commitTransaction()) {
            removeMark(mark);
            if (account) {
                account->refreshStatus();
            }
        } else if (!written.ok()) {
            provider.rollbackTransaction();
        }
    }
}

}  // namespace orv
