// Particle systems: the particle file read field by field (and files too
// short or missing), emission over time with the residue and the maximum,
// emitter ages, stopping, moving, the particles' motion, the bounding box,
// and the colours and positions particles are drawn with.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "sprocade/particle_system.h"
#include "sprocade/sprite.h"
#include "standin/d3d8.h"
#include "support/d3d_test.h"
#include "wire.h"

namespace {

using coretest::CachedCoreTest;
using KVSprocade::ColorRGB;
using KVSprocade::ParticleManager;
using KVSprocade::ParticleSystem;
using KVSprocade::ParticleSystemInfo;
using KVSprocade::Rect;
using KVSprocade::Sprite;

constexpr float kPi = 3.14159265f;

// A sprite whose Quad a test can read.
class Probe : public Sprite {
 public:
  const Quad& quad() const { return *quad_; }
};

// An emitter that stays where it is born: no speed, no acceleration, a
// fixed life, size 1, opaque white.
ParticleSystemInfo Still(int emission, float lifetime, float life) {
  ParticleSystemInfo info;
  info.emission = emission;
  info.lifetime = lifetime;
  info.particleLifeMin = info.particleLifeMax = life;
  info.sizeStart = info.sizeEnd = 1.0f;
  info.colorStart = info.colorEnd = ColorRGB(1, 1, 1, 1);
  return info;
}

// The live particles after each update of dt.
std::vector<int> Counts(ParticleSystem& ps, float dt, int updates) {
  std::vector<int> counts;
  for (int i = 0; i < updates; ++i) {
    ps.Update(dt);
    counts.push_back(ps.GetParticlesAlive());
  }
  return counts;
}

Rect Box(const ParticleSystem& ps) {
  Rect r;
  ps.GetBoundingBox(&r);
  return r;
}

class ParticleTest : public CachedCoreTest {
 protected:
  void SetUp() override {
    CachedCoreTest::SetUp();
    core_->Random_Seed(12345);
    d3dtest::Picture white;
    white.width = white.height = 4;
    white.argb.assign(16, 0xFFFFFFFF);
    dir_.Write("dot.png", d3dtest::EncodePng(white, true));
    ASSERT_TRUE(sprite_.LoadImage("dot.png"));
    ASSERT_FALSE(sprite_.IsNull());
  }

