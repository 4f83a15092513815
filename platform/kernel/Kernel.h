// Umbrella header of the kernel calls: files, paths, directory search,
// modules, resources and the version record.
#pragma once

#include "platform/kernel/Errors.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileApi.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/PathMap.h"
#include "platform/kernel/ResourceLibrary.h"
#include "platform/kernel/System.h"
#include "platform/kernel/Process.h"
