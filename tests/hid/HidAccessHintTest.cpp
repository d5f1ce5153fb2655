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
    EXPECT_NE (hint.find ("needs a group's access: sudo /opt/qdx/install-udev-rule.sh --group GROUP)."), std::string::npos)
        << hint;
    const std::string unknown = hidNoAccessHint (folders, "");
    EXPECT_NE (unknown.find ("needs a group's access: install-udev-rule.sh --group GROUP, in the updater's folder)."),
               std::string::npos)
        << unknown;
}

// Over SSH or as a service: a system group (udev 258 takes no other), given
// access by the installer where it is, the package's as the bundle's.
TEST (HidAccessHint, AnotherAccountIsToldOfASystemGroupAndTheInstallersPath)
{
    const std::string packaged = hidGroupAccessHint ("/usr/lib/qdxvemo4/install-udev-rule.sh");
    EXPECT_NE (packaged.find ("sudo groupadd --system GROUP"), std::string::npos) << packaged;
    EXPECT_NE (packaged.find ("give the group access: sudo /usr/lib/qdxvemo4/install-udev-rule.sh --group GROUP"),
               std::string::npos)
        << packaged;

    const std::string unknown = hidGroupAccessHint ("");
    EXPECT_NE (unknown.find ("give the group access: install-udev-rule.sh --group GROUP, in the updater's folder"),
               std::string::npos)
        << unknown;
}
