#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/services/DiagnosticsHook.h"

namespace ui {
class ViewController;
}

namespace orv {

class Balance;

// The keeper of what the application tells its support team about itself: the user's contact
// name and e-mail, the diagnostic text (the body of every support mail, and written to the log
// at launch), the two summaries of the open profile's online-banking use, the open profile's
// key and a depersonalised backup of the open profile. It keeps no state: every operation reads
// its sources anew, so the background collection of the diagnostic mail may call the profile
// operations from its own thread.
class FeedbackSupportManager : public DiagnosticsHook {
public:
    static constexpr const char* kUserNameKey = "FeedbackSupportUserName";
    static constexpr const char* kUserEmailKey = "FeedbackSupportUserEmail";
    // The "no online banking" answer of both summaries.
    static constexpr const char* kNoOnlineBanking = "---";

    static std::shared_ptr<FeedbackSupportManager> sharedInstance();

    std::optional<std::string> getSavedUserName();
    std::optional<std::string> getSavedUserEmail();
    // Store the value and write the settings file at once.
    void saveUserName(const std::string& name);
    void saveUserEmail(const std::string& email);
    // Both stored values exist and are not empty.
    bool areUserFieldsConfigured();

    // The diagnostic text: platform, version, languages, device, locale, time zone, the active
    // sync service and the short online-banking summary, one "name : value" line each after
    // three line feeds.
    std::string diagnosticString() override;
    // The interface versions of the banks' sources the open profile's bound accounts use,
    // each once, joined with ", "; "---" without a bound account.
    std::string onlineBankingAPIUsageInfo();
    // One line per bound account (key, bank code, source name, bank account id); "---" without.
    std::string onlineBankingDetailedUsageInfo();
    // The open profile's key; none without an open profile.
    std::optional<std::string> currenProfileId();
    // A backup of a depersonalised copy of the open profile, moved into the temporary folder;
    // none when there is no open profile, the copy or the backup fails, or the file cannot be
    // moved. The copy's folder and the backup in the backup folder are gone on every path.
    std::optional<std::filesystem::path> impersonalBackupPath();
    // The help centre is outside the application: nothing happens.
    void openHelpCenterFrom(const std::shared_ptr<ui::ViewController>& presenter,
                            bool isSyncIssue);

    // The interface version text of an online-banking source (0 to 3); none above.
    static std::optional<std::string> interfaceVersionForSource(int64_t source);

private:
    std::vector<std::shared_ptr<Balance>> accountsWithOnlineBanking();
};

}  // namespace orv
