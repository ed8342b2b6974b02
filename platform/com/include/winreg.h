#pragma once
// The registry: keys and values held in memory, optionally shared with other
// processes through a file (see standin/com.h). Key and value names compare
// without regard to case. The A functions take GBK text; strings are held as
// wide text and converted at the edge.

#include "win32/types.h"
#include "win32/winerror.h"
#include "wtypes.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x0
#define REG_OPTION_VOLATILE 0x1
#define REG_CREATED_NEW_KEY 0x1
#define REG_OPENED_EXISTING_KEY 0x2

#ifndef ERROR_BADDB
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_KEY_DELETED 1018L
#endif

typedef DWORD REGSAM;
typedef LONG LSTATUS;

extern "C" {

COM_EXPORT LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR key_class, DWORD options,
                                   REGSAM sam, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                   LPDWORD disposition);
COM_EXPORT LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class, DWORD options,
                                   REGSAM sam, LPSECURITY_ATTRIBUTES security, PHKEY result,
                                   LPDWORD disposition);
COM_EXPORT LSTATUS RegCreateKeyA(HKEY key, LPCSTR sub_key, PHKEY result);
COM_EXPORT LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM sam, PHKEY result);
COM_EXPORT LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM sam, PHKEY result);
COM_EXPORT LSTATUS RegOpenKeyA(HKEY key, LPCSTR sub_key, PHKEY result);
COM_EXPORT LSTATUS RegCloseKey(HKEY key);
COM_EXPORT LSTATUS RegFlushKey(HKEY key);

COM_EXPORT LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                  DWORD size);
COM_EXPORT LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                                  DWORD size);
// size: in, the buffer's size in bytes; out, the bytes the value needs
// (ERROR_MORE_DATA when the buffer is too small). Strings come back zero
// terminated.
COM_EXPORT LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD size);
COM_EXPORT LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                    LPDWORD size);
COM_EXPORT LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);
COM_EXPORT LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);

// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
COM_EXPORT LSTATUS RegDeleteKeyA(HKEY key, LPCSTR sub_key);
COM_EXPORT LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
// Deletes a key with all its subkeys and values; with a null sub_key, the
// subkeys and values of key itself.
COM_EXPORT LSTATUS RegDeleteTreeA(HKEY key, LPCSTR sub_key);
COM_EXPORT LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR sub_key);

// Subkeys and values in name order. name_size: in, the buffer's size in
// characters; out, the characters copied (without the terminator).
COM_EXPORT LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved,
                                 LPSTR key_class, LPDWORD class_size, PFILETIME last_write);
COM_EXPORT LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD reserved,
                                 LPWSTR key_class, LPDWORD class_size, PFILETIME last_write);
COM_EXPORT LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved,
                                 LPDWORD type, LPBYTE data, LPDWORD data_size);

}  // extern "C"
