#pragma once
// Seed writers of the fuzz targets. Each target's writer registers itself
// with FUZZ_SEEDS(target) and writes valid inputs, made with the project's
// own builders, through the SeedSink it is given; fuzz_seeds runs them all.

#include <cstdint>
#include <span>
#include <string>

namespace fuzz_seeds {

class SeedSink {
 public:
  virtual ~SeedSink() = default;
  // Writes one seed; names are unique within a target.
  virtual void Write(const std::string& name, const std::string& bytes) = 0;
  void Write(const std::string& name, std::span<const uint8_t> bytes) {
    Write(name, std::string(bytes.begin(), bytes.end()));
  }
};

using SeedWriter = void (*)(SeedSink& sink);

struct Registration {
  Registration(const char* target, SeedWriter writer);
};

}  // namespace fuzz_seeds

#define FUZZ_SEEDS_JOIN2(a, b) a##b
#define FUZZ_SEEDS_JOIN(a, b) FUZZ_SEEDS_JOIN2(a, b)
#define FUZZ_SEEDS(target)                                                                  \
  static void FUZZ_SEEDS_JOIN(WriteSeeds_, target)(::fuzz_seeds::SeedSink & sink);          \
  static const ::fuzz_seeds::Registration FUZZ_SEEDS_JOIN(registration_, target)(#target,   \
      &FUZZ_SEEDS_JOIN(WriteSeeds_, target));                                               \
  static void FUZZ_SEEDS_JOIN(WriteSeeds_, target)(::fuzz_seeds::SeedSink & sink)
