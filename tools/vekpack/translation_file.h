// The translation block as authors write it, and its template.
//
// Authors write the block in UTF-8. The module reads the block as text in
// the ANSI code page of whatever system it runs on, which the author does
// not know; so every character beyond ASCII is written as "\uXXXX" (UTF-16,
// a pair beyond the first plane). The block stays plain ASCII, readable the
// same under every code page, and the module turns each escape into the
// character (see src/shell/translation.cpp).
#pragma once

#include <string>

#include "vekpack/builder.h"
#include "vekpack/packer.h"

namespace vekpack {

// UTF-8 text (an optional byte order mark is dropped) to the block's ASCII
// form; false with `error` set when the text is not UTF-8.
bool utf8ToBlock(const Bytes& in, Bytes& out, std::string& error);

// Every key the module looks up, each with its English text as the value:
// the string table, the dialogs' texts, their size factors and the
// direction, with comments saying what each line is.
std::string translationTemplate();

// Writes translationTemplate() to `path`; an exit code of vekpack.
int writeTranslationTemplate(const std::string& path);

}  // namespace vekpack
