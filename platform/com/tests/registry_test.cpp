// The registry: keys, values, deletion rules, persistence across processes
// and type library registration.

#include <gtest/gtest.h>
#include <oleauto.h>
#include <sys/wait.h>
#include <winreg.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "com/typelib.h"
#include "standin/com.h"
#include "testing/spawn.h"
#include "testing/temp_dir.h"

namespace {

// UseRegistryFile("") switches to a process-local registry that does not see any file's keys, and
// ResetRegistry then empties it; TearDown repeats this so a file one test attaches is not left
// attached for the next.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::com::UseRegistryFile("");
    standin::com::ResetRegistry();
  }
  void TearDown() override {
    standin::com::UseRegistryFile("");
    standin::com::ResetRegistry();
  }

  // EXPECT lets a failed create return a null key and the test carry on.
  static HKEY Create(HKEY base, const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(base, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  static void SetText(HKEY key, const char* name, const char* text) {
    // The size is strlen plus one, so the terminator is stored with the text.
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>(std::strlen(text) + 1)),
              ERROR_SUCCESS);
  }
  // Returns distinct markers so an expectation can tell a missing key, a missing value and real
  // text apart; a value too large for the 512-byte buffer also comes back as "<no value>".
  static std::string GetText(HKEY base, const char* path, const char* name) {
    HKEY key;
    if (RegOpenKeyExA(base, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char buf[512];
    DWORD size = sizeof(buf);
    DWORD type = 0;
    LSTATUS s = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (s != ERROR_SUCCESS) return "<no value>";
    // std::string(buf) stops at the first zero byte, so it relies on the query returning
    // terminated text.
    return std::string(buf);
  }
  static bool Exists(HKEY base, const char* path) {
    HKEY key;
    if (RegOpenKeyExA(base, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
};

TEST_F(RegistryTest, KeysAndValuesIgnoreCaseAndClassesRootIsMachineClasses) {
  DWORD disposition = 0;
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Glimmet.GifImage\\CLSID", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  // The first create reports a new key; the same path in another case then reports the existing
  // key.
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  SetText(key, nullptr, "{6F2D6EB2-6C5F-422E-8DF4-2D54D7FE96E5}");
  RegCloseKey(key);
  HKEY again;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "GLIMMET.gifimage\\clsid", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(again);
  // Keys written under HKEY_CLASSES_ROOT are found under HKEY_LOCAL_MACHINE\Software\Classes, here
  // in yet another case.
  EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, "Software\\Classes\\glimmet.gifimage\\CLSID", ""),
            "{6F2D6EB2-6C5F-422E-8DF4-2D54D7FE96E5}");
  EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, "Glimmet.GifImage\\CLSID", nullptr), GetText(HKEY_CLASSES_ROOT, "Glimmet.GifImage\\CLSID", ""))
      << "null and empty name both mean the default value";
  // They are not mirrored into HKEY_CURRENT_USER.
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Glimmet.GifImage"));
}

