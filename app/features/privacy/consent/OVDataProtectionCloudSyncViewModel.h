#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/features/privacy/consent/OVDataProtectionBaseItemViewModel.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVCloudKitGDPRManager;

// Cloud sync's rights, exercised directly on the user's iCloud data: a copy shared as a file,
// the removal of every record, and the restriction of the processing and its lifting (kept as
// "gdprRestrictiCloud" once the service confirmed it). While iCloud is the active sync service
// the removal and both restriction actions switch sync off first, and stop when that fails.
// Each action shows the wait view and ends it with its alert; completions continue on the main
// queue.
class OVDataProtectionCloudSyncViewModel : public OVDataProtectionBaseItemViewModel {
public:
    using SwitchCompletion = std::function<void(bool success, const std::optional<fnd::Error>&)>;
    using FileCompletion = std::function<void(const std::optional<std::filesystem::path>&,
                                              const std::optional<fnd::Error>&)>;
    using ErrorCompletion = std::function<void(const std::optional<fnd::Error>&)>;

    // The sync switch and the iCloud data; each unset one takes the process's sync switch and
    // an iCloud data manager made on first use.
    struct Services {
        std::function<int64_t()> serviceType;
        std::function<void(int64_t type, SwitchCompletion completion)> setServiceType;
        std::function<void(FileCompletion)> downloadAll;
        std::function<void(ErrorCompletion)> deleteAll;
        std::function<void(bool restrict, ErrorCompletion)> restrictDataAccess;
    };

    explicit OVDataProtectionCloudSyncViewModel(Services services = {});

    int64_t consentType() const override { return 1; }
    std::string navigationBarTitle() const override;
    std::string infoText() const override;
    std::string smallInfoText() const override;
    std::string htmlText() const override;
    std::vector<std::string> supportedURLs() const override { return privacyPages(); }

    void getCopy() override;
    void deleteData() override;
    void restrictProcessing() override { restrict(true); }
    void unrestrictProcessing() override { restrict(false); }
    void requestRestrictionDataAccessWithCompletionHandler(
        std::function<void(bool restricted, const std::string& title)> handler) override;
    void accept() override { acceptConsentWithType(1); }

private:
    // Switches iCloud sync off when it is the active service, then runs `action`.
    void afterLeavingiCloud(std::function<void()> action);
    void restrict(bool restrict);
    void startActivity();
    void stopActivity();
    std::shared_ptr<OVCloudKitGDPRManager> gdprManager();

    Services services_;
    std::shared_ptr<OVCloudKitGDPRManager> gdprManager_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace orv
