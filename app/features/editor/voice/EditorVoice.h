#pragma once

namespace orv {

// Start-up of voice entry: the class and the interface registry's "VoiceViewController", for
// the screen that offers voice entry to open. Called once by the application entry and the test
// main; again does nothing new.
class EditorVoice {
public:
    static void registerServices();
};

}  // namespace orv
