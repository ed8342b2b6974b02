// BSTR and VARIANT rules.

#include <gtest/gtest.h>
#include <oleauto.h>

#include <cstring>
#include <string>

#include "standin/com.h"

namespace {

// Every test here runs under this fixture, which compares the count of live BSTRs at the start and
// at the end. Each test must therefore free every string it allocates, including strings held
// inside VARIANTs.
class BstrTest : public ::testing::Test {
 protected:
  void SetUp() override { live_ = standin::com::LiveBstrCount(); }
  void TearDown() override { EXPECT_EQ(standin::com::LiveBstrCount(), live_) << "a BSTR leaked"; }
  size_t live_ = 0;
};

TEST_F(BstrTest, LengthPrefixCountsBytesAndTextIsTerminated) {
  BSTR s = SysAllocString(L"abc");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 3u * sizeof(OLECHAR));
  uint32_t prefix;
  // The four bytes just before the returned pointer hold the length in bytes, not in characters.
  // For "abc" that is 3 * sizeof(OLECHAR).
  std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(prefix, 3u * sizeof(OLECHAR));
  EXPECT_EQ(s[3], L'\0');
  SysFreeString(s);
}

TEST_F(BstrTest, AllocationForms) {
  // Embedded zeros are kept by the length forms.
  BSTR with_zero = SysAllocStringLen(L"a\0b", 3);
  EXPECT_EQ(SysStringLen(with_zero), 3u);
  EXPECT_EQ(with_zero[2], L'b');
  // A null source gives zeroed characters of the asked length.
  BSTR blank = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(blank), 4u);
  EXPECT_EQ(blank[0], L'\0');
  // Byte length: odd counts are kept; the length in characters rounds down.
  BSTR bytes = SysAllocStringByteLen("hello", 5);
  EXPECT_EQ(SysStringByteLen(bytes), 5u);
  EXPECT_EQ(SysStringLen(bytes), 5u / sizeof(OLECHAR));
  EXPECT_EQ(std::memcmp(bytes, "hello", 5), 0);
  EXPECT_EQ(reinterpret_cast<char*>(bytes)[5], '\0');
  // Null in, null out; null is the empty string for the length queries.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  // Freeing null must be accepted and do nothing.
  SysFreeString(nullptr);
  // Reallocation may take its text from the old string itself.
  BSTR grow = SysAllocString(L"abcdef");
  // The source starts two characters into the very string being reallocated, so its three
  // characters "cde" must be read before the old buffer is let go.
  ASSERT_TRUE(SysReAllocStringLen(&grow, grow + 2, 3));
  EXPECT_EQ(std::wstring(grow), L"cde");
  ASSERT_TRUE(SysReAllocString(&grow, L"xy"));
  EXPECT_EQ(SysStringLen(grow), 2u);
  // These four are the only strings still alive at this point. Freeing them brings the live count
  // back to its start value for TearDown.
  for (BSTR s : {with_zero, blank, bytes, grow}) SysFreeString(s);
}

// Builds an integer-like VARIANT by narrowing the 64-bit value with static_cast into the member
// the tag selects. VT_BOOL maps any non-zero value to VARIANT_TRUE. Tags without a case, such as
// VT_EMPTY and VT_NULL, keep only the tag.
VARIANT Make(VARTYPE vt, int64_t value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  switch (vt) {
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_I4: v.lVal = static_cast<LONG>(value); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(value); break;
    case VT_INT: v.intVal = static_cast<INT>(value); break;
    case VT_UINT: v.uintVal = static_cast<UINT>(value); break;
    case VT_BOOL: v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
    default: break;
  }
  return v;
}

// The VARIANT owns the new BSTR, so VariantClear must be called on it to keep the fixture's live
// count balanced.
VARIANT Text(const wchar_t* s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(s);
  return v;
}

VARIANT Real(double d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}

// Reads the member matching the tag back as a 64-bit value. Unsigned members widen without sign,
// so a VT_UI4 of 0xFFFFFFFF stays 4294967295, and VT_BOOL gives VARIANT_TRUE as -1. Any other tag
// gives 0x7777, which no case in the table below expects.
int64_t Read(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_INT: return v.intVal;
    case VT_UINT: return v.uintVal;
    case VT_BOOL: return v.boolVal;
    case VT_UI1: return v.bVal;
    default: return 0x7777;
  }
}

