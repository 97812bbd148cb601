// The named references of html_entities.h: the names packed in one string,
// the low bytes of their code points in a parallel table.
#include "shell/html_entities.h"

namespace {

// The names in byte order (capitals first), front-coded: each starts with a
// byte of 0x80 and up (written in octal, three digits) whose low three bits
// tell how many leading letters it shares with the name before it, followed
// by the rest of its letters, where a byte from 1 to 6 stands for one of the
// endings in kEndings. The other bits of the first byte give the high byte
// of the code point, which is 0 to 3 (Latin, Greek) or 0x20 to 0x27
// (punctuation, arrows, symbols): bits 3 to 5 are its low three bits and bit
// 6 is its 0x20. kEntityLow holds the low bytes in the same order. Together
// less than half the room of the names written out and a 16-bit table, and
// the scan below reads the names in order all the same.
const char kEntityNames[] =
    "\200AElig\201\001\201\003\201\002\231lpha\201ring\201\006\201\004\230Beta\200Ccedil\231hi\300Dagger\231elta"
    "\200ETH\201\001\201\003\201\002\231psilon\231ta\201\004\230Gamma\200I\001\201\003\201\002\231ota\201\004"
    "\230Kappa\230Lambda\230Mu\200N\006\231u\210OElig\201\001\201\003\201\002\231mega\232icron\201slash\201\006"
    "\201\004\230Phi\231i\301rime\231si\230Rho\210Scaron\231igma\200THORN\231au\231heta\200U\001\201\003\201\002"
    "\231psilon\201\004\230Xi\200Y\001\211\004\230Zeta\200a\001\201\003\202ute\201elig\201\002\311lefsym\232pha"
    "\201mp\321nd\322g\201pos\201ring\321symp\201\006\201\004\300bd\005\231eta\201rvbar\301ull\320cap\201cedil"
    "\201edil\202nt\231hi\221irc\361lubs\321ong\202py\311rarr\321up\202rren\310dArr\301agger\312rr\201eg\232lta"
    "\361iams\202vide\200e\001\201\003\201\002\321mpty\302sp\301nsp\231psilon\321quiv\231ta\202h\201\004\302ro"
    "\321xist\210fnof\321orall\201rac12\2054\20434\303sl\230gamma\321e\201t\310hArr\311arr\361earts\302llip"
    "\200i\001\201\003\201excl\201\002\311mage\321nfin\322t\231ota\201quest\321sin\201\004\230kappa\310lArr"
    "\231ambda\332ng\202\005\312rr\331ceil\301d\005\321e\331floor\321owast\352z\301rm\301sa\005\302\005\201t"
    "\200macr\301dash\201icro\202ddot\322nus\231u\320nabla\201bsp\301dash\321e\321i\201ot\323in\321sub\201\006"
    "\231u\200o\001\201\003\211elig\201\002\301line\231mega\232icron\321plus\321r\202df\203m\201slash\201\006"
    "\323mes\201\004\200para\323t\301ermil\323p\231hi\231i\232v\201lusmn\201ound\301rime\322od\323p\231si"
    "\200\005t\310rArr\321adic\332ng\202\005\312rr\331ceil\301d\005\311eal\202g\331floor\231ho\301lm\301sa\005"
    "\302\005\300sb\005\211caron\321dot\201ect\201hy\231igma\235f\322m\361pades\321ub\323e\322m\322p\2031\2032"
    "\2033\323e\201zlig\230tau\321here4\233ta\235sym\302insp\202orn\221ilde\202mes\311rade\310uArr\201\001\312rr"
    "\201\003\201\002\201ml\231psih\234lon\201\004\310weierp\230xi\200y\001\201en\201\004\230zeta\301wj\302nj";

// The endings the names share most, six bytes each (zero-padded).
const char kEndings[] = "acute\0grave\0circ\0\0uml\0\0\0quo\0\0\0tilde";

const uint8_t kEntityLow[] = {
    198, 193, 194, 192, 145, 197, 195, 196, 146, 199, 167, 33,  148, 208, 201, 202, 200, 149, 151, 203, 147, 205, 206,
    204, 153, 207, 154, 155, 156, 209, 157, 82,  211, 212, 210, 169, 159, 216, 213, 214, 166, 160, 51,  168, 161, 96,
    163, 222, 164, 152, 218, 219, 217, 165, 220, 158, 221, 120, 150, 225, 226, 180, 230, 224, 53,  177, 38,  39,  32,
    39,  229, 72,  227, 228, 30,  178, 166, 34,  41,  231, 184, 162, 199, 198, 99,  69,  169, 181, 42,  164, 211, 32,
    147, 176, 180, 102, 247, 233, 234, 232, 5,   3,   2,   181, 97,  183, 240, 235, 172, 3,   146, 0,   189, 188, 190,
    68,  179, 101, 62,  212, 148, 101, 38,  237, 238, 161, 236, 17,  30,  43,  185, 191, 8,   239, 186, 208, 187, 41,
    171, 144, 8,   28,  100, 10,  23,  202, 14,  57,  24,  60,  175, 20,  181, 183, 18,  188, 7,   160, 19,  96,  11,
    172, 9,   132, 241, 189, 243, 244, 83,  242, 62,  201, 191, 149, 40,  170, 186, 248, 245, 151, 246, 182, 2,   48,
    165, 198, 192, 214, 177, 163, 50,  15,  29,  200, 34,  210, 26,  42,  187, 146, 9,   29,  28,  174, 11,  193, 15,
    58,  25,  26,  97,  197, 167, 173, 195, 194, 60,  96,  130, 134, 17,  131, 185, 178, 179, 135, 223, 196, 52,  184,
    209, 9,   254, 220, 215, 34,  209, 250, 145, 251, 249, 168, 210, 197, 252, 24,  190, 253, 165, 255, 182, 13,  12,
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
  for (size_t i = 0; i < sizeof(kEntityLow); i++) {
    uint32 lead = static_cast<byte>(*p);
    size_t n = *p++ & 7;
    for (signed char c; (c = *p) > 0; p++) {
      if (c >= '0') {
        current[n++] = c;
        continue;
      }
      for (const char* ending = kEndings + 6 * (c - 1); *ending != 0; ending++) current[n++] = *ending;
    }
    if (n != length) continue;
    size_t k = 0;
    while (k < n && static_cast<wchar>(static_cast<byte>(current[k])) == name[k]) k++;
    if (k == n) return (lead & 0x38) << 5 | (lead & 0x40) << 7 | kEntityLow[i];
  }
  return 0;
}

uint32 numericReference(uint32 value) {
  if (value >= 0x80 && value < 0xA0 && kWindows1252[value - 0x80] != 0) return kWindows1252[value - 0x80];
  if (value == 0 || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF) return 0xFFFD;
  return value;
}
