#pragma once

#include <string>

#include "extensions/widgets/data/InfoType.h"
#include "extensions/widgets/data/WKLocalizationService.h"

namespace orv::widgets {

// The text an information state shows, in the widgets' language.
class GoalsWidgetInfoTypeRepresenter {
public:
    // "WdigetNoGoalsText", "SelectGoal", "WdigetGrantAccessHint".
    static const char* textKey(InfoType type);
    // The state's text from the service's bundle; its key when the service has none.
    static std::string text(InfoType type, const WKLocalizationService& localizationService);
};

}  // namespace orv::widgets
