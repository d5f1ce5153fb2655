// minisign's key and signature files as the updater reads them, on arbitrary
// bytes. Every input goes through both parsers; what parses is written back
// in minisign's form and must read back the same, and a signature that
// parses is judged against a key that carries its key ID, so that the
// verification runs on every field the fuzzer controls.
#include "fuzz/UpdFileOracle.h"
#include "updfile/Minisign.h"
#include "updfile/UpdFileSignature.h"

#include <sodium.h>

#include <cstring>
#include <string>

namespace
{
using fuzzoracle::expect;

std::string base64 (const std::uint8_t* bytes, std::size_t size)
{
    std::string text (sodium_base64_encoded_len (size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64 (text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize (std::strlen (text.c_str()));
    return text;
}

template <std::size_t N>
void append (std::string& bytes, const std::array<std::uint8_t, N>& a)
{
    bytes.append (reinterpret_cast<const char*> (a.data()), N);
}

std::string keyFileOf (const minisign::PublicKey& k)
{
    std::string raw = "Ed";
    append (raw, k.id);
    append (raw, k.key);
    return "untrusted comment: minisign public key " + minisign::keyIdText (k.id) + "\n"
         + base64 (reinterpret_cast<const std::uint8_t*> (raw.data()), raw.size()) + "\n";
}

std::string signatureFileOf (const minisign::Signature& s)
{
    std::string raw = s.algorithm == minisign::Algorithm::Legacy ? "Ed" : "ED";
    append (raw, s.keyId);
    append (raw, s.signature);
    return "untrusted comment: signature\n" + base64 (reinterpret_cast<const std::uint8_t*> (raw.data()), raw.size())
         + "\ntrusted comment: " + s.trustedComment + "\n" + base64 (s.globalSignature.data(), s.globalSignature.size()) + "\n";
}

void checkKeys (const char* text, std::size_t size)
{
    const auto list = minisign::parsePublicKeys (text, size);
    expect (list.error.empty() || list.keys.empty(), "keys returned beside an error");
    std::string again;
    for (const auto& k : list.keys)
    {
        expect (minisign::keyIdText (k.id).size() <= 16, "a key ID longer than 16 digits");
        again += keyFileOf (k);
    }
    const auto reread = minisign::parsePublicKeys (again.data(), again.size());
    expect (reread.error.empty() && reread.keys.size() == list.keys.size(), "written keys do not read back",
            (long) reread.keys.size(), (long) list.keys.size());
    for (std::size_t i = 0; i < list.keys.size(); ++i)
        expect (reread.keys[i].id == list.keys[i].id && reread.keys[i].key == list.keys[i].key, "a key read back differs");
}

void checkSignature (const char* text, std::size_t size)
{
    const auto sig = minisign::parseSignature (text, size);
    expect (sig.ok == sig.error.empty(), "a verdict both read and refused");
    if (! sig.ok)
        return;
    expect (sig.signature.trustedComment.find ('\n') == std::string::npos, "a line feed inside the trusted comment");
    const std::string again = signatureFileOf (sig.signature);
    const auto reread = minisign::parseSignature (again.data(), again.size());
    expect (reread.ok && reread.signature.trustedComment == sig.signature.trustedComment
                && reread.signature.signature == sig.signature.signature
                && reread.signature.globalSignature == sig.signature.globalSignature
                && reread.signature.algorithm == sig.signature.algorithm,
            "a written signature does not read back");

    // A key with the signature's own ID (its 32 bytes taken from the
    // signature): the verification runs, and a fuzzer cannot forge Ed25519.
    updfile::KeyRing ring;
    ring.required = true;
    minisign::PublicKey key;
    key.id = sig.signature.keyId;
    std::memcpy (key.key.data(), sig.signature.signature.data(), key.key.size());
    ring.keys.push_back (key);
    const std::string name = "qdxvemo4__v120.bin";
    const std::string textCopy (text, size);
    const auto v = updfile::verifySignature (reinterpret_cast<const std::uint8_t*> (text), size, name, &textCopy, ring);
    expect (v.state != updfile::SignatureState::Valid, "a signature passed that no secret key made");
    expect (! updfile::signatureText (v).empty(), "a verdict without words");
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*> (data);
    checkKeys (text, size);
    checkSignature (text, size);
    return 0;
}
