// A key press that Xlib has read into its queue outside JUCE's dispatch waits
// there until some later event arrives. The fixture makes that happen on
// purpose: it sends its own window a Return press and release, then waits for
// a reply from the server, as any focus query does; the two events come in
// before the reply and stay in Xlib's queue with the socket drained.
#include <gtest/gtest.h> // before Xlib's macros

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/linux/XQueueWatch.h"
#include "engine/MessagePump.h"
#include "support/StandaloneApp.h"

namespace
{
constexpr int kXKeyPress = 2; // X.h's KeyPress, whose name JUCE's headers take back

struct KeyTarget : juce::Component
{
    int returns = 0;
    int paints = 0;
    void paint (juce::Graphics&) override { ++paints; }
    bool keyPressed (const juce::KeyPress& key) override
    {
        returns += key.isKeyCode (juce::KeyPress::returnKey) ? 1 : 0;
        return true;
    }
};
} // namespace

class XQueueWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (kActAsStandaloneApp);
        target.setSize (200, 100);
        target.setWantsKeyboardFocus (true);
        target.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        target.setVisible (true);
        ASSERT_NE (target.getPeer(), nullptr);
        // The window's own events settle: its first paint (whose completion
        // the server announces with an event of its own) and a quiet moment
        // after it, however slow the machine. A later event of the window's
        // would dispatch a stranded press as well.
        ASSERT_TRUE (pumpUntil ([this] { return target.paints > 0; }, 10000));
        pumpUntil ([] { return false; }, 500);
    }

    void TearDown() override { target.removeFromDesktop(); }

    // Return pressed and released, read into Xlib's queue by a round trip.
    void strandReturn()
    {
        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XEvent key {};
        key.xkey.display = display;
        key.xkey.window = (::Window) target.getPeer()->getNativeHandle();
        key.xkey.root = x->xRootWindow (display, x->xDefaultScreen (display));
        key.xkey.keycode = x->xKeysymToKeycode (display, XK_Return);
        key.xkey.same_screen = True;
        for (int type : { kXKeyPress, KeyRelease })
        {
            key.type = type;
            x->xSendEvent (display, key.xkey.window, False, NoEventMask, &key);
        }
        x->xSync (display, False);
    }

    int queued() const
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
    }

    KeyTarget target;
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
};

// The trap itself: with nothing else happening, the press is never dispatched.
// Any later event of the window's own (on a loaded machine, a paint's
// completion that comes late) dispatches it with the rest; such an attempt
// shows nothing either way and another is made. One attempt in which the
// press still waits a second later shows the trap; without it, none would.
TEST_F (XQueueWatchTest, WithoutTheWatchAPressReadDuringARoundTripWaits)
{
    bool waited = false;
    for (int attempt = 0; attempt < 5 && ! waited; ++attempt)
    {
        const int before = target.returns;
        strandReturn();
        ASSERT_GE (queued(), 2) << "the fixture did not leave the press in Xlib's queue";
        pumpUntil ([&] { return target.returns > before; }, 1000);
        waited = target.returns == before && queued() >= 2;
    }
    EXPECT_TRUE (waited) << "every stranded press was dispatched without the watch";
}

// The watch wakes the window and the press is dispatched, once. A late event
// of the window's own may dispatch it first (seen under ThreadSanitizer):
// such an attempt shows nothing about the watch and another is made.
TEST_F (XQueueWatchTest, WatchDispatchesAPressLeftInXlibsQueue)
{
    XQueueWatch watch (target);
    bool byTheWatch = false;
    for (int attempt = 0; attempt < 5 && ! byTheWatch; ++attempt)
    {
        const int before = target.returns, wakeUps = watch.wakeUps();
        strandReturn();
        ASSERT_GE (queued(), 2) << "the fixture did not leave the press in Xlib's queue";
        ASSERT_TRUE (pumpUntil ([&] { return target.returns > before; }, 5000)) << "the press still waits";
        EXPECT_EQ (target.returns, before + 1) << "one press, one Return";
        byTheWatch = watch.wakeUps() > wakeUps;
    }
    EXPECT_TRUE (byTheWatch) << "every press was dispatched by some other event, never by the watch";
    EXPECT_EQ (queued(), 0);
}
