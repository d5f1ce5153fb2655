// The main component's update-file operations: choosing the file beside the
// executable, validating it and keeping what was validated.
#include "ui/MainComponent.h"
#include "hid/HidTrace.h"
#include "updfile/UpdFileDiscovery.h"
#include "updfile/UpdFileFormat.h"

void MainComponent::CheckUpdFile()
{
    // An empty File means no file was named, so one is picked in the directory. A named path that
    // is not an existing file fails without being validated.
    if (m_updFileGiven == juce::File())
        CheckUpdFileIn (m_updFileDirectory);
    else if (! m_updFileGiven.existsAsFile())
    {
        m_updFileValid = 0;
        storeStatus (m_status, ERR_FILE_NOT_FOUND);
    }
    else
        ApplyUpdFile (m_updFileGiven);
}

void MainComponent::CheckUpdFileIn (const juce::File& directory)
{
    const juce::File chosen = updfile::pickUpdFile (directory);
    // An empty result from pickUpdFile means nothing was found there.
    if (chosen == juce::File() || ! chosen.exists())
    {
        m_updFileValid = 0;
        storeStatus (m_status, ERR_FILE_NOT_FOUND);
        return;
    }

    ApplyUpdFile (chosen);
}

// Validates the chosen file and turns the verdict into the status and the
// image records.
void MainComponent::ApplyUpdFile (const juce::File& chosen)
{
    // The parser fills the date, version, bytes and signature only as far as the verdict allows.
    const int result = ParseUpdFile (chosen, updfile::kFileSize, &m_fileDate, m_fileVersion, &m_updFileData,
                                     m_updateKeys, &m_fileSignature);
    // Every image record takes the verdict first, so a failed file leaves all three records
    // holding its error code.
    for (auto& image : m_updImage)
        image.m_state = result;

    if (result == ERR_FILE_NOT_FOUND) // vanished between discovery and validation
        storeStatus (m_status, ERR_UNEXPECTED);
    else if (result != IMAGE_VALID)
        storeStatus (m_status, result);
    else
    {
        // On success the three records are rebuilt from the fixed layout table, each pointing into
        // the chosen file. m_updFileValid is set only in this branch.
        for (int i = 0; i < 3; ++i)
        {
            const auto& layout = kUpdImageLayout[i];
            m_updImage[i] = { chosen, layout.size, layout.fileOffset, layout.address, IMAGE_VALID, layout.cmd };
        }
        m_updFileValid = kUpdFileValidated;
        NoteUpdFileInTrace (chosen);
    }
}

// The trace's header names the file by its name alone: no folder of the
// user's goes into a trace.
void MainComponent::NoteUpdFileInTrace (const juce::File& chosen) const
{
    const auto* bytes = static_cast<const std::uint8_t*> (m_updFileData.getData());
    const size_t size = m_updFileData.getSize();
    // The last two bytes are read little-endian: 0x34 then 0x12 gives 0x1234. Data shorter than
    // two bytes gives 0.
    const unsigned crc = size >= 2 ? unsigned (bytes[size - 2] | bytes[size - 1] << 8) : 0;
    hidtrace::updateFile (chosen.getFileName().toStdString(), m_fileVersion.toStdString(),
                          juce::String::toHexString ((int) m_fileDate).paddedLeft ('0', 8).toStdString(), crc);
}

int MainComponent::ParseUpdFile (const juce::File& file, int expectedSize, unsigned int* date, juce::String& version,
                                 juce::MemoryBlock* validBytes, const updfile::KeyRing& keys,
                                 updfile::SignatureVerdict* signature)
{
    const updfile::Verdict v = updfile::judgeFile (file, expectedSize, validBytes, keys);
    // Outputs the verdict did not read keep their earlier values, and a null date pointer is
    // skipped.
    if (v.dateRead && date != nullptr)
        *date = v.date;
    if (v.versionRead)
        version = v.version;
    if (signature != nullptr)
        *signature = v.signature;
    return v.code;
}

bool MainComponent::CheckSysVer (juce::String& version)
{
    return updfile::versionTextFault (version) < 0;
}

unsigned short MainComponent::CalcCRC (const unsigned char* data, long length)
{
    return updfile::crc16Xmodem (data, length);
}
