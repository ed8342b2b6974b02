// GUID text, apartments and task memory.

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlwapi.h>

#include <string>
#include <thread>

#include "standin/com.h"

namespace {

constexpr GUID kSample = MakeGuid("{6F2D6EB2-6C5F-422E-8DF4-2D54D7FE96E5}");
DEFINE_GUID(kSameSample, 0x6F2D6EB2, 0x6C5F, 0x422E, 0x8D, 0xF4, 0x2D, 0x54, 0xD7, 0xFE, 0x96, 0xE5);

TEST(GuidTest, LiteralFormsAgreeAndRoundTripThroughText) {
  static_assert(IsEqualGUID(kSample, kSameSample));
  static_assert(uuidof<IUnknown>() == IID_IUnknown);
  static_assert(MakeGuid("00000000-0000-0000-C000-000000000046") == IID_IUnknown);
  // 39 wide characters is 38 for the braced form (32 hex digits, 4 dashes, 2 braces) plus the
  // terminator, and StringFromGUID2 returns that count with the terminator included.
  wchar_t text[39];
  ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
  EXPECT_EQ(std::wstring(text), L"{6F2D6EB2-6C5F-422E-8DF4-2D54D7FE96E5}");
  // A buffer one character short cannot take the terminator, so the call reports 0 characters
  // written instead of 39.
  EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0) << "too small a buffer";
  GUID back;
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, kSample);
  ASSERT_EQ(IIDFromString(L"{6f2d6eb2-6c5f-422e-8df4-2d54d7fe96e5}", &back), S_OK) << "lower case";
  EXPECT_EQ(back, kSample);
  LPOLESTR task = nullptr;
  // StringFromCLSID allocates its text with the task allocator, which is why it is released with
  // CoTaskMemFree after the comparison.
  ASSERT_EQ(StringFromCLSID(kSample, &task), S_OK);
  EXPECT_EQ(std::wstring(task), text);
  CoTaskMemFree(task);
}

TEST(GuidTest, MalformedTextIsRefused) {
  // Each entry breaks one rule: the last group is a digit short, the closing brace is missing, a
  // dash is replaced, or a digit is not hex.
  const wchar_t* bad[] = {L"{6F2D6EB2-6C5F-422E-8DF4-2D54D7FE96E}", L"{6F2D6EB2-6C5F-422E-8DF4-2D54D7FE96E5",
                          L"{6F2D6EB2x6C5F-422E-8DF4-2D54D7FE96E5}", L"{6G2D6EB2-6C5F-422E-8DF4-2D54D7FE96E5}"};
  for (const wchar_t* t : bad) {
    GUID g;
    EXPECT_EQ(IIDFromString(t, &g), CO_E_IIDSTRING);
    // The two parsers refuse the same text with different codes, one for each kind of identifier.
    EXPECT_EQ(CLSIDFromString(t, &g), CO_E_CLASSSTRING);
  }
}

TEST(ApartmentTest, CountedPerThreadWithModelCheck) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // A second initialization in the same model on the same thread returns S_FALSE but still counts,
  // so the count reaches 2 and takes two CoUninitialize calls to undo.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  // Asking for the other model fails and adds nothing, so the count stays at 2.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(standin::com::ApartmentCount(), 2);
  // The count is kept per thread: a new thread starts at 0 and may choose the multithreaded model
  // while this one is apartment-threaded.
  std::thread other([] {
    EXPECT_EQ(standin::com::ApartmentCount(), 0);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  });
  other.join();
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(standin::com::ApartmentCount(), 0);
  CoUninitialize();  // one too many does no harm
  EXPECT_EQ(standin::com::ApartmentCount(), 0);
  void* p = nullptr;
  // With no apartment left on this thread, CoCreateInstance answers CO_E_NOTINITIALIZED.
  EXPECT_EQ(CoCreateInstance(kSample, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
}

TEST(StreamTest, MemoryStreamReadsWritesSeeksAndClones) {
  const BYTE data[] = {1, 2, 3, 4, 5};
  IStream* s = SHCreateMemStream(data, sizeof(data));
  ASSERT_NE(s, nullptr);
  BYTE buf[8] = {};
  ULONG n = 0;
  EXPECT_EQ(s->Read(buf, 3, &n), S_OK);
  EXPECT_EQ(n, 3u);
  IStream* clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  // s was at offset 3 of 5 when cloned, so asking for 8 bytes delivers the last 2 (4 and 5), and
  // S_FALSE marks the short read.
  EXPECT_EQ(s->Read(buf, 8, &n), S_FALSE) << "short read at the end";
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(buf[0], 4);
  // The clone keeps its own position over the same bytes.
  EXPECT_EQ(clone->Write("\x09", 1, &n), S_OK);
  LARGE_INTEGER zero{};
  ULARGE_INTEGER pos{};
  EXPECT_EQ(s->Seek(zero, STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(s->Read(buf, 5, &n), S_OK);
  // The clone started at offset 3, so its one-byte write replaced the fourth byte, which s reads
  // at buf[3] after rewinding.
  EXPECT_EQ(buf[3], 9);
  LARGE_INTEGER back;
  back.QuadPart = -10;
  // Ten bytes back from the end of a 5-byte stream would land before the start, so the seek is
  // refused.
  EXPECT_EQ(s->Seek(back, STREAM_SEEK_END, nullptr), STG_E_INVALIDFUNCTION);
  STATSTG st;
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  // Overwriting an existing byte leaves the size at 5.
  EXPECT_EQ(st.cbSize.QuadPart, 5u);
  clone->Release();
  // The clone is released first, so this Release drops the last reference and returns 0.
  EXPECT_EQ(s->Release(), 0u);
}

}  // namespace
