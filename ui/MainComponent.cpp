// Construction, layout, painting and destruction of the main component.
#include "ui/MainComponent.h"

#include "hid/HidCtrl.h"
#include "hid/MakerIds.h"
#include "lang/TxtLoader.h"
#include "updfile/UpdFileDiscovery.h"

#include <BinaryData.h>

namespace
{
const juce::Colour kBackground (234, 234, 234);

AlineButton* makeButton (const juce::String& text, MainComponent& owner)
{
    auto* button = new AlineButton (text);
    owner.addAndMakeVisible (button);
    button->addListener (&owner);
    button->setStyle (juce::Font::bold);
    button->setColour (juce::TextButton::buttonColourId, kBackground);
    button->setColour (juce::TextButton::buttonOnColourId, kBackground);
    return button;
}

// The languages the text file enables, the current one chosen. Out of the
// focus order: Return must reach the main button.
LanguageBox* makeLanguageBox (MainComponent& owner, juce::LookAndFeel& lookAndFeel)
{
    auto* box = new LanguageBox ("langs");
    owner.addAndMakeVisible (box);
    box->setLookAndFeel (&lookAndFeel);
    box->addListener (&owner);
    box->setWantsKeyboardFocus (false);
    auto* loader = TxtLoader::getInstance();
    for (int i = 0; i < LANG_MAX; ++i)
        if (loader->m_langEnable[i])
            box->addItem (loader->getLang ((LangIdTable_t) i), i + 1);
    box->setSelectedId (loader->m_langId + 1, juce::sendNotificationAsync);
    return box;
}

PercentBar* makeProgressBar (MainComponent& owner, double& progress, juce::LookAndFeel& lookAndFeel)
{
    auto* bar = new PercentBar (progress);
    owner.addAndMakeVisible (bar);
    bar->setLookAndFeel (&lookAndFeel);
    bar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (8, 8, 8));
    return bar;
}
}

MainComponent::MainComponent (const std::string& adoptLocation)
    : juce::Thread ("UpdatingThread"),
      m_updFileDirectory (updfile::updateFileDirectory())
{
    addListener (&m_stopWaker);
    TxtLoader::createInstance();
    // Naming the default typeface also empties JUCE's typeface cache, which
    // may hold typefaces found before, under JUCE's own look-and-feel.
    m_langLookAndFeel.setDefaultSansSerifTypefaceName (StrRes::defaultTypeface());
    juce::LookAndFeel::setDefaultLookAndFeel (&m_langLookAndFeel);
    MakeControls();

    m_pHidCtrl = new HidCtrl();
    m_pHidCtrl->initialize (this, kQdxVemo4DeviceType, adoptLocation);
    // A pause after every exchange for Mac OS X 10.6 and older, the systems
    // that needed it: the test is never true on Linux or Windows.
    m_exchangePause = juce::SystemStats::getOperatingSystemType() <= 0x106;
}

MainComponent::~MainComponent()
{
    // Quitting through the system skips the quit sequence: the thread must
    // end before anything it uses goes away.
    if (isThreadRunning())
        StopUpdateThread();
    removeListener (&m_stopWaker);
    cancelPendingUpdate();
    DeleteControls();

    m_pHidCtrl->finalize();
    delete m_pHidCtrl;
    m_pHidCtrl = nullptr;
    TxtLoader::releaseInstance();
    // The default look-and-feel must not outlive its member object.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &m_langLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The language choice, the progress bar and the two buttons.
void MainComponent::MakeControls()
{
    m_pLangComboBox = makeLanguageBox (*this, m_langLookAndFeel);
    m_pProgressLookAndFeel = new ProgressLookAndFeel();
    m_pProgressBar = makeProgressBar (*this, m_progressShown, *m_pProgressLookAndFeel);

    m_pOkButton = makeButton ("OK", *this);
    m_pCancelButton = makeButton ("Cancel", *this);
    SetFocusOrder();
}

// The progress bar goes before the look-and-feel it draws with.
void MainComponent::DeleteControls()
{
    delete m_pLangComboBox;
    m_pLangComboBox = nullptr;
    delete m_pProgressBar;
    m_pProgressBar = nullptr;
    delete m_pOkButton;
    m_pOkButton = nullptr;
    delete m_pCancelButton;
    m_pCancelButton = nullptr;
    delete m_pProgressLookAndFeel;
    m_pProgressLookAndFeel = nullptr;
}

void MainComponent::resized()
{
    UpdateDrawing();
    const int w = getWidth(), h = getHeight();
    m_pLangComboBox->setBounds (20, h - 80, w - 40, 20);
    m_pProgressBar->setBounds (20, h - 80, w - 40, 20);
    PlaceButtons();
}

// The main button at the right with the second beside it, or the second alone
// at the right.
void MainComponent::PlaceButtons()
{
    const int w = getWidth(), h = getHeight();
    if (m_pOkButton->isVisible())
    {
        m_pOkButton->setBounds (w - 120, h - 40, 100, 20);
        m_pCancelButton->setBounds (w - 230, h - 40, 100, 20);
    }
    else
        m_pCancelButton->setBounds (w - 120, h - 40, 100, 20);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (kBackground);
    const int status = m_status.load();
    if (isErrorStatus (status))
    {
        const auto icon = juce::ImageCache::getFromMemory (BinaryData::warning_png, BinaryData::warning_pngSize);
        if (icon.isValid())
            g.drawImage (icon, 20, 15, 64, 64, 0, 0, icon.getWidth(), icon.getHeight(), false);
    }
    g.setColour (juce::Colours::black);
    m_glyphs.draw (g);
    PlaceFocus (status);
}

// Return acts on the focused button: the main button on the first two
// screens, the second (which quits) on the final and error screens.
void MainComponent::PlaceFocus (int status)
{
    juce::Component* wanted = ScreenButtonToFocus (status);
    // Only inside the active window: grabbing the focus otherwise would pull
    // the desktop's focus away from another application at every repaint.
    // Asked only when a grab is due: the question waits for the X server,
    // and this runs at every paint.
    auto* peer = getPeer();
    if (wanted == nullptr || peer == nullptr || ! peer->isFocused())
        return;
    wanted->grabKeyboardFocus();
}

// The button that must take the focus now; null when the focus already sits
// where Return acts as this screen wants (or the screen offers no button).
juce::Component* MainComponent::ScreenButtonToFocus (int status) const
{
    auto focused = [] (juce::Component* c) { return c->hasKeyboardFocus (true); };
    if (status == UPD_IDLE)
        return focused (m_pLangComboBox) || focused (m_pOkButton) || focused (m_pCancelButton) ? nullptr : m_pOkButton;
    if (status == UPD_READY)
        return focused (m_pOkButton) || focused (m_pCancelButton) ? nullptr : m_pOkButton;
    if (status == UPD_COMPLETE || isErrorStatus (status))
        return focused (m_pCancelButton) ? nullptr : m_pCancelButton;
    return nullptr;
}
