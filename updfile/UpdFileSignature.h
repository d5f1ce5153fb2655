#pragma once

#include "updfile/Minisign.h"

#include <juce_core/juce_core.h>
#include <cstdint>
#include <string>
#include <vector>

// The maker's signature of an update file: FILE.minisig beside it, as
// `minisign -Sm FILE` writes it, checked against the public keys built into
// the updater (QDX_UPDATE_PUBLIC_KEYS). Without keys nothing is required.
namespace updfile
{
constexpr const char* kSignatureSuffix = ".minisig";
// Far above what minisign writes (its trusted comment is at most 8 KiB): a
// larger file is no signature of ours and is not read.
constexpr juce::int64 kSignatureFileLimit = 64 * 1024;

struct KeyRing
{
    std::vector<minisign::PublicKey> keys;
    bool required = false; // keys were given: an unsigned file is refused
    std::string error;     // the keys given could not be read: every file is refused
};

// Keys from the text of a key file (several minisign.pub files in one). A text
// given that holds no key is an error, never "nothing required".
KeyRing keyRingFromText (const char* text, std::size_t size);

// The keys this program was built with; none, and nothing required, when
// QDX_UPDATE_PUBLIC_KEYS was not set.
const KeyRing& builtInKeys();

enum class SignatureState
{
    NotChecked,     // the file failed before its signature was looked at
    NotRequired,    // no keys: the file is taken as before
    Valid,
    Missing,        // no FILE.minisig
    Unreadable,     // FILE.minisig is no minisign signature (cut short, garbled, too large)
    NotOurKey,      // signed, but by a key the updater does not hold
    FileChanged,    // the signature is ours, the bytes are not the ones signed
    CommentChanged, // the file's signature holds, the trusted comment's does not
    Forged,         // neither signature holds under the key its ID names
    NameDiffers,    // signed under another file name (or none)
    KeysUnreadable, // the updater's own keys could not be read
};

struct SignatureVerdict
{
    SignatureState state = SignatureState::NotChecked;
    std::string fileName;       // the update file's own name
    std::string keyId;          // as minisign names it, once the signature was read
    std::string signedName;     // the trusted comment's file: field
    std::string trustedComment;
    std::string detail;         // what is wrong with an unreadable signature or key file

    bool accepted() const { return state == SignatureState::NotRequired || state == SignatureState::Valid; }
};

// The signature text (none: no signature file) judged for the bytes of a file
// named fileName. Pure: no file is read.
SignatureVerdict verifySignature (const std::uint8_t* data, std::size_t size, const std::string& fileName,
                                  const std::string* signatureText, const KeyRing& keys);

// The same for an update file whose bytes are in memory: FILE.minisig is read
// from beside it.
SignatureVerdict checkSignatureOf (const juce::File& file, const std::uint8_t* data, std::size_t size,
                                   const KeyRing& keys);

// One line for the user, e.g. "signature not required", "signature valid (key
// ID 4294E40A0F0DA9B8)", "no signature file qdxvemo4__v120.bin.minisig".
std::string signatureText (const SignatureVerdict& v);
}
