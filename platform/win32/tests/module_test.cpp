// Modules: load counts, search order, exports, file names and the built-in
// "kernel32.dll".

#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "standin/detail/modules.h"
#include "standin/detail/paths.h"
#include "standin/win32.h"
#include "testing/temp_dir.h"

using hall::testing::TempDir;

namespace {

using CountFn = int (*)();
using SelfFn = HMODULE (*)();
using PowerFn = BOOL (*)(LPSYSTEM_POWER_STATUS);

DWORD Err(long code) { return static_cast<DWORD>(code); }

// The probe module sits next to the test program; ProbeWinPath turns this host path into the
// Windows form that LoadLibraryA and GetModuleFileNameA use.
std::string ProbeHostPath() { return standin::detail::ProgramFolder() + "/ProbeMod.dll"; }

std::string ProbeWinPath() { return *standin::detail::WindowsPath(ProbeHostPath()); }

// Calls an export that takes no arguments and returns int, giving -1 when GetProcAddress finds
// nothing, so a missing export shows up as a mismatched value rather than a crash.
int Call(HMODULE module, const char* name) {
  auto fn = reinterpret_cast<CountFn>(GetProcAddress(module, name));
  return fn ? fn() : -1;
}

// The tests expect the probe to log "probe unloaded " plus its handle in decimal to the debug
// output when it unloads; finding that exact line shows the unload happened and that the module
// still knew its handle.
bool SawUnload(HMODULE module) {
  auto out = standin::win32::DebugOutput();
  std::string text = "probe unloaded " + std::to_string(reinterpret_cast<uintptr_t>(module));
  return std::find(out.begin(), out.end(), text) != out.end();
}

// Every test starts and ends with ResetKernelFiles, so missing modules, search folders, power
// status and debug output set by one test don't carry into the next.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::win32::ResetKernelFiles(); }
  void TearDown() override { standin::win32::ResetKernelFiles(); }
};

