// VARIANTs: clearing, copying and the type conversions automation needs.

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>

#include "internal.h"
#include "oleauto.h"

namespace {

// These are the only value types this code clears, copies or converts; any other type is rejected
// with DISP_E_BADVARTYPE.
bool IsSupported(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_UI8: case VT_INT: case VT_UINT: case VT_R4: case VT_R8:
    case VT_BOOL: case VT_ERROR: case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: case VT_DATE:
      return true;
    default:
      return false;
  }
}

// A by-reference variant as the value it points at (the target is borrowed:
// strings and interfaces are not copied).
HRESULT Dereference(const VARIANT* source, VARIANT* out) {
  // The check for a null pointer comes before any read through the union.
  VARTYPE base = source->vt & ~VT_BYREF;
  if (!source->byref) return E_INVALIDARG;
  if (base == VT_VARIANT) {
    const VARIANT* inner = source->pvarVal;
    // A by-reference variant held inside another one is followed through to the value itself.
    if (inner->vt & VT_BYREF) return Dereference(inner, out);
    *out = *inner;
    return S_OK;
  }
  // A by-reference empty or null has no value to read, so it is rejected.
  if (!IsSupported(base) || base == VT_EMPTY || base == VT_NULL) return DISP_E_BADVARTYPE;
  // Zeroing first leaves every byte outside the copied field defined.
  std::memset(out, 0, sizeof(*out));
  out->vt = base;
  switch (base) {
    case VT_I1: out->cVal = *source->pcVal; break;
    case VT_UI1: out->bVal = *source->pbVal; break;
    case VT_I2: out->iVal = *source->piVal; break;
    case VT_UI2: out->uiVal = *source->puiVal; break;
    case VT_BOOL: out->boolVal = *source->pboolVal; break;
    case VT_I4: out->lVal = *source->plVal; break;
    case VT_UI4: out->ulVal = *source->pulVal; break;
    case VT_INT: out->intVal = *source->pintVal; break;
    case VT_UINT: out->uintVal = *source->puintVal; break;
    case VT_ERROR: out->scode = *source->pscode; break;
    case VT_I8: out->llVal = *source->pllVal; break;
    case VT_UI8: out->ullVal = *source->pullVal; break;
    case VT_R4: out->fltVal = *source->pfltVal; break;
    case VT_R8: case VT_DATE: out->dblVal = *source->pdblVal; break;
    case VT_BSTR: out->bstrVal = *source->pbstrVal; break;
    case VT_DISPATCH: out->pdispVal = *source->ppdispVal; break;
    case VT_UNKNOWN: out->punkVal = *source->ppunkVal; break;
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

// A number read from a variant.
struct Number {
  enum Kind { Signed, Unsigned, Real } kind = Signed;
  int64_t s = 0;
  uint64_t u = 0;
  double d = 0;
};

bool ReadNumber(const VARIANT& v, Number* n) {
  switch (v.vt) {
    // An empty value reads as the signed number 0.
    case VT_EMPTY: n->kind = Number::Signed; n->s = 0; return true;
    case VT_I1: n->kind = Number::Signed; n->s = v.cVal; return true;
    case VT_I2: n->kind = Number::Signed; n->s = v.iVal; return true;
    case VT_I4: n->kind = Number::Signed; n->s = v.lVal; return true;
    case VT_INT: n->kind = Number::Signed; n->s = v.intVal; return true;
    case VT_I8: n->kind = Number::Signed; n->s = v.llVal; return true;
    // True reads as -1, the value of VARIANT_TRUE; any nonzero boolVal counts as true.
    case VT_BOOL: n->kind = Number::Signed; n->s = v.boolVal ? -1 : 0; return true;
    case VT_UI1: n->kind = Number::Unsigned; n->u = v.bVal; return true;
    case VT_UI2: n->kind = Number::Unsigned; n->u = v.uiVal; return true;
    case VT_UI4: n->kind = Number::Unsigned; n->u = v.ulVal; return true;
    case VT_UINT: n->kind = Number::Unsigned; n->u = v.uintVal; return true;
    case VT_UI8: n->kind = Number::Unsigned; n->u = v.ullVal; return true;
    case VT_R4: n->kind = Number::Real; n->d = v.fltVal; return true;
    // A date is read as its double value.
    case VT_R8: case VT_DATE: n->kind = Number::Real; n->d = v.dblVal; return true;
    // Strings, errors, null and interfaces are not numbers here; strings are parsed separately by
    // ParseNumber.
    default: return false;
  }
}

// Text to a number: optional spaces, an optional sign, digits with an
// optional fraction and exponent. Other text fails.
bool ParseNumber(BSTR text, Number* n) {
  std::string ascii;
  for (UINT i = 0, len = SysStringLen(text); i < len; ++i) {
    wchar_t c = text[i];
    // Any character above 0x7F fails the whole parse.
    if (c > 0x7F) return false;
    ascii += static_cast<char>(c);
  }
  size_t b = ascii.find_first_not_of(" \t");
  size_t e = ascii.find_last_not_of(" \t");
  // Empty or all-blank text fails.
  if (b == std::string::npos) return false;
  std::string s = ascii.substr(b, e - b + 1);
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars does not accept a leading plus sign, so it is skipped here; a lone "+" then fails.
  if (*first == '+') ++first;
  if (first == last) return false;
  int64_t i;
  // Each attempt must use up all the text. "1.5" fails as an integer because parsing stops at the
  // dot.
  auto ri = std::from_chars(first, last, i);
  if (ri.ec == std::errc() && ri.ptr == last) {
    n->kind = Number::Signed;
    n->s = i;
    return true;
  }
  uint64_t u;
  // This catches values above the int64 range, such as 18446744073709551615.
  auto ru = std::from_chars(first, last, u);
  if (ru.ec == std::errc() && ru.ptr == last) {
    n->kind = Number::Unsigned;
    n->u = u;
    return true;
  }
  double d;
  auto rd = std::from_chars(first, last, d);
  // Infinities and NaN parse but are rejected. For example, "1e3" becomes the real number 1000.
  if (rd.ec == std::errc() && rd.ptr == last && std::isfinite(d)) {
    n->kind = Number::Real;
    n->d = d;
    return true;
  }
  return false;
}

bool IsTextBool(BSTR text, bool* value) {
  // Uses the BSTR's stored length, so embedded nulls count toward the length.
  std::wstring t(text, SysStringLen(text));
  // Only the whole text matches, without regard to ASCII case: "TRUE" matches, but " true" and
  // "yes" do not.
  if (com_internal::NameEquals(t, L"True")) {
    *value = true;
    return true;
  }
  if (com_internal::NameEquals(t, L"False")) {
    *value = false;
    return true;
  }
  return false;
}

// Rounds half to even, as automation does.
double RoundEven(double d) {
  // The caller's rounding mode is restored afterwards, whatever it was.
  int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // nearbyint under FE_TONEAREST rounds halves to even: 2.5 gives 2, 3.5 gives 4, and -0.5 gives
  // -0.
  double r = std::nearbyint(d);
  std::fesetround(mode);
  return r;
}

template <class T>
HRESULT ToInteger(const Number& n, T* out) {
  using L = std::numeric_limits<T>;
  switch (n.kind) {
    case Number::Signed:
      if constexpr (L::is_signed) {
        // The bounds are checked in 64 bits before narrowing. For example, 300 overflows VT_I1.
        if (n.s < static_cast<int64_t>(L::min()) || n.s > static_cast<int64_t>(L::max())) return DISP_E_OVERFLOW;
      } else {
        // Negative values never fit an unsigned type.
        if (n.s < 0 || static_cast<uint64_t>(n.s) > static_cast<uint64_t>(L::max())) return DISP_E_OVERFLOW;
      }
      *out = static_cast<T>(n.s);
      return S_OK;
    case Number::Unsigned:
      if (n.u > static_cast<uint64_t>(L::max())) return DISP_E_OVERFLOW;
      *out = static_cast<T>(n.u);
      return S_OK;
    case Number::Real: {
      // The value is rounded before its range is checked. For example, 255.5 rounds to 256 and
      // overflows an unsigned byte, while 254.5 rounds to 254.
      double r = RoundEven(n.d);
      // Written as a negated test so that a NaN is reported as an overflow too.
      if (!(r >= static_cast<double>(L::min()) && r <= static_cast<double>(L::max()))) return DISP_E_OVERFLOW;
      // The top of a 64-bit range is not exact in a double.
      if (r >= 9223372036854775807.0 && sizeof(T) == 8 && L::is_signed) return DISP_E_OVERFLOW;
      // The largest uint64 rounds up to 2^64 as a double, so values from 2^64 upward are rejected
      // before the cast.
      if (r >= 18446744073709551615.0 && sizeof(T) == 8) return DISP_E_OVERFLOW;
      *out = static_cast<T>(r);
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

double ToReal(const Number& n) {
  switch (n.kind) {
    case Number::Signed: return static_cast<double>(n.s);
    case Number::Unsigned: return static_cast<double>(n.u);
    case Number::Real: return n.d;
  }
  return 0;
}

bool IsZero(const Number& n) {
  switch (n.kind) {
    case Number::Signed: return n.s == 0;
    case Number::Unsigned: return n.u == 0;
    case Number::Real: return n.d == 0;
  }
  return true;
}

BSTR NumberText(const VARIANT& v, const Number& n, USHORT flags) {
  char buffer[64];
  if (v.vt == VT_BOOL && (flags & VARIANT_ALPHABOOL)) return SysAllocString(v.boolVal ? L"True" : L"False");
  switch (n.kind) {
    case Number::Signed: std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(n.s)); break;
    case Number::Unsigned: std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(n.u)); break;
    case Number::Real:
      // Prints 7 significant digits for floats and 15 for doubles, in %G form, so 1e20 prints as
      // "1E+20".
      std::snprintf(buffer, sizeof(buffer), "%.*G", v.vt == VT_R4 ? 7 : 15, n.d);
      break;
  }
  std::wstring w;
  // The text printed by snprintf is ASCII only, so widening each byte gives the same characters.
  for (const char* p = buffer; *p; ++p) w += static_cast<wchar_t>(*p);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// Converts a number into `out` of type vt.
HRESULT FromNumber(const VARIANT& source, const Number& n, VARTYPE vt, USHORT flags, VARIANT* out) {
  HRESULT hr = S_OK;
  // vt is set even when the conversion then fails, which is why Convert zeroes out on failure.
  out->vt = vt;
  switch (vt) {
    case VT_I1: hr = ToInteger(n, &out->cVal); break;
    case VT_UI1: hr = ToInteger(n, &out->bVal); break;
    case VT_I2: hr = ToInteger(n, &out->iVal); break;
    case VT_UI2: hr = ToInteger(n, &out->uiVal); break;
    case VT_I4: hr = ToInteger(n, &out->lVal); break;
    case VT_UI4: hr = ToInteger(n, &out->ulVal); break;
    case VT_INT: hr = ToInteger(n, &out->intVal); break;
    case VT_UINT: hr = ToInteger(n, &out->uintVal); break;
    case VT_I8: hr = ToInteger(n, &out->llVal); break;
    case VT_UI8: hr = ToInteger(n, &out->ullVal); break;
    // An error code is stored as a signed 32-bit SCODE and goes through the same range checks as
    // the integers.
    case VT_ERROR: hr = ToInteger(n, &out->scode); break;
    case VT_R4: {
      double d = ToReal(n);
      // Only magnitudes above the largest float overflow; smaller values may lose precision
      // without an error.
      if (std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      out->fltVal = static_cast<float>(d);
      break;
    }
    case VT_R8: case VT_DATE: out->dblVal = ToReal(n); break;
    // Any nonzero value becomes VARIANT_TRUE.
    case VT_BOOL: out->boolVal = IsZero(n) ? VARIANT_FALSE : VARIANT_TRUE; break;
    case VT_BSTR:
      out->bstrVal = NumberText(source, n, flags);
      if (!out->bstrVal) return E_OUTOFMEMORY;
      break;
    default: return DISP_E_TYPEMISMATCH;
  }
  return hr;
}

HRESULT Convert(const VARIANT& source, VARTYPE vt, USHORT flags, VARIANT* out);

// The value property (DISPID_VALUE) of a dispatch object.
HRESULT ValueOf(IDispatch* object, VARIANT* value) {
  // An empty dispatch pointer has no value property to read.
  if (!object) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  // On success the caller owns value and must clear it.
  VariantInit(value);
  HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, value,
                              nullptr, nullptr);
  // Any failure of the call is reported as a type mismatch, whatever the object returned.
  return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
}

HRESULT Convert(const VARIANT& source, VARTYPE vt, USHORT flags, VARIANT* out) {
  // out starts zeroed, so it reads as VT_EMPTY until a branch fills it.
  std::memset(out, 0, sizeof(*out));
  // Converting to empty always succeeds and discards the source.
  if (vt == VT_EMPTY) return S_OK;
  if (vt == VT_NULL) {
    if (source.vt != VT_NULL && source.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out->vt = VT_NULL;
    return S_OK;
  }
  // Same-type requests are a deep copy: strings are duplicated and interfaces gain a reference.
  if (source.vt == vt) return VariantCopy(out, &source);
  if (source.vt == VT_NULL) return DISP_E_TYPEMISMATCH;

  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (source.vt != VT_UNKNOWN && source.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    IUnknown* unknown = source.vt == VT_UNKNOWN ? source.punkVal : source.pdispVal;
    out->vt = vt;
    // A null interface pointer converts to a null of the requested kind.
    if (!unknown) return S_OK;
    void* p = nullptr;
    if (FAILED(unknown->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch, &p))) {
      out->vt = VT_EMPTY;
      return DISP_E_TYPEMISMATCH;
    }
    if (vt == VT_UNKNOWN) out->punkVal = static_cast<IUnknown*>(p);
    else out->pdispVal = static_cast<IDispatch*>(p);
    return S_OK;
  }

  if (source.vt == VT_DISPATCH || source.vt == VT_UNKNOWN) {
    // Only dispatch objects have a value property to read, and the caller can turn that lookup
    // off.
    if (source.vt == VT_UNKNOWN || (flags & VARIANT_NOVALUEPROP)) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = ValueOf(source.pdispVal, &value);
    if (FAILED(hr)) return hr;
    // A value that is itself an object is refused, so the value property is followed one level
    // only.
    if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
      VariantClear(&value);
      return DISP_E_TYPEMISMATCH;
    }
    hr = Convert(value, vt, flags, out);
    VariantClear(&value);
    return hr;
  }

  Number n;
  if (source.vt == VT_BSTR) {
    // "True" and "False" are tried before numbers, so "1" also becomes true and "0" false through
    // the numeric path.
    if (vt == VT_BOOL) {
      bool b;
      if (IsTextBool(source.bstrVal, &b)) {
        out->vt = VT_BOOL;
        out->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      }
    }
    if (!ParseNumber(source.bstrVal, &n)) return DISP_E_TYPEMISMATCH;
  } else if (source.vt == VT_ERROR) {
    // An error code converts only to its own type, which the same-type copy above already handled.
    return DISP_E_TYPEMISMATCH;
  } else if (source.vt == VT_EMPTY && vt == VT_BSTR) {
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocStringLen(L"", 0);
    return out->bstrVal ? S_OK : E_OUTOFMEMORY;
  } else if (!ReadNumber(source, &n)) {
    return DISP_E_BADVARTYPE;
  }
  HRESULT hr = FromNumber(source, n, vt, flags, out);
  // On failure out is zeroed, so it is left as VT_EMPTY with no partly written value.
  if (FAILED(hr)) std::memset(out, 0, sizeof(*out));
  return hr;
}

}  // namespace

void VariantInit(VARIANTARG* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  // llVal covers the whole 8-byte value field, so every member of the union reads as zero.
  v->llVal = 0;
}

HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  // A by-reference variant owns nothing, so it is only reset.
  if (!(v->vt & VT_BYREF)) {
    switch (v->vt) {
      case VT_BSTR: SysFreeString(v->bstrVal); break;
      case VT_DISPATCH: if (v->pdispVal) v->pdispVal->Release(); break;
      case VT_UNKNOWN: if (v->punkVal) v->punkVal->Release(); break;
      default:
        // An unsupported type is left untouched and reported.
        if (!IsSupported(v->vt)) return DISP_E_BADVARTYPE;
        break;
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* source) {
  if (!dest || !source) return E_INVALIDARG;
  // Copying a variant onto itself is a no-op.
  if (dest == source) return S_OK;
  // By-reference sources are copied shallowly: the copy points at the same target.
  if (!(source->vt & VT_BYREF) && !IsSupported(source->vt)) return DISP_E_BADVARTYPE;
  VARIANT copy = *source;
  if (copy.vt == VT_BSTR && copy.bstrVal) {
    // Copying by byte length keeps embedded nulls and odd byte lengths.
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source->bstrVal), SysStringByteLen(source->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if (copy.vt == VT_DISPATCH && copy.pdispVal) {
    copy.pdispVal->AddRef();
  } else if (copy.vt == VT_UNKNOWN && copy.punkVal) {
    copy.punkVal->AddRef();
  }
  // The copy is complete before dest is cleared, so a failure leaves dest as it was.
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* source) {
  if (!dest || !source) return E_INVALIDARG;
  if (!(source->vt & VT_BYREF)) return VariantCopy(dest, source);
  VARIANT value;
  // The dereferenced value is borrowed and must not be cleared; VariantCopy then duplicates it so
  // dest owns its own copy.
  HRESULT hr = Dereference(source, &value);
  if (FAILED(hr)) return hr;
  return VariantCopy(dest, &value);
}

HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* source, LCID lcid, USHORT flags, VARTYPE vt) {
  (void)lcid;
  if (!dest || !source) return E_INVALIDARG;
  // The target must be a plain supported type; by-reference targets are refused.
  if ((vt & VT_BYREF) || !IsSupported(vt)) return DISP_E_BADVARTYPE;
  // A shallow, borrowed view of the source: Convert copies whatever the result keeps, so value is
  // never cleared.
  VARIANT value = *source;
  if (source->vt & VT_BYREF) {
    HRESULT hr = Dereference(source, &value);
    if (FAILED(hr)) return hr;
  } else if (!IsSupported(source->vt)) {
    return DISP_E_BADVARTYPE;
  }
  VARIANT result;
  HRESULT hr = Convert(value, vt, flags, &result);
  if (FAILED(hr)) return hr;
  // dest may be source: it is cleared only once the result is complete.
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *dest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* source, USHORT flags, VARTYPE vt) {
  // Same as VariantChangeTypeEx with the user default locale, which the conversion does not use.
  return VariantChangeTypeEx(dest, source, LOCALE_USER_DEFAULT, flags, vt);
}
