#include "ui/MainComponent.h"

#include "hid/HidCtrl.h"
#include "updfile/UpdFileDiscovery.h"

MainComponent::MainComponent()
    : juce::Thread ("UpdatingThread"),
      m_updFileDirectory (updfile::updateFileDirectory())
{
    addListener (&m_stopWaker);
    m_pHidCtrl = new HidCtrl();
    m_pHidCtrl->initialize (this, 1);
}

MainComponent::~MainComponent()
{
    // Quitting through the system skips the quit sequence: the thread must
    // end before anything it uses goes away.
    if (isThreadRunning())
        stopThread (5000);
    removeListener (&m_stopWaker);
    m_pHidCtrl->finalize();
    delete m_pHidCtrl;
    m_pHidCtrl = nullptr;
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (234, 234, 234));
}

void MainComponent::resized() {}
void MainComponent::comboBoxChanged (juce::ComboBox*) {}
void MainComponent::handleAsyncUpdate() {}
