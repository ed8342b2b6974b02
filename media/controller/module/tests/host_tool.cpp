// A host program of Mavrion for its start-up and shut-down tests, run from a
// folder of its own: see kUsage.

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Mavrion.h"
#include "standin/dshow.h"
#include "testing/tool.h"

namespace {

const char kUsage[] =
    "usage: mavrion_host_tool MAVRION_DLL\n"
    "\n"
    "Loads Mavrion.dll from MAVRION_DLL (its path, e.g. \\opt\\hall\\ctl\\Mavrion.dll),\n"
    "makes an AVManager and a RemoteVideo through its class factories, starts a\n"
    "scripted camera through the AVManager, lets go of the AVManager and then of\n"
    "the RemoteVideo, and unloads the library. Prints\n"
    "  video N   what StartVideoCapture reported (1: the camera's encoder opened)\n"
    "  first N   the bytes of the library's log after the AVManager went (-1: none)\n"
    "  last N    the same after the RemoteVideo went\n"
    "  unload N  what DllCanUnloadNow said before unloading (0: S_OK)\n"
    "The library keeps its log in log\\mavctl.log beside this program.\n"
    "Ends with 0 when done, 1 when it failed (saying why), 2 on wrong arguments.\n";

int Fail(const std::string& what) { return hall::testing::Failed("mavrion_host_tool", what); }

typedef HRESULT (*GetClassObjectProc)(REFCLSID, REFIID, void**);
typedef HRESULT (*CanUnloadProc)();

// The bytes of the library's log, which it keeps in "log\mavctl.log" in the
// host program's folder (-1 when there is none).
long LogBytes() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return -1;
  std::string log(path, length);
  log = log.substr(0, log.rfind('\\') + 1) + "log\\mavctl.log";
  HANDLE file = CreateFileA(log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  const DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  return size == INVALID_FILE_SIZE ? -1 : static_cast<long>(size);
}

template <class I>
I* Create(GetClassObjectProc get, REFCLSID clsid) {
  IClassFactory* factory = nullptr;
  if (get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) return nullptr;
  I* object = nullptr;
  factory->CreateInstance(nullptr, uuidof<I>(), reinterpret_cast<void**>(&object));
  factory->Release();
  return object;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return hall::testing::Usage(kUsage, true);
  if (argc != 2 || argv[1][0] == '-') return hall::testing::Usage(kUsage, false);
  CoInitialize(nullptr);
  standin::dshow::Reset();  // its classes registered
  standin::dshow::Camera camera;
  camera.stepped = true;
  standin::dshow::SetCameras({camera});
  HMODULE library = LoadLibraryA(argv[1]);
  if (!library) return Fail(std::string("cannot load ") + argv[1]);
  auto get = reinterpret_cast<GetClassObjectProc>(GetProcAddress(library, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<CanUnloadProc>(GetProcAddress(library, "DllCanUnloadNow"));
  if (!get || !can_unload) return Fail("the library has no DllGetClassObject or DllCanUnloadNow");
  IAVManager* manager = Create<IAVManager>(get, CLSID_AVManager);
  IRemoteVideo* video = Create<IRemoteVideo>(get, CLSID_RemoteVideo);
  if (!manager || !video) return Fail("the library made no AVManager or RemoteVideo");
  LONG started = -1;
  if (manager->StartVideoCapture(0, 320, 240, &started) != S_OK) return Fail("StartVideoCapture failed");
  std::printf("video %d\n", static_cast<int>(started));
  // Each line is flushed at once so that it is already written out if a later release, the unload
  // or COM shutdown ends the process.
  std::fflush(stdout);
  manager->Release();
  // The log is measured after each release, so the test can place what the library wrote between
  // the two releases.
  std::printf("first %ld\n", LogBytes());
  std::fflush(stdout);
  video->Release();
  std::printf("last %ld\n", LogBytes());
  std::fflush(stdout);
  // This runs after both objects are released and before FreeLibrary, so it reports whether
  // anything still holds the module.
  std::printf("unload %d\n", static_cast<int>(can_unload()));
  std::fflush(stdout);
  FreeLibrary(library);
  CoUninitialize();
  return 0;
}
