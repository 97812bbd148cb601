// The named references of html_entities.h: the names packed in one string,
// the code points in a parallel 16-bit table.
#include "shell/html_entities.h"

namespace {

// The names, each ended by a zero, sorted in byte order (capitals first);
// kEntityValues holds their code points in the same order. One string and
// a 16-bit column take about half the room of fixed 12-byte records.
const char kEntityNames[] =
    "AElig\0Aacute\0Acirc\0Agrave\0Alpha\0Aring\0Atilde\0Auml\0Beta\0Ccedil\0Chi\0Dagger\0Delta\0ETH\0"
    "Eacute\0Ecirc\0Egrave\0Epsilon\0Eta\0Euml\0Gamma\0Iacute\0Icirc\0Igrave\0Iota\0Iuml\0Kappa\0Lambda\0Mu\0"
    "Ntilde\0Nu\0OElig\0Oacute\0Ocirc\0Ograve\0Omega\0Omicron\0Oslash\0Otilde\0Ouml\0Phi\0Pi\0Prime\0Psi\0"
    "Rho\0Scaron\0Sigma\0THORN\0Tau\0Theta\0Uacute\0Ucirc\0Ugrave\0Upsilon\0Uuml\0Xi\0Yacute\0Yuml\0Zeta\0"
    "aacute\0acirc\0acute\0aelig\0agrave\0alefsym\0alpha\0amp\0and\0ang\0apos\0aring\0asymp\0atilde\0auml\0"
    "bdquo\0beta\0brvbar\0bull\0cap\0ccedil\0cedil\0cent\0chi\0circ\0clubs\0cong\0copy\0crarr\0cup\0curren\0"
    "dArr\0dagger\0darr\0deg\0delta\0diams\0divide\0eacute\0ecirc\0egrave\0empty\0emsp\0ensp\0epsilon\0"
    "equiv\0eta\0eth\0euml\0euro\0exist\0fnof\0forall\0frac12\0frac14\0frac34\0frasl\0gamma\0ge\0gt\0hArr\0"
    "harr\0hearts\0hellip\0iacute\0icirc\0iexcl\0igrave\0image\0infin\0int\0iota\0iquest\0isin\0iuml\0kappa\0"
    "lArr\0lambda\0lang\0laquo\0larr\0lceil\0ldquo\0le\0lfloor\0lowast\0loz\0lrm\0lsaquo\0lsquo\0lt\0macr\0"
    "mdash\0micro\0middot\0minus\0mu\0nabla\0nbsp\0ndash\0ne\0ni\0not\0notin\0nsub\0ntilde\0nu\0oacute\0"
    "ocirc\0oelig\0ograve\0oline\0omega\0omicron\0oplus\0or\0ordf\0ordm\0oslash\0otilde\0otimes\0ouml\0para\0"
    "part\0permil\0perp\0phi\0pi\0piv\0plusmn\0pound\0prime\0prod\0prop\0psi\0quot\0rArr\0radic\0rang\0"
    "raquo\0rarr\0rceil\0rdquo\0real\0reg\0rfloor\0rho\0rlm\0rsaquo\0rsquo\0sbquo\0scaron\0sdot\0sect\0shy\0"
    "sigma\0sigmaf\0sim\0spades\0sub\0sube\0sum\0sup\0sup1\0sup2\0sup3\0supe\0szlig\0tau\0there4\0theta\0"
    "thetasym\0thinsp\0thorn\0tilde\0times\0trade\0uArr\0uacute\0uarr\0ucirc\0ugrave\0uml\0upsih\0upsilon\0"
    "uuml\0weierp\0xi\0yacute\0yen\0yuml\0zeta\0zwj\0zwnj\0";

const uint16 kEntityValues[] = {
    198,  193,  194,  192,  913,  197,  195,  196,  914,  199,  935,  8225, 916,  208,  201,  202,  200,  917,  919,
    203,  915,  205,  206,  204,  921,  207,  922,  923,  924,  209,  925,  338,  211,  212,  210,  937,  927,  216,
    213,  214,  934,  928,  8243, 936,  929,  352,  931,  222,  932,  920,  218,  219,  217,  933,  220,  926,  221,
    376,  918,  225,  226,  180,  230,  224,  8501, 945,  38,   8743, 8736, 39,   229,  8776, 227,  228,  8222, 946,
    166,  8226, 8745, 231,  184,  162,  967,  710,  9827, 8773, 169,  8629, 8746, 164,  8659, 8224, 8595, 176,  948,
    9830, 247,  233,  234,  232,  8709, 8195, 8194, 949,  8801, 951,  240,  235,  8364, 8707, 402,  8704, 189,  188,
    190,  8260, 947,  8805, 62,   8660, 8596, 9829, 8230, 237,  238,  161,  236,  8465, 8734, 8747, 953,  191,  8712,
    239,  954,  8656, 955,  9001, 171,  8592, 8968, 8220, 8804, 8970, 8727, 9674, 8206, 8249, 8216, 60,   175,  8212,
    181,  183,  8722, 956,  8711, 160,  8211, 8800, 8715, 172,  8713, 8836, 241,  957,  243,  244,  339,  242,  8254,
    969,  959,  8853, 8744, 170,  186,  248,  245,  8855, 246,  182,  8706, 8240, 8869, 966,  960,  982,  177,  163,
    8242, 8719, 8733, 968,  34,   8658, 8730, 9002, 187,  8594, 8969, 8221, 8476, 174,  8971, 961,  8207, 8250, 8217,
    8218, 353,  8901, 167,  173,  963,  962,  8764, 9824, 8834, 8838, 8721, 8835, 185,  178,  179,  8839, 223,  964,
    8756, 952,  977,  8201, 254,  732,  215,  8482, 8657, 250,  8593, 251,  249,  168,  978,  965,  252,  8472, 958,
    253,  165,  255,  950,  8205, 8204,
};

// Windows-1252's characters 128..159; 0 where the code page has none.
const uint16 kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Whether the zero-terminated `a` is name[0, length).
bool sameName(const char* a, const wchar* name, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (a[i] == 0 || static_cast<wchar>(static_cast<unsigned char>(a[i])) != name[i]) return false;
  return a[length] == 0;
}

}  // namespace

uint32 lookupEntity(const wchar* name, size_t length) {
  if (length == 0 || length > 8) return 0;
  // A plain scan: the table is small and looked up only while a text is read.
  const char* entry = kEntityNames;
  for (size_t i = 0; i < sizeof(kEntityValues) / sizeof(kEntityValues[0]); i++) {
    if (sameName(entry, name, length)) return kEntityValues[i];
    while (*entry != 0) entry++;
    entry++;
  }
  return 0;
}

uint32 numericReference(uint32 value) {
  if (value >= 0x80 && value < 0xA0 && kWindows1252[value - 0x80] != 0) return kWindows1252[value - 0x80];
  if (value == 0 || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF) return 0xFFFD;
  return value;
}
