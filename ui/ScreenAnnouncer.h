#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What a screen reader is told without being asked: the screen's words when
// the update reaches a stage of its own (the versions, the transfer, the
// end, an error, which goes before anything else in line), and during the
// transfer its percentage at each quarter passed. Everything else the
// reader finds in the window's tree; the bar's every move is not spoken.
// Message thread only.
class ScreenAnnouncer
{
public:
    using Priority = juce::AccessibilityHandler::AnnouncementPriority;
    using Sink = std::function<void (const juce::String& text, Priority)>;

    // By default the system's screen reader hears it (JUCE's announcement;
    // nothing where JUCE has no bridge to a reader).
    ScreenAnnouncer();

    void setSink (Sink sink) { m_sink = std::move (sink); }

    // The screen of `status` is shown, with these words.
    void screenShown (int status, const juce::String& spoken);
    // The bar shows this fraction of the transfer.
    void progressShown (double fraction);

private:
    enum class Stage { None, Versions, Transfer, Complete, Error };
    static Stage stageOf (int status);

    Sink m_sink;
    Stage m_stage = Stage::None;
    int m_errorId = 0;
    int m_quartersTold = 0;
};
