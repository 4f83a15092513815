// The layout context of one drawing pass of a text frame: device, frame box,
// text defaults, options and the pending grey rectangle of the line output.
#pragma once

#include "platform/win32/Types.h"
#include "shapes/ColorRecords.h"

struct DeviceCONTEXT;
class TarvinDocINFO;

using ColorCallbackPROC = COLORREF (*)(const ColorSPEC& spec);

struct TypesetCONTEXT {
  DeviceCONTEXT* Device = nullptr;
  RECT Box{0, 0, 0, 0};         // frame pixel box (layout units)
  RECT DeviceBox{0, 0, 0, 0};   // the box in device coordinates, one unit larger each side
  RECT LogicalBox{0, 0, 0, 0};  // the device box grown by a pixel, mapped back
  int PageParity = 0;
  TarvinDocINFO* Info = nullptr;
  DWORD Options = 0;            // 0x100: line-end marks; 0x0F00 show-marks options; 1 always
  int DetailLimit = 6;          // devices at or below this detail draw grey bars
  ColorCallbackPROC ColorCallback = nullptr;
  int Block = 0;                // layout-line store block of the frame
  int Scale = 1;                // device logical units per layout unit
  int TurnTop = 0, TurnRight = 0;  // the turn of vertical text: top and right of the text area
  int Turned = 0;               // 1 while the device carries the turn of a vertical line
  int GreyPending = 0;
  RECT GreyRect{0, 0, 0, 0};
};
