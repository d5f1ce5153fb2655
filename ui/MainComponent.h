#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/UpdStatus.h"
#include "hid/HidHandler.h"
#include "updfile/UpdImage.h"

// The window's content and the host of the update engine: the same object is
// the update thread, the device link's handler and the listener of its
// controls. Its operations live in the room of their concern (engine/,
// updfile/, ui/); the class is declared only here.
class MainComponent : public juce::Component,
                      public juce::AsyncUpdater,
                      public juce::Thread,
                      public HidHandler,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void run() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack (int) override;

    // Update file (updfile/MainComponentUpdFile.cpp)
    void CheckUpdFile();
    static int ParseUpdFile (const juce::File& file, int expectedSize, unsigned int* date, juce::String& version);
    static bool CheckSysVer (juce::String& version);
    static unsigned short CalcCRC (const unsigned char* data, long length);

private:
    friend class MainComponentProbe; // white-box access for the tests

    void CheckUpdFileIn (const juce::File& directory);

    UpdImage m_updImage[3];
    StatusCell m_status { UPD_IDLE };
    juce::int32 m_updFileValid = 0;
    juce::uint32 m_fileDate = 0;
    juce::String m_fileVersion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
