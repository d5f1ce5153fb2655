/*
 * Reads minisign public-key and signature text from memory into fixed-size byte arrays, and
 * reports the first problem as a message instead of throwing. Both parsers first split the text
 * with linesOf. They then decode base64 lines through decodeExactly, which accepts only an exact
 * byte count, and copy the key ID and the key or signature that follow the two algorithm bytes.
 * parsePublicKeys loops over any number of key lines and rejects repeated key IDs. parseSignature
 * insists on the fixed four-line layout and clears the signature when anything fails. keyIdText
 * and trustedField turn parsed values into the strings minisign itself prints.
 */
#include "updfile/Minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace minisign
{
namespace
{
constexpr const char* kUntrusted = "untrusted comment:";
constexpr const char* kTrusted = "trusted comment: ";
constexpr std::size_t kAlgorithmSize = 2;
// Decoded line sizes are 2 + 8 + 32 = 42 bytes for a key and 2 + 8 + 64 = 74 bytes for a
// signature; a base64 line decoding to any other length is refused.
constexpr std::size_t kKeyLineBytes = kAlgorithmSize + kKeyIdSize + kKeySize;
constexpr std::size_t kSignatureLineBytes = kAlgorithmSize + kKeyIdSize + kSignatureSize;

// The text split at line feeds, carriage returns before one dropped (a file
// edited on Windows), as minisign reads its lines; a last line without its
// line feed counts too.
std::vector<std::string> linesOf (const char* text, std::size_t size)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < size)
    {
        // Example: "a\r\nb" gives "a" and "b". Text ending in a line feed adds no empty last line,
        // since start then equals size, and empty text gives no lines at all.
        const char* end = static_cast<const char*> (std::memchr (text + start, '\n', size - start));
        std::size_t stop = end != nullptr ? (std::size_t) (end - text) : size;
        // next is taken before the carriage returns are trimmed, so the following line starts just
        // past the line feed; with no line feed it lands beyond size and ends the loop.
        const std::size_t next = stop + 1;
        while (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.emplace_back (text + start, stop - start);
        start = next;
    }
    return lines;
}

bool startsWith (const std::string& line, const char* prefix)
{
    return line.compare (0, std::strlen (prefix), prefix) == 0;
}

std::string trimmedRight (std::string s)
{
    while (! s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Exactly `size` bytes from a base64 line, or false.
bool decodeExactly (const std::string& line, std::uint8_t* out, std::size_t size)
{
    // With size + 1 bytes of room, a line holding more than size bytes fails either in the decoder
    // or at the length test. No characters are ignored, so any blank in the line fails the decode,
    // and callers trim first where trailing blanks are allowed.
    std::vector<std::uint8_t> buffer (size + 1);
    std::size_t length = 0;
    if (sodium_base642bin (buffer.data(), buffer.size(), line.data(), line.size(), nullptr, &length, nullptr,
                           sodium_base64_VARIANT_ORIGINAL) != 0 || length != size)
        return false;
    std::copy (buffer.begin(), buffer.begin() + (long) size, out);
    return true;
}

std::string lineFault (std::size_t index, const std::string& what)
{
    return "line " + std::to_string (index + 1) + ": " + what;
}

// One key line; empty when it is a key, else what is wrong with it.
std::string parseKeyLine (const std::string& line, PublicKey& key)
{
    std::uint8_t bytes[kKeyLineBytes];
    // Only trailing blanks are trimmed here; the signature lines below are decoded as they stand.
    if (! decodeExactly (trimmedRight (line), bytes, sizeof bytes))
        return "not a public key (base64 of " + std::to_string (kKeyLineBytes) + " bytes)";
    // The first two decoded bytes name the algorithm; keys only come in the "Ed" form, while
    // signatures may also be "ED".
    if (bytes[0] != 'E' || bytes[1] != 'd')
        return "not an Ed25519 public key";
    std::copy (bytes + kAlgorithmSize, bytes + kAlgorithmSize + kKeyIdSize, key.id.begin());
    std::copy (bytes + kAlgorithmSize + kKeyIdSize, bytes + sizeof bytes, key.key.begin());
    return {};
}

bool sameId (const PublicKey& a, const PublicKey& b) { return a.id == b.id; }

// The second line: algorithm, key ID and the signature of the file.
std::string parseSignatureLine (const std::string& line, Signature& s)
{
    std::uint8_t bytes[kSignatureLineBytes];
    if (! decodeExactly (line, bytes, sizeof bytes))
        return "the signature line is not base64 of " + std::to_string (kSignatureLineBytes) + " bytes";
    if (bytes[0] == 'E' && bytes[1] == 'd')
        s.algorithm = Algorithm::Legacy;
    else if (bytes[0] == 'E' && bytes[1] == 'D')
        s.algorithm = Algorithm::Prehashed;
    else
        return "unknown signature algorithm";
    std::copy (bytes + kAlgorithmSize, bytes + kAlgorithmSize + kKeyIdSize, s.keyId.begin());
    std::copy (bytes + kAlgorithmSize + kKeyIdSize, bytes + sizeof bytes, s.signature.begin());
    return {};
}

// Lines 1 to 4 as minisign writes them; after them only empty lines.
std::string parseSignatureLines (const std::vector<std::string>& lines, Signature& s)
{
    if (lines.empty() || ! startsWith (lines[0], kUntrusted))
        return "it does not begin with an untrusted comment";
    if (lines.size() < 2)
        return "it ends after the untrusted comment";
    if (auto fault = parseSignatureLine (lines[1], s); ! fault.empty())
        return fault;
    if (lines.size() < 3 || ! startsWith (lines[2], kTrusted))
        return "no trusted comment after the signature";
    // The trusted comment keeps everything after the prefix, tabs included, since trustedField
    // later splits it at tabs and the global signature is checked over exactly these bytes.
    s.trustedComment = lines[2].substr (std::strlen (kTrusted));
    if (lines.size() < 4 || ! decodeExactly (lines[3], s.globalSignature.data(), kSignatureSize))
        return "the global signature line is not base64 of " + std::to_string (kSignatureSize) + " bytes";
    // Empty lines after the global signature are allowed, so a file ending in extra line feeds
    // still parses; a line holding only spaces is not empty and is refused.
    for (std::size_t i = 4; i < lines.size(); ++i)
        if (! lines[i].empty())
            return lineFault (i, "text after the global signature");
    return {};
}
} // namespace

KeyList parsePublicKeys (const char* text, std::size_t size)
{
    KeyList list;
    const auto lines = linesOf (text, size);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // Blank lines and untrusted comments are skipped wherever they appear, so several key
        // files joined together, or bare base64 lines, all parse.
        if (trimmedRight (lines[i]).empty() || startsWith (lines[i], kUntrusted))
            continue;
        PublicKey key;
        std::string fault = parseKeyLine (lines[i], key);
        // A repeated key ID fails the whole list even when the keys differ, since signatures pick
        // their key by ID alone.
        if (fault.empty() && std::any_of (list.keys.begin(), list.keys.end(), [&] (auto& k) { return sameId (k, key); }))
            fault = "key ID " + keyIdText (key.id) + " is there twice";
        if (! fault.empty())
            return { {}, lineFault (i, fault) };
        list.keys.push_back (key);
    }
    return list;
}

SignatureFile parseSignature (const char* text, std::size_t size)
{
    SignatureFile file;
    file.error = parseSignatureLines (linesOf (text, size), file.signature);
    file.ok = file.error.empty();
    // Clearing the signature keeps half-parsed fields, such as an algorithm set before a later
    // line failed, out of a failed result.
    if (! file.ok)
        file.signature = {};
    return file;
}

std::string keyIdText (const KeyId& id)
{
    unsigned long long value = 0;
    // Bytes are folded from last to first, so id[0] ends up as the lowest byte. For example, id
    // {0x01, 0, 0, 0, 0, 0, 0, 0} gives "1", and id[7] = 0xAB with the rest zero gives
    // "AB00000000000000".
    for (std::size_t i = kKeyIdSize; i-- > 0;)
        value = (value << 8) | id[i];
    // Sixteen hex digits plus the terminator fit in 24 chars.
    char text[24];
    std::snprintf (text, sizeof text, "%llX", value);
    return text;
}

std::string trustedField (const std::string& comment, const std::string& name, bool& found)
{
    const std::string prefix = name + ":";
    std::size_t start = 0;
    // Fields begin at 0 and after each tab; letting start equal size also tests an empty field
    // after a trailing tab. Example: "timestamp:5\tfile:a.bin\thashed" with name "file" skips
    // "timestamp:5", matches at offset 12 and returns "a.bin".
    while (start <= comment.size())
    {
        std::size_t end = comment.find ('\t', start);
        if (end == std::string::npos)
            end = comment.size();
        // The length test keeps the matched prefix inside the current field; a field equal to the
        // prefix returns an empty value with found set.
        if (comment.compare (start, prefix.size(), prefix) == 0 && end - start >= prefix.size())
            return found = true, comment.substr (start + prefix.size(), end - start - prefix.size());
        start = end + 1;
    }
    found = false;
    return {};
}
}
