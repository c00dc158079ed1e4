/*
 * Maps a widget family and a device idiom to a fixed size and scale.
 */
#include "platform/widgetkit/WidgetFamilySize.h"

namespace wk {

std::optional<FamilySize> familySize(WidgetFamily family, fnd::UserInterfaceIdiom idiom) {
    const bool pad = idiom == fnd::UserInterfaceIdiom::Pad;
    switch (family) {
        case WidgetFamily::systemSmall:
            return pad ? FamilySize{{155, 155}, 2} : FamilySize{{170, 170}, 3};
        case WidgetFamily::systemMedium:
            return pad ? FamilySize{{342, 155}, 2} : FamilySize{{364, 170}, 3};
        // Ends in the empty result below, on which WidgetHost answers none without asking the
        // provider.
        case WidgetFamily::systemLarge:
            break;
    }
    return std::nullopt;
}

}  // namespace wk
