// Multi-volume archives: the first volume is the module itself, the others
// are plain archive files next to it. An entry split across volumes has flag
// 0x0002 in every part but the last and 0x0001 in every part but the first;
// each part repeats the entry's header.
//
// Volume names follow one of two schemes, chosen by main header flag 0x0010:
//   extension numbering: setup.exe, setup.v00, setup.v01, ... setup.v99, setup.w00
//   name numbering:      setup.part1.exe, setup.part2.vek, ... setup.part10.vek
#pragma once

#include "platform/defs.h"

class Archive;

// Turns the name of a volume into the name of the next one, in place. `name`
// is a kNameSize buffer; nothing is written past it. An extension "exe",
// "sfx" or none becomes "vek" first. Only the name part changes, never the
// folder. Name numbering of a name part without digits gives name.part2.vek.
// False when the scheme has no next name (it would not fit, or extension
// numbering ran past .z99 / .Z99): the numbering never returns to a name it
// gave before.
bool nextVolumeName(char* name, bool oldNumbering);

// Index of the character at which name numbering counts: normally the last
// digit of the name part, or a digit before letters such as the 1 of
// "name.part1of3.vek". The length of the name when its name part has no
// digit.
size_t volumeNumberPosition(const char* name);

// Closes the current volume, opens the next one (asking the user when it is
// missing), verifies it and reads its first relevant header: the continuation
// of a split entry, or the first block. False when the next volume cannot be
// had: "The required volume is absent" is logged and the archive is back on
// the previous volume at the position it had. A next file that is not an
// archive ends the run (Fatal). With `continuationMissing`, tells whether an
// entry split at the end of the previous volume has no continuation in the
// new one. The data pipeline's half of the switch (packed CRC and counters)
// is DataIO's.
bool switchVolume(Archive& archive, bool* continuationMissing = nullptr);
