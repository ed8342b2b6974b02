#pragma once
// The BASS sound library (2.3 series) as the engine uses it: the 38
// functions it looks up by name in "bass.dll", their types and the flag and
// option values it passes. Handles are 32-bit numbers; 0 means none.

#include <windows.h>

struct _GUID;

typedef uint64_t QWORD;
typedef DWORD HSAMPLE;   // sample
typedef DWORD HCHANNEL;  // playing sample
typedef DWORD HSTREAM;   // sample stream
typedef DWORD HMUSIC;    // tracker module

// Error codes (kept per library, not returned by any of these functions).
#define BASS_OK 0
#define BASS_ERROR_MEM 1
#define BASS_ERROR_FILEOPEN 2
#define BASS_ERROR_DRIVER 3
#define BASS_ERROR_HANDLE 5
#define BASS_ERROR_FORMAT 6
#define BASS_ERROR_POSITION 7
#define BASS_ERROR_INIT 8
#define BASS_ERROR_START 9
#define BASS_ERROR_ALREADY 14
#define BASS_ERROR_NOCHAN 18
#define BASS_ERROR_ILLTYPE 19
#define BASS_ERROR_ILLPARAM 20
#define BASS_ERROR_DEVICE 23
#define BASS_ERROR_NOPLAY 24
#define BASS_ERROR_NOTAVAIL 37
#define BASS_ERROR_DECODE 38
#define BASS_ERROR_FILEFORM 41
#define BASS_ERROR_CODEC 44
#define BASS_ERROR_ENDED 45

// BASS_SetConfig options.
#define BASS_CONFIG_BUFFER 0
#define BASS_CONFIG_UPDATEPERIOD 1
#define BASS_CONFIG_GVOL_SAMPLE 4
#define BASS_CONFIG_GVOL_STREAM 5
#define BASS_CONFIG_GVOL_MUSIC 6

// Sample, stream and music flags.
#define BASS_SAMPLE_8BITS 1
#define BASS_SAMPLE_MONO 2
#define BASS_SAMPLE_LOOP 4
#define BASS_SAMPLE_3D 8
#define BASS_SAMPLE_SOFTWARE 0x10
#define BASS_SAMPLE_OVER_VOL 0x10000   // a new playback replaces the quietest
#define BASS_SAMPLE_OVER_POS 0x20000   // ... the one that played longest
#define BASS_SAMPLE_OVER_DIST 0x30000  // ... the farthest (here: the quietest)
#define BASS_STREAM_DECODE 0x200000    // decode only (BASS_ChannelGetData)
#define BASS_MUSIC_RAMP 0x200
#define BASS_MUSIC_RAMPS 0x400
#define BASS_MUSIC_PRESCAN 0x20000
#define BASS_MUSIC_DECODE BASS_STREAM_DECODE
#define BASS_MUSIC_POSRESETEX 0x400000

// BASS_MusicSetAttribute / BASS_MusicGetAttribute.
#define BASS_MUSIC_ATTRIB_AMPLIFY 0
#define BASS_MUSIC_ATTRIB_PANSEP 1
#define BASS_MUSIC_ATTRIB_PSCALER 2
#define BASS_MUSIC_ATTRIB_BPM 3
#define BASS_MUSIC_ATTRIB_SPEED 4
#define BASS_MUSIC_ATTRIB_VOL_CHAN 0x100  // + channel number
#define BASS_MUSIC_ATTRIB_VOL_INST 0x200  // + instrument number

// A module position for BASS_ChannelSetPosition: order and row.
#define BASS_MUSIC_POSITION(order, row) \
  (static_cast<QWORD>(static_cast<DWORD>(order) | (static_cast<DWORD>((row) | 0x8000) << 16)))

// BASS_ChannelIsActive.
#define BASS_ACTIVE_STOPPED 0
#define BASS_ACTIVE_PLAYING 1
#define BASS_ACTIVE_STALLED 2
#define BASS_ACTIVE_PAUSED 3

// BASS_ChannelIsSliding bits.
#define BASS_SLIDE_FREQ 1
#define BASS_SLIDE_VOL 2
#define BASS_SLIDE_PAN 4

// BASS_CHANNELINFO channel types.
#define BASS_CTYPE_SAMPLE 1
#define BASS_CTYPE_STREAM_WAV 0x40000  // | the WAVE format tag
#define BASS_CTYPE_STREAM_WAV_PCM 0x50001
#define BASS_CTYPE_MUSIC_MOD 0x20000

typedef struct {
  DWORD freq;     // default playback rate
  DWORD volume;   // default volume 0-100
  int pan;        // default pan -100 (left) to 100 (right)
  DWORD flags;    // BASS_SAMPLE_*
  DWORD length;   // bytes
  DWORD max;      // simultaneous playbacks
  DWORD origres;  // bits per sample of the data
  DWORD chans;
  DWORD mingap;
  DWORD mode3d;
  float mindist;
  float maxdist;
  DWORD iangle;
  DWORD oangle;
  DWORD outvol;
  DWORD vam;
  DWORD priority;
} BASS_SAMPLE;

typedef struct {
  DWORD freq;     // native rate
  DWORD chans;
  DWORD flags;
  DWORD ctype;
  DWORD origres;  // bits per sample of the source
} BASS_CHANNELINFO;

extern "C" {

DWORD BASS_GetVersion();
const char* BASS_GetDeviceDescription(DWORD device);
// device: -1 the default device, 0 no sound, 1 the first device.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const struct _GUID* dsguid);
BOOL BASS_Free();
BOOL BASS_Start();
BOOL BASS_Pause();
BOOL BASS_Stop();
DWORD BASS_SetConfig(DWORD option, DWORD value);

HSAMPLE BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags);
void* BASS_SampleCreate(DWORD length, DWORD freq, DWORD chans, DWORD max, DWORD flags);
HSAMPLE BASS_SampleCreateDone();
BOOL BASS_SampleGetInfo(HSAMPLE handle, BASS_SAMPLE* info);
HCHANNEL BASS_SampleGetChannel(HSAMPLE handle, BOOL onlynew);
BOOL BASS_SampleFree(HSAMPLE handle);

HMUSIC BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD freq);
BOOL BASS_MusicFree(HMUSIC handle);
DWORD BASS_MusicGetOrders(HMUSIC handle);
DWORD BASS_MusicGetOrderPosition(HMUSIC handle);
DWORD BASS_MusicSetAttribute(HMUSIC handle, DWORD attrib, DWORD value);
DWORD BASS_MusicGetAttribute(HMUSIC handle, DWORD attrib);

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
BOOL BASS_StreamFree(HSTREAM handle);

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info);
BOOL BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan);
// freq -1, volume -1 and pan -101 leave that attribute as it is; freq 0 is
// the channel's native rate.
BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan);
BOOL BASS_ChannelSlideAttributes(DWORD handle, int freq, int volume, int pan, DWORD time);
DWORD BASS_ChannelIsSliding(DWORD handle);
BOOL BASS_ChannelSetFlags(DWORD handle, DWORD flags);
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
BOOL BASS_ChannelPause(DWORD handle);
BOOL BASS_ChannelStop(DWORD handle);
DWORD BASS_ChannelIsActive(DWORD handle);
QWORD BASS_ChannelGetLength(DWORD handle);
QWORD BASS_ChannelGetPosition(DWORD handle);
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos);
QWORD BASS_ChannelSeconds2Bytes(DWORD handle, float pos);
float BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos);

}  // extern "C"
