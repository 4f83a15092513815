// The window side of the class library in one include.
#pragma once

#include "platform/mfc/CmdTarget.h"
#include "platform/mfc/Dc.h"
#include "platform/mfc/Dialog.h"
#include "platform/mfc/DocTemplate.h"
#include "platform/mfc/Document.h"
#include "platform/mfc/FileDialog.h"
#include "platform/mfc/FrameWnd.h"
#include "platform/mfc/Geometry.h"
#include "platform/mfc/MessageMap.h"
#include "platform/mfc/View.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
