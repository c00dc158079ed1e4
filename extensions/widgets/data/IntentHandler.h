#pragma once

#include "extensions/widgets/data/SelectGoalIntentHandling.h"

namespace orv::widgets {

// The intents extension's principal object: it answers the goal-selection intent itself and
// lists the goals the application last handed over, while the widgets may show that profile.
class IntentHandler : public SelectGoalIntentHandling {
public:
    // The handler of any intent the system asks about: this one.
    SelectGoalIntentHandling& handlerForIntent() { return *this; }

    // Answers once, at once, on the calling thread: no collection and no error when there are
    // no goals or the widgets may not show the first goal's profile; otherwise one untitled
    // section of every goal in the application's order.
    void provideGoalOptionsCollection(const SelectGoalIntent& intent,
                                      const OptionsCompletion& completion) override;
};

}  // namespace orv::widgets
