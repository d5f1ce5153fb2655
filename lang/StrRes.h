#pragma once

// Holds: StrIdTable_t (the text ids) and the string tables of namespace
// StrRes, one column per language.

#include "lang/Table.h"

#include <juce_core/juce_core.h>
#include <cstdint>

// Text id: the index of a text in TxtLoader's copy of the current language.
enum StrIdTable_t : std::int32_t
{
    SID_NULL_STR = 0,
    SID_NAME_000,
    SID_NAME_001,
    SID_STR_0000, // window title
    SID_STR_0001, // OK
    SID_STR_0002, // Start
    SID_STR_0003, // Cancel
    SID_STR_0004, // Close
    SID_STR_0005, // language screen heading
    SID_STR_0006, // language screen prompt
    SID_STR_0007, // faulty update file
    SID_STR_0008, // not connected (%s model)
    SID_STR_0009, // introduction (%s model)
    SID_STR_0010, // current version (%s.%02s)
    SID_STR_0011, // update version (%s.%02s)
    SID_STR_0012, // updating (%s model)
    SID_STR_0013, // please wait
    SID_STR_0014, // complete (%s model, not in pt and ko)
    SID_STR_0015, // error heading
    SID_STR_0016, // error message
    SID_MAX
};

// Every user-visible text and the typeface of each language, twelve entries
// per table in LangIdTable_t order. Built at static initialisation and never
// changed afterwards.
namespace StrRes
{
using Table = juce::String[LANG_MAX];

extern const Table DEFAULT_FONT_WIN;
extern const Table DEFAULT_FONT_MAC;
// The Windows and macOS typefaces do not exist on a Linux desktop, and JUCE
// draws a missing glyph as an empty box instead of falling back per glyph,
// so each language names a typeface compiled into the program (EmbeddedFonts)
// that holds all of its texts, in the glyph forms of its region.
extern const Table DEFAULT_FONT_LINUX;
extern const Table LANGUAGE_SELECTION;

extern const Table NULL_STR;
extern const Table NAME_000;
extern const Table NAME_001;
extern const Table STR_0000;
extern const Table STR_0001;
extern const Table STR_0002;
extern const Table STR_0003;
extern const Table STR_0004;
extern const Table STR_0005;
extern const Table STR_0006;
extern const Table STR_0007;
extern const Table STR_0008;
extern const Table STR_0009;
extern const Table STR_0010;
extern const Table STR_0011;
extern const Table STR_0012;
extern const Table STR_0013;
extern const Table STR_0014;
extern const Table STR_0015;
extern const Table STR_0016;

// The table of a text id (its first entry), nullptr for an id out of range.
const juce::String* textTable (int id);

// The font table of the platform this program was built for. The language
// list's pop-up reads it directly.
const Table& platformFontTable();

// Stand-in on Linux for the application's default typeface, a rounded
// gothic: it draws every text given no explicit typeface (the percentage of
// the progress bar). Its embedded subset holds printable ASCII only, so
// localised texts are drawn in a language font.
extern const char* const DEFAULT_TYPEFACE_LINUX;
// The default typeface named for the build platform.
const char* defaultTypeface();
}