TEST_F(RegistryTest, ValueTypesSizesAndWideText) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Hall");
  DWORD number = 131473;
  ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4), ERROR_SUCCESS);
  // A REG_DWORD given only 2 bytes is rejected.
  EXPECT_EQ(RegSetValueExA(key, "Short", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 2),
            ERROR_INVALID_PARAMETER);
  const BYTE blob[] = {0, 1, 2, 0xFF};
  ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, 4), ERROR_SUCCESS);
  // "游戏大厅" in GBK, set through the A function and read through the W one.
  const char gbk[] = "\xD3\xCE\xCF\xB7\xB4\xF3\xCC\xFC";
  ASSERT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(gbk), sizeof(gbk)), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  // A null data pointer asks for only the type and size, and the name matches regardless of case.
  ASSERT_EQ(RegQueryValueExA(key, "number", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, 4u);
  DWORD read = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Number", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(read, number);

  BYTE small[2];
  size = sizeof(small);
  // A 2-byte buffer for 4 bytes gives ERROR_MORE_DATA but still sets size to the 4 bytes needed
  // and reports the type.
  EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u) << "the size needed";
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

  wchar_t wide[16];
  size = sizeof(wide);
  // The W query converts the stored A text to wide characters, and size counts bytes, not
  // characters.
  ASSERT_EQ(RegQueryValueExW(key, L"NAME", nullptr, &type, reinterpret_cast<BYTE*>(wide), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(wide), L"游戏大厅");
  EXPECT_EQ(size, 5 * sizeof(wchar_t)) << "four characters and the terminator";
  char ansi[16];
  size = sizeof(ansi);
  ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(ansi), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(ansi), gbk);
  // The A query returns the original bytes, and size includes the terminator: 8 bytes plus 1.
  EXPECT_EQ(size, sizeof(gbk));

  // A string set without its terminator still comes back terminated.
  ASSERT_EQ(RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
  EXPECT_EQ(GetText(HKEY_CURRENT_USER, "Software\\Hall", "Bare"), "abc");
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Deleting a value also ignores case, so the second delete finds nothing.
  EXPECT_EQ(RegDeleteValueA(key, "bare"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "Bare"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // After the first close the handle is no longer valid.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "closed twice";
}

TEST_F(RegistryTest, DeleteKeyNeedsNoSubkeysDeleteTreeTakesAll) {
  // Creating A\B\C also creates A and A\B.
  RegCloseKey(Create(HKEY_CURRENT_USER, "A\\B\\C"));
  HKEY b;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\B", 0, KEY_READ, &b), ERROR_SUCCESS);
  // A key that still has a subkey cannot be removed by RegDeleteKey; b stays open to A\B through
  // what follows.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B\\C"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B\\C"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(Create(HKEY_CURRENT_USER, "A\\B\\C\\D"));
  // RegDeleteTree removes the named key and everything below it, with the path matched regardless
  // of case; the parent A survives.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "a\\b"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "A\\B\\C\\D"));
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "A"));
  // The handle to the deleted key now fails cleanly.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(b, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  HKEY sub;
  // Creating a subkey through the deleted handle fails as well, so b cannot bring the key back.
  EXPECT_EQ(RegCreateKeyExA(b, "X", 0, nullptr, 0, KEY_WRITE, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
  RegCloseKey(b);
  // A path that does not exist gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "NoSuchKey"), ERROR_FILE_NOT_FOUND);

  // With no subkey name, RegDeleteTree empties the key but keeps it.
  HKEY a = Create(HKEY_CURRENT_USER, "A");
  SetText(a, "v", "1");
  RegCloseKey(Create(a, "E"));
  EXPECT_EQ(RegDeleteTreeA(a, nullptr), ERROR_SUCCESS);
  wchar_t name[16];
  DWORD n = 16;
  // Enumeration at index 0 returning ERROR_NO_MORE_ITEMS shows that no subkeys remain.
  EXPECT_EQ(RegEnumKeyExW(a, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(GetText(HKEY_CURRENT_USER, "A", "v"), "<no value>");
  RegCloseKey(a);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, "A"));
}

TEST_F(RegistryTest, EnumerationInNameOrder) {
  HKEY root = Create(HKEY_CURRENT_USER, "Enum");
  // The keys are created out of order and in mixed case.
  for (const char* n : {"beta", "Alpha", "gamma"}) RegCloseKey(Create(root, n));
  std::vector<std::string> names;
  char name[8];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof(name);
    LSTATUS s = RegEnumKeyExA(root, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (s == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(s, ERROR_SUCCESS);
    // On return, size counts the characters without the terminator.
    EXPECT_EQ(size, std::strlen(name));
    names.push_back(name);
  }
  // Order ignores case, so "Alpha" comes before "beta", and each name keeps the case it was
  // created with.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  char tiny[3];
  DWORD size = sizeof(tiny);
  // Three chars cannot hold "Alpha" and its terminator.
  EXPECT_EQ(RegEnumKeyExA(root, 0, tiny, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(root);
}

// ---- Persistence ---------------------------------------------------------

using hall::testing::RunProgram;

TEST_F(RegistryTest, FileIsSharedWithOtherProcesses) {
  hall::testing::TempDir dir;
  std::string file = dir.File("registry.txt");
  // From here this process's registry is backed by the file, the same one the child tools are
  // given.
  standin::com::UseRegistryFile(file);
  HKEY key = Create(HKEY_CURRENT_USER, "Shared");
  SetText(key, "FromParent", "parent value with spaces %");
  RegCloseKey(key);

  std::string out;
  // The child prints the value with fputs, so out holds no trailing newline.
  ASSERT_EQ(RunProgram({"./com_reg_tool", file, "get", "Shared", "FromParent"}, &out), 0);
  EXPECT_EQ(out, "parent value with spaces %");
  ASSERT_EQ(RunProgram({"./com_reg_tool", file, "set", "Shared", "FromChild", "child"}), 0);
  // The parent sees the child's write without calling UseRegistryFile again.
  EXPECT_EQ(GetText(HKEY_CURRENT_USER, "Shared", "FromChild"), "child") << "picked up without a restart";

  // Two writers at once lose nothing.
  std::vector<std::string> a = {"./com_reg_tool", file, "many", "Busy", "a", "40"};
  // Both children write 40 values into one key with different prefixes; they are started with
  // posix_spawn rather than RunProgram so they run at the same time.
  std::vector<std::string> b = {"./com_reg_tool", file, "many", "Busy", "b", "40"};
  pid_t pa, pb;
  std::vector<char*> va, vb;
  for (auto& s : a) va.push_back(s.data());
  for (auto& s : b) vb.push_back(s.data());
  // posix_spawn needs argv arrays ending in null; the char pointers point into a and b, which must
  // outlive the spawn.
  va.push_back(nullptr);
  vb.push_back(nullptr);
  ASSERT_EQ(posix_spawn(&pa, va[0], nullptr, nullptr, va.data(), environ), 0);
  ASSERT_EQ(posix_spawn(&pb, vb[0], nullptr, nullptr, vb.data(), environ), 0);
  int sa = 0, sb = 0;
  waitpid(pa, &sa, 0);
  waitpid(pb, &sb, 0);
  // A zero exit means every one of that child's 40 writes succeeded, since reg_tool returns
  // nonzero on the first failure.
  ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
  ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
  // All 80 names, a0 to a39 and b0 to b39, must be present, so an update lost by either writer
  // shows up as a missing name.
  for (int i = 0; i < 40; ++i) {
    // Names built by appending: GCC 12 warns falsely (-Wrestrict) about "a" + to_string.
    for (std::string name : {"a", "b"}) {
      name += std::to_string(i);
      EXPECT_EQ(GetText(HKEY_CURRENT_USER, "Busy", name.c_str()), "v");
    }
  }

  // A fresh process-local view of the same file sees everything.
  standin::com::UseRegistryFile("");
  // The process-local registry does not see keys that are stored only in the file.
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Shared"));
  // Attaching the file again brings its keys back.
  standin::com::UseRegistryFile(file);
  EXPECT_EQ(GetText(HKEY_CURRENT_USER, "Shared", "FromParent"), "parent value with spaces %");
}

TEST_F(RegistryTest, DamagedFileLinesAreSkipped) {
  hall::testing::TempDir dir;
  // Lines that do not parse are dropped one at a time while the rest load: Name comes through, but
  // Broken, Odd and the garbage line do not, and the key Bad is never created.
  dir.Write("reg.txt",
            "HALL-REGISTRY 1\n"
            "K =HKEY_CURRENT_USER\\Good\n"
            "V 1 =Name =ok\n"
            "V 1 =Broken %zz\n"
            "V 4 =Odd 123\n"
            "garbage line\n"
            "K =HKEY_CURRENT_USER\\Bad%4\n"
            "V 1 =Lost =x\n");
  standin::com::UseRegistryFile(dir.File("reg.txt"));
  EXPECT_EQ(GetText(HKEY_CURRENT_USER, "Good", "Name"), "ok");
  EXPECT_EQ(GetText(HKEY_CURRENT_USER, "Good", "Broken"), "<no value>");
  EXPECT_EQ(GetText(HKEY_CURRENT_USER, "Good", "Odd"), "<no value>");
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, "Bad"));
}

// ---- Type libraries ----------------------------------------------------------

TEST_F(RegistryTest, TypeLibraryRegistrationWritesAndRemovesItsKeys) {
  com::TypeLibDesc desc;
  desc.libid = MakeGuid("7BEEBA12-33EA-41B1-9449-12118CC4C0F0");
  desc.name = L"GlimmetLib";
  desc.help = L"Glimmet 1.0 类型库";
  com::TypeInfoDesc dual;
  dual.guid = MakeGuid("780389C8-D2DE-4EF9-BF1C-35E679D3E261");
  dual.name = L"IGifImage";
  dual.kind = TKIND_INTERFACE;
  dual.flags = TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION;
  dual.members = {{1, L"LoadFromFile", com::kInvokeFunc, {VT_BSTR}, VT_EMPTY, L""},
                  {2, L"ShowGif", com::kInvokeFunc, {}, VT_EMPTY, L""}};
  com::TypeInfoDesc events;
  events.guid = MakeGuid("660AB237-4D82-447D-966C-9DA9A490B6C7");
  events.name = L"_IGifImageEvents";
  com::TypeInfoDesc coclass;
  coclass.guid = MakeGuid("6F2D6EB2-6C5F-422E-8DF4-2D54D7FE96E5");
  coclass.name = L"GifImage";
  coclass.kind = TKIND_COCLASS;
  // The coclass lists the dual interface as its default and the events interface as its default
  // source; their index-1 flags are read back at the end.
  coclass.implements = {{dual.guid, IMPLTYPEFLAG_FDEFAULT}, {events.guid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  desc.types = {dual, events, coclass};
  ITypeLib* lib = nullptr;
  ASSERT_EQ(com::MakeTypeLib(desc, &lib), S_OK);

  // Some other library's interface stays untouched.
  RegCloseKey(Create(HKEY_CLASSES_ROOT, "Interface\\{00000000-1111-2222-3333-444444444444}"));

  // Registration writes TypeLib\{libid}\1.0 and an Interface key for each interface type, but none
  // for the coclass.
  ASSERT_EQ(RegisterTypeLib(lib, L"\\opt\\hall\\Glimmet.dll", nullptr), S_OK);
  const char* tl = "TypeLib\\{7BEEBA12-33EA-41B1-9449-12118CC4C0F0}\\1.0";
  EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, tl, nullptr), "Glimmet 1.0 \xC0\xE0\xD0\xCD\xBF\xE2");
  // The file path is stored under the locale and platform subkeys, 0 and win32, which match the 0
  // and SYS_WIN32 passed to UnRegisterTypeLib below.
  EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, (std::string(tl) + "\\0\\win32").c_str(), nullptr), "\\opt\\hall\\Glimmet.dll");
  EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, (std::string(tl) + "\\FLAGS").c_str(), nullptr), "0");
  // HELPDIR is the registered path up to its last backslash.
  EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, (std::string(tl) + "\\HELPDIR").c_str(), nullptr), "\\opt\\hall");
  for (const char* iid : {"{780389C8-D2DE-4EF9-BF1C-35E679D3E261}", "{660AB237-4D82-447D-966C-9DA9A490B6C7}"}) {
    std::string key = std::string("Interface\\") + iid;
    EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, (key + "\\TypeLib").c_str(), nullptr),
              "{7BEEBA12-33EA-41B1-9449-12118CC4C0F0}");
    EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, (key + "\\TypeLib").c_str(), "Version"), "1.0");
    // Both interfaces, including the events one, are given the same proxy-stub class.
    EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, (key + "\\ProxyStubClsid32").c_str(), nullptr),
              "{00020424-0000-0000-C000-000000000046}");
  }
  EXPECT_EQ(GetText(HKEY_CLASSES_ROOT, "Interface\\{780389C8-D2DE-4EF9-BF1C-35E679D3E261}", nullptr), "IGifImage");
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Interface\\{6F2D6EB2-6C5F-422E-8DF4-2D54D7FE96E5}")) << "no coclass";
  BSTR path = nullptr;
  // Version 1.0 is asked for as major 1, minor 0, locale 0.
  ASSERT_EQ(QueryPathOfRegTypeLib(desc.libid, 1, 0, 0, &path), S_OK);
  EXPECT_EQ(std::wstring(path), L"\\opt\\hall\\Glimmet.dll");
  SysFreeString(path);

  ASSERT_EQ(UnRegisterTypeLib(desc.libid, 1, 0, 0, SYS_WIN32), S_OK);
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "TypeLib\\{7BEEBA12-33EA-41B1-9449-12118CC4C0F0}"));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Interface\\{780389C8-D2DE-4EF9-BF1C-35E679D3E261}"));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Interface\\{660AB237-4D82-447D-966C-9DA9A490B6C7}"));
  // Unregistering removes only the library's own keys, so the other library's interface stays.
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, "Interface\\{00000000-1111-2222-3333-444444444444}"));
  // A second unregister finds nothing and fails.
  EXPECT_EQ(UnRegisterTypeLib(desc.libid, 1, 0, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);

  // The type information a container reads.
  ITypeInfo* info = nullptr;
  // The type information still comes from the library object after unregistering, since reading it
  // does not use the registry.
  ASSERT_EQ(lib->GetTypeInfoOfGuid(coclass.guid, &info), S_OK);
  INT flags = 0;
  ASSERT_EQ(info->GetImplTypeFlags(1, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
  HREFTYPE ref;
  // The source interface is reached in three steps, impl type to HREFTYPE to ITypeInfo to
  // TYPEATTR, and the TYPEATTR goes back through ReleaseTypeAttr.
  ASSERT_EQ(info->GetRefTypeOfImplType(1, &ref), S_OK);
  ITypeInfo* source = nullptr;
  ASSERT_EQ(info->GetRefTypeInfo(ref, &source), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(source->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, events.guid);
  source->ReleaseTypeAttr(attr);
  source->Release();
  info->Release();
  lib->Release();
}

}  // namespace
