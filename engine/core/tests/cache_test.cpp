// The resource cache (textures and effects once per name, the root
// fallback, packs, what it frees at its end) and the sound player (named
// playback with its stop-first rules), over an initiated core with sound.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound_files.h"
#include "sound_fixture.h"
#include "sprocade/resource_cache.h"
#include "standin/bass.h"
#include "standin/win32.h"
#include "support/d3d_test.h"
#include "testing/temp_dir.h"
#include "zip_files.h"

namespace {

using bass_test::Constant;
using bass_test::MakeWav;
using bass_test::WavFormat;
using hall::testing::TempDir;
namespace control = standin::bass;

constexpr int kRate = coretest::kSoundRate;

class CacheTest : public coretest::SoundCoreTest {
 protected:
  void SetUp() override {
    SoundCoreTest::SetUp();
    ASSERT_TRUE(Initiate());
    SetResourceRoot(dir_.WinPath());
  }
  void TearDown() override {
    SetResourceRoot("");
    SoundCoreTest::TearDown();
  }

  // A w x h picture saved as name under the root.
  void PutPng(const std::string& name, int w, int h) {
    dir_.Write(name, d3dtest::EncodePng(d3dtest::Pattern(w, h, true), true));
  }
  // A 20 ms mono sound of one value saved as name under the root.
  void PutWav(const std::string& name, int16_t value = 4000) {
    dir_.Write(name, MakeWav(WavFormat::Pcm16, kRate, 1, Constant(160, {value})));
  }

