#pragma once

// Holds: UpdImage (one firmware image and how the update treats it), its
// states, and the images' places in file and device.

#include <juce_core/juce_core.h>

#include "updfile/UpdFileFormat.h"

// One firmware image of the update file and how the update treats it.
struct UpdImage
{
    juce::File m_file;            // the update file the image is read from
    juce::int64 m_size = 0;       // bytes of the image to transfer
    juce::int64 m_fileOffset = 0; // offset of its first byte in the file
    juce::int64 m_address = 0;    // device address of its first byte
    juce::int32 m_state = 0;      // 0 none, 1 valid, 2 write, 3 skip, or a file error ID
    juce::uint8 m_cmd = 0;        // command byte of every report about this image
};

enum UpdImageState : int
{
    IMAGE_NONE = 0,
    IMAGE_VALID = 1,
    IMAGE_WRITE = 2,
    IMAGE_UP_TO_DATE = 3,
};

// Where the three images lie, in file and device alike.
struct UpdImageLayout
{
    juce::int64 size, fileOffset, address;
    juce::uint8 cmd;
};

constexpr UpdImageLayout kUpdImageLayout[3] = {
    { 0x90000, 0x000000, 0x000000, 0xF1 },
    { 0x80000, 0x090000, 0x090000, 0xF2 },
    { updfile::kImage2Size, updfile::kImage2Offset, updfile::kImage2Offset, 0xF7 },
};

// m_updFileValid once the update file has passed validation and the three
// image records describe it; 0 before, and after a file that failed.
constexpr juce::int32 kUpdFileValidated = 8;

// When image 0 is up to date only this much of image 2 (holding the version
// text but not the date stamp) is written.
constexpr juce::int64 kShortImage2Size = 0x1000;

// The update start request announces image 2 as it will be written: whole
// when the update begins with the main firmware, shortened otherwise.
inline constexpr const UpdImageLayout& kUpdateRegion = kUpdImageLayout[2];
