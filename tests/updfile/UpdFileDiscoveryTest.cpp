/*
 * Tests how the update file is found and checked. Names in a directory are filtered and ranked by
 * the three characters after "__v". The highest-ranked file is parsed, and the outcome goes to the
 * status cell, the valid-count and the three-entry image table, all read through
 * MainComponentProbe. checkWith builds a fresh MainComponent for each directory, presets its
 * status, and reports the status, the valid-count and the file held by image 0. Error ids are
 * written in hexadecimal and equal the values in the status test; for example, 0xE01 is 3585,
 * ERR_FILE_NOT_FOUND.
 */
#include "support/UpdFileFixtures.h"
#include "support/MainComponentProbe.h"
#include "support/TempDir.h"
#include "updfile/UpdFileDiscovery.h"
#include "updfile/UpdFileFormat.h"

#include <gtest/gtest.h>
#include <dirent.h>

namespace
{
// Runs the file check on a directory holding the given files; each name maps
// to its contents (empty: a valid update file; "dir": a directory).
struct CheckResult
{
    // Status left in the cell after the check; the removal test reads it to see that a preset
    // ERR_DEVICE_REMOVED survived.
    int status;
    // 8 on success and 0 on any failure, as NameRules expects.
    int updFileValid;
    // Name of the file recorded in image 0; empty when no file was chosen.
    juce::String chosen;
};

// initialStatus is stored before the check, so a caller can start from a state such as
// ERR_DEVICE_REMOVED.
CheckResult checkWith (TempDir& tmp, int initialStatus = UPD_IDLE)
{
    MainComponent mc;
    MainComponentProbe probe (mc);
    probe.status() = initialStatus;
    probe.checkUpdFileIn (tmp.dir());
    return { probe.status().load(), probe.updFileValid(), probe.image (0).m_file.getFileName() };
}

// Lists names in raw readdir order, "." and ".." included, so the tie test can learn which entry
// the system reports first; dir must exist.
std::vector<std::string> readdirOrder (const juce::File& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir (dir.getFullPathName().toRawUTF8());
    while (auto* e = readdir (d))
        names.emplace_back (e->d_name);
    closedir (d);
    return names;
}
}

// Reads like atoi: leading spaces are skipped, a sign is taken and reading stops at the first
// non-digit, so "v 12" gives 12, "v1a2" gives 1 and "vabc" gives 0.
TEST (NameVersionNumber, ReadsTheThreeCharactersLikeAtoi)
{
    const std::pair<const char*, int> cases[] = {
        { "qdxvemo4__v123.bin", 123 }, { "qdxvemo4__v007.bin", 7 }, { "qdxvemo4__v 12.bin", 12 },
        { "qdxvemo4__v-12.bin", -12 }, { "qdxvemo4__vabc.bin", 0 }, { "qdxvemo4__v1a2.bin", 1 },
        { "qdxvemo4__v000.bin", 0 },
    };
    for (auto& [name, number] : cases)
        EXPECT_EQ (updfile::nameVersionNumber (name), number) << name;
}

TEST (CheckUpdFile, ValidFileFillsTheImageTable)
{
    TempDir tmp;
    writeBytes (tmp.file ("qdxvemo4__v101.bin"), validUpdBytes());
    MainComponent mc;
    MainComponentProbe probe (mc);
    probe.checkUpdFileIn (tmp.dir());

    EXPECT_EQ (probe.status().load(), UPD_IDLE);
    EXPECT_EQ (probe.updFileValid(), 8);
    EXPECT_EQ (probe.fileDate(), kValidFileDate);
    EXPECT_EQ (probe.fileVersion(), "1.23");
    // Each row holds size, file offset, address and command for images 0 to 2. Images 0 and 1
    // cover 0 to 0x110000 and image 2 starts at 0x1D0000. Each address equals its file offset
    // except for image 0, which has address 0.
    const juce::int64 expected[3][4] = { { 0x90000, 0, 0, 0xF1 }, { 0x80000, 0x90000, 0x90000, 0xF2 }, { 0x10000, 0x1D0000, 0x1D0000, 0xF7 } };
    for (int i = 0; i < 3; ++i)
    {
        const auto& img = probe.image (i);
        EXPECT_EQ (img.m_file, tmp.file ("qdxvemo4__v101.bin"));
        EXPECT_EQ (img.m_state, 1);
        EXPECT_EQ (img.m_size, expected[i][0]);
        EXPECT_EQ (img.m_fileOffset, expected[i][1]);
        EXPECT_EQ (img.m_address, expected[i][2]);
        EXPECT_EQ (img.m_cmd, expected[i][3]);
    }
}

