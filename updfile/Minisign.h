#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// minisign's two text formats, read from bytes already in memory (no file is
// opened here, so that the fuzz targets feed them directly):
//   public key:  "untrusted comment: ..." then base64 of "Ed" + key ID (8) + key (32)
//   signature:   "untrusted comment: ..." then base64 of "Ed" (legacy) or "ED"
//                (BLAKE2b-512 of the file signed) + key ID (8) + signature (64),
//                "trusted comment: TEXT", then base64 of the global signature (64)
//                over signature || TEXT.
namespace minisign
{
constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kSignatureSize = 64;

using KeyId = std::array<std::uint8_t, kKeyIdSize>;

struct PublicKey
{
    KeyId id {};
    std::array<std::uint8_t, kKeySize> key {};
};

enum class Algorithm
{
    Legacy,    // "Ed": the file itself was signed
    Prehashed, // "ED": its BLAKE2b-512 was signed
};

struct Signature
{
    Algorithm algorithm = Algorithm::Prehashed;
    KeyId keyId {};
    std::array<std::uint8_t, kSignatureSize> signature {};
    std::string trustedComment; // the text after "trusted comment: "
    std::array<std::uint8_t, kSignatureSize> globalSignature {};
};

// One or more public keys: minisign.pub files put one after another, or bare
// base64 lines as `minisign -P` takes them. Empty lines and untrusted comments
// are skipped. Empty error: parsed (keys may then be empty: the text held
// none); otherwise the first fault, and no keys.
struct KeyList
{
    std::vector<PublicKey> keys;
    std::string error;
};
KeyList parsePublicKeys (const char* text, std::size_t size);

struct SignatureFile
{
    bool ok = false;
    Signature signature;
    std::string error; // what is wrong with it when not ok
};
SignatureFile parseSignature (const char* text, std::size_t size);

// A key ID as minisign names it ("minisign public key 4294E40A0F0DA9B8"): the
// eight bytes read as a little-endian number, in upper-case hexadecimal,
// without leading zeros.
std::string keyIdText (const KeyId& id);

// The value of a tab-separated "name:value" field of a trusted comment, as
// minisign writes "timestamp:...\tfile:...\thashed"; found false when absent.
std::string trustedField (const std::string& comment, const std::string& name, bool& found);
}
