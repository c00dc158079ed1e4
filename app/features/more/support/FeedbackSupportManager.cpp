/*
 * Builds the support texts by reading the settings, the device and the open profile at the moment
 * of the call, and makes the file for a depersonalised backup. Both online-banking summaries start
 * from one account list and differ in what they take from each account's bank; the short one also
 * ends the diagnostic text. The profile is reached through a chain of objects that starts at
 * Backuper's profile list, and a missing link gives an empty answer or the "---" text. The backup
 * goes through a copy of the profile, a regular backup of that copy and a move into the temporary
 * folder, with clean-up bound to the scope.
 */
#include "app/features/more/support/FeedbackSupportManager.h"

#include <sys/utsname.h>

#include <array>
#include <set>
#include <system_error>

#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/Backuper.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/UserAccount.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/core/services/AppInfo.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace orv {
namespace {

// How the string formatter writes an absent object.
constexpr const char* kAbsent = "(null)";

// An empty text is written as absent too, so a label is not left without a value.
std::string orAbsent(const std::string& text) {
    return text.empty() ? std::string(kAbsent) : text;
}

// Differs from the overload above: only a missing optional becomes "(null)", while one holding an
// empty string is returned empty.
std::string orAbsent(const std::optional<std::string>& text) {
    return text ? *text : std::string(kAbsent);
}

struct SystemName {
    std::string machine;
    std::string name;
    std::string version;
};

SystemName systemName() {
    struct utsname names {};
    // On failure the three fields stay empty, and the diagnostic text then reads "Device : (null)
    // ((null) (null))".
    if (uname(&names) != 0) {
        return {};
    }
    // The order follows the fields of SystemName, all three of which are strings, so a swap would
    // compile and go unnoticed. The version is the kernel's release.
    return {names.machine, names.sysname, names.release};
}

// A stored but empty value counts as no value, so saving "" makes the contact data incomplete
// again.
bool hasText(const std::optional<std::string>& text) {
    return text && !text->empty();
}

}  // namespace

std::shared_ptr<FeedbackSupportManager> FeedbackSupportManager::sharedInstance() {
    // Made at the first call; the language guarantees a single initialisation even when two
    // threads arrive together.
    static const std::shared_ptr<FeedbackSupportManager> manager =
        std::make_shared<FeedbackSupportManager>();
    return manager;
}

std::optional<std::string> FeedbackSupportManager::getSavedUserName() {
    return OVUserDefaults::standardUserDefaults().stringForKey(kUserNameKey);
}

std::optional<std::string> FeedbackSupportManager::getSavedUserEmail() {
    return OVUserDefaults::standardUserDefaults().stringForKey(kUserEmailKey);
}

void FeedbackSupportManager::saveUserName(const std::string& name) {
    auto& defaults = OVUserDefaults::standardUserDefaults();
    defaults.setObject(fnd::Value(name), kUserNameKey);
    defaults.synchronize();
}

void FeedbackSupportManager::saveUserEmail(const std::string& email) {
    auto& defaults = OVUserDefaults::standardUserDefaults();
    defaults.setObject(fnd::Value(email), kUserEmailKey);
    defaults.synchronize();
}

bool FeedbackSupportManager::areUserFieldsConfigured() {
    return hasText(getSavedUserName()) && hasText(getSavedUserEmail());
}

// A test compares this text as a whole, so the labels, their uneven spacing before the colon and
// the order of the lines are fixed. Values go through orAbsent, except the last two, which are
// inserted as their sources return them.
std::string FeedbackSupportManager::diagnosticString() {
    using F = OVStringFormat;
    const SystemName system = systemName();
    const fnd::Locale locale = fnd::Locale::currentLocale();
    std::string text = "\n\n\n";
    text += "Platform : Mobile\n";
    text += F::stringWithFormat("AppVersion : Orvane %@\n", {orAbsent(AppInfo::appVersion())});
    text += F::stringWithFormat("AppLanguage : %@\n", {orAbsent(InterfaceLanguage::currentLanguage())});
    text += F::stringWithFormat("Device : %@ (%@ %@)\n",
                                {orAbsent(system.machine), orAbsent(system.name),
                                 orAbsent(system.version)});
    text += F::stringWithFormat("DeviceLocaleID: %@\n", {orAbsent(locale.localeIdentifier())});
    text += F::stringWithFormat("DeviceLanguageID : %@\n", {orAbsent(locale.languageCode())});
    // The platform's default zone is the system's unless the program set another.
    text += F::stringWithFormat("DeviceTimeZone : %@\n",
                                {orAbsent(fnd::TimeZone::defaultTimeZone().name())});
    text += F::stringWithFormat("Active sync service: %@\n", {MoreHooks::syncServiceName()});
    text += F::stringWithFormat("OnlineBankingApiUsage: %@\n", {onlineBankingAPIUsageInfo()});
    return text;
}

// Walks from the profile list to its data provider to the balance logic. A null on the way gives
// an empty list, the same as a profile without bound accounts, so both summaries answer "---" for
// either.
std::vector<std::shared_ptr<Balance>> FeedbackSupportManager::accountsWithOnlineBanking() {
    auto accounts = Backuper::profileList();
    auto provider = accounts ? accounts->dataProvider() : nullptr;
    auto balances = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    if (!balances) {
        return {};
    }
    return balances->arrayAllAccountsWithOnlineBankingAccount();
}

