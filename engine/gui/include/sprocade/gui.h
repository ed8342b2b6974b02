#pragma once
// The GUI toolkit's public classes in one include.

#include "sprocade/event.h"
#include "sprocade/event_args.h"
#include "sprocade/event_set.h"
#include "sprocade/gui_sheet.h"
#include "sprocade/mouse_cursor.h"
#include "sprocade/singleton.h"
#include "sprocade/ui_system.h"
#include "sprocade/window.h"
#include "sprocade/window_factory.h"
#include "sprocade/window_manager.h"
