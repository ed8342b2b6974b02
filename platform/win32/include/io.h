#pragma once
// The C runtime's low-level file functions that the system calls.

#ifndef _S_IREAD
#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080
#define _S_IEXEC 0x0040
#endif

extern "C" {

// Sets a file's permission: without _S_IWRITE the file becomes read-only.
// Here _S_IEXEC also lets the owner run the file, which this host needs
// before it starts a program (Windows runs any file).
// 0 on success, -1 with errno set on failure.
int _chmod(const char* name, int mode);

}  // extern "C"
