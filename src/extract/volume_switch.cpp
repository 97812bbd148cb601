// Multi-volume sets are not supported yet: every switch fails, so a split
// entry ends at the end of its first part and its CRC check reports it, and
// an archive that says another volume follows ends there with a warning.
#include "extract/volume_switch.h"

bool switchVolume(Archive& archive, DataIO* pipeline, char command) {
  return false;
}
