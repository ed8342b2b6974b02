// Small services of the engine core: random numbers, timer values, the
// power status and the ini-file settings.

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sprocade/engine_core.h"
#include "text.h"

namespace {

// One generator for the whole process, shared by every caller.
uint32_t g_seed = 0;

// One step of a linear congruential generator; the unsigned arithmetic wraps modulo 2^32.
void Advance() { g_seed = g_seed * 214013u + 2531011u; }

}  // namespace

// ---- Random numbers ----------------------------------------------------------------

void EngineCore::Random_Seed(int seed) { g_seed = seed ? static_cast<uint32_t>(seed) : timeGetTime(); }

// Gives a value from min to max, both included. For min 1 and max 6, the range is 6 and r % 6 + 1
// lies in 1 to 6.
int EngineCore::Random_Int(int min, int max) {
  Advance();
  // The low bits of this generator repeat with short periods, so the upper bits are folded into
  // them before the modulo.
  uint32_t r = g_seed ^ (g_seed >> 15);
  uint32_t range = static_cast<uint32_t>(max) - static_cast<uint32_t>(min) + 1u;
  // A range of all 2^32 values wraps to 0: every r is a result.
  uint32_t offset = range == 0 ? r : r % range;
  // The sum is taken unsigned so that it wraps with defined results before it is turned back into
  // int.
  return static_cast<int>(static_cast<uint32_t>(min) + offset);
}

// The top 16 bits of the seed, 0 to 65535, are scaled to 0 to 1, so both min and max can come out.
// For example, 32768 gives about 0.50001.
float EngineCore::Random_Float(float min, float max) {
  Advance();
  // The float nearest 1 / 65535, so that 65535 gives exactly 1.
  constexpr uint32_t kBits = 0x37800080u;
  float k;
  std::memcpy(&k, &kBits, sizeof(k));
  return min + (max - min) * (static_cast<float>(g_seed >> 16) * k);
}

// ---- Timer values --------------------------------------------------------------------

float EngineCore::Timer_GetTime() { return time_; }
float EngineCore::Timer_GetDelta() { return delta_; }
int EngineCore::Timer_GetFPS() { return fps_value_; }

// ---- Power status ----------------------------------------------------------------------

void EngineCore::PowerInit() {
  // The function is looked up at run time, so a missing export leaves the pointer null and
  // Power_Refresh reports -2.
  kernel32_ = LoadLibraryA("kernel32.dll");
  if (kernel32_) {
    get_power_status_ =
        reinterpret_cast<BOOL (*)(LPSYSTEM_POWER_STATUS)>(GetProcAddress(kernel32_, "GetSystemPowerStatus"));
  }
  // Refreshes once here, so power_status_ holds a value right after init.
  Power_Refresh();
}

void EngineCore::Power_Refresh() {
  SYSTEM_POWER_STATUS ps;
  // -2 means the status cannot be read, -1 means mains power, and any other value is the battery
  // percentage.
  if (!get_power_status_ || !get_power_status_(&ps)) {
    power_status_ = -2;
  } else if (ps.ACLineStatus == AC_LINE_ONLINE) {
    power_status_ = -1;
  } else if (ps.BatteryFlag >= BATTERY_FLAG_NO_BATTERY) {
    // BATTERY_FLAG_NO_BATTERY is 128, so both no battery and the unknown flag 255 give -2.
    power_status_ = -2;
  } else {
    power_status_ = ps.BatteryLifePercent;
  }
}

// The function pointer is cleared with the library because it points into the code that was just
// freed.
void EngineCore::PowerDone() {
  if (kernel32_) FreeLibrary(kernel32_);
  kernel32_ = nullptr;
  get_power_status_ = nullptr;
}

// ---- Ini settings --------------------------------------------------------------------------

void EngineCore::Ini_SetInt(const char* section, const char* name, int value) {
  // An empty ini file name means no settings file is in use: setters do nothing and getters return
  // their defaults.
  if (!ini_file_[0]) return;
  char text[32];
  // 32 bytes hold any int with its sign.
  std::snprintf(text, sizeof(text), "%d", value);
  WritePrivateProfileStringA(section, name, text, ini_file_);
}

int EngineCore::Ini_GetInt(const char* section, const char* name, int def_val) {
  if (!ini_file_[0]) return def_val;
  char text[256];
  // A missing name and an empty value both copy no characters and give def_val. A value such as
  // "abc" passes and gives 0.
  if (GetPrivateProfileStringA(section, name, "", text, sizeof(text), ini_file_) == 0) return def_val;
  return std::atoi(text);
}

void EngineCore::Ini_SetFloat(const char* section, const char* name, float value) {
  if (!ini_file_[0]) return;
  char text[64];
  // "%f" writes six decimals, so 0.1f is stored as "0.100000".
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
  WritePrivateProfileStringA(section, name, text, ini_file_);
}

float EngineCore::Ini_GetFloat(const char* section, const char* name, float def_val) {
  if (!ini_file_[0]) return def_val;
  char text[256];
  if (GetPrivateProfileStringA(section, name, "", text, sizeof(text), ini_file_) == 0) return def_val;
  return static_cast<float>(std::atof(text));
}

void EngineCore::Ini_SetString(const char* section, const char* name, const char* value) {
  if (!ini_file_[0]) return;
  WritePrivateProfileStringA(section, name, value, ini_file_);
}

char* EngineCore::Ini_GetString(const char* section, const char* name, const char* def_val) {
  // A null default is treated as an empty string, both for the copy and for the ini API.
  if (!def_val) def_val = "";
  if (!ini_file_[0]) {
    sprocade_text::CopyText(ini_string_, sizeof(ini_string_), def_val);
    return ini_string_;
  }
  DWORD n = GetPrivateProfileStringA(section, name, def_val, ini_string_, sizeof(ini_string_), ini_file_);
  // A value cut to fit may end in half a character: drop that half.
  if (n == sizeof(ini_string_) - 1) sprocade_text::DropSplitCharacter(ini_string_);
  return ini_string_;
}
