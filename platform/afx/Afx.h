// Umbrella header of the class library's non-window part.
#pragma once

#include "platform/afx/CodePage.h"
#include "platform/afx/Collections.h"
#include "platform/afx/Exception.h"
#include "platform/afx/Object.h"
#include "platform/afx/String.h"
