// The English texts of the module's dialogs, by dialog: what the translation
// block can translate with kind '$' and the dialog's name as context. The
// Windows dialogs build from the same texts (a test there checks that every
// text they show is listed), and vekpack's translation template lists them.
#pragma once

#include <cstddef>

struct DialogText {
  const char* dialog;  // the dialog's resource name
  const char* text;    // the English caption or control text
};

// Every dialog name, in the order of dialogTexts.
extern const char* const kDialogNames[];
extern const size_t kDialogNameCount;
extern const DialogText kDialogTexts[];
extern const size_t kDialogTextCount;
