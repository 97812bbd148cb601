/*
 * Defines the tables that dialog_texts.h declares: six dialog resource names, and every English
 * caption or control text paired with the name of its dialog. The texts are grouped by dialog, and
 * the groups follow the order of the names. Both counts come from sizeof arithmetic.
 */
#include "shell/dialog_texts.h"

// The order here must match the order of the dialog groups in kDialogTexts.
const char* const kDialogNames[] = {"STARTDLG",   "LICENSEDLG",     "GETPASSWORD1",
                                    "ASKNEXTVOL", "REPLACEFILEDLG", "RENAMEDLG"};
// Six names here.
const size_t kDialogNameCount = sizeof(kDialogNames) / sizeof(kDialogNames[0]);

// A text shared by several dialogs, such as OK or Cancel, is listed once for each dialog, because
// the dialog's name is its context. Each '&' marking an access key is kept.
const DialogText kDialogTexts[] = {
    {"STARTDLG", "Morvane self-extracting archive"},
    {"STARTDLG", "&Destination folder"},
    {"STARTDLG", "Bro&wse..."},
    {"STARTDLG", "Installation progress"},
    {"STARTDLG", "Install"},
    {"STARTDLG", "Cancel"},
    {"LICENSEDLG", "License"},
    {"LICENSEDLG", "Accept"},
    {"LICENSEDLG", "Decline"},
    {"GETPASSWORD1", "Enter password"},
    {"GETPASSWORD1", "&Enter password for the encrypted file:"},
    {"GETPASSWORD1", "OK"},
    {"GETPASSWORD1", "Cancel"},
    {"ASKNEXTVOL", "Next volume is required"},
    {"ASKNEXTVOL", "You need to have the following volume to continue extraction:"},
    {"ASKNEXTVOL", "&Browse..."},
    {"ASKNEXTVOL",
     "Insert a disk with this volume and press \"OK\" to try again or press \"Cancel\" to break extraction"},
    {"ASKNEXTVOL", "OK"},
    {"ASKNEXTVOL", "Cancel"},
    {"REPLACEFILEDLG", "Confirm file replace"},
    {"REPLACEFILEDLG", "The following file already exists"},
    {"REPLACEFILEDLG", "Would you like to replace the existing file"},
    {"REPLACEFILEDLG", "with this one"},
    {"REPLACEFILEDLG", "&Yes"},
    {"REPLACEFILEDLG", "Yes to &All"},
    {"REPLACEFILEDLG", "&Rename"},
    {"REPLACEFILEDLG", "&No"},
    {"REPLACEFILEDLG", "No to A&ll"},
    {"REPLACEFILEDLG", "&Cancel"},
    {"RENAMEDLG", "Rename"},
    {"RENAMEDLG", "Rename file"},
    {"RENAMEDLG", "to"},
    {"RENAMEDLG", "OK"},
    {"RENAMEDLG", "Cancel"},
};
// Stays correct when entries are added or removed; the entries above give 34.
const size_t kDialogTextCount = sizeof(kDialogTexts) / sizeof(kDialogTexts[0]);
