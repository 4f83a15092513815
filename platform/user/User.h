// The window layer in one include.
#pragma once

#include "platform/user/Controls.h"
#include "platform/user/DrawText.h"
#include "platform/user/Input.h"
#include "platform/user/Menu.h"
#include "platform/user/Message.h"
#include "platform/user/MessageCodes.h"
#include "platform/user/Metrics.h"
#include "platform/user/Paint.h"
#include "platform/user/SysColors.h"
#include "platform/user/UiText.h"
#include "platform/user/Window.h"