  Probe sprite_;
};

// ---- The particle file ----------------------------------------------------------------------

// Every field of the record, at its offset.
std::string FileRecord(uint32_t sprite_placeholder) {
  std::array<uint8_t, 128> bytes{};
  wire::Writer out(bytes);
  auto f = [&](float v) { out.U32(std::bit_cast<uint32_t>(v)); };
  out.U32(sprite_placeholder);
  out.U32(static_cast<uint32_t>(-25));  // emission
  for (float v : {3.5f, 0.25f, 0.75f, 1.25f, 0.5f}) f(v);  // lifetime .. spread
  out.U8(1).U8(0xAA).U8(0xBB).U8(0xCC);                    // relative and padding
  for (int i = 0; i < 14; ++i) f(10.0f + i);               // speedMin .. spinVar
  for (int i = 0; i < 8; ++i) f(0.1f * static_cast<float>(i + 1));  // colorStart, colorEnd
  f(0.125f);
  f(0.625f);
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(out.size(), 128u);
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(ParticleTest, TheFileIsReadFieldByFieldAndTheSpriteComesFromTheCaller) {
  // Under the resource root only: the plain name is tried first, then there.
  dir_.Write("spark.psi", FileRecord(0xDEADBEEF));
  // A longer file: only its first record counts.
  dir_.Write("long.psi", FileRecord(0x12345678) + std::string(40, '\xFF'));
  for (const char* name : {"spark.psi", "long.psi"}) {
    SCOPED_TRACE(name);
    ParticleSystem ps(name, &sprite_);
    const ParticleSystemInfo& i = ps.info;
    EXPECT_EQ(i.sprite, &sprite_);
    EXPECT_EQ(i.emission, -25);
    EXPECT_EQ(i.lifetime, 3.5f);
    EXPECT_EQ(i.particleLifeMin, 0.25f);
    EXPECT_EQ(i.particleLifeMax, 0.75f);
    EXPECT_EQ(i.direction, 1.25f);
    EXPECT_EQ(i.spread, 0.5f);
    EXPECT_TRUE(i.relative);
    const float ranges[14] = {i.speedMin,       i.speedMax,           i.gravityMin,         i.gravityMax,
                              i.radialAccelMin, i.radialAccelMax,     i.tangentialAccelMin, i.tangentialAccelMax,
                              i.sizeStart,      i.sizeEnd,            i.sizeVar,            i.spinStart,
                              i.spinEnd,        i.spinVar};
    for (int k = 0; k < 14; ++k) EXPECT_EQ(ranges[k], 10.0f + k) << k;
    const float colors[8] = {i.colorStart.r, i.colorStart.g, i.colorStart.b, i.colorStart.a,
                             i.colorEnd.r,   i.colorEnd.g,   i.colorEnd.b,   i.colorEnd.a};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(colors[k], 0.1f * static_cast<float>(k + 1)) << k;
    EXPECT_EQ(i.colorVar, 0.125f);
    EXPECT_EQ(i.alphaVar, 0.625f);
    // A new system is stopped at the origin.
    EXPECT_EQ(ps.GetAge(), -2.0f);
    EXPECT_EQ(ps.GetParticlesAlive(), 0);
    EXPECT_EQ(ps.GetScale(), 1.0f);
  }
}

TEST_F(ParticleTest, AFileThatCannotBeReadLeavesAStoppedSystemWithoutASprite) {
  std::string record = FileRecord(0);
  dir_.Write("short.psi", record.substr(0, 127));
  dir_.Write("empty.psi", "");
  struct Case {
    const char* what;
    const char* name;
  } cases[] = {
      {"one byte short", "short.psi"},
      {"empty", "empty.psi"},
      {"missing", "missing.psi"},
      {"no name", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleSystem ps(c.name, &sprite_);
    EXPECT_EQ(ps.info.sprite, nullptr);
    EXPECT_EQ(ps.info.emission, 0);
    EXPECT_EQ(ps.info.sizeStart, 0.0f);
    EXPECT_EQ(ps.GetAge(), -2.0f);
    ps.FireAt(10, 10);
    ps.Update(1);
    EXPECT_EQ(ps.GetParticlesAlive(), 0);
    standin::d3d8::ClearJournal();
    Frame([&] { ps.Render(); });
    EXPECT_TRUE(standin::d3d8::Journal().empty());
  }
}

// ---- Emission -------------------------------------------------------------------------------

TEST_F(ParticleTest, EmissionCarriesTheFractionFromUpdateToUpdate) {
  // Six a second in quarter seconds: 1.5, then 1.5 + 0.5, then 1.5 + 0.
  ParticleSystemInfo info = Still(6, 10, 100);
  ParticleSystem ps(&info);
  ps.Fire();
  EXPECT_EQ(Counts(ps, 0.25f, 3), (std::vector<int>{1, 3, 4}));
}

TEST_F(ParticleTest, TheCountOverTimeFollowsBirthsDeathsAndTheEmittersEnd) {
  struct Case {
    const char* what;
    float lifetime;
    std::vector<int> counts;
  } cases[] = {
      // One birth per update, each living four updates; the emitter stops
      // at two seconds (update 8) and the rest die off.
      {"emits for two seconds", 2.0f, {1, 2, 3, 4, 4, 4, 4, 3, 2, 1, 0, 0}},
      {"endless", -1.0f, {1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleSystemInfo info = Still(4, c.lifetime, 1.0f);
    ParticleSystem ps(&info);
    ps.Fire();
    EXPECT_EQ(Counts(ps, 0.25f, 12), c.counts);
    EXPECT_EQ(ps.GetAge(), c.lifetime < 0 ? -1.0f : -2.0f);
  }
}

TEST_F(ParticleTest, AFixedSeedGivesTheSameCloudEveryTime) {
  ParticleSystemInfo info = Still(40, 1.0f, 0);
  info.particleLifeMin = 0.2f;
  info.particleLifeMax = 0.6f;
  info.speedMin = 10;
  info.speedMax = 50;
  info.spread = 2 * kPi;
  auto run = [&] {
    core_->Random_Seed(7);
    ParticleSystem ps(&info);
    ps.TrackBoundingBox(true);
    ps.FireAt(100, 100);
    std::vector<int> counts = Counts(ps, 0.05f, 40);
    return std::make_pair(counts, Box(ps));
  };
  auto first = run();
  auto second = run();
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
  // Lives of 0.2 to 0.6 s, two births an update: never more than about 24
  // alive, all gone 0.6 s after the emitter's one second.
  for (int n : first.first) EXPECT_LE(n, 26);
  EXPECT_GT(first.first[10], 0);
  EXPECT_EQ(first.first.back(), 0);
}

TEST_F(ParticleTest, NoMoreThanTheMaximumLiveAndTheExcessIsDropped) {
  ParticleSystemInfo info = Still(0, -1, 100);
  info.emission = 1000;
  ParticleSystem ps(&info);
  ps.Fire();
  ps.Update(1.0005f);  // 1000.5 wanted
  EXPECT_EQ(ps.GetParticlesAlive(), ParticleSystem::kMaxParticles);
  ps.Update(1);
  EXPECT_EQ(ps.GetParticlesAlive(), ParticleSystem::kMaxParticles);
  // Only the fraction was kept: with room again, nothing owed comes out.
  ps.Stop(true);
  ps.Fire();
  ps.Update(0);
  EXPECT_EQ(ps.GetParticlesAlive(), 0);
}

TEST_F(ParticleTest, StoppingKeepsOrRemovesTheLiveParticles) {
  ParticleSystemInfo info = Still(4, -1, 1.0f);
  info.gravityMin = info.gravityMax = 100;
  ParticleSystem ps(&info);
  ps.TrackBoundingBox(true);
  ps.Fire();
  Counts(ps, 0.25f, 3);
  ps.Stop(false);
  EXPECT_EQ(ps.GetAge(), -2.0f);
  // They go on falling and dying, and no new ones come: the newest, which
  // had not moved yet, falls 6.25 pixels and the others further.
  Rect before = Box(ps);
  ps.Update(0.25f);
  EXPECT_GT(Box(ps).y1, before.y1 + 6);
  EXPECT_EQ(Counts(ps, 0.25f, 3), (std::vector<int>{2, 1, 0}));
  ps.Fire();
  Counts(ps, 0.25f, 2);
  ps.Stop(true);
  EXPECT_EQ(ps.GetParticlesAlive(), 0);
  EXPECT_TRUE(Box(ps).IsEmpty());
  // A stopped system with tracking on and no particles has an empty box.
  ps.Update(0.25f);
  EXPECT_TRUE(Box(ps).IsEmpty());
}

// ---- Motion ------------------------------------------------------------------------------------

TEST_F(ParticleTest, ParticlesMoveAlongTheirDirectionUnderGravity) {
  struct Case {
    const char* what;
    float direction;
    bool relative;
    float gravity;
    float dx, dy;  // how far the particle moves in the second update
  } cases[] = {
      {"direction 0 is up", 0, false, 0, 0, -10},
      {"a quarter turn is right", kPi / 2, false, 0, 10, 0},
      {"gravity pulls down", 0, false, 200, 0, -8},
      // Relative to an emitter moving right, direction 0 points back along
      // its path.
      {"relative to the movement", 0, true, 0, -10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleSystemInfo info = Still(10, -1, 100);
    info.speedMin = info.speedMax = 100;
    info.direction = c.direction;
    info.relative = c.relative;
    info.gravityMin = info.gravityMax = c.gravity;
    ParticleSystem ps(&info);
    ps.TrackBoundingBox(true);
    ps.FireAt(100, 100);
    ps.MoveTo(110, 100);
    ps.Update(0.1f);  // one birth, on the path from 100 to 110
    ASSERT_EQ(ps.GetParticlesAlive(), 1);
    Rect born = Box(ps);
    ps.Stop(false);
    ps.Update(0.1f);
    Rect moved = Box(ps);
    EXPECT_NEAR(moved.x1 - born.x1, c.dx, 1e-3);
    EXPECT_NEAR(moved.y1 - born.y1, c.dy, 1e-3);
  }
}

TEST_F(ParticleTest, MovingTheEmitterMovesItsCloudOrSpreadsItsBirths) {
  ParticleSystemInfo info = Still(100, -1, 100);
  ParticleSystem ps(&info);
  ps.TrackBoundingBox(true);
  ps.FireAt(50, 50);
  ps.Update(0.1f);
  Rect cloud = Box(ps);
  ps.MoveTo(60, 45, true);
  ps.Stop(false);
  ps.Update(0);
  Rect moved = Box(ps);
  EXPECT_FLOAT_EQ(moved.x1, cloud.x1 + 10);
  EXPECT_FLOAT_EQ(moved.y2, cloud.y2 - 5);
  float x, y;
  ps.GetPosition(&x, &y);
  EXPECT_EQ(x, 60.0f);
  EXPECT_EQ(y, 45.0f);

  // Without the cloud: births lie along the way from the old position.
  ParticleSystem trail(&info);
  trail.TrackBoundingBox(true);
  trail.FireAt(0, 0);
  trail.MoveTo(200, 0, false);
  trail.Update(0.5f);
  Rect path = Box(trail);
  EXPECT_LT(path.x1, 20);
  EXPECT_GT(path.x2, 180);
  EXPECT_LE(path.y2 - path.y1, 4.0f);
}

TEST_F(ParticleTest, TheBoxStartsFromTheFirstParticleAndScales) {
  ParticleSystemInfo info = Still(1, -1, 100);
  ParticleSystem ps(&info);
  ps.TrackBoundingBox(true);
  ps.FireAt(300, 200);
  ps.Update(1);
  Rect one = Box(ps);
  // A single particle far from the origin: its box is its point.
  EXPECT_EQ(one.x1, one.x2);
  EXPECT_EQ(one.y1, one.y2);
  EXPECT_NEAR(one.x1, 300, 2.0);
  EXPECT_NEAR(one.y1, 200, 2.0);
  // A second one a hundred pixels on: the box spans both, though the first
  // box was only a point.
  ps.MoveTo(400, 200);
  ps.MoveTo(400, 200);
  ps.Update(1);
  Rect two = Box(ps);
  EXPECT_EQ(ps.GetParticlesAlive(), 2);
  EXPECT_GT(two.x2 - two.x1, 90.0f);
  ps.SetScale(2);
  Rect scaled = Box(ps);
  EXPECT_FLOAT_EQ(scaled.x1, two.x1 * 2);
  EXPECT_FLOAT_EQ(scaled.y2, two.y2 * 2);
}

// ---- Drawing ------------------------------------------------------------------------------------

TEST_F(ParticleTest, EachParticleIsDrawnAtItsPlaceScaledAndTransposed) {
  ParticleSystemInfo info = Still(1, -1, 100);
  info.sprite = &sprite_;
  info.sizeStart = info.sizeEnd = 2.0f;
  sprite_.SetHotSpot(2, 2);
  ParticleSystem ps(&info);
  ps.TrackBoundingBox(true);
  ps.FireAt(100, 50);
  ps.Update(1);
  ASSERT_EQ(ps.GetParticlesAlive(), 1);
  Rect at = Box(ps);
  ps.SetScale(1.5f);
  ps.Transpose(7, -3);
  Frame([&] { ps.Render(); });
  // Centred on location x scale + transposition, 4 x size x scale wide.
  float cx = at.x1 * 1.5f + 7, cy = at.y1 * 1.5f - 3;
  const Quad& q = sprite_.quad();
  EXPECT_NEAR(q.v[0].x, cx - 6, 1e-3);
  EXPECT_NEAR(q.v[0].y, cy - 6, 1e-3);
  EXPECT_NEAR(q.v[2].x, cx + 6, 1e-3);
  EXPECT_NEAR(q.v[2].y, cy + 6, 1e-3);
  // The sprite gets its own colour back.
  EXPECT_EQ(sprite_.GetColor(0), 0xFFFFFFFFu);
}

TEST_F(ParticleTest, ParticleColoursArePackedClampedOrKeepTheSpritesColour) {
  struct Case {
    const char* what;
    ColorRGB color;
    uint32_t sprite_color;
    uint32_t pixel;
  } cases[] = {
      {"the particle's colour", ColorRGB(1, 0, 0, 1), 0xFFFFFFFF, 0xFFFF0000},
      // Over 1 each component stops at 255 instead of running into the next.
      {"clamped", ColorRGB(1.5f, 0, 1.2f, 2), 0xFFFFFFFF, 0xFFFF00FF},
      {"the sprite's colour, fading", ColorRGB(-1, 0, 0, 0.5f), 0xFF00FF00, 0xFF007F00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleSystemInfo info = Still(1, -1, 100);
    info.sprite = &sprite_;
    info.colorStart = info.colorEnd = c.color;
    sprite_.SetColor(c.sprite_color, -1);
    ParticleSystem ps(&info);
    ps.TrackBoundingBox(true);
    ps.FireAt(200, 200);
    ps.Update(1);
    Rect at = Box(ps);
    standin::d3d8::Image frame = Frame([&] { ps.Render(); });
    EXPECT_EQ(frame.At(static_cast<int>(std::floor(at.x1)) + 1, static_cast<int>(std::floor(at.y1)) + 1), c.pixel);
    EXPECT_EQ(sprite_.GetColor(0), c.sprite_color);
  }
}

// ---- Change over a life -----------------------------------------------------------------

// What the one live particle of a system is drawn with: its size (the
// sprite's side is 4 pixels), its rotation, and the channels of its middle
// pixel on black.
struct Drawn {
  float size = 0, rotation = 0;
  int r = 0, g = 0, b = 0;
};

class ParticleLifeTest : public ParticleTest {
 protected:
  static constexpr float kLife = 2.0f;

  // An emitter that gives birth to one still particle of kLife seconds at
  // (200, 200), drawn with the test's sprite centred on it, then stops.
  ParticleSystemInfo OneParticle() {
    ParticleSystemInfo info = Still(1, -1, kLife);
    info.sprite = &sprite_;
    sprite_.SetHotSpot(2, 2);
    return info;
  }

  Drawn Draw(ParticleSystem& ps) {
    standin::d3d8::Image frame = Frame([&] { ps.Render(); });
    const Quad& q = sprite_.quad();
    Drawn d;
    float dx = q.v[1].x - q.v[0].x, dy = q.v[1].y - q.v[0].y;
    d.size = std::hypot(dx, dy) / 4.0f;
    d.rotation = std::atan2(dy, dx);
    uint32_t px = frame.At(static_cast<int>(std::floor((q.v[0].x + q.v[2].x) / 2)),
                           static_cast<int>(std::floor((q.v[0].y + q.v[2].y) / 2)));
    d.r = static_cast<int>(px >> 16 & 0xFF);
    d.g = static_cast<int>(px >> 8 & 0xFF);
    d.b = static_cast<int>(px & 0xFF);
    return d;
  }

  // The system after the one birth, its particle at age 0.
  static void Born(ParticleSystem& ps) {
    ps.FireAt(200, 200);
    ps.Update(1);
    ps.Stop(false);
    ASSERT_EQ(ps.GetParticlesAlive(), 1);
  }
};

// The angle between two rotations, whole turns apart counting as none.
float TurnDifference(float a, float b) { return std::remainder(a - b, 2 * kPi); }

TEST_F(ParticleLifeTest, SizeSpinAndColourMoveFromStartToEndOverTheLife) {
  struct Case {
    const char* what;
    float size_start, size_end;
    float spin_start, spin_end;
    ColorRGB color_start, color_end;  // alpha 1, or white: a channel shows one value
  } cases[] = {
      {"grows", 1, 3, 0, 0, ColorRGB(1, 1, 1, 1), ColorRGB(1, 1, 1, 1)},
      {"shrinks", 2, 0.5f, 0, 0, ColorRGB(1, 1, 1, 1), ColorRGB(1, 1, 1, 1)},
      {"spins faster", 1, 1, 0, 4, ColorRGB(1, 1, 1, 1), ColorRGB(1, 1, 1, 1)},
      {"spin slows and turns back", 1, 1, 2, -2, ColorRGB(1, 1, 1, 1), ColorRGB(1, 1, 1, 1)},
      {"each channel its own way", 1, 1, 0, 0, ColorRGB(1, 0, 0.2f, 1), ColorRGB(0, 1, 0.6f, 1)},
      {"fades out", 1, 1, 0, 0, ColorRGB(1, 1, 1, 1), ColorRGB(1, 1, 1, 0)},
      {"fades in", 1, 1, 0, 0, ColorRGB(1, 1, 1, 0.1f), ColorRGB(1, 1, 1, 0.9f)},
  };
  for (const Case& c : cases) {
    ParticleSystemInfo info = OneParticle();
    info.sizeStart = c.size_start;
    info.sizeEnd = c.size_end;
    info.spinStart = c.spin_start;
    info.spinEnd = c.spin_end;
    info.colorStart = c.color_start;
    info.colorEnd = c.color_end;
    ParticleSystem ps(&info);
    Born(ps);
    for (float age : {0.0f, 0.5f, 1.0f, 1.5f}) {
      SCOPED_TRACE(std::string(c.what) + " at age " + std::to_string(age));
      if (age > 0) ps.Update(0.5f);
      // Each value moves in a straight line from its start to its end at
      // the end of the life; the drawing turns by spin x age.
      auto at = [&](float start, float end) { return start + (end - start) * age / kLife; };
      Drawn d = Draw(ps);
      EXPECT_NEAR(d.size, at(c.size_start, c.size_end), 1e-4);
      EXPECT_NEAR(TurnDifference(d.rotation, at(c.spin_start, c.spin_end) * age), 0, 1e-4);
      float alpha = at(c.color_start.a, c.color_end.a);
      auto channel = [&](float start, float end) { return 255 * at(start, end) * alpha; };
      EXPECT_NEAR(d.r, channel(c.color_start.r, c.color_end.r), 1.01);
      EXPECT_NEAR(d.g, channel(c.color_start.g, c.color_end.g), 1.01);
      EXPECT_NEAR(d.b, channel(c.color_start.b, c.color_end.b), 1.01);
    }
  }
}

TEST_F(ParticleLifeTest, AVariedStartStillReachesTheEndValueAtDeath) {
  // Starts drawn up to half-way towards the end: size 1..2 of 1 -> 3, spin
  // 1..2 of 1 -> 3, each channel 0..127 of 0 -> 255.
  ParticleSystemInfo info = OneParticle();
  info.sizeStart = 1;
  info.sizeEnd = 3;
  info.spinStart = 1;
  info.spinEnd = 3;
  info.colorStart = ColorRGB(0, 0, 0, 1);
  info.colorEnd = ColorRGB(1, 1, 1, 1);
  info.sizeVar = info.spinVar = info.colorVar = 0.5f;
  std::vector<float> sizes;
  for (int seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    core_->Random_Seed(seed);
    ParticleSystem ps(&info);
    Born(ps);
    Drawn born = Draw(ps);
    EXPECT_GE(born.size, 1.0f);
    EXPECT_LE(born.size, 2.0f);
    sizes.push_back(born.size);
    for (int v : {born.r, born.g, born.b}) EXPECT_LE(v, 128);
    // The drawing turns by spin(age) x age, spin(age) = spin0 + rate x age:
    // the turns at two ages give spin0 and its rate.
    ps.Update(0.5f);
    float spin_early = Draw(ps).rotation / 0.5f;
    ps.Update(0.5f);
    // Half a life on, each value is half-way from its own start to the end.
    Drawn half = Draw(ps);
    EXPECT_NEAR(half.size, (born.size + 3) / 2, 1e-4);
    EXPECT_NEAR(half.r, (born.r + 255) / 2.0, 1.01);
    EXPECT_NEAR(half.g, (born.g + 255) / 2.0, 1.01);
    EXPECT_NEAR(half.b, (born.b + 255) / 2.0, 1.01);
    float spin_half = half.rotation / 1.0f;
    float rate = (spin_half - spin_early) / 0.5f;
    float spin0 = spin_half - rate;
    EXPECT_GE(spin0, 1.0f - 1e-3f);
    EXPECT_LE(spin0, 2.0f + 1e-3f);
    EXPECT_NEAR(spin0 + rate * kLife, 3.0f, 1e-3);
  }
  // The start really varies.
  EXPECT_GT(*std::max_element(sizes.begin(), sizes.end()) - *std::min_element(sizes.begin(), sizes.end()), 0.05f);
}

// ---- Copies and the rest ----------------------------------------------------------------------

TEST_F(ParticleTest, ACopyHasItsOwnParticlesAndCoreReference) {
  ParticleSystemInfo info = Still(4, -1, 100);
  int refs = EngineCoreRefCount();
  ParticleSystem ps(&info);
  ps.Fire();
  Counts(ps, 0.25f, 2);
  EXPECT_EQ(EngineCoreRefCount(), refs + 1);
  {
    ParticleSystem copy(ps);
    EXPECT_EQ(EngineCoreRefCount(), refs + 2);
    EXPECT_EQ(copy.GetParticlesAlive(), 2);
    EXPECT_EQ(copy.GetAge(), -1.0f);
    copy.Update(0.25f);
    EXPECT_EQ(copy.GetParticlesAlive(), 3);
    EXPECT_EQ(ps.GetParticlesAlive(), 2);
  }
  EXPECT_EQ(EngineCoreRefCount(), refs + 1);

  ParticleManager manager;
  float x = 1, y = 1;
  manager.GetTransposition(&x, &y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
}

}  // namespace
