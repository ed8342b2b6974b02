#pragma once
// The interface list types and flags live in winsock2.h here; this header
// exists because the system includes it by name.
#include "winsock2.h"
