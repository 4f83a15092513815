// The folder dialog: a person picks a folder (GTK), or the dialog responder
// answers. Paths travel in the title encoding.
#pragma once

#include <string>

#include "platform/win32/Types.h"

// Opens at the start folder (empty: the current folder). TRUE with the
// chosen folder in path; FALSE on cancel.
BOOL BrowseFolderDialog(HWND owner, LPCSTR title, LPCSTR startFolder, std::string& path);
