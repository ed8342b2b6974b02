/*
 * Gives Library::Sync its 32-bit millisecond reading, taken from timeGetTime.
 */
#include "library.h"

namespace standin::bass::detail {

uint32_t ClockNow() { return timeGetTime(); }

}  // namespace standin::bass::detail
