/*
 * Fills the class registry with the types of the views layer, each paired with its superclass, so
 * that a class can be found by name before an object of it exists. One function does this inside a
 * single std::call_once, and later calls return without registering again. An entry either passes
 * a name explicitly or leaves the name to registerClass; explicit names serve where the
 * application already uses the plain one.
 */
#include "platform/ui/UIClasses.h"

#include <mutex>

#include "platform/ui/ClassRegistration.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/FloatingLabelTextView.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerTransitioning.h"
#include "platform/ui/Window.h"

namespace ui {

void registerClasses() {
    // A function-local static is initialised in a thread-safe way and outlives the call, so the
    // flag covers the whole process.
    static std::once_flag once;
    // Threads that arrive during the first run block here until it has finished, so on return they
    // can rely on the full list. Should a registration throw, the flag stays unset and the next
    // call starts the list over. Nothing run from inside this lambda may call registerClasses()
    // again: re-entering the same flag deadlocks.
    std::call_once(once, [] {
        // "UIObject": the plain name belongs to the application's record root.
        registerClass<Object, fnd::Object>("UIObject");
        // Entries do not run from base to derived: this one names View as its superclass, which is
        // registered further down. A new line thus need not come after that of its superclass.
        registerClass<ActivityIndicatorView, View>();
        registerClass<Application, Responder>();
        // "UIBarButtonItem": "BarButtonItem" names the application's appearance values of
        // the views that show bar items.
        registerClass<BarButtonItem, Object>("UIBarButtonItem");
        // The item itself is an Object, while this entry is a view in the Button branch; the two
        // are not related by inheritance.
        registerClass<BarButtonItemView, Button>();
        registerClass<Button, Control>();
        registerClass<CollectionReusableView, View>();
        registerClass<CollectionView, ScrollView>();
        // One link per line: the chain recorded for a cell is CollectionViewCell,
        // CollectionReusableView, View, Responder, Object.
        registerClass<CollectionViewCell, CollectionReusableView>();
        registerClass<CollectionViewFlowLayout, CollectionViewLayout>();
        registerClass<CollectionViewLayout, Object>();
        registerClass<Control, View>();
        registerClass<DatePicker, Control>();
        registerClass<GestureRecognizer, Object>();
        registerClass<HeaderFooterView, View>();
        registerClass<ContextualAction, Object>();
        registerClass<ImageView, View>();
        registerClass<Label, View>();
        registerClass<Layer, Object>();
        registerClass<LayoutConstraint, Object>();
        registerClass<LayoutGuide, Object>();
        registerClass<LongPressGestureRecognizer, GestureRecognizer>();
        registerClass<PageControl, Control>();
        registerClass<PanGestureRecognizer, GestureRecognizer>();
        // Sits directly below View although DatePicker is a Control: the second argument follows
        // the class's own base, not that of a similar class.
        registerClass<PickerView, View>();
        registerClass<Screen, Object>();
        // The direct superclass is given, not the root of the branch: GestureRecognizer is reached
        // through PanGestureRecognizer.
        registerClass<ScreenEdgePanGestureRecognizer, PanGestureRecognizer>();
        registerClass<ScrollView, View>();
        registerClass<SearchBar, View>();
        registerClass<SegmentedControl, Control>();
        registerClass<ShapeLayer, Layer>();
        registerClass<StackView, View>();
        registerClass<Switch, Control>();
        registerClass<SwipeActionsConfiguration, Object>();
        registerClass<TableView, ScrollView>();
        registerClass<TableViewCell, View>();
        registerClass<TapGestureRecognizer, GestureRecognizer>();
        // TextField belongs to the Control branch and TextView to the ScrollView branch, so they
        // and their floating-label variants have no common base closer than View.
        registerClass<TextField, Control>();
        registerClass<TextLayer, Layer>();
        registerClass<TextView, ScrollView>();
        registerClass<FloatingLabelTextField, TextField>();
        registerClass<GradientLayer, Layer>();
        registerClass<FloatingLabelTextView, TextView>();
        registerClass<Touch, Object>();
        registerClass<Responder, Object>();
        // This line and the one for Responder join the view entries to Object; without them those
        // entries would name a superclass that has no entry itself.
        registerClass<View, Responder>();
        registerClass<Window, View>();

        // Controllers and what they show. "UIViewController",
        // "UITabBarController" and "UITabBarItem": the plain names belong to
        // the application's own classes (its themes reach tab bar items as
        // views by that name).
        registerClass<ViewController, Responder>("UIViewController");
        registerClass<NavigationController, ViewController>();
        // Two steps below ViewController, so a picker also counts as a NavigationController.
        registerClass<ImagePickerController, NavigationController>();
        registerClass<TabBarController, ViewController>("UITabBarController");
        registerClass<PageViewController, ViewController>();
        registerClass<AlertController, ViewController>();
        registerClass<AlertAction, Object>();
        registerClass<AlertView, View>();
        registerClass<NavigationBar, View>();
        registerClass<Toolbar, View>();
        registerClass<NavigationItem, Object>();
        registerClass<NavigationLayoutView, View>();
        registerClass<NavigationTransitionView, View>();
        registerClass<TabBar, View>();
        registerClass<TabBarButton, View>();
        registerClass<TabBarItem, Object>("UITabBarItem");
        registerClass<TabBarLayoutView, View>();
        // Presentation controllers descend from Object directly, so despite the name they are
        // neither view controllers nor responders.
        registerClass<PresentationController, Object>();
        registerClass<PopoverPresentationController, PresentationController>();
        registerClass<PopoverDimmingView, View>();
        registerClass<PopoverView, View>();
        registerClass<TransitionView, View>();
        registerClass<TransitionContext, Object>();
        registerClass<TransitionCoordinator, Object>();
        registerClass<PercentDrivenInteractiveTransition, Object>();
        registerClass<PreviewingContext, Object>();
        registerClass<PreviewAction, Object>();
        registerClass<StoryboardSegue, Object>();
    });
}

}  // namespace ui
