// The sheet of adjustable shape parts of the shape gallery.
#pragma once

struct DeviceCONTEXT;

int PartsSheetWidth();
int PartsSheetHeight();
// Draws every member, then a selection turned; answers how many parts it drew.
int DrawPartsSheet(DeviceCONTEXT* device);
