// The archive marker.
#include "archive/block_headers.h"

namespace {

// The module searches its own file for the marker, so the marker must not
// stand in the module's bytes as one piece: it is kept masked and put
// together at start-up. The mask is volatile so the compiler cannot fold the
// bytes back into a constant; it is zero (uninitialised data, no room in the
// file) and the constant part of the mask is applied beside it.
volatile byte markerMask;
const byte kMaskedMarker[kMarkerSize] = {'V' ^ 0x5A,  'e' ^ 0x5A,  'k' ^ 0x5A, '!' ^ 0x5A,
                                         0x1A ^ 0x5A, 0x07 ^ 0x5A, 0x00 ^ 0x5A};

struct MarkerSetup {
  MarkerSetup() {
    for (int i = 0; i < kMarkerSize; i++) kArchiveMarker[i] = byte(kMaskedMarker[i] ^ 0x5A ^ markerMask);
  }
};

}  // namespace

byte kArchiveMarker[kMarkerSize];
static MarkerSetup markerSetup;
