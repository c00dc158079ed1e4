#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ActivityViewController.h"

namespace orv {

class OVSDataSubjectRightsArchiver;
class OVSDataSubjectRightsItemProtocol;

// A file or a profile of the copy in the share sheet: "name.zip" while the sheet is up, and the
// archive, built when an activity asks for it. The build waits for the fetches, each of which
// ends at its deadline, so the wait ends with the archive or its failure (no item).
class OVSDataSubjectRightsActivityItemProvider : public ui::ActivityItemSource {
public:
    static constexpr const char* kZipArchiveType = "public.zip-archive";
    static constexpr double kLongestArchiveWaitSeconds = 24 * 60 * 60;

    explicit OVSDataSubjectRightsActivityItemProvider(std::shared_ptr<OVSDataSubjectRightsItemProtocol> item);
    OVSDataSubjectRightsActivityItemProvider(std::shared_ptr<OVSDataSubjectRightsItemProtocol> item,
                                             std::shared_ptr<OVSDataSubjectRightsArchiver> archiver);

    const std::shared_ptr<OVSDataSubjectRightsItemProtocol>& dsrItem() const { return dsrItem_; }
    const std::shared_ptr<OVSDataSubjectRightsArchiver>& archiver() const { return archiver_; }

    // Builds the archive and waits for it; never on the main thread (the fetches complete there):
    // there it answers none at once.
    std::optional<std::filesystem::path> item();
    std::string activityViewControllerDataTypeIdentifierForActivityType(const std::string&) const {
        return kZipArchiveType;
    }

    ui::ActivityItem activityViewControllerPlaceholderItem(ui::ActivityViewController& controller) override;
    // Asked on the main thread, it builds on another and keeps the main queue turning meanwhile.
    ui::ActivityItem activityViewControllerItemForActivityType(ui::ActivityViewController& controller,
                                                               const std::string& activityType) override;

private:
    std::shared_ptr<OVSDataSubjectRightsItemProtocol> dsrItem_;
    std::shared_ptr<OVSDataSubjectRightsArchiver> archiver_;
};

}  // namespace orv
