#include "ui/foundation/KeysBack.h"

namespace ui
{
void giveKeysBack (juce::Component* control, juce::Component& fallback)
{
    juce::Component::SafePointer<juce::Component> wanted (control), instead (&fallback);
    juce::MessageManager::callAsync ([wanted, instead] {
        auto* target = wanted != nullptr && wanted->isShowing() ? wanted.getComponent() : instead.getComponent();
        if (target == nullptr || ! target->isShowing())
            return;
        auto* window = target->getTopLevelComponent();
        // What the closed window covered is drawn anew, also round a window
        // that followed it.
        window->repaint();
        auto* peer = window->getPeer();
        if (peer == nullptr || juce::Component::getCurrentlyModalComponent() != nullptr)
            return;
        peer->toFront (true);
        target->grabKeyboardFocus();
        // The window system's news of the focus leaving the window and coming
        // back can still be on its way, and when it comes, the framework
        // hands the focus to the control it last saw there as the window lost
        // it, which may be long before: let that be this one.
        if (target->hasKeyboardFocus (false))
        {
            peer->handleFocusLoss();
            peer->handleFocusGain();
        }
    });
}
} // namespace ui
