// Helper of Mavrion's start-up and shut-down tests, run as a host program
// from a folder of its own (the folder that gets "log\mavctl.log"):
//   mavrion_host_tool <Mavrion.dll path, Windows form>
// loads the library, makes an AVManager and a RemoteVideo through its class
// factories, starts the camera through the AVManager, lets go of the
// AVManager and then of the RemoteVideo, and unloads the library. It prints
//   "video <pVal of StartVideoCapture>"
//   "first <log bytes after the AVManager went>"
//   "last <log bytes after the RemoteVideo went>"
//   "unload <DllCanUnloadNow before unloading>"
// Exit codes: 0 done, 2 usage, 3 no library, 4 no class, 5 no interface.

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Mavrion.h"
#include "standin/dshow.h"

namespace {

typedef HRESULT (*GetClassObjectProc)(REFCLSID, REFIID, void**);
typedef HRESULT (*CanUnloadProc)();

long LogBytes() {
  std::ifstream in("log/mavctl.log", std::ios::binary | std::ios::ate);
  return in ? static_cast<long>(in.tellg()) : -1;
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
  if (argc != 2) return 2;
  CoInitialize(nullptr);
  standin::dshow::Reset();  // its classes registered
  standin::dshow::Camera camera;
  camera.stepped = true;
  standin::dshow::SetCameras({camera});
  HMODULE library = LoadLibraryA(argv[1]);
  if (!library) return 3;
  auto get = reinterpret_cast<GetClassObjectProc>(GetProcAddress(library, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<CanUnloadProc>(GetProcAddress(library, "DllCanUnloadNow"));
  if (!get || !can_unload) return 3;
  IAVManager* manager = Create<IAVManager>(get, CLSID_AVManager);
  IRemoteVideo* video = Create<IRemoteVideo>(get, CLSID_RemoteVideo);
  if (!manager || !video) return 4;
  LONG started = -1;
  if (manager->StartVideoCapture(0, 320, 240, &started) != S_OK) return 5;
  std::printf("video %d\n", static_cast<int>(started));
  std::fflush(stdout);
  manager->Release();
  std::printf("first %ld\n", LogBytes());
  std::fflush(stdout);
  video->Release();
  std::printf("last %ld\n", LogBytes());
  std::fflush(stdout);
  std::printf("unload %d\n", static_cast<int>(can_unload()));
  std::fflush(stdout);
  FreeLibrary(library);
  CoUninitialize();
  return 0;
}
