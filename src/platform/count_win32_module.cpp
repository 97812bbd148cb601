// The toolchain's snprintf counts the full length of a text it had to cut
// with a second formatter, which it looks up in the system runtime when the
// module starts or else brings along (about 1 KiB of the 32-bit module with
// what it needs). No code here needs that length, only to know that the text
// was cut: this count answers with the largest length, which every caller
// reads as "cut" (and none adds to a position). Named through the assembler:
// the C name is declared as imported from the runtime.
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>

#define VEK_TEXT(x) #x
#define VEK_LABEL(prefix, name) VEK_TEXT(prefix) name

extern "C" int __cdecl countCutText(const char*, va_list) __asm__(VEK_LABEL(__USER_LABEL_PREFIX__, "_vscprintf"));
extern "C" int __cdecl countCutText(const char*, va_list) { return INT_MAX; }

// stderr names the runtime's stream table through __acrt_iob_func, which the
// toolchain's import library supplies together with a writable pointer to it:
// the module's only initialised writable data, and a 512-byte block of the
// file. The same function, and its pointer as a constant.
extern "C" FILE* __cdecl streamOf(unsigned index) __asm__(VEK_LABEL(__USER_LABEL_PREFIX__, "__acrt_iob_func"));
extern "C" FILE* __cdecl streamOf(unsigned index) { return &_iob[index]; }
// Code compiled without link-time optimisation calls it through the pointer.
extern "C" FILE* (*const streamOfPointer)(unsigned)__asm__("__imp_" VEK_LABEL(__USER_LABEL_PREFIX__,
                                                                              "__acrt_iob_func")) = streamOf;
