#pragma once

#include <functional>
#include <memory>

namespace orv {

class OVViewModel;

// What the settings screen asks of libraries that come later than it: the privacy screens'
// view models and the transaction editor's image
// recompression. Each is registered by its owner's start-up function on the main thread; until
// then it is null and the row it feeds does not show (the mailing-list and recompression rows)
// or its destination gets no view model. Tests register fakes.
//
// The recompression progress screen itself comes from the kit's ControllerRegistry under
// "ImageProcessingViewController" (kImageProcessingControllerID), which the transaction editor
// registers for the application delegate as well.

struct SettingsScreenHooks {
    // A new view model of the mailing-list preferences and of the analytics switch; both
    // registered by the privacy and analytics library. The settings screen makes the
    // destination screen the model's UI delegate.
    std::function<std::shared_ptr<OVViewModel>()> makeMaillistSettingsViewModel;
    std::function<std::shared_ptr<OVViewModel>()> makeAnalyticsSettingsViewModel;
    // Whether attachment images still need recompressing (the shared image-processing
    // service's needForProcessing); registered by the transaction editor.
    std::function<bool()> needForImageProcessing;

    // Whether a user is signed in with a verified e-mail address: the cloud service's account
    // session the shell's badges read (BadgeHooks::accountSession), registered once by the
    // sign-in and account session library.
    bool hasVerifiedUser() const;
    // Whether the image service is registered and says images still need recompressing.
    bool imagesNeedProcessing() const;

    // Registration happens at start-up on the main thread, before the first screen.
    static SettingsScreenHooks& shared();
    // Forgets every registration (between tests).
    static void reset();
};

}  // namespace orv