TEST_F(ModuleTest, LoadCountsKeepOneModuleUntilTheLastFree) {
  // All three loads find one module, because a bare name gets ".dll" added and names compare
  // without case; each load only raises the count, to 3 here.
  HMODULE first = LoadLibraryA("probemod");  // ".dll" added, case ignored
  ASSERT_NE(first, nullptr) << GetLastError();
  uintptr_t value = reinterpret_cast<uintptr_t>(first);
  EXPECT_LT(value, 0x100000u);  // a small number, not an address
  HMODULE second = LoadLibraryA("PROBEMOD.DLL");
  EXPECT_EQ(second, first);
  EXPECT_EQ(LoadLibraryA(ProbeWinPath().c_str()), first);

  // The module saw its own handle while it was being loaded.
  auto self = reinterpret_cast<SelfFn>(GetProcAddress(first, "ProbeSelfAtLoad"));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self(), first);
  EXPECT_EQ(GetModuleHandleA("probeMod.dll"), first);

  // ProbeCount counts its own calls since the module was loaded, so the 2 below shows the same
  // instance is still in memory.
  EXPECT_EQ(Call(first, "ProbeCount"), 1);
  // Three loads were made, so two frees leave one count and the module stays loaded.
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(Call(first, "ProbeCount"), 2);  // still loaded: one count left
  EXPECT_FALSE(SawUnload(first));
  EXPECT_TRUE(FreeLibrary(first));
  // Unloaded: its destructor still found its handle, which is now stale.
  EXPECT_TRUE(SawUnload(first));
  EXPECT_EQ(GetProcAddress(first, "ProbeCount"), nullptr);
  EXPECT_EQ(GetModuleHandleA("probemod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), Err(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(first));

  // Loaded afresh, its statics start over.
  HMODULE again = LoadLibraryA("ProbeMod.dll");
  ASSERT_NE(again, nullptr);
  // A fresh load gets a new handle value, so the old value stays stale.
  EXPECT_NE(again, first);
  EXPECT_EQ(Call(again, "ProbeCount"), 1);
  EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(ModuleTest, AModuleFoundByAnAddressInsideItCountsALoadUnlessAskedNotTo) {
  HMODULE probe = LoadLibraryA("ProbeMod.dll");
  ASSERT_NE(probe, nullptr);
  auto inside = reinterpret_cast<LPCSTR>(GetProcAddress(probe, "ProbeCount"));
  HMODULE found = nullptr;
  // Finding the module from an address inside its code counts as a load when
  // GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT is absent.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, inside, &found));
  EXPECT_EQ(found, probe);
  HMODULE same = nullptr;
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 inside, &same));
  EXPECT_EQ(same, probe);
  // Two loads to free: LoadLibraryA's and the first look-up's.
  EXPECT_TRUE(FreeLibrary(probe));
  EXPECT_FALSE(SawUnload(probe));
  EXPECT_TRUE(FreeLibrary(probe));
  EXPECT_TRUE(SawUnload(probe));
  // The program holds its own code.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCSTR>(&Err), &found));
  EXPECT_EQ(found, GetModuleHandleA(nullptr));
  // A null address lies in no module, so the look-up fails.
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nullptr, &found));
  EXPECT_EQ(GetLastError(), Err(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, TestsCanMakeAModuleFileMissing) {
  // The entry is matched without case, so it hides ProbeMod.dll by bare name and by full path
  // until the reset.
  standin::win32::SetMissingModules({"probemod.DLL"});
  EXPECT_EQ(LoadLibraryA("ProbeMod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), Err(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA(ProbeWinPath().c_str()), nullptr);
  EXPECT_EQ(GetLastError(), Err(ERROR_MOD_NOT_FOUND));
  standin::win32::ResetKernelFiles();
  HMODULE probe = LoadLibraryA(ProbeWinPath().c_str());
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(FreeLibrary(probe));
}

TEST_F(ModuleTest, ExportsAreTheModulesOwnNamesOnly) {
  HMODULE probe = LoadLibraryA("ProbeMod.dll");
  ASSERT_NE(probe, nullptr);
  struct {
    const char* name;
    bool found;
  } cases[] = {{"ProbeCount", true}, {"probecount", false}, {"malloc", false}, {"Nothing", false}};
  for (auto c : cases) {
    SetLastError(0);
    FARPROC fn = GetProcAddress(probe, c.name);
    EXPECT_EQ(fn != nullptr, c.found) << c.name;
    if (!c.found) {
      EXPECT_EQ(GetLastError(), Err(ERROR_PROC_NOT_FOUND)) << c.name;
    }
  }
  // A small value passed as the name is taken as an ordinal, and it gives null here.
  EXPECT_EQ(GetProcAddress(probe, reinterpret_cast<LPCSTR>(1)), nullptr);  // ordinals
  EXPECT_TRUE(DisableThreadLibraryCalls(probe));
  EXPECT_TRUE(FreeLibrary(probe));
}

TEST_F(ModuleTest, FileNamesHaveWindowsFormAndTruncateAsWindowsDoes) {
  HMODULE probe = LoadLibraryA("probemod.dll");
  ASSERT_NE(probe, nullptr);
  std::string expected = ProbeWinPath();
  char buf[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameA(probe, buf, MAX_PATH), expected.size());
  EXPECT_EQ(std::string(buf), expected);
  EXPECT_EQ(expected.substr(expected.size() - 13), "\\ProbeMod.dll");

  SetLastError(0);
  char small[6];
  // With a 6-byte buffer the call copies 5 characters plus a NUL, returns the buffer size 6 and
  // sets ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileNameA(probe, small, sizeof(small)), 6u);
  EXPECT_EQ(std::string(small), expected.substr(0, 5));
  EXPECT_EQ(GetLastError(), Err(ERROR_INSUFFICIENT_BUFFER));
  std::vector<char> exact(expected.size());  // one short for the NUL
  // Even one character short truncates: the result equals the buffer size, and the last path
  // character gives way to the NUL.
  EXPECT_EQ(GetModuleFileNameA(probe, exact.data(), static_cast<DWORD>(exact.size())), exact.size());
  EXPECT_EQ(std::string(exact.data()), expected.substr(0, expected.size() - 1));
  EXPECT_TRUE(FreeLibrary(probe));

  // The program: null and GetModuleHandleA(null) name it.
  std::string program = *standin::detail::WindowsPath(std::filesystem::read_symlink("/proc/self/exe").string());
  // The expected name comes from /proc/self/exe, so it matches wherever the test binary runs.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, MAX_PATH), program.size());
  EXPECT_EQ(std::string(buf), program);
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(GetModuleFileNameA(self, buf, MAX_PATH), program.size());
  // ModuleFromAddress maps an address in the program's own code to the program's handle.
  EXPECT_EQ(standin::detail::ModuleFromAddress(reinterpret_cast<const void*>(&ProbeHostPath)), self);
  // A value that names no loaded module gives 0 and ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x7FFC), buf, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), Err(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleTest, BareNamesSearchTheProgramFolderThenTheCurrentDirectory) {
  TempDir dir;
  // The copies set up the search order: probemod.dll is in both folders, Other.DLL is only in the
  // current directory, and broken.dll exists but is not a shared object.
  std::filesystem::copy_file(ProbeHostPath(), dir.File("probemod.dll"));
  std::filesystem::copy_file(ProbeHostPath(), dir.File("Other.DLL"));
  dir.Write("broken.dll", "not a shared object");
  ASSERT_TRUE(SetCurrentDirectoryA(dir.WinPath().c_str()));

  HMODULE probe = LoadLibraryA("probemod.dll");
  ASSERT_NE(probe, nullptr);
  char buf[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(probe, buf, MAX_PATH), 0u);
  EXPECT_EQ(std::string(buf), ProbeWinPath());  // the program's folder wins

  HMODULE other = LoadLibraryA("other");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, probe);
  ASSERT_GT(GetModuleFileNameA(other, buf, MAX_PATH), 0u);
  EXPECT_EQ(std::string(buf), dir.WinPath() + "Other.DLL");
  // The full path in any case finds the module already loaded by bare name and adds a count, hence
  // the two frees; as a separate file, its counter starts at 1.
  EXPECT_EQ(LoadLibraryA((dir.WinPath() + "OTHER.dll").c_str()), other);
  EXPECT_EQ(Call(other, "ProbeCount"), 1);  // its own statics
  EXPECT_TRUE(FreeLibrary(other));
  EXPECT_TRUE(FreeLibrary(other));
  EXPECT_TRUE(FreeLibrary(probe));

  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("absent.dll"), nullptr);
  EXPECT_EQ(GetLastError(), Err(ERROR_MOD_NOT_FOUND));
  // A file that exists but cannot be loaded gives a different error than one that is absent.
  EXPECT_EQ(LoadLibraryA("broken.dll"), nullptr);
  EXPECT_EQ(GetLastError(), Err(193));  // ERROR_BAD_EXE_FORMAT
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST_F(ModuleTest, TestsCanReplaceTheFoldersSearchedForBareNames) {
  TempDir dir;
  std::filesystem::copy_file(ProbeHostPath(), dir.File("ProbeMod.dll"));
  TempDir empty;
  char buf[MAX_PATH];

  // Only the given folders are searched, with or without a final '\'.
  standin::win32::SetModuleSearchFolders(std::vector<std::string>{empty.WinPath(), dir.WinPath(false)});
  // The folders are searched in the order given: empty holds no copy, so the one in dir is found,
  // and its path gains the separator.
  HMODULE copy = LoadLibraryA("probemod");
  ASSERT_NE(copy, nullptr);
  ASSERT_GT(GetModuleFileNameA(copy, buf, MAX_PATH), 0u);
  EXPECT_EQ(std::string(buf), dir.WinPath() + "ProbeMod.dll");
  // A name with a folder is not searched for.
  HMODULE original = LoadLibraryA(ProbeWinPath().c_str());
  ASSERT_NE(original, nullptr);
  EXPECT_NE(original, copy);
  EXPECT_TRUE(FreeLibrary(original));
  EXPECT_TRUE(FreeLibrary(copy));

  // An empty list finds nothing, not even what is loaded already.
  standin::win32::SetModuleSearchFolders(std::vector<std::string>{});
  SetLastError(0);
  // With no folders to search, a bare name fails even though the program folder holds the module.
  EXPECT_EQ(LoadLibraryA("probemod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), Err(ERROR_MOD_NOT_FOUND));

  // The usual search comes back with nullopt and with the reset.
  for (bool by_reset : {false, true}) {
    // Narrowing the search to empty first means the load below succeeds only if the usual
    // program-folder search has really come back.
    standin::win32::SetModuleSearchFolders(std::vector<std::string>{empty.WinPath()});
    if (by_reset) {
      standin::win32::ResetKernelFiles();
    } else {
      standin::win32::SetModuleSearchFolders(std::nullopt);
    }
    HMODULE probe = LoadLibraryA("probemod.dll");
    ASSERT_NE(probe, nullptr) << by_reset;
    ASSERT_GT(GetModuleFileNameA(probe, buf, MAX_PATH), 0u);
    EXPECT_EQ(std::string(buf), ProbeWinPath());
    EXPECT_TRUE(FreeLibrary(probe));
  }
}

TEST_F(ModuleTest, BuiltinKernel32GivesThePowerStatusTestsSet) {
  // kernel32 is built in; any case, and no extension, give the same handle.
  HMODULE k32 = LoadLibraryA("KERNEL32.DLL");
  ASSERT_NE(k32, nullptr);
  EXPECT_EQ(LoadLibraryA("kernel32"), k32);
  EXPECT_EQ(GetModuleHandleA("Kernel32.dll"), k32);
  auto power = reinterpret_cast<PowerFn>(GetProcAddress(k32, "GetSystemPowerStatus"));
  ASSERT_NE(power, nullptr);
  EXPECT_EQ(GetProcAddress(k32, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), Err(ERROR_PROC_NOT_FOUND));

  SYSTEM_POWER_STATUS status{};
  ASSERT_TRUE(power(&status));
  // With nothing set, the power status reports mains power and no battery.
  EXPECT_EQ(status.ACLineStatus, AC_LINE_ONLINE);
  EXPECT_EQ(status.BatteryFlag, BATTERY_FLAG_NO_BATTERY);
  EXPECT_EQ(status.BatteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN);

  // Fields go in declaration order: offline, low battery, 17 percent, a fourth byte of 0, 600
  // seconds left and 3600 seconds of full life.
  SYSTEM_POWER_STATUS battery{AC_LINE_OFFLINE, BATTERY_FLAG_LOW, 17, 0, 600, 3600};
  standin::win32::SetPowerStatus(battery);
  ASSERT_TRUE(power(&status));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_OFFLINE);
  EXPECT_EQ(status.BatteryFlag, BATTERY_FLAG_LOW);
  EXPECT_EQ(status.BatteryLifePercent, 17);
  // The call returns FALSE until ResetKernelFiles clears this together with the status set above.
  standin::win32::SetPowerStatusFails(true);
  EXPECT_FALSE(power(&status));
  standin::win32::ResetKernelFiles();
  ASSERT_TRUE(power(&status));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_ONLINE);

  char buf[MAX_PATH];
  EXPECT_GT(GetModuleFileNameA(k32, buf, MAX_PATH), 0u);
  EXPECT_TRUE(FreeLibrary(k32));
  // Two loads made two counts; freeing both still leaves kernel32 loaded with the same handle.
  EXPECT_TRUE(FreeLibrary(k32));
  EXPECT_EQ(LoadLibraryA("kernel32.dll"), k32);  // never unloaded
  EXPECT_TRUE(FreeLibrary(k32));
}

TEST_F(ModuleTest, OtherStandInsCanAddBuiltinExports) {
  // Registers a function under a module name that has no file; LoadLibraryA then finds that name
  // without case and GetProcAddress returns the function.
  standin::detail::AddBuiltinExport("Probe32", "Answer",
                                    reinterpret_cast<FARPROC>(+[]() -> int { return 42; }));
  HMODULE m = LoadLibraryA("probe32.DLL");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Call(m, "Answer"), 42);
  EXPECT_TRUE(FreeLibrary(m));
}

}  // namespace
