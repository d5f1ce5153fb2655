#include "ui/ScreenAnnouncer.h"

#include "status/UpdStatus.h"

ScreenAnnouncer::ScreenAnnouncer()
    : m_sink ([] (const juce::String& text, Priority priority) {
          juce::AccessibilityHandler::postAnnouncement (text, priority);
      })
{
}

// The language screen and the start step (no words of its own) are no stage:
// the window's opening is read by the reader itself.
ScreenAnnouncer::Stage ScreenAnnouncer::stageOf (int status)
{
    if (status == UPD_READY)
        return Stage::Versions;
    if (isTransferStatus (status))
        return Stage::Transfer;
    if (status == UPD_COMPLETE)
        return Stage::Complete;
    if (isErrorStatus (status))
        return Stage::Error;
    return Stage::None;
}

void ScreenAnnouncer::screenShown (int status, const juce::String& spoken)
{
    const Stage stage = stageOf (status);
    const bool newError = stage == Stage::Error && status != m_errorId;
    if (stage == Stage::None || (stage == m_stage && ! newError) || spoken.isEmpty())
        return;
    m_stage = stage;
    m_errorId = stage == Stage::Error ? status : 0;
    m_quartersTold = 0;
    m_sink (spoken, stage == Stage::Error ? Priority::high : Priority::medium);
}

// 25 %, 50 % and 75 %, once each; the end is told by its own screen. A jump
// over several quarters tells only the last.
void ScreenAnnouncer::progressShown (double fraction)
{
    const int quarters = juce::jlimit (0, 3, (int) (fraction * 4.0));
    if (m_stage != Stage::Transfer || quarters <= m_quartersTold)
        return;
    m_quartersTold = quarters;
    m_sink (juce::String (quarters * 25) + "%", Priority::medium);
}
