#pragma once

namespace orv {

// Start-up of the image recompression: the screen's class and the interface registry's
// "ImageProcessingViewController", the application delegate's check
// (NavigationServices::checkNeedForImageProcessing) and the settings row's question
// (SettingsScreenHooks::needForImageProcessing), all answered by the shared service.
class EditorImages {
public:
    static void registerServices();
};

}  // namespace orv