// One row of the conversion table: the source, the target type, the expected HRESULT, and the
// integer read back when the change succeeds.
struct Case {
  const char* what;
  VARIANT source;
  VARTYPE to;
  HRESULT hr;
  int64_t value;  // integer results
};

TEST_F(BstrTest, ChangeTypeBetweenTheTypesControlsTake) {
  // Worked edge cases: 40000 and 70000 exceed the I2 maximum of 32767, and 0x80000000 is one past
  // the I4 maximum. Reals round half to even, so 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and the
  // text "1.5" gives 2. Spaces around " 42 " are accepted, while trailing letters or empty text
  // are a type mismatch.
  Case cases[] = {
      {"I4 to I2", Make(VT_I4, -5), VT_I2, S_OK, -5},
      {"I4 too big for I2", Make(VT_I4, 40000), VT_I2, DISP_E_OVERFLOW, 0},
      {"negative I4 to UI4", Make(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, 0},
      {"UI4 above INT_MAX to I4", Make(VT_UI4, 0x80000000u), VT_I4, DISP_E_OVERFLOW, 0},
      {"UI4 to UINT", Make(VT_UI4, 0xFFFFFFFFu), VT_UINT, S_OK, 0xFFFFFFFFu},
      {"I2 to INT", Make(VT_I2, -7), VT_INT, S_OK, -7},
      {"non-zero to BOOL is VARIANT_TRUE", Make(VT_I4, 2), VT_BOOL, S_OK, VARIANT_TRUE},
      {"zero to BOOL", Make(VT_I4, 0), VT_BOOL, S_OK, VARIANT_FALSE},
      {"BOOL true to I4 is -1", Make(VT_BOOL, 1), VT_I4, S_OK, -1},
      {"empty to I4 is 0", Make(VT_EMPTY, 0), VT_I4, S_OK, 0},
      {"text to I4", Text(L" 42 "), VT_I4, S_OK, 42},
      {"negative text to I2", Text(L"-12"), VT_I2, S_OK, -12},
      {"text out of range", Text(L"70000"), VT_I2, DISP_E_OVERFLOW, 0},
      {"text that is no number", Text(L"12abc"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"empty text", Text(L""), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"text True to BOOL", Text(L"true"), VT_BOOL, S_OK, VARIANT_TRUE},
      {"text 0 to BOOL", Text(L"0"), VT_BOOL, S_OK, VARIANT_FALSE},
      {"real rounds half to even (2.5)", Real(2.5), VT_I4, S_OK, 2},
      {"real rounds half to even (3.5)", Real(3.5), VT_I4, S_OK, 4},
      {"real rounds half to even (-2.5)", Real(-2.5), VT_I4, S_OK, -2},
      {"real too big", Real(1e12), VT_I4, DISP_E_OVERFLOW, 0},
      {"fractional text", Text(L"1.5"), VT_I4, S_OK, 2},
      {"null to I4", Make(VT_NULL, 0), VT_I4, DISP_E_TYPEMISMATCH, 0},
  };
  for (Case& c : cases) {
    VARIANT out;
    // out starts as VT_EMPTY so that after a failed change the test can check it was left
    // untouched.
    VariantInit(&out);
    HRESULT hr = VariantChangeType(&out, &c.source, 0, c.to);
    EXPECT_EQ(hr, c.hr) << c.what;
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(out.vt, c.to) << c.what;
      EXPECT_EQ(Read(out), c.value) << c.what;
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY) << c.what << ": a failed change leaves the target alone";
    }
    VariantClear(&out);
    // Clearing the source frees the BSTRs made by Text; skipping it would trip the leak check in
    // TearDown.
    VariantClear(&c.source);
  }
}

TEST_F(BstrTest, ChangeTypeToText) {
  struct {
    VARIANT source;
    USHORT flags;
    const wchar_t* text;
  } cases[] = {
      {Make(VT_I4, -123), 0, L"-123"},
      {Make(VT_UI4, 4000000000u), 0, L"4000000000"},
      {Make(VT_BOOL, 1), 0, L"-1"},
      {Make(VT_BOOL, 1), VARIANT_ALPHABOOL, L"True"},
      {Make(VT_BOOL, 0), VARIANT_ALPHABOOL, L"False"},
      {Make(VT_EMPTY, 0), 0, L""},
      {Real(1.5), 0, L"1.5"},
  };
  for (auto& c : cases) {
    VARIANT out;
    VariantInit(&out);
    // The flags are passed through. VARIANT_ALPHABOOL turns a BOOL into "True" or "False" instead
    // of the number -1.
    ASSERT_EQ(VariantChangeType(&out, &c.source, c.flags, VT_BSTR), S_OK) << c.text;
    ASSERT_EQ(out.vt, VT_BSTR);
    // The string is built from the BSTR's stored length rather than by reading up to the first
    // zero.
    EXPECT_EQ(std::wstring(out.bstrVal, SysStringLen(out.bstrVal)), c.text);
    // None of these sources holds a BSTR, so only out needs clearing.
    VariantClear(&out);
  }
}

