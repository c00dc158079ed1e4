/*
 * Makes the voice screen available by name, putting its class in the class registry and a factory
 * for new instances in the controller registry.
 */
#include "app/features/editor/voice/EditorVoice.h"

#include "app/features/editor/voice/VoiceViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

void EditorVoice::registerServices() {
    // The lookup keeps a repeated call from registering the class twice.
    if (!fnd::ClassRegistry::shared().classNamed(VoiceViewController::kClassName)) {
        ui::registerClass<VoiceViewController, ui::ViewController>(VoiceViewController::kClassName);
    }
    ControllerRegistry::add(VoiceViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::create<VoiceViewController>());
    });
}

}  // namespace orv
