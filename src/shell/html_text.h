// Conversions between the installer's texts and what a view can show. Intro
// and license texts are a small subset of HTML; texts without any closing tag
// are plain text whose line breaks and runs of spaces must survive. A view
// that cannot render HTML (the terminal, or a window without the browser
// control) shows htmlToPlain of the text, after plainToHtml when the text is
// plain, exactly as the browser would see it.
#pragma once

#include <cstddef>

// True when the text holds "</" with a '>' 2 to 19 characters after the '<'.
bool hasClosingTag(const char* text);

// Rewrites the plain text in `buffer` as HTML, in place: a style prefix, runs
// of blank lines as "<br>" and the second and later spaces of a run as
// "&nbsp;". `capacity` is the buffer's size; 6 times the text length plus 256
// is always enough. Output that would not fit is cut.
void plainToHtml(char* buffer, size_t capacity);

// The text of an HTML fragment: tags dropped (except line breaks for "<br>"
// and "</p>"), style blocks and entities dropped, spaces collapsed. A text
// without closing tags keeps its line ends and entities. The result is a new
// heap text (heapFree) no longer than the input.
char* htmlToPlain(const char* text);

// Size of a buffer that holds `length` bytes of text and any plainToHtml of it.
inline size_t htmlBufferSize(size_t length) { return length * 6 + 256; }
