/*
 * The module's texts by id, kept as a fixed table and looked up by a linear scan. The ids are
 * sparse (none for 105, 106, 122 or 134 to 149), so the lookup compares each entry's id instead of
 * indexing by it. Texts with %s are printf formats whose arguments the caller supplies. Unknown
 * ids give an empty text, never null.
 */
#include "platform/string_table.h"

namespace {

// One id and its text; text points at a string literal, which lasts for the whole run.
struct TextEntry {
  int id;
  const char* text;
};

// Entries need no order, since the scan checks each one. With a duplicate id, the first entry
// found would win.
const TextEntry kTexts[] = {
    {100, "Select destination folder"},
    {101, "Extracting %s"},
    {102, "Skipping %s"},
    {103, "Unexpected end of archive"},
    {104, "The file \"%s\" header is corrupt"},
    {107, "Not enough memory"},
    {108, "Unknown method in %s"},
    {109, "Cannot open %s"},
    {110, "Cannot create %s"},
    {111, "Cannot create folder %s"},
    {112, "CRC failed in the encrypted file %s (wrong password ?)"},
    {113, "CRC failed in %s"},
    {114, "Packed data CRC failed in %s"},
    {115, "Wrong password for %s"},
    {116, "Write error in the file %s. Probably the disk is full"},
    {117, "Read error in the file %s"},
    {118, "File close error"},
    {119, "The required volume is absent"},
    {120, "The archive is either in unknown format or damaged"},
    {121, "Extracting from %s"},
    {123, "Next volume"},
    {124, "The archive header is corrupt"},
    {125, "Close"},
    {126, "Error"},
    {127,
     "Errors encountered while performing the operation\n"
     "Look at the information window for more details"},
    {128, "bytes"},
    {129, "modified on"},
    {130, "folder is not accessible"},
    {131,
     "Some files could not be created.\n"
     "Please close all applications, reboot Windows and restart this installation"},
    {132,
     "Some installation files are corrupt.\n"
     "Please download a fresh copy and retry the installation"},
    {133, "All files"},
    {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
    {151, "<li>Use <b>Browse</b> button to select the destination"},
    {152, "folder from the folders tree. It can be also entered"},
    {153, "manually.</lI><br><br>"},
    {154, "<lI>If the destination folder does not exist, it will be"},
    {155, "created automatically before extraction.</lI></ul>"},
    {160, "Information"},
    {161, "Unknown switch: %s"},
    {162, "Replacing %s"},
    {163, "Cancelled"},
    {164, "%s files, %s bytes installed into %s in %s seconds"},
    {165, "The installation is complete.\nThe files are in %s"},
    {166, "Wrong password for %s. Please enter it again"},
    {167,
     "Type the destination folder, or press Enter to keep the one shown; the folder is created if it does not exist."},
    {168, "Cannot create the destination folder %s. Please choose another one"},
    {169, "Stop the installation? Files installed so far stay in place"},
    {170, "Cancelled. Installed so far: %s files in %s"},
    {171, "Testing %s"},
};

}  // namespace

// Callers may keep the pointer as long as they like: each text is a literal, with no buffer that a
// later call reuses. builtinText(105) checks every entry and returns "".
const char* builtinText(int id) {
  for (const TextEntry& e : kTexts) {
    if (e.id == id) return e.text;
  }
  return "";
}
