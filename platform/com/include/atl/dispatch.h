#pragma once
// Dual interfaces: IDispatch over a table of members.
//
// A class lists the members of its dispatch interface once, with DISPID and
// name; the argument and result types come from the C++ signatures:
//
//   static std::span<const atl::DispMember> DispatchMembers() {
//     static const atl::DispMember members[] = {
//         atl::Method<&IGifImage::LoadFromFile>(1, L"LoadFromFile"),
//         atl::Method<&IGifImage::ShowGif>(2, L"ShowGif"),
//         atl::PropGet<&IRemoteVideo::get_UserID>(1, L"UserID"),
//         atl::PropPut<&IRemoteVideo::put_UserID>(1, L"UserID"),
//     };
//     return members;
//   }
//
// and derives from atl::Dispatch<IGifImage, CGifImage>. [in] parameters may
// be LONG, ULONG, SHORT, USHORT, BYTE, FLOAT, DOUBLE, BSTR, IDispatch*,
// IUnknown* or VARIANT; a last parameter that points at one of these (LONG*,
// BSTR*, VARIANT*, ...) is the [out, retval] one.
//
// Invoke takes the arguments in reverse order (rgvarg[0] is the last),
// converts each to its parameter's type (DISP_E_TYPEMISMATCH or
// DISP_E_OVERFLOW with the argument's index in *arg_err), gives a property
// put its value as the named argument DISPID_PROPERTYPUT, puts the retval in
// *result, and reports a failed member as DISP_E_EXCEPTION with the member's
// HRESULT in the EXCEPINFO's scode.

#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "atl/module.h"
#include "com/typelib.h"
#include "oleauto.h"

namespace atl {

struct DispMember {
  DISPID id;
  const wchar_t* name;
  WORD kind;  // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
  // Converts the arguments and calls the member on self (the interface
  // pointer). Returns S_OK when the member ran, with its HRESULT in
  // *member_result; otherwise the dispatch error.
  HRESULT (*invoke)(void* self, DISPPARAMS* params, VARIANT* result, UINT* arg_err, HRESULT* member_result);
  // Fills the parameter and retval types.
  void (*describe)(com::MemberInfo* info);
  const wchar_t* help;
};

// ---- Parameter types ----------------------------------------------------------

template <class A>
struct InArg;
#define ATL_IN_ARG(type, variant_type, field)                          \
  template <>                                                          \
  struct InArg<type> {                                                 \
    static constexpr VARTYPE vt = variant_type;                        \
    static type From(VARIANT& v) { return v.field; }                   \
  }
ATL_IN_ARG(LONG, VT_I4, lVal);
ATL_IN_ARG(ULONG, VT_UI4, ulVal);
ATL_IN_ARG(SHORT, VT_I2, iVal);
ATL_IN_ARG(USHORT, VT_UI2, uiVal);
ATL_IN_ARG(BYTE, VT_UI1, bVal);
ATL_IN_ARG(FLOAT, VT_R4, fltVal);
ATL_IN_ARG(DOUBLE, VT_R8, dblVal);
ATL_IN_ARG(BSTR, VT_BSTR, bstrVal);
ATL_IN_ARG(IDispatch*, VT_DISPATCH, pdispVal);
ATL_IN_ARG(IUnknown*, VT_UNKNOWN, punkVal);
#undef ATL_IN_ARG
template <>
struct InArg<VARIANT> {
  static constexpr VARTYPE vt = VT_VARIANT;
  static VARIANT From(VARIANT& v) { return v; }
};

template <class R>
struct OutArg;
#define ATL_OUT_ARG(type, variant_type, field)                         \
  template <>                                                          \
  struct OutArg<type> {                                                \
    static constexpr VARTYPE vt = variant_type;                        \
    static void Init(type* v) { *v = std::remove_pointer_t<type*>{}; } \
    static void Store(VARIANT* out, type v) {                          \
      out->vt = variant_type;                                          \
      out->field = v;                                                  \
    }                                                                  \
    static void Discard(type& v) { Drop(v); }                          \
  }
// Frees a result nobody takes: strings are freed, interfaces released.
template <class T>
inline void Drop(T& v) {
  if constexpr (std::is_same_v<T, BSTR>) {
    SysFreeString(v);
  } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>) {
    if (v) v->Release();
  }
}
ATL_OUT_ARG(LONG, VT_I4, lVal);
ATL_OUT_ARG(ULONG, VT_UI4, ulVal);
ATL_OUT_ARG(SHORT, VT_I2, iVal);
ATL_OUT_ARG(USHORT, VT_UI2, uiVal);
ATL_OUT_ARG(BYTE, VT_UI1, bVal);
ATL_OUT_ARG(FLOAT, VT_R4, fltVal);
ATL_OUT_ARG(DOUBLE, VT_R8, dblVal);
ATL_OUT_ARG(BSTR, VT_BSTR, bstrVal);
ATL_OUT_ARG(IDispatch*, VT_DISPATCH, pdispVal);
ATL_OUT_ARG(IUnknown*, VT_UNKNOWN, punkVal);
#undef ATL_OUT_ARG
template <>
struct OutArg<VARIANT> {
  static constexpr VARTYPE vt = VT_VARIANT;
  static void Init(VARIANT* v) { VariantInit(v); }
  static void Store(VARIANT* out, VARIANT& v) { *out = v; }
  static void Discard(VARIANT& v) { VariantClear(&v); }
};

template <class A>
concept RetvalParam = std::is_pointer_v<A> && requires { OutArg<std::remove_pointer_t<A>>::vt; };

