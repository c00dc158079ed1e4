/*
 * Turns an information state into a localization key and looks that key up in the service it is
 * given, so both functions depend on one mapping.
 */
#include "extensions/widgets/data/GoalsWidgetInfoTypeRepresenter.h"

namespace orv::widgets {

const char* GoalsWidgetInfoTypeRepresenter::textKey(InfoType type) {
    switch (type) {
        case InfoType::noGoals:
            return "WdigetNoGoalsText";
        case InfoType::selectGoal:
            return "SelectGoal";
        case InfoType::grantAccess:
            return "WdigetGrantAccessHint";
    }
    // Only a value outside the enumerators gets here.
    return "";
}

std::string GoalsWidgetInfoTypeRepresenter::text(
    InfoType type, const WKLocalizationService& localizationService) {
    return localizationService.localizedString(textKey(type));
}

}  // namespace orv::widgets
