#pragma once

namespace orv {

// What the shell wires across features at start-up (orvane_startup in this folder's
// CMakeLists.txt): the features never include each other, so the shell hands one feature's
// screen or transition to another.

// The category pickers' animators and answers, the bar charts' transition, and the push and pop
// transitions of the navigation controllers the features own (the editor, the accounts tab, the
// sign-in, online banking and two-factor flows).
void registerNavigationTransitions();
// The plan editor's repetition row opens the transaction editor's periodicity list; the
// currency list's rate download shows in the shell's activity indicator; the newer sign-in
// screens link the More menu's terms and privacy pages.
void registerScreensAcrossFeatures();
// The launch makes the search data source, which from then on keeps the open profile's
// transactions in the device's search index.
void registerSearchIndexStart();
// The goal widgets: the event handler, the widgets' analytics and their links, whose actions
// reach the planner through the application delegate.
void registerGoalWidgets();

}  // namespace orv
