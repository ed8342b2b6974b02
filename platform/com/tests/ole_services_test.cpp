// The running object table with item monikers, and property frames answered
// by the test control.

#include <gtest/gtest.h>

#include <atomic>

#include "objbase.h"
#include "olectl.h"
#include "standin/com.h"

namespace {

// An object that counts its references.
class Counted final : public IUnknown {
 public:
  // Only IUnknown is answered; any other IID sets *ppv to null and returns E_NOINTERFACE without
  // taking a reference.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = riid == IID_IUnknown ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  // Release only decrements and never deletes, because the tests keep Counted on the stack and
  // read refs to see how many references the code under test holds.
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  std::atomic<LONG> refs{1};
};

// Uses EXPECT rather than ASSERT because the helper returns a value; on failure it records the
// error and returns null.
IMoniker* Item(const wchar_t* name) {
  IMoniker* m = nullptr;
  // The display name is the delimiter followed by the item name, as the text checked below shows.
  EXPECT_EQ(CreateItemMoniker(L"!", name, &m), S_OK);
  return m;
}

TEST(RunningObjectTableTest, RegisteredObjectsAreHeldFoundByNameAndLetGoOnRevoke) {
  IRunningObjectTable* rot = nullptr;
  ASSERT_EQ(GetRunningObjectTable(0, &rot), S_OK);
  Counted graph;
  IMoniker* name = Item(L"FilterGraph 00001234 pid 00000042");
  LPOLESTR text = nullptr;
  ASSERT_EQ(name->GetDisplayName(nullptr, nullptr, &text), S_OK);
  EXPECT_STREQ(text, L"!FilterGraph 00001234 pid 00000042");
  CoTaskMemFree(text);

  DWORD cookie = 0;
  ASSERT_EQ(rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, &graph, name, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  // Registering with the keep-alive flag took one reference, so refs rises from 1 to 2.
  EXPECT_EQ(graph.refs, 2);
  EXPECT_EQ(standin::com::RunningObjectNames(), std::vector<std::wstring>{L"!FilterGraph 00001234 pid 00000042"});

  // A separate moniker with the same name finds the entry, so the table matches by name, not by
  // moniker pointer.
  IMoniker* same = Item(L"FilterGraph 00001234 pid 00000042");
  EXPECT_EQ(rot->IsRunning(same), S_OK);
  IUnknown* found = nullptr;
  ASSERT_EQ(rot->GetObject(same, &found), S_OK);
  EXPECT_EQ(found, &graph);
  found->Release();
  DWORD second = 0;
  // A second registration under the same name still succeeds, returning a success code and a
  // cookie of its own; both cookies must be revoked.
  EXPECT_EQ(rot->Register(0, &graph, same, &second), MK_S_MONIKERALREADYREGISTERED);
  EXPECT_NE(second, cookie);

  EXPECT_EQ(rot->Revoke(cookie), S_OK);
  EXPECT_EQ(rot->Revoke(second), S_OK);
  EXPECT_EQ(rot->Revoke(cookie), E_INVALIDARG);
  // Once both cookies are revoked, refs is back to the test's own 1; revoking a used cookie again
  // gives E_INVALIDARG.
  EXPECT_EQ(graph.refs, 1);
  EXPECT_EQ(rot->IsRunning(same), S_FALSE);
  EXPECT_TRUE(standin::com::RunningObjectNames().empty());
  name->Release();
  same->Release();
}

TEST(PropertyFrameTest, TheResponderAnswersWithTheObjectsAndPagesOfTheCall) {
  standin::com::Reset();
  Counted object;
  GUID pages[2] = {MakeGuid("71F96464-78F3-11D0-A18C-00A0C9118956"), MakeGuid("71F96465-78F3-11D0-A18C-00A0C9118956")};
  IUnknown* objects[1] = {&object};
  // With no responder set after Reset, the call returns S_OK and is still recorded, as calls[0]
  // shows.
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 30, 30, nullptr, 1, objects, 2, pages, 0, 0, nullptr), S_OK);

  LONG seen_refs = 0;
  // Whatever the responder returns becomes OleCreatePropertyFrame's result, here E_ABORT.
  standin::com::SetPropertyFrameResponder([&](const standin::com::PropertyFrameCall& call) {
    IUnknown* u = nullptr;
    if (call.objects.size() == 1 &&
        SUCCEEDED(call.objects[0]->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)))) {
      // Read while u is held, so 2 is the test's own reference plus the QueryInterface one; the
      // frame call added none of its own.
      seen_refs = object.refs;
      u->Release();
    }
    return E_ABORT;
  });
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 5, 6, L"Camera", 1, objects, 1, pages, 0, 0, nullptr), E_ABORT);
  EXPECT_EQ(seen_refs, 2);

  std::vector<standin::com::PropertyFrameCall> calls = standin::com::PropertyFrameCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].x, 30u);
  EXPECT_EQ(calls[0].y, 30u);
  EXPECT_EQ(calls[0].pages.size(), 2u);
  EXPECT_EQ(calls[1].caption, L"Camera");
  EXPECT_EQ(calls[1].pages, std::vector<GUID>{pages[0]});
  // The stored copy of the second call holds no objects, even though the responder saw one during
  // the call.
  EXPECT_TRUE(calls[1].objects.empty());
  // A count of one object with a null array is refused.
  EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, nullptr, 1, nullptr, 0, nullptr, 0, 0, nullptr), E_INVALIDARG);
  // Reset clears the recorded calls; it also runs at the start so that calls from other tests do
  // not count toward the expected two.
  standin::com::Reset();
  EXPECT_TRUE(standin::com::PropertyFrameCalls().empty());
}

}  // namespace
