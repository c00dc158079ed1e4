#include "app/domain/reports/export/OVReportTransactionActivityItem.h"

#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"

namespace orv {

ui::ActivityItem OVReportTransactionActivityItem::activityViewControllerPlaceholderItem(
    ui::ActivityViewController&) {
    return ui::ActivityItem::text("");
}

ui::ActivityItem OVReportTransactionActivityItem::activityViewControllerItemForActivityType(
    ui::ActivityViewController&, const std::string&) {
    return ui::ActivityItem::fileURL(filePath_);
}

std::optional<std::string>
OVReportTransactionActivityItem::activityViewControllerSubjectForActivityType(
    ui::ActivityViewController&, const std::string& activityType) {
    if (activityType != ui::kActivityTypeMail) {
        return std::nullopt;
    }
    const std::string name =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleDisplayName").stringOr("");
    return OVStringFormat::stringWithFormat(InterfaceLanguage::localizedString("EMailReportText"),
                                            {name});
}

fnd::Data OVReportTransactionActivityItem::fileContents() const {
    auto contents = fnd::FileManager::defaultManager().contentsOfFile(filePath_);
    return contents.ok() ? contents.value() : fnd::Data();
}

ui::ActivityItem OVPDFReportTransactionActivityItem::activityViewControllerPlaceholderItem(
    ui::ActivityViewController&) {
    return ui::ActivityItem::bytes(fileContents());
}

ui::ActivityItem OVPDFReportTransactionActivityItem::activityViewControllerItemForActivityType(
    ui::ActivityViewController& controller, const std::string& activityType) {
    if (activityType == ui::kActivityTypePrint) {
        return ui::ActivityItem::bytes(fileContents());
    }
    return OVReportTransactionActivityItem::activityViewControllerItemForActivityType(controller,
                                                                                      activityType);
}

std::shared_ptr<OVReportTransactionActivityItem>
OVReportTransactionActivityItemFactory::reportTransactionActivityItemWithType(int64_t exportType) {
    switch (exportType) {
        case 0:
        case 1:
            return std::make_shared<OVReportTransactionActivityItem>();
        case 3:
            return std::make_shared<OVPDFReportTransactionActivityItem>();
        default:
            return nullptr;
    }
}

}  // namespace orv