TEST_F(BstrTest, ChangeTypeInPlaceAndByReference) {
  VARIANT v = Text(L"17");
  // Source and target are the same VARIANT, so the conversion must read the text before replacing
  // it. The old BSTR is freed; if it were not, TearDown would report a leak.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // frees the text it replaces
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 17);

  LONG target = 99;
  VARIANT ref;
  VariantInit(&ref);
  // A by-reference I4 whose plVal points at target. The conversion reads 99 through the pointer
  // into a plain I2.
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &target;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_I2), S_OK);
  EXPECT_EQ(out.vt, VT_I2);
  EXPECT_EQ(out.iVal, 99);
  // A by-reference type is refused as a conversion target with DISP_E_BADVARTYPE.
  EXPECT_EQ(VariantChangeType(&out, &ref, 0, VT_I4 | VT_BYREF), DISP_E_BADVARTYPE);

  // A by-reference string is copied, not taken.
  BSTR text = SysAllocString(L"8");
  VARIANT sref;
  VariantInit(&sref);
  sref.vt = VT_BSTR | VT_BYREF;
  sref.pbstrVal = &text;
  VARIANT copy;
  VariantInit(&copy);
  // VariantCopyInd follows the reference and allocates its own copy. copy and text are therefore
  // separate strings, and each must be freed.
  ASSERT_EQ(VariantCopyInd(&copy, &sref), S_OK);
  EXPECT_NE(copy.bstrVal, text);
  EXPECT_EQ(std::wstring(copy.bstrVal), L"8");
  VariantClear(&copy);
  VariantClear(&sref);  // by reference: frees nothing
  SysFreeString(text);
}

// A stack object with a plain reference count that starts at 1 for its owner. Release only
// decrements and never deletes, so tests can read refs to see how many references the VARIANT
// calls took and gave back.
struct CountingUnknown : IDispatch {
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // The value property is 5.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    // Only a property get of DISPID_VALUE with a result slot is answered; anything else gets
    // DISP_E_MEMBERNOTFOUND.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = 5;
    return S_OK;
  }
};

TEST_F(BstrTest, InterfacesAreCountedByCopyClearAndChange) {
  CountingUnknown object;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = &object;
  // The count goes from 1 to 2 here for the reference v holds. VariantCopy then adds one (3), and
  // the change to VT_UNKNOWN adds one through QueryInterface (4).
  object.AddRef();
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
  EXPECT_EQ(object.refs, 3u);
  VARIANT unknown;
  VariantInit(&unknown);
  ASSERT_EQ(VariantChangeType(&unknown, &v, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(object.refs, 4u);
  // A dispatch object converts to a number through its value property...
  VARIANT number;
  VariantInit(&number);
  // The conversion calls Invoke for the value property, which supplies 5. number holds a plain I4
  // and needs no clearing.
  ASSERT_EQ(VariantChangeType(&number, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(number.lVal, 5);
  // ...unless told not to.
  EXPECT_EQ(VariantChangeType(&number, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  VariantClear(&unknown);
  VariantClear(&copy);
  VariantClear(&v);
  // The three clears release the three references the VARIANTs held, leaving the owner's 1.
  EXPECT_EQ(object.refs, 1u);
}

TEST_F(BstrTest, CopyOfTextIsIndependentAndClearFreesIt) {
  VARIANT a = Text(L"one");
  VARIANT b = Text(L"two");
  // VariantCopy clears its target first, which frees "two"; otherwise the fixture would see a
  // leaked BSTR.
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);  // frees "two"
  EXPECT_NE(a.bstrVal, b.bstrVal);
  EXPECT_EQ(std::wstring(b.bstrVal), L"one");
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_EQ(b.vt, VT_EMPTY);
  VARIANT bad;
  VariantInit(&bad);
  // A tag outside the known types makes VariantClear fail with DISP_E_BADVARTYPE.
  bad.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

}  // namespace
