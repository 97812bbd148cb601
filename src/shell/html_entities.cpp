// The named references of html_entities.h: the names packed in one string,
// the code points in a parallel 16-bit table.
#include "shell/html_entities.h"

namespace {

// The names in byte order (capitals first), front-coded: each starts with a
// byte below 8 (written in octal, three digits) that tells how many leading
// letters it shares with the name before it, followed by the rest of its
// letters. kEntityValues holds their code points in the same order. A fifth
// smaller than the names written out, and the scan below reads them in order
// all the same.
const char kEntityNames[] =
    "\000AElig\001acute\001circ\001grave\001lpha\001ring\001tilde\001uml\000Beta\000Ccedil\001hi\000Dagger"
    "\001elta\000ETH\001acute\001circ\001grave\001psilon\001ta\001uml\000Gamma\000Iacute\001circ\001grave"
    "\001ota\001uml\000Kappa\000Lambda\000Mu\000Ntilde\001u\000OElig\001acute\001circ\001grave\001mega"
    "\002icron\001slash\001tilde\001uml\000Phi\001i\001rime\001si\000Rho\000Scaron\001igma\000THORN\001au"
    "\001heta\000Uacute\001circ\001grave\001psilon\001uml\000Xi\000Yacute\001uml\000Zeta\000aacute\001circ"
    "\002ute\001elig\001grave\001lefsym\002pha\001mp\001nd\002g\001pos\001ring\001symp\001tilde\001uml"
    "\000bdquo\001eta\001rvbar\001ull\000cap\001cedil\001edil\002nt\001hi\001irc\001lubs\001ong\002py\001rarr"
    "\001up\002rren\000dArr\001agger\002rr\001eg\002lta\001iams\002vide\000eacute\001circ\001grave\001mpty"
    "\002sp\001nsp\001psilon\001quiv\001ta\002h\001uml\002ro\001xist\000fnof\001orall\001rac12\0054\00434"
    "\003sl\000gamma\001e\001t\000hArr\001arr\001earts\002llip\000iacute\001circ\001excl\001grave\001mage"
    "\001nfin\002t\001ota\001quest\001sin\001uml\000kappa\000lArr\001ambda\002ng\002quo\002rr\001ceil\001dquo"
    "\001e\001floor\001owast\002z\001rm\001saquo\002quo\001t\000macr\001dash\001icro\002ddot\002nus\001u"
    "\000nabla\001bsp\001dash\001e\001i\001ot\003in\001sub\001tilde\001u\000oacute\001circ\001elig\001grave"
    "\001line\001mega\002icron\001plus\001r\002df\003m\001slash\001tilde\003mes\001uml\000para\003t\001ermil"
    "\003p\001hi\001i\002v\001lusmn\001ound\001rime\002od\003p\001si\000quot\000rArr\001adic\002ng\002quo"
    "\002rr\001ceil\001dquo\001eal\002g\001floor\001ho\001lm\001saquo\002quo\000sbquo\001caron\001dot\001ect"
    "\001hy\001igma\005f\002m\001pades\001ub\003e\002m\002p\0031\0032\0033\003e\001zlig\000tau\001here4\003ta"
    "\005sym\002insp\002orn\001ilde\002mes\001rade\000uArr\001acute\002rr\001circ\001grave\001ml\001psih"
    "\004lon\001uml\000weierp\000xi\000yacute\001en\001uml\000zeta\001wj\002nj";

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

}  // namespace

uint32 lookupEntity(const wchar* name, size_t length) {
  if (length == 0 || length > 8) return 0;
  // A plain scan: the table is small and looked up only while a text is read.
  // Each name is rebuilt in `current` over the letters it shares with the
  // name before it.
  char current[16];
  const char* p = kEntityNames;
  for (size_t i = 0; i < sizeof(kEntityValues) / sizeof(kEntityValues[0]); i++) {
    size_t n = static_cast<byte>(*p++);
    while (static_cast<byte>(*p) >= 8) current[n++] = *p++;
    if (n != length) continue;
    size_t k = 0;
    while (k < n && static_cast<wchar>(static_cast<byte>(current[k])) == name[k]) k++;
    if (k == n) return kEntityValues[i];
  }
  return 0;
}

uint32 numericReference(uint32 value) {
  if (value >= 0x80 && value < 0xA0 && kWindows1252[value - 0x80] != 0) return kWindows1252[value - 0x80];
  if (value == 0 || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF) return 0xFFFD;
  return value;
}
