#pragma once
// Table cases of a command-line program: the arguments, the exit code and
// what it prints, for checking how a tool answers wrong arguments, --help
// and failures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/spawn.h"

namespace hall::testing {

struct CommandCase {
  std::vector<std::string> args;
  int code;         // the exit code
  std::string out;  // the start of standard output
  std::string err;  // text that standard error holds; "" when it must be empty
};

// Runs `program` (a path) with each case's arguments and checks the case.
inline void ExpectCommands(const std::string& program, const std::vector<CommandCase>& cases) {
  for (const CommandCase& c : cases) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), c.args.begin(), c.args.end());
    std::string named = program;
    for (const std::string& arg : c.args) named += " " + arg;
    std::string out, err;
    EXPECT_EQ(RunProgram(command, &out, &err), c.code) << named;
    EXPECT_EQ(out.rfind(c.out, 0), 0u) << named << "\nprinted: " << out;
    if (c.err.empty()) {
      EXPECT_EQ(err, "") << named;
    } else {
      EXPECT_NE(err.find(c.err), std::string::npos) << named << "\nsaid: " << err;
    }
  }
}

}  // namespace hall::testing
