/*
 * Drives particle effects. ParticleSystemInfo holds an emitter's settings, read from a fixed-size
 * little-endian record. ParticleSystem moves up to kMaxParticles particles, kept packed at the
 * front of particles_. Each Update ages the emitter, moves and retires live particles, then emits
 * new ones at info.emission per second, carrying the fraction of a birth over to the next frame;
 * births are spread along the path from the previous location to the current one. Render draws
 * every live particle with the info's sprite, scaled and then shifted by the transposition.
 */
#include "sprocade/particle_system.h"

#include <bit>
#include <cmath>
#include <span>
#include <string>

#include "sprocade/engine_core.h"
#include "sprocade/resource_cache.h"
#include "sprocade/sprite.h"
// The size-checked little-endian field reader shared with the network
// client (header only).
#include "wire.h"

namespace KVSprocade {

namespace {

// Emitter ages with a meaning of their own.
constexpr float kStopped = -2.0f;
// Fire turns a lifetime of this value into this age, which Update never advances, so such an
// emitter runs until Stop.
constexpr float kEndless = -1.0f;
constexpr float kHalfPi = 1.5707964f;
// Births are scattered this far around their point on the emitter's path.
constexpr float kJitter = 2.0f;

float Float(wire::Reader& in) { return std::bit_cast<float>(in.U32()); }

ColorRGB Color(wire::Reader& in) {
  // Three declarations rather than four call arguments: the order in which arguments are evaluated
  // is unspecified, and the fields must be read as r, g, b, a.
  float r = Float(in), g = Float(in), b = Float(in);
  return ColorRGB(r, g, b, Float(in));
}

// (to - from) spread over a life; nothing over a life of no length.
float PerSecond(float to, float from, float life) { return life != 0.0f ? (to - from) / life : 0.0f; }

float Random(EngineCore* core, float min, float max) { return core->Random_Float(min, max); }

// A start value between start and the way towards end that var allows.
float Varied(EngineCore* core, float start, float end, float var) {
  // With start 10, end 20 and var 0.5 the value falls between 10 and 15; a var of 0 gives exactly
  // start.
  return Random(core, start, start + (end - start) * var);
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------

ParticleSystemInfo::ParticleSystemInfo()
    : sprite(nullptr),
      emission(0),
      lifetime(0),
      particleLifeMin(0),
      particleLifeMax(0),
      direction(0),
      spread(0),
      relative(false),
      speedMin(0),
      speedMax(0),
      gravityMin(0),
      gravityMax(0),
      radialAccelMin(0),
      radialAccelMax(0),
      tangentialAccelMin(0),
      tangentialAccelMax(0),
      sizeStart(0),
      sizeEnd(0),
      sizeVar(0),
      spinStart(0),
      spinEnd(0),
      spinVar(0),
      colorVar(0),
      alphaVar(0) {}

bool ParticleSystemInfo::ReadRecord(const void* data, size_t size) {
  // Only the first kFileSize bytes are read, so a longer record is accepted and its tail ignored.
  if (!data || size < kFileSize) return false;
  wire::Reader in(std::span<const uint8_t>(static_cast<const uint8_t*>(data), kFileSize));
  // The sprite field is left as it is; the constructor sets it after a successful load.
  in.Skip(4);  // the sprite: a pointer where the file was written
  emission = static_cast<int32_t>(in.U32());
  lifetime = Float(in);
  particleLifeMin = Float(in);
  particleLifeMax = Float(in);
  direction = Float(in);
  spread = Float(in);
  relative = in.U8() != 0;
  // Three bytes of padding after the one-byte flag keep the following floats four-byte aligned.
  in.Skip(3);
  speedMin = Float(in);
  speedMax = Float(in);
  gravityMin = Float(in);
  gravityMax = Float(in);
  radialAccelMin = Float(in);
  radialAccelMax = Float(in);
  tangentialAccelMin = Float(in);
  tangentialAccelMax = Float(in);
  sizeStart = Float(in);
  sizeEnd = Float(in);
  sizeVar = Float(in);
  spinStart = Float(in);
  spinEnd = Float(in);
  spinVar = Float(in);
  colorStart = Color(in);
  colorEnd = Color(in);
  colorVar = Float(in);
  alphaVar = Float(in);
  return in.ok();
}

Particle::Particle()
    : gravity(0),
      radialAccel(0),
      tangentialAccel(0),
      spin(0),
      spinDelta(0),
      size(0),
      sizeDelta(0),
      age(0),
      terminalAge(0) {}

// ---- Life of a system ------------------------------------------------------------------------

ParticleSystem::ParticleSystem(const char* fileName, Sprite* sprite) {
  CreateEngineCore(kEngineCoreVersion);
  ResetState();
  // On a failed load info.sprite stays null, so Render draws nothing.
  if (LoadInfo(fileName)) info.sprite = sprite;
}

ParticleSystem::ParticleSystem(ParticleSystemInfo* source) {
  CreateEngineCore(kEngineCoreVersion);
  // A null source leaves the default settings, whose emission of 0 births nothing.
  if (source) info = *source;
  ResetState();
}

ParticleSystem::ParticleSystem(const ParticleSystem& other) {
  // The copy takes its own core reference, which the destructor releases.
  CreateEngineCore(kEngineCoreVersion);
  *this = other;
}

ParticleSystem::~ParticleSystem() { ReleaseEngineCore(); }

void ParticleSystem::ResetState() {
  prev_location_ = location_ = Vector2(0, 0);
  tx_ = ty_ = 0.0f;
  scale_ = 1.0f;
  emission_residue_ = 0.0f;
  particles_alive_ = 0;
  // A new system stays stopped until Fire.
  age_ = kStopped;
  ResetBox();
  track_bounding_box_ = false;
}

// The file: the plain name, then under the resource root.
bool ParticleSystem::LoadInfo(const char* fileName) {
  EngineCore* core = GetEngineCore();
  if (!core || !fileName) return false;
  DWORD size = 0;
  void* data = core->Resource_Load(fileName, &size);
  if (!data) data = core->Resource_Load((GetResourceRoot() + fileName).c_str(), &size);
  if (!data) return false;
  bool ok = info.ReadRecord(data, size);
  core->Resource_Free(data);
  return ok;
}

// Firing again restarts the lifetime from zero and keeps the live particles.
void ParticleSystem::Fire() { age_ = info.lifetime == kEndless ? kEndless : 0.0f; }

void ParticleSystem::FireAt(float x, float y) {
  prev_location_ = location_ = Vector2(x, y);
  Fire();
}

void ParticleSystem::Stop(bool killParticles) {
  age_ = kStopped;
  if (killParticles) {
    particles_alive_ = 0;
    ResetBox();
  }
}

void ParticleSystem::MoveTo(float x, float y, bool moveParticles) {
  if (moveParticles) {
    Vector2 d = Vector2(x, y) - location_;
    for (int i = 0; i < particles_alive_; ++i) particles_[i].location += d;
    prev_location_ += d;
  } else {
    // A stopped emitter jumps, so the next births do not spread over the jump; a running one keeps
    // its old location, so births in the next Update spread along the move.
    prev_location_ = age_ == kStopped ? Vector2(x, y) : location_;
  }
  location_ = Vector2(x, y);
}

// ---- Update ------------------------------------------------------------------------------------

void ParticleSystem::Update(float dt) {
  if (age_ >= 0.0f) {
    age_ += dt;
    // With lifetime 2, age 1.9 and dt 0.2 the age reaches 2.1 and the emitter stops, emitting
    // nothing this frame.
    if (age_ >= info.lifetime) age_ = kStopped;
  }
  // The box is rebuilt each frame from the particles that move or are born in it.
  if (track_bounding_box_) ResetBox();
  UpdateParticles(dt);
  if (age_ != kStopped) Emit(dt);
  // Set after Emit, so the next frame's births spread from this location.
  prev_location_ = location_;
}

void ParticleSystem::UpdateParticles(float dt) {
  for (int i = 0; i < particles_alive_;) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.terminalAge) {
      // The last live particle takes the slot and is updated in it next.
      p = particles_[--particles_alive_];
      continue;
    }
    // The vector and colour operations written out on the components, in
    // their order: the exported operators are calls into other files, and
    // the same steps in the same order give the same floats (every frame,
    // for every particle).
    float nx = p.location.x - location_.x, ny = p.location.y - location_.y;
    // Unit vector from the emitter to the particle; radial acceleration pushes along it.
    const float k = InvSqrt(nx * nx + ny * ny);  // Vector2::Normalize
    nx *= k;
    ny *= k;
    const float radial_x = nx * p.radialAccel, radial_y = ny * p.radialAccel;
    // The radial direction turned a quarter turn gives the tangential one.
    const float tangential_x = -ny * p.tangentialAccel, tangential_y = nx * p.tangentialAccel;
    p.velocity.x += (radial_x + tangential_x) * dt;
    p.velocity.y += (radial_y + tangential_y) * dt;
    p.velocity.y += p.gravity * dt;
    p.location.x += p.velocity.x * dt;
    p.location.y += p.velocity.y * dt;
    p.spin += p.spinDelta * dt;
    p.size += p.sizeDelta * dt;
    p.color.r += p.colorDelta.r * dt;
    p.color.g += p.colorDelta.g * dt;
    p.color.b += p.colorDelta.b * dt;
    p.color.a += p.colorDelta.a * dt;
    if (track_bounding_box_) GrowBox(p.location);
    ++i;
  }
}

void ParticleSystem::Emit(float dt) {
  if (!GetEngineCore()) return;
  // With emission 30 and dt 0.05, needed is 1.5: one birth and 0.5 carried; the next such frame
  // gives 2.0 and two births.
  float needed = static_cast<float>(info.emission) * dt + emission_residue_;
  // A non-finite rate or step births nothing and clears the carry, so it does not stick in later
  // frames.
  if (!std::isfinite(needed)) {
    emission_residue_ = 0.0f;
    return;
  }
  float whole = std::trunc(needed);
  emission_residue_ = needed - whole;
  // Births past the maximum are dropped, not kept for later.
  for (float n = 0; n < whole && particles_alive_ < kMaxParticles; ++n) {
    Particle& p = particles_[particles_alive_];
    Spawn(p);
    if (track_bounding_box_) GrowBox(p.location);
    ++particles_alive_;
  }
}

// A new particle; the random numbers are drawn in this order.
void ParticleSystem::Spawn(Particle& p) {
  EngineCore* core = GetEngineCore();
  p.age = 0.0f;
  p.terminalAge = Random(core, info.particleLifeMin, info.particleLifeMax);

  // A random point on the segment from the previous location to the current one.
  p.location = prev_location_ + (location_ - prev_location_) * Random(core, 0.0f, 1.0f);
  p.location.x += Random(core, -kJitter, kJitter);
  p.location.y += Random(core, -kJitter, kJitter);

  // The direction is taken a quarter turn back, then the spread is centred on it: with spread 1
  // the offset lies between -0.5 and 0.5.
  float angle = info.direction - kHalfPi + Random(core, 0.0f, info.spread) - info.spread * 0.5f;
  // A relative emitter adds the angle of the vector from the current to the previous location,
  // plus a quarter turn.
  if (info.relative) angle += (prev_location_ - location_).Angle() + kHalfPi;
  p.velocity = Vector2(std::cos(angle), std::sin(angle)) * Random(core, info.speedMin, info.speedMax);

  p.gravity = Random(core, info.gravityMin, info.gravityMax);
  p.radialAccel = Random(core, info.radialAccelMin, info.radialAccelMax);
  p.tangentialAccel = Random(core, info.tangentialAccelMin, info.tangentialAccelMax);

  p.size = Varied(core, info.sizeStart, info.sizeEnd, info.sizeVar);
  // Size then reaches sizeEnd at terminalAge: size 10, sizeEnd 4 and life 2 give -3 per second.
  p.sizeDelta = PerSecond(info.sizeEnd, p.size, p.terminalAge);
  p.spin = Varied(core, info.spinStart, info.spinEnd, info.spinVar);
  p.spinDelta = PerSecond(info.spinEnd, p.spin, p.terminalAge);

  const ColorRGB& start = info.colorStart;
  const ColorRGB& end = info.colorEnd;
  p.color.r = Varied(core, start.r, end.r, info.colorVar);
  p.color.g = Varied(core, start.g, end.g, info.colorVar);
  p.color.b = Varied(core, start.b, end.b, info.colorVar);
  p.color.a = Varied(core, start.a, end.a, info.alphaVar);
  p.colorDelta = ColorRGB(PerSecond(end.r, p.color.r, p.terminalAge), PerSecond(end.g, p.color.g, p.terminalAge),
                          PerSecond(end.b, p.color.b, p.terminalAge), PerSecond(end.a, p.color.a, p.terminalAge));
}

// ---- Drawing -------------------------------------------------------------------------------------

void ParticleSystem::Render() {
  Sprite* sprite = info.sprite;
  if (!sprite) return;
  // The sprite's colour is restored after the loop, so drawing leaves it as found.
  const uint32_t saved = sprite->GetColor(0);
  // A negative red start marks an alpha-only system: each particle keeps the sprite's own RGB and
  // takes only its alpha.
  const bool alpha_only = info.colorStart.r < 0.0f;
  for (int i = 0; i < particles_alive_; ++i) {
    const Particle& p = particles_[i];
    uint32_t color = alpha_only ? (saved & 0x00FFFFFFu) | static_cast<uint32_t>(ColorComponentToByte(p.color.a)) << 24
                                : PackColorARGB(p.color.a, p.color.r, p.color.g, p.color.b);
    sprite->SetColor(color, -1);
    // Position and size are scaled, then the transposition is added; the angle passed is spin
    // times age.
    sprite->DrawEx(p.location.x * scale_ + tx_, p.location.y * scale_ + ty_, p.spin * p.age, p.size * scale_, 0.0f);
  }
  sprite->SetColor(saved, -1);
}

// ---- Plain values and the box --------------------------------------------------------------------

void ParticleSystem::Transpose(float x, float y) {
  tx_ = x;
  ty_ = y;
}

void ParticleSystem::GetTransposition(float* x, float* y) const {
  if (x) *x = tx_;
  if (y) *y = ty_;
}

void ParticleSystem::SetScale(float scale) { scale_ = scale; }
float ParticleSystem::GetScale() { return scale_; }
void ParticleSystem::TrackBoundingBox(bool track) { track_bounding_box_ = track; }

Rect* ParticleSystem::GetBoundingBox(Rect* out) const {
  if (!out) return nullptr;
  *out = bounding_box_ * scale_;
  return out;
}

int ParticleSystem::GetParticlesAlive() const { return particles_alive_; }

void ParticleSystem::GetPosition(float* x, float* y) const {
  if (x) *x = location_.x;
  if (y) *y = location_.y;
}

float ParticleSystem::GetAge() const { return age_; }

void ParticleSystem::ResetBox() {
  bounding_box_.SetEmpty();
  box_has_point_ = false;
}

// The first particle is the box; later ones grow it (a box that is still a
// line or a point must not be taken for empty and restarted).
void ParticleSystem::GrowBox(const Vector2& p) {
  if (!box_has_point_) {
    bounding_box_.SetRect(p.x, p.y, p.x, p.y);
    box_has_point_ = true;
    return;
  }
  bounding_box_.x1 = std::fmin(bounding_box_.x1, p.x);
  bounding_box_.y1 = std::fmin(bounding_box_.y1, p.y);
  bounding_box_.x2 = std::fmax(bounding_box_.x2, p.x);
  bounding_box_.y2 = std::fmax(bounding_box_.y2, p.y);
}

// ---- ParticleManager ------------------------------------------------------------------------------

ParticleManager::ParticleManager() : reserved_{}, tx_(0), ty_(0) {}

void ParticleManager::GetTransposition(float* x, float* y) const {
  if (x) *x = tx_;
  if (y) *y = ty_;
}

}  // namespace KVSprocade
