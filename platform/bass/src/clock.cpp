#include "library.h"

// The stand-in clock of the Windows stand-in, when the process has one.
extern "C" DWORD timeGetTime() __attribute__((weak));

namespace standin::bass::detail {

uint32_t ClockNow() { return timeGetTime ? timeGetTime() : 0; }

}  // namespace standin::bass::detail
