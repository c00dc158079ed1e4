#pragma once

#include <memory>
#include <optional>

#include "app/shared/goals/GoalWidgetModel.h"
#include "extensions/widgets/data/InfoType.h"
#include "extensions/widgets/data/WKColorFactory.h"
#include "extensions/widgets/data/WKLocalizationService.h"
#include "platform/foundation/Date.h"

namespace orv::widgets {

class GoalsWidgetDataProvider;

// One timeline entry of the goal widget: the goal to show or, without one, the information
// state (neither: the placeholder look), with the suite's reader, the theme's palette and the
// language's texts the views need. Made whole and never changed; copies share the reader and
// the texts' bundle.
class GoalsEntry {
public:
    GoalsEntry(fnd::Date date, std::optional<GoalWidgetModel> goalModel,
               std::shared_ptr<GoalsWidgetDataProvider> dataProvider,
               std::optional<InfoType> infoType, WKColorFactory colorFactory,
               WKLocalizationService localizationService)
        : date_(date),
          goalModel_(std::move(goalModel)),
          dataProvider_(std::move(dataProvider)),
          infoType_(infoType),
          colorFactory_(colorFactory),
          localizationService_(std::move(localizationService)) {}

    fnd::Date date() const { return date_; }
    const std::optional<GoalWidgetModel>& goalModel() const { return goalModel_; }
    const std::shared_ptr<GoalsWidgetDataProvider>& dataProvider() const { return dataProvider_; }
    const std::optional<InfoType>& infoType() const { return infoType_; }
    const WKColorFactory& colorFactory() const { return colorFactory_; }
    const WKLocalizationService& localizationService() const { return localizationService_; }

private:
    fnd::Date date_;
    std::optional<GoalWidgetModel> goalModel_;
    std::shared_ptr<GoalsWidgetDataProvider> dataProvider_;
    std::optional<InfoType> infoType_;
    WKColorFactory colorFactory_;
    WKLocalizationService localizationService_;
};

}  // namespace orv::widgets