std::optional<std::string> FeedbackSupportManager::interfaceVersionForSource(int64_t source) {
    static const std::array<const char*, 4> kVersions = {"---", "v1_s", "v2_p", "v2020-09-14"};
    // The range is checked while the number is still signed: cast first, -1 would become a huge
    // index.
    if (source < 0 || source >= static_cast<int64_t>(kVersions.size())) {
        return std::nullopt;
    }
    return std::string(kVersions[static_cast<size_t>(source)]);
}

std::string FeedbackSupportManager::onlineBankingAPIUsageInfo() {
    const auto accounts = accountsWithOnlineBanking();
    if (accounts.empty()) {
        return kNoOnlineBanking;
    }
    // Each version once; the order is the set's own.
    std::set<std::string> versions;
    for (const auto& account : accounts) {
        const OBAccount* online = account->onlineBankAccount();
        auto bank = online ? online->bank() : nullptr;
        // A bound account without a bank counts as source 0, whose text is "---". With a second
        // account of source 3 the answer is "---, v2020-09-14".
        const int64_t source = bank ? bank->source() : 0;
        // An unknown source adds nothing. If no account has a known one, the answer is an empty
        // string, not "---".
        if (auto version = interfaceVersionForSource(source)) {
            versions.insert(*version);
        }
    }
    std::string joined;
    for (const auto& version : versions) {
        // The separator goes before each version but the first, so none is left at the end.
        joined += (joined.empty() ? "" : ", ") + version;
    }
    return joined;
}

std::string FeedbackSupportManager::onlineBankingDetailedUsageInfo() {
    const auto accounts = accountsWithOnlineBanking();
    if (accounts.empty()) {
        return kNoOnlineBanking;
    }
    std::string lines;
    // One line per account in the order of the list, with no merging: two accounts at the same
    // bank give two lines, and a source without a version text is listed too.
    for (const auto& account : accounts) {
        const OBAccount* online = account->onlineBankAccount();
        auto bank = online ? online->bank() : nullptr;
        const std::string line = OVStringFormat::stringWithFormat(
            "balance id: %@, bank code: %@, source: %@, account id: %@",
            {orAbsent(account->primaryKey()), bank ? orAbsent(bank->bankCode()) : kAbsent,
             bank ? orAbsent(bank->sourceName()) : kAbsent,
             online ? orAbsent(online->identifier()) : kAbsent});
        lines += (lines.empty() ? "" : "\n") + line;
    }
    return lines;
}

std::optional<std::string> FeedbackSupportManager::currenProfileId() {
    auto accounts = Backuper::profileList();
    auto last = accounts ? accounts->lastAccount() : nullptr;
    if (!last) {
        return std::nullopt;
    }
    return last->primaryKey();
}

// The steps depend on their order: the copy must exist until its backup is made and looked up, and
// the backup must be copied out before it is deleted. Each failure after the copy is logged and
// answers none.
std::optional<std::filesystem::path> FeedbackSupportManager::impersonalBackupPath() {
    auto accounts = Backuper::profileList();
    // Only this logic class can make the depersonalised copy; with another one the cast gives null
    // and the call ends without a file.
    auto store = accounts ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                          : nullptr;
    auto copy = store ? store->impersonalProfileForCurrentAccount() : nullptr;
    if (!copy) {
        return std::nullopt;
    }
    // The copy's folder never outlives this call, whatever happens below.
    struct FolderRemoval {
        std::string key;
        ~FolderRemoval() {
            if (auto folder = DatabaseProvider::accountPathByAccountPrimaryKey(key)) {
                // The error code overload is needed here: the throwing one could raise an
                // exception out of a destructor and end the program.
                std::error_code ignored;
                std::filesystem::remove_all(*folder, ignored);
            }
        }
    } removal{copy->primaryKey()};

    auto& backuper = Backuper::sharedBackuper();
    fnd::Error error;
    if (!backuper.createBackup(copy, false, copy->name(), &error)) {
        OV_LOG_ERROR("FeedbackSupportManager: Failed to create impersonal backup. Error: " +
                     error.localizedDescription());
        return std::nullopt;
    }
    // createBackup tells only whether it succeeded, so the file's path has to come from the backup
    // list.
    auto info = backuper.lastBackupForProfile(copy);
    if (!info) {
        OV_LOG_ERROR("FeedbackSupportManager: Failed to create impersonal backup. Error: the "
                     "backup is not listed");
        return std::nullopt;
    }
    const std::filesystem::path source = info->filePath();
    const std::filesystem::path target = BaseProvider::tmpPath() / source.filename();
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    // copy_file without options refuses an existing target, so a file of the same name from an
    // earlier run has to go first.
    std::filesystem::remove(target, ec);
    std::filesystem::copy_file(source, target, ec);
    // Each call above sets ec anew, so this reflects copy_file alone. A folder that could not be
    // created shows up here as a failed copy.
    const bool copied = !ec;
    // The backup folder never lists the depersonalised copy.
    std::error_code ignored;
    // Done whether or not the copy worked. The separate error code keeps ec intact for the message
    // below.
    std::filesystem::remove(source, ignored);
    if (!copied) {
        OV_LOG_ERROR("FeedbackSupportManager: Failed to copy impersonal backup. Error: " +
                     ec.message());
        // A copy that broke off may have left part of a file.
        std::filesystem::remove(target, ignored);
        return std::nullopt;
    }
    return target;
}

void FeedbackSupportManager::openHelpCenterFrom(const std::shared_ptr<ui::ViewController>&,
                                                bool) {}

}  // namespace orv
