// The archive marker.
#include "archive/block_headers.h"

const byte kArchiveMarker[kMarkerSize] = {'V', 'e', 'k', '!', 0x1A, 0x07, 0x00};
