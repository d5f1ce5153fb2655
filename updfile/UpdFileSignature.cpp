/*
 * Decides whether an update file carries a valid minisign signature from one of the updater's
 * keys, and reports the outcome as a SignatureState. checkSignatureOf reads FILE.minisig beside
 * the update file only when keys are required, then hands the text to verifySignature. That
 * function parses it, finds the key by its ID and lets judgeSignature check the file signature,
 * the global signature and the signed file name in turn. builtInKeys parses the compiled-in key
 * text once, and every later call shares that ring. signatureText turns each state into one line
 * for the user.
 */
#include "updfile/UpdFileSignature.h"

#include <sodium.h>

#include <algorithm>

namespace updfile
{
// Made at configure time from QDX_UPDATE_PUBLIC_KEYS (updfile/UpdateKeys.cpp.in).
extern const unsigned char kBuiltInKeyText[];
extern const std::size_t kBuiltInKeySize;
extern const bool kBuiltInKeysGiven;

namespace
{
using minisign::Algorithm;

const minisign::PublicKey* keyWithId (const KeyRing& keys, const minisign::KeyId& id)
{
    // The first key with the ID is used; the returned pointer points into keys.keys and lives as
    // long as the ring.
    const auto found = std::find_if (keys.keys.begin(), keys.keys.end(), [&] (const auto& k) { return k.id == id; });
    return found != keys.keys.end() ? &*found : nullptr;
}

bool signatureHolds (const std::uint8_t* signature, const std::uint8_t* message, std::size_t size,
                     const minisign::PublicKey& key)
{
    // libsodium returns 0 only when the Ed25519 signature verifies for exactly these bytes under
    // this key.
    return crypto_sign_verify_detached (signature, message, size, key.key.data()) == 0;
}

// The file's own signature: over its bytes (legacy) or their BLAKE2b-512.
bool fileSignatureHolds (const minisign::Signature& s, const std::uint8_t* data, std::size_t size,
                         const minisign::PublicKey& key)
{
    if (s.algorithm == Algorithm::Legacy)
        return signatureHolds (s.signature.data(), data, size, key);
    // crypto_generichash_BYTES_MAX is 64, so the unkeyed hash is the BLAKE2b-512 digest the "ED"
    // form signs.
    std::uint8_t hash[crypto_generichash_BYTES_MAX];
    crypto_generichash (hash, sizeof hash, data, size, nullptr, 0);
    return signatureHolds (s.signature.data(), hash, sizeof hash, key);
}

// The global signature covers the file's signature and the trusted comment,
// so neither can be swapped without the secret key.
bool globalSignatureHolds (const minisign::Signature& s, const minisign::PublicKey& key)
{
    // The covered bytes are the 64-byte file signature followed by the trusted comment text
    // without its prefix, the order minisign signs them in.
    std::vector<std::uint8_t> covered (s.signature.begin(), s.signature.end());
    covered.insert (covered.end(), s.trustedComment.begin(), s.trustedComment.end());
    return signatureHolds (s.globalSignature.data(), covered.data(), covered.size(), key);
}

// A renamed file must not pass for another version: the name the maker
// signed is the name the updater found (ignoring case, as it finds them).
bool sameFileName (const std::string& signedName, const std::string& fileName)
{
    return juce::String::fromUTF8 (signedName.c_str()).equalsIgnoreCase (juce::String::fromUTF8 (fileName.c_str()));
}

SignatureState judgeSignature (const minisign::Signature& s, const std::uint8_t* data, std::size_t size,
                               const minisign::PublicKey& key, SignatureVerdict& v)
{
    // Both checks run before deciding, and the pair picks the state: the file check failing while
    // the global holds is FileChanged, both failing is Forged, and only the global failing is
    // CommentChanged.
    const bool fileHolds = fileSignatureHolds (s, data, size, key);
    const bool globalHolds = globalSignatureHolds (s, key);
    if (! fileHolds)
        return globalHolds ? SignatureState::FileChanged : SignatureState::Forged;
    if (! globalHolds)
        return SignatureState::CommentChanged;
    bool named = false;
    // signedName is stored even on a mismatch so signatureText can show it; a comment without a
    // file: field leaves it empty with named false, which gives NameDiffers.
    v.signedName = minisign::trustedField (s.trustedComment, "file", named);
    return named && sameFileName (v.signedName, v.fileName) ? SignatureState::Valid : SignatureState::NameDiffers;
}

std::string readSignatureFile (const juce::File& sig, SignatureVerdict& v, bool& present)
{
    // present separates a missing file (no text, Missing later) from one that exists but fails
    // below, where detail is set and an empty string returned.
    present = sig.existsAsFile();
    if (! present)
        return {};
    // The size limit is tested before loading; with a 64 KiB limit the message reads "larger than
    // 64 KiB".
    if (sig.getSize() > kSignatureFileLimit)
        return v.detail = "larger than " + std::to_string (kSignatureFileLimit / 1024) + " KiB", std::string();
    juce::MemoryBlock bytes;
    if (! sig.loadFileAsData (bytes))
        return v.detail = "it cannot be read", std::string();
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}
} // namespace

KeyRing keyRingFromText (const char* text, std::size_t size)
{
    KeyRing ring;
    // required is set even when parsing fails, and the error then makes verifySignature refuse
    // every file as KeysUnreadable.
    ring.required = true;
    auto list = minisign::parsePublicKeys (text, size);
    ring.error = list.error;
    // Text that parses but holds no key counts as an error, so an empty key file cannot turn
    // checking off.
    if (ring.error.empty() && list.keys.empty())
        ring.error = "it holds no public key";
    if (ring.error.empty())
        ring.keys = std::move (list.keys);
    return ring;
}

const KeyRing& builtInKeys()
{
    // A function-local static parses the built-in text once, on the first call; without built-in
    // keys the default ring requires nothing.
    static const KeyRing ring = kBuiltInKeysGiven
                                    ? keyRingFromText (reinterpret_cast<const char*> (kBuiltInKeyText), kBuiltInKeySize)
                                    : KeyRing {};
    return ring;
}

SignatureVerdict verifySignature (const std::uint8_t* data, std::size_t size, const std::string& fileName,
                                  const std::string* signatureText, const KeyRing& keys)
{
    SignatureVerdict v;
    v.fileName = fileName;
    // The key error is tested before required, so unreadable keys refuse a file even though a ring
    // with an error holds no keys.
    if (! keys.error.empty())
        return v.detail = keys.error, v.state = SignatureState::KeysUnreadable, v;
    if (! keys.required)
        return v.state = SignatureState::NotRequired, v;
    // sodium_init may be called repeatedly; only a negative result means libsodium could not
    // start.
    if (sodium_init() < 0)
        return v.detail = "libsodium did not start", v.state = SignatureState::KeysUnreadable, v;
    if (signatureText == nullptr)
        return v.state = SignatureState::Missing, v;
    const auto parsed = minisign::parseSignature (signatureText->data(), signatureText->size());
    if (! parsed.ok)
        return v.detail = parsed.error, v.state = SignatureState::Unreadable, v;
    // keyId and trustedComment are filled before the key lookup, so even a NotOurKey verdict names
    // the key that signed.
    v.keyId = minisign::keyIdText (parsed.signature.keyId);
    v.trustedComment = parsed.signature.trustedComment;
    const auto* key = keyWithId (keys, parsed.signature.keyId);
    v.state = key == nullptr ? SignatureState::NotOurKey : judgeSignature (parsed.signature, data, size, *key, v);
    return v;
}

SignatureVerdict checkSignatureOf (const juce::File& file, const std::uint8_t* data, std::size_t size,
                                   const KeyRing& keys)
{
    const std::string name = file.getFileName().toStdString();
    // Without required keys, or with unreadable ones, the signature file is never opened, and
    // verifySignature decides from the ring alone.
    if (! keys.required || ! keys.error.empty())
        return verifySignature (data, size, name, nullptr, keys);
    SignatureVerdict unread;
    bool present = false;
    const std::string text = readSignatureFile (file.getSiblingFile (file.getFileName() + kSignatureSuffix), unread, present);
    // A present but oversized or unreadable file becomes Unreadable here; an empty readable file
    // goes on to parsing and fails there.
    if (present && ! unread.detail.empty())
        return unread.fileName = name, unread.state = SignatureState::Unreadable, unread;
    return verifySignature (data, size, name, present ? &text : nullptr, keys);
}

std::string signatureText (const SignatureVerdict& v)
{
    // Every state has its own case below; the empty string after the switch is reached only for a
    // value outside the enumerators.
    const std::string sig = v.fileName + kSignatureSuffix, key = "key ID " + v.keyId;
    switch (v.state)
    {
        case SignatureState::NotChecked: return "signature not checked";
        case SignatureState::NotRequired: return "signature not required";
        case SignatureState::Valid: return "signature valid (" + key + ")";
        case SignatureState::Missing: return "no signature file " + sig;
        case SignatureState::Unreadable: return "the signature file " + sig + " is unreadable: " + v.detail;
        case SignatureState::NotOurKey: return "signed by " + key + ", which is not one of the updater's keys";
        case SignatureState::FileChanged: return "the file was changed after it was signed (" + key + ")";
        case SignatureState::CommentChanged: return "the signature's trusted comment was changed (" + key + ")";
        case SignatureState::Forged: return "the signature does not match " + key;
        case SignatureState::NameDiffers:
            return v.signedName.empty() ? "the signature names no file (" + key + ")"
                                        : "signed as " + v.signedName + ", not as " + v.fileName + " (" + key + ")";
        case SignatureState::KeysUnreadable: return "the updater's public keys are unreadable: " + v.detail;
    }
    return {};
}
}