TEST (CheckUpdFile, HighestNumberWinsWhateverTheListingOrder)
{
    for (const auto& order : { std::vector<const char*> { "qdxvemo4__v101.bin", "qdxvemo4__v102.bin" },
                               std::vector<const char*> { "qdxvemo4__v102.bin", "qdxvemo4__v101.bin" } })
    {
        TempDir tmp;
        for (auto* name : order)
            writeBytes (tmp.file (name), validUpdBytes());
        // Creating the files in both orders varies the listing order on many file systems, so the
        // pick cannot depend on which file comes first.
        EXPECT_EQ (checkWith (tmp).chosen, "qdxvemo4__v102.bin");
    }
}

TEST (CheckUpdFile, NameRules)
{
    struct Case { std::vector<const char*> names; int status; const char* chosen; };
    // A name must be 18 characters with a positive number: 000, letters or a negative value count
    // as no file (0xE01). Matching ignores case, and other names or extensions are skipped.
    const Case cases[] = {
        { {}, 0xE01, "" },
        { { "qdxvemo4__v000.bin" }, 0xE01, "" },
        { { "qdxvemo4__vabc.bin" }, 0xE01, "" },
        { { "qdxvemo4__v-12.bin" }, 0xE01, "" },
        { { "qdxvemo4__v12.bin", "qdxvemo4__v1234.bin" }, 0xE01, "" },   // 17 and 19 characters
        { { "QDXVemo4__V101.BIN" }, 0, "QDXVemo4__V101.BIN" },
        { { "qdxvemo4__v101.bin", "other.bin", "qdxvemo4__v200.txt" }, 0, "qdxvemo4__v101.bin" },
    };
    for (const auto& c : cases)
    {
        TempDir tmp;
        for (auto* name : c.names)
            writeBytes (tmp.file (name), validUpdBytes());
        const auto r = checkWith (tmp);
        EXPECT_EQ (r.status, c.status) << (c.names.empty() ? "empty" : c.names[0]);
        EXPECT_EQ (r.updFileValid, c.status == 0 ? 8 : 0);
        EXPECT_EQ (r.chosen, c.chosen);
    }
}

TEST (CheckUpdFile, DirectoryWithAMatchingNameIsIgnored)
{
    TempDir tmp;
    // The directory carries a higher number than the real file, so it would win if entries were
    // not limited to files.
    tmp.file ("qdxvemo4__v999.bin").createDirectory();
    writeBytes (tmp.file ("qdxvemo4__v101.bin"), validUpdBytes());
    EXPECT_EQ (checkWith (tmp).chosen, "qdxvemo4__v101.bin");
}

TEST (CheckUpdFile, SymbolicLinkToAFileIsACandidate)
{
    TempDir tmp;
    writeBytes (tmp.file ("payload"), validUpdBytes());
    // The link is named like an update file and points at "payload", so choosing it shows that
    // links are followed.
    if (! tmp.file ("payload").createSymbolicLink (tmp.file ("qdxvemo4__v150.bin"), true))
        GTEST_SKIP() << "this system lets the user make no symbolic link (Windows without the privilege)";
    EXPECT_EQ (checkWith (tmp).chosen, "qdxvemo4__v150.bin");
}

