#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ActivityViewController.h"

namespace orv {

// An exported CSV or QIF file on the share sheet: every activity gets the file's URL, and the
// mail activity alone a subject naming the application. The file is read when an activity
// asks, so it must exist until the sheet is dismissed.
class OVReportTransactionActivityItem : public ui::ActivityItemSource {
public:
    OVReportTransactionActivityItem() = default;

    const std::string& filePath() const { return filePath_; }
    void setFilePath(std::string path) { filePath_ = std::move(path); }

    // An empty text.
    ui::ActivityItem activityViewControllerPlaceholderItem(ui::ActivityViewController&) override;
    // The file's URL.
    ui::ActivityItem activityViewControllerItemForActivityType(
        ui::ActivityViewController&, const std::string& activityType) override;
    // The localised "EMailReportText" with the application's display name, for mail only.
    std::optional<std::string> activityViewControllerSubjectForActivityType(
        ui::ActivityViewController&, const std::string& activityType) override;

protected:
    // The file's contents; empty when it cannot be read.
    fnd::Data fileContents() const;

private:
    std::string filePath_;
};

// An exported PDF on the share sheet: its placeholder and the print activity's item are the
// file's bytes; the other activities get its URL.
class OVPDFReportTransactionActivityItem final : public OVReportTransactionActivityItem {
public:
    ui::ActivityItem activityViewControllerPlaceholderItem(ui::ActivityViewController&) override;
    ui::ActivityItem activityViewControllerItemForActivityType(
        ui::ActivityViewController& controller, const std::string& activityType) override;
};

// Makes the share item of an export type: 0 CSV and 1 QIF the plain item, 3 PDF the PDF item,
// nothing for any other code. The caller then sets the file path.
class OVReportTransactionActivityItemFactory {
public:
    OVReportTransactionActivityItemFactory() = delete;
    static std::shared_ptr<OVReportTransactionActivityItem> reportTransactionActivityItemWithType(
        int64_t exportType);
};

}  // namespace orv
