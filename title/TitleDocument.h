// The framework document class that the title document derives from.
#pragma once

#include "platform/mfc/Document.h"

using TitleDocumentBASE = CDocument;