// Converts one argument to the parameter type's variant type.
HRESULT ConvertArgument(VARIANT* source, VARTYPE vt, VARIANT* out);
HRESULT InvokeMember(std::span<const DispMember> members, void* self, DISPID id, REFIID riid, WORD flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* arg_err);
HRESULT FindMemberIds(std::span<const DispMember> members, LPOLESTR* names, UINT count, DISPID* ids);

template <auto M>
struct Invoker;

template <class I, class... A, HRESULT (I::*M)(A...)>
struct Invoker<M> {
  static constexpr size_t kCount = sizeof...(A);
  using Args = std::tuple<A...>;
  template <size_t K>
  using Arg = std::tuple_element_t<K, Args>;

  static constexpr bool HasRetval() {
    if constexpr (kCount == 0) return false;
    else return RetvalParam<Arg<kCount - 1>>;
  }
  static constexpr bool kRetval = HasRetval();
  static constexpr size_t kIn = kCount - (kRetval ? 1 : 0);

  static HRESULT Invoke(void* self, DISPPARAMS* params, VARIANT* result, UINT* arg_err, HRESULT* member_result) {
    if (params->cArgs != kIn) return DISP_E_BADPARAMCOUNT;
    return Call(static_cast<I*>(self), params, result, arg_err, member_result, std::make_index_sequence<kIn>());
  }

  template <size_t... K>
  static HRESULT Call(I* self, DISPPARAMS* params, VARIANT* result, UINT* arg_err, HRESULT* member_result,
                      std::index_sequence<K...>) {
    (void)params;
    (void)arg_err;
    VARIANT converted[kIn > 0 ? kIn : 1];
    for (auto& v : converted) VariantInit(&v);
    HRESULT hr = S_OK;
    // Declaration order k reads rgvarg[kIn - 1 - k].
    (void)((SUCCEEDED(hr = ConvertOne<K>(params, converted, arg_err))) && ...);
    if (SUCCEEDED(hr)) {
      if constexpr (kRetval) {
        using R = std::remove_pointer_t<Arg<kCount - 1>>;
        R value;
        OutArg<R>::Init(&value);
        *member_result = (self->*M)(InArg<Arg<K>>::From(converted[K])..., &value);
        if (SUCCEEDED(*member_result) && result) OutArg<R>::Store(result, value);
        else if (SUCCEEDED(*member_result)) OutArg<R>::Discard(value);
      } else {
        *member_result = (self->*M)(InArg<Arg<K>>::From(converted[K])...);
      }
    }
    for (auto& v : converted) VariantClear(&v);
    return hr;
  }

  template <size_t K>
  static HRESULT ConvertOne(DISPPARAMS* params, VARIANT* converted, UINT* arg_err) {
    UINT index = static_cast<UINT>(kIn - 1 - K);
    HRESULT hr = ConvertArgument(&params->rgvarg[index], InArg<Arg<K>>::vt, &converted[K]);
    if (FAILED(hr) && arg_err) *arg_err = index;
    return hr;
  }

  static void Describe(com::MemberInfo* info) {
    info->params.clear();
    DescribeIn(info, std::make_index_sequence<kIn>());
    if constexpr (kRetval) info->retval = OutArg<std::remove_pointer_t<Arg<kCount - 1>>>::vt;
    else info->retval = VT_EMPTY;
  }
  template <size_t... K>
  static void DescribeIn(com::MemberInfo* info, std::index_sequence<K...>) {
    (info->params.push_back(InArg<Arg<K>>::vt), ...);
  }
};

template <auto M>
constexpr DispMember Method(DISPID id, const wchar_t* name, const wchar_t* help = nullptr) {
  return {id, name, DISPATCH_METHOD, &Invoker<M>::Invoke, &Invoker<M>::Describe, help};
}
template <auto M>
constexpr DispMember PropGet(DISPID id, const wchar_t* name, const wchar_t* help = nullptr) {
  static_assert(Invoker<M>::kRetval, "a property get returns its value through a retval parameter");
  return {id, name, DISPATCH_PROPERTYGET, &Invoker<M>::Invoke, &Invoker<M>::Describe, help};
}
template <auto M>
constexpr DispMember PropPut(DISPID id, const wchar_t* name, const wchar_t* help = nullptr) {
  static_assert(Invoker<M>::kIn >= 1 && !Invoker<M>::kRetval, "a property put takes the new value last");
  return {id, name, DISPATCH_PROPERTYPUT, &Invoker<M>::Invoke, &Invoker<M>::Describe, help};
}

// The type description of a dispatch interface made from its member table.
com::TypeInfoDesc DescribeInterface(REFIID iid, const std::wstring& name, std::span<const DispMember> members,
                                    WORD flags = TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION,
                                    const std::wstring& help = std::wstring());

// Type information for iid: from this module's type library when it has the
// interface, else made from the member table.
HRESULT DispatchTypeInfo(REFIID iid, std::span<const DispMember> members, ITypeInfo** info);

// IDispatch for the dual interface I of class T (T::DispatchMembers()).
template <class I, class T>
class Dispatch : public I {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return DispatchTypeInfo(uuidof<I>(), T::DispatchMembers(), info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return FindMemberIds(T::DispatchMembers(), names, count, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* arg_err) override {
    return InvokeMember(T::DispatchMembers(), static_cast<I*>(this), id, riid, flags, params, result, excep,
                        arg_err);
  }
};

}  // namespace atl
