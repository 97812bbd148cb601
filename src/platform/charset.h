// Character sets and strings: conversions between the ANSI and OEM code
// pages, UTF-16 and UTF-8; the lead-byte table that lets every scan of
// narrow text step over two-byte characters on multi-byte code pages;
// case-insensitive comparison; and the small string and number helpers
// whose exact behaviour other parts rely on.
#pragma once

#include <cstdarg>

#include "platform/defs.h"

// Lead-byte table. Until initLeadByteTable runs every character is one
// byte. setLeadByteTable installs a table of our own (null: all false),
// so that the multi-byte paths can be used on any system.
void initLeadByteTable();
void setLeadByteTable(const bool* flags, bool multiByte);
bool isLeadByte(byte c);
// True when the code page has two-byte characters, so that narrow text must
// be walked with nextChar; otherwise every byte is a character.
bool hasLeadBytes();

// The next character: two bytes on for a lead byte in multi-byte mode,
// else one; never past the terminating zero.
const char* nextChar(const char* p);
inline char* nextChar(char* p) { return const_cast<char*>(nextChar(static_cast<const char*>(p))); }
// First or last position of byte c, walking whole characters; null when absent.
const char* findCharMb(const char* text, char c);
const char* findLastCharMb(const char* text, char c);
inline char* findCharMb(char* text, char c) { return const_cast<char*>(findCharMb(static_cast<const char*>(text), c)); }
inline char* findLastCharMb(char* text, char c) {
  return const_cast<char*>(findLastCharMb(static_cast<const char*>(text), c));
}

// Code page conversions of zero-terminated text; dst may be src.
void oemToAnsi(const char* src, char* dst);
void ansiToOem(const char* src, char* dst);
// oemToAnsi into one process-wide buffer of kNameSize bytes (longer text is
// cut); the next call overwrites it.
const char* oemToAnsiStatic(const char* src);
// Upper case of one OEM character.
char upperOem(char c);
// Upper case of one ANSI character.
char charUpper(char c);
// True when the converted text fits dstSize units or bytes; dst is empty otherwise.
bool wideToAnsi(const wchar* src, char* dst, int dstSize);
bool ansiToWide(const char* src, wchar* dst, int dstSize);
// UTF-16 units as byte pairs, low byte first, and back; each copies up to
// `count` units and stops after a zero unit (which it copies).
void wideToBytes(const wchar* src, byte* dst, size_t count);
void bytesToWide(const byte* src, wchar* dst, size_t count);
// UTF-8 to UTF-16 into dstSize units, terminator included. Decoding stops at
// the first malformed sequence or when the room runs out, keeping what was
// decoded so far.
void utf8ToWide(const char* src, wchar* dst, int dstSize);

// UI texts. The module's texts are ANSI, but a translation may need
// characters the system's ANSI code page lacks (Hebrew on an English
// system). Such characters travel inside the narrow text as UTF-8 between
// the bytes SO (0x0E) and SI (0x0F): neither byte occurs in file names, as a
// trail byte of a double-byte code page, or in the English texts, so text
// from anywhere else passes through unchanged. The window layer turns UI
// text into UTF-16 with uiTextToWide; the terminal shows the runs as UTF-8.
constexpr char kUtf8RunStart = 0x0E;
constexpr char kUtf8RunEnd = 0x0F;
// UI text to UTF-16 into dstSize units, terminator included; cut to fit.
// A run without its SI ends with the text.
void uiTextToWide(const char* src, wchar* dst, int dstSize);
// Appends the character u (a code point) to UI text at out[*n], at most
// `room` bytes in all: as ANSI when the code page has it exactly, else in a
// UTF-8 run, joining a run that ends at *n. False (nothing written) when it
// does not fit.
bool appendUiChar(uint32 u, char* out, size_t* n, size_t room);

// 0 when equal without regard to case, else -1 or +1.
int compareNoCase(const char* a, const char* b);
// The same over the first n characters of each.
int compareNoCaseN(const char* a, const char* b, size_t n);
// Every character is between 32 and 127 (true for the empty text).
bool isPrintableAscii(const char* s);
bool isPrintableAscii(const wchar* s);

// Leading decimal digits; no sign or white space; wraps in 32 bits.
uint32 parseDecimal(const char* s);
uint32 parseDecimal(const wchar* s);

// printf-style formatting into `size` bytes, cut to 1024 characters as the
// Windows formatter does; returns the length of the result.
int formatText(char* buffer, size_t size, const char* format, ...);
int formatTextV(char* buffer, size_t size, const char* format, va_list args);

// Bounded copies: at most size - 1 characters and a terminator (size > 0).
void copyText(char* dst, const char* src, size_t size);
void copyText(wchar* dst, const wchar* src, size_t size);
// Appends src to the text in dst (size bytes in all), cut to fit.
void appendText(char* dst, const char* src, size_t size);
// Ordinary wide-string helpers.
size_t wideLength(const wchar* s);
int wideCompare(const wchar* a, const wchar* b);
const wchar* wideFindLastChar(const wchar* s, wchar c);
