// The module's built-in string table: the texts the system shows, by id,
// before any translation. The Windows module also carries them as a
// resource; this copy serves the portable build, the default UiHooks and tests.
#pragma once

// The text of `id`, or "" when the table has no such id.
const char* builtinText(int id);

// Text ids: the numbers of the built-in table, of the module's string-table
// resource and of translation blocks.
enum TextId : int {
  kTextSelectFolder = 100,
  kTextExtracting = 101,
  kTextSkipping = 102,
  kTextUnexpectedEnd = 103,
  kTextHeaderCorrupt = 104,
  kTextNoMemory = 107,
  kTextUnknownMethod = 108,
  kTextCannotOpen = 109,
  kTextCannotCreate = 110,
  kTextCannotCreateFolder = 111,
  kTextCrcFailedEncrypted = 112,
  kTextCrcFailed = 113,
  kTextPackedCrcFailed = 114,
  kTextWrongPassword = 115,
  kTextWriteError = 116,
  kTextReadError = 117,
  kTextCloseError = 118,
  kTextVolumeAbsent = 119,
  kTextUnknownFormat = 120,
  kTextExtractingFrom = 121,
  kTextNextVolume = 123,
  kTextArchiveHeaderCorrupt = 124,
  kTextClose = 125,
  kTextError = 126,
  kTextErrorsEncountered = 127,
  kTextBytes = 128,
  kTextModifiedOn = 129,
  kTextFolderNotAccessible = 130,
  kTextCannotCreateFiles = 131,
  kTextFilesCorrupt = 132,
  kTextAllFiles = 133,
  kTextWindowHelpFirst = 150,  // .. kTextWindowHelpLast: the start window's help, in pieces
  kTextWindowHelpLast = 155,
  kTextInformation = 160,
  kTextUnknownSwitch = 161,
  kTextReplacing = 162,
  kTextCancelled = 163,
  kTextInstalledSummary = 164,
  kTextComplete = 165,
  kTextWrongPasswordAgain = 166,
  kTextTerminalHelp = 167,
  kTextCannotCreateDestination = 168,
  kTextStopInstallation = 169,
  kTextCancelledSoFar = 170,
  kTextTesting = 171,
};
