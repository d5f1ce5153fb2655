// What the standard-error line tells a user refused the controller's node:
// where the installed rule is, or how to install it.
#include "hid/linux/HidRecords.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

TEST (HidAccessHint, NamesTheInstalledRuleOrTheInstaller)
{
    const TempDir udev;
    const juce::File empty = udev.file ("etc"), package = udev.file ("lib");
    ASSERT_TRUE (empty.createDirectory() && package.createDirectory());
    const std::vector<std::string> folders { empty.getFullPathName().toStdString(), package.getFullPathName().toStdString() };

    EXPECT_EQ (hidNoAccessHint (folders, "/opt/qdx/install-udev-rule.sh"),
               "No udev rule gives access to it: sudo /opt/qdx/install-udev-rule.sh installs 70-qdxvemo4.rules.");
    EXPECT_EQ (hidNoAccessHint (folders, ""),
               "No udev rule gives access to it: install-udev-rule.sh, in the updater's folder, installs 70-qdxvemo4.rules.");

    ASSERT_TRUE (package.getChildFile ("70-qdxvemo4.rules").create());
    const std::string hint = hidNoAccessHint (folders, "/opt/qdx/install-udev-rule.sh");
    EXPECT_EQ (hint.rfind ("The udev rule " + folders[1] + "/70-qdxvemo4.rules gives it to the user at the desktop", 0), 0u)
        << hint;
    EXPECT_EQ (hint.find ("packaging/"), std::string::npos) << "not the source tree's";
}
