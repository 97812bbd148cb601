// TranslationTable: the user-interface texts of a translated module. A
// translated installer carries a block of lines in its own file, before the
// archive, opened by two asterisks and "*messages***". Each line gives the
// translation of one English text under a key: the CRC-32 of a kind byte, a
// context and the English text, as 8 lowercase hexadecimal digits. Every
// string-table text ('s') and every dialog caption and control text ('$',
// with the dialog's resource name as context) is looked up here; texts
// without a line stay English. The block can also scale dialogs and ask for
// right-to-left layout.
#pragma once

#include "platform/defs.h"

struct TranslationTable {
  char* text;  // owned; the block with escapes applied and line ends as 0x0C
  int size;
  bool rightToLeft;
};

// The one instance.
TranslationTable& translationTable();

// Loads the block from the module file `modulePath` (a bare name is taken
// from the running module's folder). Without a block the table stays empty.
void loadTranslation(const char* modulePath);
void releaseTranslation();
// Changes with every load and release, so that a text kept from an earlier
// lookup can tell whether it still holds.
uint32 translationGeneration();

// The translation of `english` into `out` (`outSize` bytes, cut to fit; may
// be the same buffer as `english`), or the English text when the table has
// none. `context` is none for string-table texts (kind 's').
void translate(const char* english, char* out, int outSize, const char* context, char kind);

// The key of a text: "%08x" of the CRC-32 of kind, context and text (9 bytes).
void translationKey(const char* english, const char* context, char kind, char key[9]);

// The size factors of a dialog, in percent (100 each without a line).
void dialogScale(const char* dialogName, int* xPercent, int* yPercent);
