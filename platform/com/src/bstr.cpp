// BSTRs: a 32-bit byte length, the characters and a terminating zero.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "oleauto.h"
#include "standin/com.h"

namespace {

// Counts blocks made by Allocate and not yet given to SysFreeString; relaxed ordering is enough
// because LiveBstrCount only reads the total.
std::atomic<size_t> g_live_bstrs{0};

constexpr size_t kPrefix = sizeof(uint32_t);
// Caps the stored byte length; with 4-byte OLECHAR, SysAllocStringLen allows at most 0x7FFFFFF0 /
// 4 = 0x1FFFFFFC characters.
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

// A new BSTR of `bytes` bytes, copied from `data` when it is not null.
BSTR Allocate(const void* data, UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  // The layout is prefix, characters, then one zero OLECHAR; "ab" takes 4 + 8 + 4 = 16 bytes.
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  uint32_t length = bytes;
  std::memcpy(block, &length, kPrefix);
  if (data) {
    std::memcpy(block + kPrefix, data, bytes);
  } else {
    std::memset(block + kPrefix, 0, bytes);
  }
  std::memset(block + kPrefix + bytes, 0, sizeof(OLECHAR));
  g_live_bstrs.fetch_add(1, std::memory_order_relaxed);
  // The caller gets a pointer past the prefix, so the BSTR reads as a zero-terminated wide string;
  // Block steps back to free it.
  return reinterpret_cast<BSTR>(block + kPrefix);
}

char* Block(BSTR text) { return reinterpret_cast<char*>(text) - kPrefix; }

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Checked before multiplying so that length * sizeof(OLECHAR) cannot wrap.
  if (length > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return Allocate(text, length * static_cast<UINT>(sizeof(OLECHAR)));
}

// length counts bytes and may be odd; six bytes give SysStringLen 1 with 4-byte OLECHAR.
BSTR SysAllocStringByteLen(LPCSTR text, UINT length) { return Allocate(text, length); }

INT SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length) {
  if (!target) return FALSE;
  // The old string is freed only after the copy succeeds, so on failure *target is left as it was.
  BSTR fresh = SysAllocStringLen(text, length);  // text may lie inside *target
  if (!fresh) return FALSE;
  SysFreeString(*target);
  *target = fresh;
  return TRUE;
}

INT SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  return SysReAllocStringLen(target, text, text ? static_cast<UINT>(std::wcslen(text)) : 0);
}

void SysFreeString(BSTR text) {
  if (!text) return;
  g_live_bstrs.fetch_sub(1, std::memory_order_relaxed);
  std::free(Block(text));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  uint32_t length;
  std::memcpy(&length, Block(text), kPrefix);
  return length;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / static_cast<UINT>(sizeof(OLECHAR)); }

namespace standin::com {
size_t LiveBstrCount() { return g_live_bstrs.load(std::memory_order_relaxed); }
}  // namespace standin::com
