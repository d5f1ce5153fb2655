// What the two buttons do, and how the application ends.
#include "ui/MainComponent.h"

#include "hid/HidCtrl.h"

#include <utility>

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == m_pOkButton)
        MainButtonClicked();
    else if (button == m_pCancelButton)
        QuitSequence();
}

void MainComponent::MainButtonClicked()
{
    const int status = m_status.load();
    if (status == UPD_IDLE)
    {
        // The status stays 0 while the thread checks the device: a second
        // click then must not check the file again under the thread's feet.
        if (isThreadRunning())
            return;
        CheckUpdFile();
        if (! isFileError (m_status.load()))
            StartDeviceChecks();
        UpdateDrawing();
        return;
    }
    if (status == UPD_READY)
    {
        m_updateStarted = true;
        int expected = UPD_READY; // a removal may have come first
        if (m_status.compare_exchange_strong (expected, UPD_START))
            TellTransfer (true);
        return;
    }
    if (! m_updateStarted)
        QuitSequence();
}

void MainComponent::QuitSequence()
{
    m_recvBuf.clear();
    m_responseEvent.signal();
    if (isThreadRunning())
        StopUpdateThread();
    TellTransfer (false);
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void MainComponent::TellTransfer (bool underWay)
{
    if (underWay == std::exchange (m_transferTold, underWay))
        return;
    if (onTransferChange)
        onTransferChange (underWay);
}