  TempDir dir_;
};

TEST(ResourceNameHash, SamplesAtMostSixteenBytesAsSignedValues) {
  struct Case {
    std::string name;
    uint32_t hash;
  } cases[] = {
      {"", 0xDEADBEEF},
      {"abc", 0xDEADC015},
      {"\xFF", 0xDEADBEEE},                                // bytes count as signed
      {"0123456789abcde", 0xDEADC2EB},                     // 15 bytes: every one
      {"aaaaaaaaaaaaaaaa", 0xDEADC1F7},                    // 16 bytes: every second
      {"0123456789abcdefX", 0xDEADC11C},                   // 17 bytes: every second up to 15
      {"0123456789abcdef0123456789abcdef", 0xDEADC18B},    // 32 bytes: every third
  };
  for (const Case& c : cases) EXPECT_EQ(HashResourceName(c.name), c.hash) << c.name;
}

TEST_F(CacheTest, TexturesLoadOnceByPlainNameOrUnderTheRoot) {
  ResourceCache cache;
  EXPECT_EQ(ResourceCache::Get(), &cache);
  EXPECT_EQ(cache.getTexture(""), 0u);

  // Only under the root.
  PutPng("a.png", 20, 10);
  uint32_t a = cache.getTexture("a.png");
  ASSERT_NE(a, 0u) << core_->System_GetLastError();
  EXPECT_EQ(core_->Texture_GetWidth(a, true), 20);
  EXPECT_EQ(cache.findTexture("a.png"), a);
  // Later requests take the cached texture without the file.
  dir_.Write("a.png", "");
  EXPECT_EQ(cache.getTexture("a.png"), a);

  // Names are exact: another case is another entry.
  PutPng("a.png", 20, 10);
  EXPECT_EQ(cache.findTexture("A.PNG"), 0u);
  uint32_t upper = cache.getTexture("A.PNG");
  EXPECT_NE(upper, 0u);
  EXPECT_NE(upper, a);

  // A failure is not remembered: the next request tries again.
  EXPECT_EQ(cache.getTexture("late.png"), 0u);
  EXPECT_EQ(cache.findTexture("late.png"), 0u);
  PutPng("late.png", 8, 8);
  EXPECT_NE(cache.getTexture("late.png"), 0u);

  // The plain name wins when it loads: here from a pack.
  PutPng("both.png", 16, 16);
  std::string pack = dir_.File("pack.zip");
  coretest::MakeZip(pack, {{"both.png", d3dtest::EncodePng(d3dtest::Pattern(4, 2, true), true)}});
  ASSERT_TRUE(cache.attachPack(pack, ""));
  uint32_t both = cache.getTexture("both.png");
  EXPECT_EQ(core_->Texture_GetWidth(both, true), 4);
}

TEST_F(CacheTest, EffectsAndResourcesTakeTheRootFallbackToo) {
  ResourceCache cache;
  PutWav("beep.wav");
  uint32_t beep = cache.getEffect("beep.wav");
  ASSERT_NE(beep, 0u) << core_->System_GetLastError();
  EXPECT_EQ(cache.getEffect("beep.wav"), beep);
  EXPECT_EQ(cache.findEffect("beep.wav"), beep);
  EXPECT_EQ(control::LiveSamples(), 1u);
  EXPECT_EQ(cache.getEffect("none.wav"), 0u);
  EXPECT_EQ(cache.findEffect("none.wav"), 0u);
  PutWav("none.wav");
  EXPECT_NE(cache.getEffect("none.wav"), 0u);
  EXPECT_EQ(cache.getEffect(""), 0u);

  dir_.Write("notes.txt", "some notes");
  DWORD size = 0;
  void* data = cache.loadResource("notes.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "some notes");
  cache.freeResource(data);
  EXPECT_EQ(cache.loadResource("absent.txt", &size), nullptr);
}

TEST_F(CacheTest, PacksAttachByTheirNameOrUnderTheRoot) {
  ResourceCache cache;
  coretest::MakeZip(dir_.File("ui.zip"), {{"in/pack.txt", "packed"}});
  // A name that does not open as it is goes under the root.
  ASSERT_TRUE(cache.attachPack("ui.zip", ""));
  DWORD size = 0;
  void* data = cache.loadResource("IN\\PACK.TXT", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "packed");
  cache.freeResource(data);
  // A name that opens is taken as it is.
  EXPECT_FALSE(cache.attachPack(dir_.WinPath() + "ui.zip", ""));  // already attached
  // Removal does not add the root.
  EXPECT_TRUE(cache.removePack("ui.zip"));
  data = cache.loadResource("in/pack.txt", &size);
  EXPECT_NE(data, nullptr);
  cache.freeResource(data);
  EXPECT_TRUE(cache.removePack(dir_.WinPath() + "ui.zip"));
  EXPECT_EQ(cache.loadResource("in/pack.txt", &size), nullptr);

  // With a password.
  coretest::MakeZip(dir_.File("locked.zip"), {{"x.txt", "locked x"}}, "pw");
  ASSERT_TRUE(cache.attachPack("locked.zip", "pw"));
  data = cache.loadResource("x.txt", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "locked x");
  cache.freeResource(data);
}

TEST_F(CacheTest, TheEndFreesEverythingAndGivesTheReferenceBack) {
  PutPng("a.png", 8, 8);
  PutWav("beep.wav");
  auto* cache = new ResourceCache;
  EXPECT_EQ(EngineCoreRefCount(), 2);
  uint32_t texture = cache->getTexture("a.png");
  ASSERT_NE(cache->getEffect("beep.wav"), 0u);
  ASSERT_NE(core_->Texture_GetWidth(texture), 0);
  delete cache;
  EXPECT_EQ(ResourceCache::Get(), nullptr);
  EXPECT_EQ(EngineCoreRefCount(), 1);
  EXPECT_EQ(core_->Texture_GetWidth(texture), 0);
  EXPECT_EQ(control::LiveSamples(), 0u);

  // Once the core is forgotten the cache finds none: it frees nothing and
  // gives nothing back (the core frees everything itself when it ends).
  cache = new ResourceCache;
  texture = cache->getTexture("a.png");
  ForgetEngineCore();
  EXPECT_EQ(cache->getTexture("b.png"), 0u);
  EXPECT_FALSE(cache->attachPack("x.zip", ""));
  DWORD size = 0;
  EXPECT_EQ(cache->loadResource("a.png", &size), nullptr);
  // Nor does the sound player play anything.
  {
    SoundPlayer player;
    EXPECT_TRUE(player.play("beep.wav", false, true));
    EXPECT_TRUE(player.stop("beep.wav"));
    EXPECT_EQ(control::LiveSamples() + control::LiveSampleChannels(), 0u);
  }
  delete cache;
  EXPECT_NE(core_->Texture_GetWidth(texture), 0);
  core_->Release();
  core_->Release();  // the cache's reference, given back by hand
  core_ = nullptr;
}

// ---- Sound player ------------------------------------------------------------------------

class SoundPlayerTest : public CacheTest {
 protected:
  // Mixed frames at the left channel's value, for ms milliseconds from now.
  static std::vector<int16_t> Heard(uint32_t ms) {
    std::vector<int16_t> pcm = Mixed(ms);
    std::vector<int16_t> left;
    for (size_t i = 0; i < pcm.size(); i += 2) left.push_back(pcm[i]);
    return left;
  }
  static std::vector<int16_t> Steady(size_t n, int16_t v) { return std::vector<int16_t>(n, v); }
  static std::vector<int16_t> Then(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(SoundPlayerTest, WithoutACacheNothingPlays) {
  PutWav("beep.wav");
  SoundPlayer player;
  EXPECT_EQ(SoundPlayer::Get(), &player);
  EXPECT_TRUE(player.play("beep.wav", false, true));
  EXPECT_TRUE(player.stop("beep.wav"));
  EXPECT_EQ(control::LiveSamples(), 0u);
}

TEST_F(SoundPlayerTest, ANamePlaysOnceAtATimeAndStopFirstRestartsIt) {
  constexpr int16_t v = 4000;  // the sound lasts 20 ms: 160 frames
  PutWav("beep.wav", v);
  ResourceCache cache;
  {
    SoundPlayer player;
    EXPECT_TRUE(player.play("beep.wav", false, false));
    EXPECT_EQ(Heard(5), Steady(40, v));
    // Still playing: a second play without stop-first starts nothing (two
    // playbacks would add up).
    EXPECT_TRUE(player.play("beep.wav", false, false));
    EXPECT_EQ(Heard(5), Steady(40, v));
    // Stop-first ends the first playback and starts the sound anew: it
    // lasts its whole 20 ms from here.
    EXPECT_TRUE(player.play("beep.wav", false, true));
    EXPECT_EQ(Heard(15), Steady(120, v));
    EXPECT_EQ(Heard(10), Then(Steady(40, v), Steady(40, 0)));
    // Ended: the next play starts it again.
    EXPECT_TRUE(player.play("beep.wav", false, false));
    EXPECT_EQ(Heard(5), Steady(40, v));
    // Stopping ends it; the name stays known.
    EXPECT_TRUE(player.stop("beep.wav"));
    EXPECT_EQ(Heard(5), Steady(40, 0));
    EXPECT_TRUE(player.play("beep.wav", true, false));
    EXPECT_EQ(Heard(50), Steady(400, v));  // looping
    EXPECT_TRUE(player.stop("beep.wav"));
    EXPECT_EQ(Heard(5), Steady(40, 0));

    // Names never played, empty names and sounds that do not load do nothing.
    EXPECT_TRUE(player.stop("never.wav"));
    EXPECT_TRUE(player.stop(""));
    EXPECT_TRUE(player.play("", false, true));
    EXPECT_TRUE(player.play("missing.wav", false, true));
    EXPECT_EQ(Heard(5), Steady(40, 0));
    EXPECT_EQ(control::LiveSamples(), 1u);  // only beep loaded
  }
  EXPECT_EQ(SoundPlayer::Get(), nullptr);
}

}  // namespace
