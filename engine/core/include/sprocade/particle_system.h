#pragma once
// Particle systems: an emitter that sends up to 500 particles from a moving
// point, moves each under gravity, radial and tangential acceleration,
// changes its size, spin and colour over its life, and draws all of them
// with one shared Sprite, which the system never owns.
//
// An emitter is described by a ParticleSystemInfo, whose 128-byte record is
// also the particle file:
//
//   offset  field                    offset  field
//      0    sprite (placeholder)        64    sizeStart
//      4    emission (i32)              68    sizeEnd
//      8    lifetime                    72    sizeVar
//     12    particleLifeMin             76    spinStart
//     16    particleLifeMax             80    spinEnd
//     20    direction                   84    spinVar
//     24    spread                      88    colorStart (r, g, b, a)
//     28    relative (byte, 3 padding) 104    colorEnd (r, g, b, a)
//     32    speedMin, speedMax         120    colorVar
//     40    gravityMin, gravityMax     124    alphaVar
//     48    radialAccelMin, Max
//     56    tangentialAccelMin, Max
//
// Every value is 32 bits, little endian; all but emission and the sprite are
// floats. The file's sprite field is never read: the system draws with the
// sprite given to its constructor.
//
// All of it runs on the host's user-interface thread.

#include <cstddef>
#include <cstdint>

#include "sprocade/color.h"
#include "sprocade/export.h"
#include "sprocade/geometry.h"

namespace KVSprocade {

class Sprite;

struct SPROCADE_API ParticleSystemInfo {
  static constexpr size_t kFileSize = 128;

  // Every field zero; no sprite.
  ParticleSystemInfo();

  // Takes the fields of a file record from data; false, changing nothing,
  // when fewer than kFileSize bytes are given. The sprite stays.
  bool ReadRecord(const void* data, size_t size);

  Sprite* sprite;           // draws every particle; not owned
  int32_t emission;         // particles per second
  float lifetime;           // seconds of emission after Fire; -1: endless
  float particleLifeMin;    // seconds
  float particleLifeMax;
  float direction;          // radians; 0 points up, growing clockwise
  float spread;             // radians, centred on direction
  bool relative;            // direction follows the emitter's movement
  float speedMin;           // pixels per second
  float speedMax;
  float gravityMin;         // pixels per second squared, down
  float gravityMax;
  float radialAccelMin;     // away from the emitter
  float radialAccelMax;
  float tangentialAccelMin;
  float tangentialAccelMax;
  float sizeStart;          // drawing scale; 1 is the sprite's size
  float sizeEnd;
  float sizeVar;            // 0..1: how far towards the end a start may lie
  float spinStart;          // radians per second
  float spinEnd;
  float spinVar;
  ColorRGB colorStart;      // r below 0: keep the sprite's colour, fade alpha
  ColorRGB colorEnd;
  float colorVar;           // for r, g and b
  float alphaVar;
};

class SPROCADE_API Particle {
 public:
  // Every field zero.
  Particle();

  Vector2 location;  // pixels, before the system's scale and transposition
  Vector2 velocity;  // pixels per second
  float gravity;
  float radialAccel;
  float tangentialAccel;
  float spin;        // radians per second
  float spinDelta;   // per second
  float size;
  float sizeDelta;
  ColorRGB color;
  ColorRGB colorDelta;
  float age;         // seconds
  float terminalAge;
};

class SPROCADE_API ParticleSystem {
 public:
  static constexpr int kMaxParticles = 500;

  // Reads the particle file (the plain name, then under the resource root)
  // and draws with sprite. A file that cannot be read, or is shorter than
  // a record, leaves every field zero and no sprite: the system draws and
  // emits nothing.
  ParticleSystem(const char* fileName, Sprite* sprite);
  // A copy of the record, sprite included (null: every field zero).
  explicit ParticleSystem(ParticleSystemInfo* info);
  // Takes a core reference of its own and copies the particles too.
  ParticleSystem(const ParticleSystem& other);
  ParticleSystem& operator=(const ParticleSystem& other) = default;
  virtual ~ParticleSystem();

  // Starts emitting (endlessly when the lifetime is -1); live particles stay.
  void Fire();
  void FireAt(float x, float y);
  // Stops emitting; with killParticles the live ones go at once.
  void Stop(bool killParticles = false);
  // Moves the emitter: with moveParticles the live particles follow it,
  // without it the next update spreads births along the way.
  void MoveTo(float x, float y, bool moveParticles = false);
  // Ages and moves the particles, then emits for dt seconds.
  void Update(float dt);
  // Draws every live particle with the sprite, in its colour, rotated by
  // its spin and scaled by its size and the system's scale.
  void Render();

  // Added to every particle's drawing position.
  void Transpose(float x, float y);
  void GetTransposition(float* x, float* y) const;
  // Multiplies particle positions and sizes when drawing, and the box.
  void SetScale(float scale);
  float GetScale();
  // While on, Update keeps the box around the live particles' locations.
  void TrackBoundingBox(bool track);
  // The box scaled (without the transposition); empty without particles.
  Rect* GetBoundingBox(Rect* out) const;
  int GetParticlesAlive() const;
  void GetPosition(float* x, float* y) const;
  // Seconds since Fire; -1 endless, -2 stopped.
  float GetAge() const;

  ParticleSystemInfo info;

 private:
  void ResetState();
  bool LoadInfo(const char* fileName);
  void UpdateParticles(float dt);
  void Emit(float dt);
  void Spawn(Particle& p);
  void ResetBox();
  void GrowBox(const Vector2& p);

  float age_;
  float emission_residue_;
  Vector2 prev_location_;
  Vector2 location_;
  float tx_;
  float ty_;
  float scale_;
  int32_t particles_alive_;
  Rect bounding_box_;
  bool track_bounding_box_;
  bool box_has_point_;  // the box holds a particle of this update
  Particle particles_[kMaxParticles];
};

// Exported for games that keep a transposition of their own; nothing in the
// engine makes one.
class SPROCADE_API ParticleManager {
 public:
  ParticleManager();
  void GetTransposition(float* x, float* y) const;

 private:
  uint32_t reserved_[2];
  float tx_;
  float ty_;
};

}  // namespace KVSprocade
