// Resources registered in code: finding, loading, locking and sizing them.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Checks resources registered at run time with RegisterResourceA. It covers lookup by integer id,
// by "#n" text or by name in any letter case, separation by module, the choice among languages,
// and the load, lock and size chain on what is found. Bytes runs that chain and returns a marker
// string at the step that yields null, so a failure names the step. The tests share one registry
// with no reset between them, so each uses its own type names.
std::string Bytes(HMODULE module, HRSRC found) {
  HGLOBAL loaded = LoadResource(module, found);
  if (!loaded) return "<not loaded>";
  const char* p = static_cast<const char*>(LockResource(loaded));
  if (!p) return "<not locked>";
  return std::string(p, SizeofResource(module, found));
}

TEST(ResourceTest, FoundByIdOrNameInTheModuleThatRegisteredThem) {
  ASSERT_TRUE(RegisterResourceA(nullptr, "RCPNG", MAKEINTRESOURCEA(131), 2052, "png-131", 7));
  // Null and GetModuleHandleA(nullptr) name the same module: each registration is found through
  // the other spelling.
  ASSERT_TRUE(RegisterResourceA(GetModuleHandleA(nullptr), "RcPng", "Banner", 0, "banner", 6));
  ASSERT_TRUE(RegisterResourceA(nullptr, RT_RCDATA, MAKEINTRESOURCEA(131), 0, "raw", 3));

  // "#131" and "#10" are text forms of ids 131 and 10; RT_RCDATA is id 10, so both type spellings
  // reach "raw". Type names also match in any letter case, as "rcpng" shows.
  struct Case {
    const char* what;
    HMODULE module;
    LPCSTR name;
    LPCSTR type;
    const char* bytes;
  } cases[] = {
      {"id, null module", nullptr, MAKEINTRESOURCEA(131), "RCPNG", "png-131"},
      {"id, the program's handle", GetModuleHandleA(nullptr), MAKEINTRESOURCEA(131), "rcpng", "png-131"},
      {"id written as text", nullptr, "#131", "RCPNG", "png-131"},
      {"name in other letter case", nullptr, "BANNER", "RCPNG", "banner"},
      {"same id, another type", nullptr, MAKEINTRESOURCEA(131), RT_RCDATA, "raw"},
      {"type written as text", nullptr, MAKEINTRESOURCEA(131), "#10", "raw"},
  };
  for (const Case& c : cases) {
    HRSRC found = FindResourceA(c.module, c.name, c.type);
    ASSERT_NE(found, nullptr) << c.what;
    EXPECT_LT(reinterpret_cast<uintptr_t>(found), 0x100000000u) << c.what;  // a handle, not an address
    EXPECT_EQ(Bytes(c.module, found), c.bytes) << c.what;
  }
}

TEST(ResourceTest, MissingResourcesSayWhatIsMissing) {
  ASSERT_TRUE(RegisterResourceA(nullptr, "MISSTEST", MAKEINTRESOURCEA(1), 0, "x", 1));
  // Cleared first, so the codes checked below come from these calls.
  SetLastError(0);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(2), "MISSTEST"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(1), "NOSUCHTYPE"), nullptr);
  // An unknown type gives a different code from an unknown name under a known type.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // Another module does not see the program's resources.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  // The id and type registered for the program are not found under kernel32's handle.
  EXPECT_EQ(FindResourceA(kernel, MAKEINTRESOURCEA(1), "MISSTEST"), nullptr);
  // And its own are its own.
  ASSERT_TRUE(RegisterResourceA(kernel, "MISSTEST", MAKEINTRESOURCEA(1), 0, "k", 1));
  EXPECT_EQ(Bytes(kernel, FindResourceA(kernel, MAKEINTRESOURCEA(1), "MISSTEST")), "k");
  EXPECT_EQ(Bytes(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(1), "MISSTEST")), "x");

  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
  // A null type, a null name, or null data with a nonzero size is refused; null data with size 0
  // is accepted further on.
  EXPECT_FALSE(RegisterResourceA(nullptr, nullptr, MAKEINTRESOURCEA(1), 0, "x", 1));
  EXPECT_FALSE(RegisterResourceA(nullptr, "T", nullptr, 0, "x", 1));
  EXPECT_FALSE(RegisterResourceA(nullptr, "T", MAKEINTRESOURCEA(1), 0, nullptr, 1));
}

TEST(ResourceTest, TheLowestLanguageIsFoundAndReplacedBytesStayValid) {
  ASSERT_TRUE(RegisterResourceA(nullptr, "LANGTEST", MAKEINTRESOURCEA(5), 2052, "zh", 2));
  ASSERT_TRUE(RegisterResourceA(nullptr, "LANGTEST", MAKEINTRESOURCEA(5), 1033, "en", 2));
  // 1033 is found even though it was registered second, because it is the lower language id.
  EXPECT_EQ(Bytes(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(5), "LANGTEST")), "en");

  HRSRC old_found = FindResourceA(nullptr, MAKEINTRESOURCEA(5), "LANGTEST");
  const char* old_bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, old_found)));
  // The same type, name and language: this replaces the bytes that later lookups find.
  ASSERT_TRUE(RegisterResourceA(nullptr, "LANGTEST", MAKEINTRESOURCEA(5), 1033, "EN!", 3));
  EXPECT_EQ(Bytes(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(5), "LANGTEST")), "EN!");
  EXPECT_EQ(std::string(old_bytes, 2), "en");
  // The handle and pointer taken before the replacement still give the old two bytes.
  EXPECT_EQ(Bytes(nullptr, old_found), "en");

  ASSERT_TRUE(RegisterResourceA(nullptr, "LANGTEST", "EMPTY", 0, nullptr, 0));
  HRSRC empty = FindResourceA(nullptr, "EMPTY", "LANGTEST");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, empty), 0u);
  // A zero-size resource still locks to a non-null pointer, and FreeResource reports FALSE for it.
  EXPECT_NE(LockResource(LoadResource(nullptr, empty)), nullptr);
  EXPECT_FALSE(FreeResource(LoadResource(nullptr, empty)));
}

}  // namespace
