/*
 * Gives screen readers three controls: SpokenLine is static text whose title is what the reader
 * says and which announces each new title, LanguageBox reads as a combo box that opens its popup
 * on request and reports the shown choice, and PercentBar reads as a progress bar with a read-only
 * value from 0 to 100. Each class builds its own AccessibilityHandler on demand, and
 * notifyTitleChanged is the shared way to send the title event to a handler that exists.
 */
#include "ui/AccessibleControls.h"

namespace
{
using juce::AccessibilityActions;
using juce::AccessibilityActionType;
using juce::AccessibilityHandler;
using juce::AccessibilityRole;

// Read-only: a reader that tries to set the value changes nothing, and what it reads is the text
// the box shows at that moment.
class LanguageValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit LanguageValue (juce::ComboBox& b) : box (b) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return box.getText(); }
    void setValueAsString (const juce::String&) override {}

private:
    juce::ComboBox& box;
};

// Opened, as JUCE's combo box is, by a reader's "press" or "expand".
class LanguageBoxHandler : public AccessibilityHandler
{
public:
    // Both the reader's press and its show-menu action open the popup, so either gesture reaches
    // the list.
    explicit LanguageBoxHandler (juce::ComboBox& b)
        : AccessibilityHandler (b, AccessibilityRole::comboBox,
                                AccessibilityActions()
                                    .addAction (AccessibilityActionType::press, [&b] { b.showPopup(); })
                                    .addAction (AccessibilityActionType::showMenu, [&b] { b.showPopup(); }),
                                { std::make_unique<LanguageValue> (b) }),
          box (b)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // Always expandable, and expanded only while the popup is open, so the reader can say
        // whether the list is showing.
        auto state = AccessibilityHandler::getCurrentState().withExpandable();
        return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

private:
    juce::ComboBox& box;
};

// Reads the bar's rounded percent: a bar at 42 reads 42 as a number and "42%" as text, in steps of
// 1 between 0 and 100.
class PercentValue : public juce::AccessibilityValueInterface
{
public:
    explicit PercentValue (const PercentBar& b) : bar (b) {}
    bool isReadOnly() const override { return true; }
    double getCurrentValue() const override { return bar.percent(); }
    juce::String getCurrentValueAsString() const override { return juce::String (bar.percent()) + "%"; }
    void setValue (double) override {}
    void setValueAsString (const juce::String&) override {}
    AccessibleValueRange getRange() const override { return { { 0.0, 100.0 }, 1.0 }; }

private:
    const PercentBar& bar;
};
} // namespace

SpokenLine::SpokenLine()
{
    // Neither the line nor any child takes mouse clicks; it exists only to be read.
    setInterceptsMouseClicks (false, false);
}

void SpokenLine::setLine (const juce::String& text)
{
    // The same text again sends no event, so repeating a line does not make the reader speak it
    // twice.
    if (text == getTitle())
        return;
    setTitle (text);
    notifyTitleChanged (*this);
}

std::unique_ptr<AccessibilityHandler> SpokenLine::createAccessibilityHandler()
{
    return std::make_unique<AccessibilityHandler> (*this, AccessibilityRole::staticText);
}

std::unique_ptr<AccessibilityHandler> LanguageBox::createAccessibilityHandler()
{
    return std::make_unique<LanguageBoxHandler> (*this);
}

// As the bar paints it: rounded, and nothing outside 0 to 100.
int PercentBar::percent() const
{
    // For example, a progress of 0.456 gives 45.6 and so 46; 1.2 gives 120, held at 100; any
    // negative progress gives 0.
    return juce::jlimit (0, 100, juce::roundToInt (m_progress * 100.0));
}

std::unique_ptr<AccessibilityHandler> PercentBar::createAccessibilityHandler()
{
    return std::make_unique<AccessibilityHandler> (*this, AccessibilityRole::progressBar, AccessibilityActions(),
                                                   AccessibilityHandler::Interfaces { std::make_unique<PercentValue> (*this) });
}

void notifyTitleChanged (juce::Component& component)
{
    // A component whose handler has not been made yet gets no event.
    if (auto* handler = component.getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
}
