// The command line in UTF-8, for the texts a tool stores as Unicode.
//
// On Windows, main's argv is in the ANSI code page: a character outside it
// (an em dash on a Western system, any Hebrew) arrives as '?'. The wide
// command line has every character; utf8Arguments returns it converted to
// UTF-8, one string per argv entry. An argument whose ANSI form does not
// match argv's (the two parsers disagree on odd quoting) keeps argv's bytes,
// so that the list always lines up with argv. On POSIX the arguments are
// the bytes the caller gave, normally UTF-8 already, and come back as they
// are.
#pragma once

#include <string>
#include <vector>

namespace os {

std::vector<std::string> utf8Arguments(int argc, char** argv);

}  // namespace os
