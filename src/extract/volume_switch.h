// Switching an open archive to its next volume. The pipeline (when given) is
// carried over so that a split entry's packed data continues without a break.
#pragma once

class Archive;
class DataIO;

// Closes the current volume, opens the next one, verifies it and reads its
// first relevant header. False when the next volume cannot be had; the
// archive is then back on the previous volume.
bool switchVolume(Archive& archive, DataIO* pipeline, char command);
