// Sound of the engine core. The sound library is not loaded yet: every
// operation behaves as the core does without it (0, -1, -1.0 or false).

#include "sprocade/engine_core.h"

bool EngineCore::SoundInit() { return true; }
void EngineCore::SoundDone() {}
void EngineCore::SoundSetMusicVolume(int) {}
void EngineCore::SoundSetStreamVolume(int) {}
void EngineCore::SoundSetFxVolume(int) {}

DWORD EngineCore::Effect_Load(const char*, DWORD) { return 0; }
void EngineCore::Effect_Free(DWORD) {}
DWORD EngineCore::Effect_Play(DWORD) { return 0; }
DWORD EngineCore::Effect_PlayEx(DWORD, int, int, float, bool) { return 0; }

DWORD EngineCore::Music_Load(const char*, DWORD) { return 0; }
void EngineCore::Music_Free(DWORD) {}
DWORD EngineCore::Music_Play(DWORD, bool, int, int, int) { return 0; }
void EngineCore::Music_SetAmplification(DWORD, int) {}
int EngineCore::Music_GetAmplification(DWORD) { return -1; }
int EngineCore::Music_GetLength(DWORD) { return -1; }
void EngineCore::Music_SetPosition(DWORD, int, int) {}
bool EngineCore::Music_GetPosition(DWORD, int*, int*) { return false; }
void EngineCore::Music_SetInstrumentVolume(DWORD, int, int) {}
int EngineCore::Music_GetInstrumentVolume(DWORD, int) { return -1; }
void EngineCore::Music_SetChannelVolume(DWORD, int, int) {}
int EngineCore::Music_GetChannelVolume(DWORD, int) { return -1; }

DWORD EngineCore::Stream_Load(const char*, DWORD) { return 0; }
void EngineCore::Stream_Free(DWORD) {}
DWORD EngineCore::Stream_Play(DWORD, bool, int) { return 0; }

void EngineCore::Channel_SetPanning(DWORD, int) {}
void EngineCore::Channel_SetVolume(DWORD, int) {}
void EngineCore::Channel_SetPitch(DWORD, float) {}
void EngineCore::Channel_Pause(DWORD) {}
void EngineCore::Channel_Resume(DWORD) {}
void EngineCore::Channel_Stop(DWORD) {}
void EngineCore::Channel_PauseAll() {}
void EngineCore::Channel_ResumeAll() {}
void EngineCore::Channel_StopAll() {}
bool EngineCore::Channel_IsPlaying(DWORD) { return false; }
float EngineCore::Channel_GetLength(DWORD) { return -1.0f; }
float EngineCore::Channel_GetPosition(DWORD) { return -1.0f; }
void EngineCore::Channel_SetPosition(DWORD, float) {}
void EngineCore::Channel_Slide(DWORD, float, int, int, float) {}
bool EngineCore::Channel_IsSliding(DWORD) { return false; }
