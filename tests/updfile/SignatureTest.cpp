// The maker's signature of the update file: keys and signatures made by the
// real minisign, read by our parsers, and judged in the main component's file
// check with a controller on the in-process bus, which must hear nothing
// from a refused file.
#include "support/InProcessPlatform.h"
#include "support/MainComponentProbe.h"
#include "support/MinisignTool.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/UpdFileFixtures.h"
#include "engine/MessagePump.h"
#include "lang/TxtLoader.h"
#include "updfile/Minisign.h"
#include "updfile/UpdFileSignature.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <memory>

namespace
{
using updfile::SignatureState;

// Two key pairs made once for the suite: the maker's (A) and a stranger's (B).
class Keys
{
public:
    // A function-local static, so both key pairs are made by minisign once, on the first call, and
    // every test in the run shares them; a failure is kept in error rather than thrown, so each
    // fixture's SetUp can report it.
    static const Keys& get()
    {
        static const Keys keys;
        return keys;
    }

    // Key files are named by their letter in the key directory: 'A' gives A.pub and A.key.
    juce::File pub (char k) const { return m_dir.file (juce::String::charToString (k) + ".pub"); }
    juce::File secret (char k) const { return m_dir.file (juce::String::charToString (k) + ".key"); }
    // The whole public key file, comment line and base64 line together; ring concatenates these
    // texts.
    std::string pubText (char k) const { return pub (k).loadFileAsString().toStdString(); }
    // The key ID minisign wrote into the public key's comment.
    std::string idInComment (char k) const { return pub (k).loadFileAsString().upToFirstOccurrenceOf ("\n", false, false).fromLastOccurrenceOf (" ", false, false).toStdString(); }
    // Builds a ring from the public key files of the letters given, in order: "AB" yields the
    // maker's key then the stranger's, "A" the maker's alone.
    updfile::KeyRing ring (const std::string& which) const
    {
        std::string text;
        for (char k : which)
            text += pubText (k);
        return updfile::keyRingFromText (text.data(), text.size());
    }
    // Empty when both pairs were made; otherwise the first failure, and B is not attempted once A
    // has failed.
    juce::String error;

private:
    // Private, so the only instance is the one get makes.
    Keys()
    {
        error = minisigntool::makeKey (m_dir.dir(), "A");
        if (error.isEmpty())
            error = minisigntool::makeKey (m_dir.dir(), "B");
    }
    // Lives as long as the static Keys, so the key files stay for the whole run.
    TempDir m_dir;
};

// sodium_base64_encoded_len counts the terminating NUL, so the buffer is large enough and the
// std::string is built up to that NUL.
std::string base64Line (const std::uint8_t* bytes, std::size_t size)
{
    std::vector<char> text (sodium_base64_encoded_len (size, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64 (text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    return text.data();
}

// Decodes into a 256-byte buffer, large enough for a 74-byte signature line or a 42-byte key, then
// shrinks it to the decoded length.
Bytes fromBase64 (const juce::String& line)
{
    Bytes out (256);
    std::size_t length = 0;
    sodium_base642bin (out.data(), out.size(), line.toRawUTF8(), (size_t) line.getNumBytesAsUTF8(), nullptr, &length,
                       nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize (length);
    return out;
}

juce::StringArray linesOf (const juce::File& f)
{
    juce::StringArray lines;
    lines.addLines (f.loadFileAsString());
    // removeEmptyStrings drops every empty string, so indices 0 to 3 are the untrusted comment,
    // signature, trusted comment and global signature.
    lines.removeEmptyStrings(); // the one after the last line feed
    return lines;
}

void writeLines (const juce::File& f, const juce::StringArray& lines)
{
    // Rejoins with line feeds and a final one, so an edited file keeps the layout minisign writes.
    f.replaceWithText (lines.joinIntoString ("\n") + "\n");
}

// --- the parsers, on what minisign writes ------------------------------------

class MinisignFormat : public ::testing::Test
{
protected:
    // Without the keys every parse below would fail for the wrong reason; this names minisign's
    // own error instead.
    void SetUp() override { ASSERT_TRUE (Keys::get().error.isEmpty()) << Keys::get().error; }
    TempDir dir;
};

TEST_F (MinisignFormat, PublicKeysOneAfterAnotherBareOrWithWindowsLineEnds)
{
    const auto& keys = Keys::get();
    // The extra line feed leaves a blank line between the two files, which the parser must pass
    // over.
    const std::string both = keys.pubText ('A') + "\n" + keys.pubText ('B');
    const auto list = minisign::parsePublicKeys (both.data(), both.size());
    ASSERT_EQ (list.error, "");
    ASSERT_EQ (list.keys.size(), 2u);
    EXPECT_EQ (minisign::keyIdText (list.keys[0].id), keys.idInComment ('A'));
    EXPECT_EQ (minisign::keyIdText (list.keys[1].id), keys.idInComment ('B'));

    // The base64 line alone, as `minisign -P` takes it, with CRLF line ends.
    const std::string bare = juce::String (keys.pubText ('B')).fromFirstOccurrenceOf ("\n", false, false).trim().toStdString() + "\r\n";
    // The key read from the bare line must equal B's as read from the full file.
    const auto one = minisign::parsePublicKeys (bare.data(), bare.size());
    ASSERT_EQ (one.error, "");
    ASSERT_EQ (one.keys.size(), 1u);
    EXPECT_EQ (one.keys[0].key, list.keys[1].key);
}

TEST_F (MinisignFormat, KeyFileFaultsNameTheirLine)
{
    const std::string a = Keys::get().pubText ('A');
    const std::string keyLine = juce::String (a).fromFirstOccurrenceOf ("\n", false, false).trim().toStdString();
    const struct { const char* name; std::string text; std::string error; } cases[] = {
        { "garbled", "untrusted comment: x\n" + keyLine.substr (0, 20) + "*" + keyLine.substr (21) + "\n",
          "line 2: not a public key (base64 of 42 bytes)" },
        { "cut short", keyLine.substr (0, 40) + "\n", "line 1: not a public key (base64 of 42 bytes)" },
        { "twice", a + a, "line 4: key ID " + Keys::get().idInComment ('A') + " is there twice" },
        { "a signature's line", "RUS4qQ0PCuSUQhyJvJlWwBQlM+VaF6iKZ8WqCsCGwg32MpB48rBTSyBW\n", "line 1: not an Ed25519 public key" },
    };
    for (const auto& c : cases)
    {
        const auto list = minisign::parsePublicKeys (c.text.data(), c.text.size());
        EXPECT_EQ (list.error, c.error) << c.name;
        // A fault yields no keys at all, not the ones read before it.
        EXPECT_TRUE (list.keys.empty()) << c.name;
    }
    // Given but holding no key: every file is refused, never "nothing required".
    const std::string comments = "untrusted comment: nothing here\n\n";
    // Key text was given, so the ring stays required even though it holds nothing, and the reason
    // is kept in error.
    const auto ring = updfile::keyRingFromText (comments.data(), comments.size());
    EXPECT_TRUE (ring.required);
    EXPECT_EQ (ring.error, "it holds no public key");
    const Bytes file (10, 1);
    // No signature text is passed; the unreadable ring decides the state, not the absent
    // signature.
    const auto v = updfile::verifySignature (file.data(), file.size(), "f.bin", nullptr, ring);
    EXPECT_EQ (v.state, SignatureState::KeysUnreadable);
    EXPECT_FALSE (v.accepted());
}

TEST_F (MinisignFormat, SignatureAsMinisignWritesItPrehashedAndLegacy)
{
    // The name of the form the updater looks for, so the trusted comment's file field can be
    // checked.
    const auto file = dir.file ("qdxvemo4__v120.bin");
    writeBytes (file, Bytes (5000, 7));
    // Signs the same file twice; the second run overwrites the .minisig of the first.
    for (bool legacy : { false, true })
    {
        ASSERT_EQ (minisigntool::sign (Keys::get().secret ('A'), file, legacy), "");
        const std::string text = file.getSiblingFile ("qdxvemo4__v120.bin.minisig").loadFileAsString().toStdString();
        const auto sig = minisign::parseSignature (text.data(), text.size());
        ASSERT_TRUE (sig.ok) << sig.error;
        EXPECT_EQ (sig.signature.algorithm, legacy ? minisign::Algorithm::Legacy : minisign::Algorithm::Prehashed);
        EXPECT_EQ (minisign::keyIdText (sig.signature.keyId), Keys::get().idInComment ('A'));
        bool found = false;
        // trustedField reads name:value pairs from the trusted comment and sets found when the
        // name is present.
        EXPECT_EQ (minisign::trustedField (sig.signature.trustedComment, "file", found), "qdxvemo4__v120.bin");
        EXPECT_TRUE (found);
        // A word without a value is not a field, so "hashed" is never found.
        minisign::trustedField (sig.signature.trustedComment, "hashed", found);
        EXPECT_FALSE (found) << "a flag, not a field";
    }
}

TEST_F (MinisignFormat, SignatureFaultsAreNamed)
{
    const auto file = dir.file ("f.bin");
    writeBytes (file, Bytes (100, 1));
    ASSERT_EQ (minisigntool::sign (Keys::get().secret ('A'), file), "");
    const auto lines = linesOf (file.getSiblingFile ("f.bin.minisig"));
    // Four lines: untrusted comment, signature, trusted comment, global signature.
    ASSERT_GE (lines.size(), 4);
    const juce::String text = lines.joinIntoString ("\n");
    juce::String garbled = lines[1];
    // '*' at index 10 is outside base64, so the line no longer decodes to 74 bytes.
    garbled = garbled.replaceSection (10, 1, "*");
    Bytes sigBytes = fromBase64 (lines[1]);
    // Bytes 0 and 1 are the algorithm; changing byte 1 and re-encoding keeps valid base64 of 74
    // bytes, so the parser gets as far as the algorithm check.
    sigBytes[1] = 'X';
    const juce::String unknownAlgorithm = juce::String (base64Line (sigBytes.data(), sigBytes.size()));
    const struct { const char* name; juce::String text; std::string error; } cases[] = {
        { "empty", "", "it does not begin with an untrusted comment" },
        { "one line", lines[0], "it ends after the untrusted comment" },
        { "cut in the signature", text.substring (0, lines[0].length() + 40), "the signature line is not base64 of 74 bytes" },
        { "garbled signature", lines[0] + "\n" + garbled + "\n" + lines[2] + "\n" + lines[3], "the signature line is not base64 of 74 bytes" },
        { "unknown algorithm", lines[0] + "\n" + unknownAlgorithm + "\n" + lines[2] + "\n" + lines[3], "unknown signature algorithm" },
        { "no trusted comment", lines[0] + "\n" + lines[1] + "\n" + lines[3], "no trusted comment after the signature" },
        { "no global signature", lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n", "the global signature line is not base64 of 64 bytes" },
        { "text after it", text + "\nmore\n", "line 5: text after the global signature" },
    };
    for (const auto& c : cases)
    {
        const std::string t = c.text.toStdString();
        const auto sig = minisign::parseSignature (t.data(), t.size());
        EXPECT_FALSE (sig.ok) << c.name;
        EXPECT_EQ (sig.error, c.error) << c.name;
    }
    // Every line feed becomes CRLF, including a final one, and the parse must still succeed.
    const std::string crlf = text.replace ("\n", "\r\n").toStdString() + "\r\n";
    EXPECT_TRUE (minisign::parseSignature (crlf.data(), crlf.size()).ok) << "edited on Windows";
}

// --- the file check of the main component -------------------------------------

constexpr std::uint32_t kOlderDate = 0x20250101;
// The name the signature's trusted comment records; SignedUnderAnotherName renames away from it.
const char* const kName = "qdxvemo4__v120.bin";

// A controller on the in-process bus, the folder the updater looks in, and
// the main component between them with the maker's keys.
class SignedFileCheck : public ::testing::Test
{
public: // the table's cases prepare the folder through it
    sim::Simulator device;
    InProcessBus bus;
    TempDir folder;
    Bytes bytes = validUpdBytes (5);
    int id = -1;
    // probe wraps *mc, so it is declared after mc and destroyed before it.
    std::unique_ptr<MainComponent> mc;
    std::unique_ptr<MainComponentProbe> probe;

    void SetUp() override
    {
        ASSERT_TRUE (Keys::get().error.isEmpty()) << Keys::get().error;
        device.setDateAndVersion (kOlderDate, "1.00");
        // Later reads of the device, request counts and flash, go through the bus by this id.
        id = bus.plugController (device);
        mc = std::make_unique<MainComponent>();
        probe = std::make_unique<MainComponentProbe> (*mc);
        probe->setUpdFileDirectory (folder.dir());
        // Each test starts with a ring holding A alone; tests that need another call setUpdateKeys
        // again.
        probe->setUpdateKeys (Keys::get().ring ("A"));
    }

    juce::File file (const char* name = kName) const { return folder.file (name); }
    juce::File signatureOf (const juce::File& f) const { return f.getSiblingFile (f.getFileName() + ".minisig"); }

    // The update file, signed by key k (0: not signed).
    void place (const Bytes& b, char k, bool legacy = false, const char* name = kName)
    {
        // With k of 0 only the file is written, and a signature already in the folder stays.
        writeBytes (file (name), b);
        if (k != 0)
        {
            // ASSERT only leaves this function, so callers wrap place in ASSERT_NO_FATAL_FAILURE.
            ASSERT_EQ (minisigntool::sign (Keys::get().secret (k), file (name), legacy), "");
        }
    }

    int status() const { return probe->status().load(); }
    std::size_t requests()
    {
        std::size_t n = 0;
        // Counts what the controller on the bus has received; zero means the main component sent
        // it nothing.
        bus.withSimulator (id, [&n] (sim::Simulator& s) { n = s.requests().size(); });
        return n;
    }

    // The main button at status 0; true once the file check let the device
    // checks reach the versions screen.
    bool pressedToReady()
    {
        probe->pressMainButton();
        // Waits up to 30000 for the status to leave UPD_IDLE or the worker thread to stop; a stop
        // or a refusal returns false, only UPD_READY true.
        return pumpUntil ([this] { return status() != UPD_IDLE || ! mc->isThreadRunning(); }, 30000)
            && status() == UPD_READY;
    }
};

// One refused case: how the folder is prepared and the state, message and file name expected.
struct Refused
{
    const char* name;
    const char* fileName; // the update file's name in the folder
    std::function<void (SignedFileCheck&)> prepare;
    SignatureState state;
    // A function because the key IDs exist only once Keys::get has run, not when the static table
    // is built.
    std::function<std::string()> text; // the message, once the keys exist
};

// Lets googletest print a case by its name.
void PrintTo (const Refused& r, std::ostream* os) { *os << r.name; }

std::string idOf (char k) { return Keys::get().idInComment (k); }

// Line 2 of the signature with the key ID replaced by key k's.
void claimKey (const juce::File& sig, char k)
{
    auto lines = linesOf (sig);
    // In the 74 signature bytes, 0 and 1 are the algorithm and 2 to 9 the key ID; the public key's
    // 42 bytes have the same first ten, so bytes 2 to 9 are copied across and the signature bytes
    // stay B's.
    Bytes line = fromBase64 (lines[1]);
    const Bytes pub = fromBase64 (juce::String (Keys::get().pubText (k)).fromFirstOccurrenceOf ("\n", false, false).trim());
    std::copy (pub.begin() + 2, pub.begin() + 10, line.begin() + 2);
    lines.set (1, juce::String (base64Line (line.data(), line.size())));
    writeLines (sig, lines);
}

const Refused kRefused[] = {
    { "NoSignatureFile", kName, [] (SignedFileCheck& t) { t.place (t.bytes, 0); }, SignatureState::Missing,
      [] { return std::string ("no signature file qdxvemo4__v120.bin.minisig"); } },
    { "AnotherKey", kName, [] (SignedFileCheck& t) { t.place (t.bytes, 'B'); }, SignatureState::NotOurKey,
      [] { return "signed by key ID " + idOf ('B') + ", which is not one of the updater's keys"; } },
    { "OneByteChangedAndTheCrcMadeToFit", kName,
      [] (SignedFileCheck& t) {
          t.place (t.bytes, 'A');
          Bytes changed = t.bytes;
          // Signed over the original bytes, then one bit at offset 0x1000 is flipped and the copy
          // resealed, so the signature check is left to notice.
          changed[0x1000] ^= 0x01;
          updfile::sealUpdFile (changed);
          writeBytes (t.file(), changed);
      },
      SignatureState::FileChanged, [] { return "the file was changed after it was signed (key ID " + idOf ('A') + ")"; } },
    { "TrustedCommentEdited", kName,
      [] (SignedFileCheck& t) {
          t.place (t.bytes, 'A');
          auto lines = linesOf (t.signatureOf (t.file()));
          // A 9 after "timestamp:" changes the trusted comment, which the global signature covers.
          lines.set (2, lines[2].replace ("timestamp:", "timestamp:9"));
          writeLines (t.signatureOf (t.file()), lines);
      },
      SignatureState::CommentChanged, [] { return "the signature's trusted comment was changed (key ID " + idOf ('A') + ")"; } },
    { "SignedUnderAnotherName", "qdxvemo4__v124.bin",
      [] (SignedFileCheck& t) {
          t.place (t.bytes, 'A');
          // Both files are renamed, so the signature is found under the new name, but its trusted
          // comment still names v120.
          t.file().moveFileTo (t.file ("qdxvemo4__v124.bin"));
          t.signatureOf (t.file()).moveFileTo (t.file ("qdxvemo4__v124.bin.minisig"));
      },
      SignatureState::NameDiffers,
      [] { return "signed as qdxvemo4__v120.bin, not as qdxvemo4__v124.bin (key ID " + idOf ('A') + ")"; } },
    { "SignatureFileCutShort", kName,
      [] (SignedFileCheck& t) {
          t.place (t.bytes, 'A');
          const auto text = t.signatureOf (t.file()).loadFileAsString();
          // Half the text ends before the trusted comment, which is the error the parser gives.
          t.signatureOf (t.file()).replaceWithText (text.substring (0, text.length() / 2));
      },
      SignatureState::Unreadable,
      [] { return std::string ("the signature file qdxvemo4__v120.bin.minisig is unreadable: no trusted comment after the signature"); } },
    { "SignatureBase64Garbled", kName,
      [] (SignedFileCheck& t) {
          t.place (t.bytes, 'A');
          auto lines = linesOf (t.signatureOf (t.file()));
          // '!' is outside base64, so the global signature line no longer decodes to 64 bytes.
          lines.set (3, lines[3].replaceSection (5, 1, "!"));
          writeLines (t.signatureOf (t.file()), lines);
      },
      SignatureState::Unreadable,
      [] { return std::string ("the signature file qdxvemo4__v120.bin.minisig is unreadable: the global signature line is not base64 of 64 bytes"); } },
    { "OurKeyIdOnAStrangersSignature", kName,
      [] (SignedFileCheck& t) {
          t.place (t.bytes, 'B');
          claimKey (t.signatureOf (t.file()), 'A');
      },
      SignatureState::Forged, [] { return "the signature does not match key ID " + idOf ('A'); } },
};

class RefusedSignature : public SignedFileCheck, public ::testing::WithParamInterface<Refused>
{
};

// Each fault is 0xE06 with its own message, and the controller hears nothing.
TEST_P (RefusedSignature, IsAFileErrorAndNothingReachesTheController)
{
    const Refused& c = GetParam();
    // prepare uses ASSERTs; a failure inside it must stop this test too.
    ASSERT_NO_FATAL_FAILURE (c.prepare (*this));
    EXPECT_FALSE (pressedToReady());
    // Pumps for 100 with a condition that never holds, so anything sent late would reach the
    // simulator before the count is read.
    pumpUntil ([] { return false; }, 100); // anything sent late would show now
    // Printed in hex so a failure shows the same form as the ErrorID on screen.
    EXPECT_EQ (status(), ERR_FILE_SIGNATURE) << std::hex << status();
    EXPECT_FALSE (mc->isThreadRunning());
    EXPECT_EQ (probe->fileSignature().state, c.state);
    EXPECT_EQ (updfile::signatureText (probe->fileSignature()), c.text());
    EXPECT_EQ (probe->fileSignature().fileName, c.fileName);
    EXPECT_EQ (probe->updFileValid(), 0);
    // The file's bytes are dropped on refusal, not only marked invalid.
    EXPECT_EQ (probe->updFileData().getSize(), 0u) << "no copy of a refused file is kept";
    EXPECT_EQ (requests(), 0u);
    // The file-error screen with its existing text: no new translation.
    probe->updateDrawing();
    // Whitespace is removed on both sides, so line breaks in the layout do not matter, only the
    // text and the error ID.
    const juce::String shown = probe->glyphText().removeCharacters (" \n\t");
    EXPECT_EQ (shown, (TxtLoader::getInstance()->getString (SID_STR_0007) + "ErrorID:0x0E06").removeCharacters (" \n\t"));
}

// Each instance is named after its case, for example Minisign/RefusedSignature.NoSignatureFile.
INSTANTIATE_TEST_SUITE_P (Minisign, RefusedSignature, ::testing::ValuesIn (kRefused),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SignedFileCheck, PrehashedAndLegacySignaturesPass)
{
    for (bool legacy : { false, true })
    {
        ASSERT_NO_FATAL_FAILURE (place (bytes, 'A', legacy));
        // Runs the file check directly, without the button, so the status stays UPD_IDLE when it
        // passes.
        probe->checkUpdFileIn (folder.dir());
        EXPECT_EQ (status(), UPD_IDLE) << std::hex << status() << (legacy ? " legacy" : " prehashed");
        EXPECT_EQ (probe->updFileValid(), kUpdFileValidated);
        EXPECT_EQ (updfile::signatureText (probe->fileSignature()), "signature valid (key ID " + idOf ('A') + ")");
    }
}

// A maker adding a new key before retiring the old one: with both built in,
// a file signed by either passes, and the device checks follow.
TEST_F (SignedFileCheck, WithTwoKeysEitherSigns)
{
    // Replaces the ring holding A alone with both keys.
    probe->setUpdateKeys (Keys::get().ring ("AB"));
    ASSERT_NO_FATAL_FAILURE (place (bytes, 'A'));
    probe->checkUpdFileIn (folder.dir());
    EXPECT_EQ (status(), UPD_IDLE) << std::hex << status();
    EXPECT_EQ (probe->fileSignature().keyId, idOf ('A'));

    // Overwrites the file and its signature with B's; this time the check runs through the button
    // and the device checks that follow.
    ASSERT_NO_FATAL_FAILURE (place (bytes, 'B'));
    ASSERT_TRUE (pressedToReady()) << std::hex << status();
    EXPECT_EQ (probe->fileSignature().keyId, idOf ('B'));
}

TEST_F (SignedFileCheck, WithoutKeysNothingIsRequired)
{
    // An empty ring is not required, so an unsigned file passes and the text says so.
    probe->setUpdateKeys ({});
    ASSERT_NO_FATAL_FAILURE (place (bytes, 0));
    probe->checkUpdFileIn (folder.dir());
    EXPECT_EQ (status(), UPD_IDLE);
    EXPECT_EQ (updfile::signatureText (probe->fileSignature()), "signature not required");
}

// The bytes sent are the bytes verified: another validly signed file put in
// place (with its signature) after the check changes nothing that is written.
TEST_F (SignedFileCheck, FileReplacedAfterTheCheckSendsOnlyTheVerifiedBytes)
{
    ASSERT_NO_FATAL_FAILURE (place (bytes, 'A'));
    ASSERT_TRUE (pressedToReady()) << std::hex << status();
    const Bytes other = validUpdBytes (6);
    // Replaces the file and signature after the check, with a validly signed file of other
    // content.
    ASSERT_NO_FATAL_FAILURE (place (other, 'A'));
    probe->pressMainButton();
    ASSERT_TRUE (pumpUntil ([this] { return ! mc->isThreadRunning(); }, 60000)) << std::hex << status();
    ASSERT_EQ (status(), UPD_COMPLETE) << std::hex << status();
    Bytes flash;
    // The first 0x110000 bytes of the simulated flash, read through the bus, must match the same
    // span of the file verified before the replacement.
    bus.withSimulator (id, [&flash] (sim::Simulator& s) { flash.assign (s.flash().begin(), s.flash().begin() + 0x110000); });
    EXPECT_TRUE (flash == Bytes (bytes.begin(), bytes.begin() + 0x110000)) << "the images are the verified file's";
}
}