TEST (CheckUpdFile, FirstListedWinsATie)
{
    TempDir tmp;
    // The two names have equal numbers and differ only in case; pickUpdFile must keep the entry
    // the system lists first after "." and "..".
    writeBytes (tmp.file ("qdxvemo4__v005.bin"), validUpdBytes (1));
    writeBytes (tmp.file ("QDXVEMO4__V005.BIN"), validUpdBytes (2));
    std::string first;
    for (auto& n : readdirOrder (tmp.dir()))
        if (n != "." && n != ".." && first.empty())
            first = n;
    EXPECT_EQ (updfile::pickUpdFile (tmp.dir()).getFileName().toStdString(), first);
}

TEST (CheckUpdFile, CorruptHighestFileIsNotPassedOver)
{
    TempDir tmp;
    writeBytes (tmp.file ("qdxvemo4__v101.bin"), validUpdBytes());
    auto bad = validUpdBytes();
    // Offset 10 lies inside image 0, so only the CRC breaks and v102 still outranks v101 by name.
    // The check must report 0xE05 (ERR_FILE_CRC) rather than fall back to the older valid file.
    bad[10] ^= 0xFF;
    writeBytes (tmp.file ("qdxvemo4__v102.bin"), bad);

    MainComponent mc;
    MainComponentProbe probe (mc);
    probe.checkUpdFileIn (tmp.dir());
    EXPECT_EQ (probe.status().load(), 0xE05);
    EXPECT_EQ (probe.updFileValid(), 0);
    // Each image entry carries the error id as its state in place of 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (probe.image (i).m_state, 0xE05);
}

TEST (CheckUpdFile, FileErrorsAreReportedByTheirIds)
{
    // 100 bytes fails the size test (0xE03), while the right size filled with zeros passes that
    // test and fails at the version check (0xE04).
    const std::pair<std::vector<std::uint8_t>, int> cases[] = {
        { std::vector<std::uint8_t> (100, 0), 0xE03 },
        { std::vector<std::uint8_t> ((size_t) updfile::kFileSize, 0), 0xE04 },
    };
    for (const auto& [bytes, status] : cases)
    {
        TempDir tmp;
        writeBytes (tmp.file ("qdxvemo4__v101.bin"), bytes);
        EXPECT_EQ (checkWith (tmp).status, status);
    }
}

TEST (CheckUpdFile, FileVanishedBeforeValidationIsUnexpected)
{
    TempDir tmp;
    MainComponent mc;
    MainComponentProbe probe (mc);
    // applyUpdFile is called directly on a file that was never created; losing the chosen file
    // yields ERR_UNEXPECTED, not the not-found id that discovery reports.
    probe.applyUpdFile (tmp.file ("qdxvemo4__v101.bin")); // chosen, then gone
    EXPECT_EQ (probe.status().load(), ERR_UNEXPECTED);
    EXPECT_EQ (probe.updFileValid(), 0);
}

TEST (CheckUpdFile, RemovalIsNeverOverwritten)
{
    TempDir empty;
    // A preset ERR_DEVICE_REMOVED must survive both the not-found path and the size-error path.
    EXPECT_EQ (checkWith (empty, ERR_DEVICE_REMOVED).status, ERR_DEVICE_REMOVED);
    TempDir corrupt;
    writeBytes (corrupt.file ("qdxvemo4__v101.bin"), std::vector<std::uint8_t> (3, 0));
    EXPECT_EQ (checkWith (corrupt, ERR_DEVICE_REMOVED).status, ERR_DEVICE_REMOVED);
}

TEST (CheckUpdFile, LooksBesideTheRunningExecutable)
{
    // Wherever the process was started from.
    const auto here = juce::File::getCurrentWorkingDirectory();
    // With the working directory at the root, a lookup relative to it would fail, so a pass shows
    // the directory comes from the executable's location.
    juce::File ("/").setAsCurrentWorkingDirectory();
    const auto dir = updfile::updateFileDirectory();
    // Restored before the expectation, so a failure still leaves later tests in the original
    // directory.
    here.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (dir.getChildFile (QDX_SUITE_FILE_NAME).existsAsFile()) << dir.getFullPathName();
}
