#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ReportBuffer.h"
#include "ui/AccessibleControls.h"
#include "ui/AlineButton.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/ScreenAnnouncer.h"
#include "ui/ScreenText.h"
#include "status/UpdStatus.h"
#include "hid/HidHandler.h"
#include "hid/HidPlatform.h"
#include "updfile/UpdImage.h"

#include <atomic>
#include <functional>

class HidCtrl;

// The window's content and the host of the update engine: the same object is
// the update thread, the device link's handler and the listener of its
// controls. Its operations live in the room of their concern, each in a file
// named MainComponent<Concern>.cpp (engine/, updfile/, ui/); the class is
// declared only here.
class MainComponent : public juce::Component,
                      public juce::AsyncUpdater,
                      public juce::Thread,
                      public HidHandler,
                      public juce::ComboBox::Listener,
                      public juce::Button::Listener
{
public:
    // A location ("1-2.3") binds the component to the controller plugged in
    // there (a host serving several controllers); the window, with none,
    // adopts as the device link finds.
    explicit MainComponent (const std::string& adoptLocation = {});
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // The window's tree holds the screen's lines and controls; this
    // component itself, their mere container, is not in it.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void run() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack (int) override;

    void QuitSequence();

    // How long a stop waits for the update thread to end by itself: longer
    // than a send that waits for its transfer, and the pause between polls.
    static constexpr int kThreadStopMs = kHidLongestSendMs + 2000;

    // Told on the message thread when the transfer starts (Start pressed)
    // and when it has ended (completed, failed, stopped): the window keeps
    // the machine awake and the session from ending meanwhile. A host
    // without a window sets nothing.
    std::function<void (bool underWay)> onTransferChange;

    // Hands the keyboard focus to the button the current screen offers, when
    // the window is the active one. The window calls it when it gains the
    // focus itself, as JUCE arranges when the window becomes active.
    void FocusScreenButton() { PlaceFocus (m_status.load()); }

    // Status screens (ui/MainComponentScreens.cpp)
    void UpdateDrawing();
    // Runs on the message thread once for each error ID a screen comes to
    // show (the window writes its failure report there); unset, nothing.
    std::function<void (int errorId)> m_onErrorShown;

    // Update file (updfile/MainComponentUpdFile.cpp)
    void CheckUpdFile();
    static int ParseUpdFile (const juce::File& file, int expectedSize, unsigned int* date, juce::String& version,
                             juce::MemoryBlock* validBytes = nullptr, const updfile::KeyRing& keys = updfile::builtInKeys(),
                             updfile::SignatureVerdict* signature = nullptr);
    static bool CheckSysVer (juce::String& version);
    static unsigned short CalcCRC (const unsigned char* data, long length);

private:
    friend class MainComponentProbe; // white-box access for the tests
    friend class UpdateHost;         // drives the engine without a window (engine/UpdateHost.h)

    // How a step of the update thread leaves its cycle.
    enum class Exit { NextCycle, End, Complete, Settle };

    // Asks the update thread to end and waits until it has: never kills it.
    void StopUpdateThread();

    // Where the update thread stands in the images; written only by it. The
    // block offset is also read by a host that reports the current block.
    struct RunCursor
    {
        int updKind = 0;
        juce::int64 alreadySentDataSize = 0;
        std::atomic<int> readOffset { 0 };
    };

    // Wakes a waiting exchange whenever the thread is asked to stop, so that
    // no stop request ever has to wait out the answer time-out.
    struct StopWaker : juce::Thread::Listener
    {
        explicit StopWaker (juce::WaitableEvent& e) : event (e) {}
        void exitSignalSent() override { event.signal(); }
        juce::WaitableEvent& event;
    };

    // Update file (updfile/)
    void CheckUpdFileIn (const juce::File& directory);
    void ApplyUpdFile (const juce::File& chosen);
    void NoteUpdFileInTrace (const juce::File& chosen) const;

    // Exchange and device checks (engine/MainComponentExchange.cpp)
    bool SendDataAndWaitResponse();
    void CheckAnswer();
    bool CheckDeviceMode();
    bool CheckDeviceVersion();

    // Update sequence (engine/MainComponentUpdateSequence.cpp)
    void StartDeviceChecks();
    Exit RunStep (int& pause);
    bool FinishCycle (Exit exit);
    Exit Settle() const;
    Exit Set (int status, Exit then);
    Exit SetNoAnswer();
    Exit StepCheckDevice();
    Exit StepUpdateStart();
    Exit StepBlockBegin();
    Exit StepBlockData();
    bool SendBlockPieces (const std::uint8_t* bytes, size_t length, std::uint8_t cmd);
    bool ExchangePiece();
    Exit StepBlockSum (int& pause);
    Exit StepBlockPoll (int& pause);
    void MoveToNextBlock();
    void SendEndOfUpdate();
    void RequestRedraw();

    // User actions (ui/MainComponentActions.cpp)
    void MainButtonClicked();

    // Screens (ui/MainComponentScreens.cpp)
    struct ScreenKey
    {
        int status = -1, langId = -1, curUpdKind = -1, updFileValid = -1;
        bool mainFwIncluded = false, inWindow = false;
        bool operator== (const ScreenKey& o) const
        {
            return status == o.status && langId == o.langId && curUpdKind == o.curUpdKind
                && updFileValid == o.updFileValid && mainFwIncluded == o.mainFwIncluded && inWindow == o.inWindow;
        }
    };
    ScreenKey CurrentScreenKey (int status) const;

    // The bar reads a plain double on the message thread; this copies the
    // update thread's progress into it while the bar is shown.
    struct ProgressFollower : juce::Timer
    {
        explicit ProgressFollower (MainComponent& o) : owner (o) {}
        void timerCallback() override
        {
            owner.m_progressShown = owner.m_progress.load();
            owner.m_announcer.progressShown (owner.m_progressShown);
        }
        MainComponent& owner;
    };

    // What the update thread last asked to be drawn: a request for the same
    // screen again is not posted.
    struct RedrawRequest
    {
        int status = -1, curUpdKind = -1;
        bool mainFwIncluded = false;
        bool operator== (const RedrawRequest& o) const
        {
            return status == o.status && curUpdKind == o.curUpdKind && mainFwIncluded == o.mainFwIncluded;
        }
    };
    ScreenFacts CurrentScreenFacts (int status) const;
    void AddScreenText (const ScreenText& text, const juce::String& fontName);
    void AddHeadedText (const juce::String& heading, const juce::String& body, bool replaceZero,
                        const juce::String& fontName, juce::Rectangle<int> area);
    void AddTextBlock (const juce::String& text, const juce::String& fontName, bool bold, juce::Rectangle<int> area);
    int SecondBlockY (bool replaceZero) const;
    void AddLineBoxes (int firstGlyph);

    // The screen as a screen reader finds it (ui/MainComponentAccessibility.cpp)
    void SetFocusOrder();
    void UpdateSpokenLines (const ScreenText& text);
    void PlaceSpokenLine (int index, const juce::String& line, juce::Rectangle<int> box);
    void UpdateAccessibleTitles (const juce::String& windowTitle);
    void AnnounceScreen (int status, const ScreenText& text);
    void MakeControls();
    void DeleteControls();
    void ShowLanguageChoice (bool shown);
    void ShowProgress (bool shown);
    void SetButtons (int status);
    void TellErrorShown (int status);
    void PlaceButtons();
    void PlaceFocus (int status);
    juce::Component* ScreenButtonToFocus (int status) const;

    juce::GlyphArrangement m_glyphs;
    LangLookAndFeel m_langLookAndFeel;
    LanguageBox* m_pLangComboBox = nullptr;
    ProgressLookAndFeel* m_pProgressLookAndFeel = nullptr;
    std::atomic<double> m_progress { 0.0 };  // written by the update thread
    double m_progressShown = 0.0;             // its copy on the message thread, read by the bar
    PercentBar* m_pProgressBar = nullptr;
    AlineButton* m_pOkButton = nullptr;
    AlineButton* m_pCancelButton = nullptr;
    juce::CriticalSection m_lock;
    juce::WaitableEvent m_responseEvent { false };
    UpdImage m_updImage[3];
    // The update file as it was validated. The images are sent from this
    // copy, never read from the disk again: a file replaced, rewritten or
    // deleted during the transfer cannot mix unvalidated bytes into the
    // controller. Written before the update thread starts, then only read.
    juce::MemoryBlock m_updFileData;
    juce::int64 m_totalSize = 0;
    StatusCell m_status { UPD_IDLE };
    juce::int32 m_updFileValid = 0;
    juce::uint32 m_fileDate = 0;
    juce::uint32 m_deviceDate = 0; // the controller's date stamp, once its version query passed
    juce::String m_fileVersion, m_deviceVersion;
    juce::uint32 m_blockSum = 0;
    HidCtrl* m_pHidCtrl = nullptr;
    unsigned char m_sendBuf[64] = {};
    ReportBuffer m_recvBuf;
    std::atomic<int> m_curUpdKind { 0 };
    std::atomic<bool> m_mainFwIncluded { false };
    bool m_updateStarted = false;
    bool m_transferTold = false; // onTransferChange last told true
    void TellTransfer (bool underWay);
    bool m_exchangePause = false;

    RunCursor m_run;
    ScreenKey m_screenShown;          // what the window shows now
    RedrawRequest m_lastRedrawRequest; // update thread only
    ProgressFollower m_progressFollower { *this };
    juce::File m_updFileDirectory;   // beside the executable; tests point it elsewhere
    juce::File m_updFileGiven;       // named by a host; validated instead of the directory's choice
    updfile::KeyRing m_updateKeys = updfile::builtInKeys(); // the maker's; tests bring their own
    updfile::SignatureVerdict m_fileSignature;              // of the file checked, for a host to tell
    // Set by a host before the thread starts: step 0 asks the controller
    // only who it is (mode, version, date stamp) and the thread ends.
    bool m_deviceQueryOnly = false;
    int m_errorTold = 0; // the error ID m_onErrorShown last ran for
    StopWaker m_stopWaker { m_responseEvent };
    // The screen's text for screen readers: a line each, where it is drawn.
    juce::OwnedArray<SpokenLine> m_spokenLines;
    juce::Array<juce::Rectangle<int>> m_lineBoxes; // of the lines laid out, in order
    ScreenAnnouncer m_announcer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
