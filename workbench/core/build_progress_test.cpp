/*
 * Checks the progress reader with a table of sample lines and the exact reading, or none, that
 * each must give. Lines that must be refused stand beside accepted ones, so loosening a rule of
 * the parser shows up here. Cases that a C string in the table cannot hold, or that end in
 * mid-reading, have a test of their own.
 */
#include "core/build_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace mrv {
namespace {

using Form = BuildProgress::Form;

TEST(ReadBuildProgress, LinesOfRealBuilds) {
  // The line is a C string and ends at its first NUL. The digits of the "too long" row number
  // thirteen, one more than the parser takes.
  struct Row {
    const char* line;
    std::optional<BuildProgress> want;
  } rows[] = {
      // ninja
      {"[1/245] Building CXX object workbench/core/CMakeFiles/morvane_core.dir/quoting.cpp.o",
       BuildProgress{Form::Count, 1, 245}},
      {"[245/245] Linking CXX executable workbench/Morvane", BuildProgress{Form::Count, 245, 245}},
      {"[0/3] Re-checking globbed directories...", BuildProgress{Form::Count, 0, 3}},
      {"ninja: build stopped: subcommand failed.", std::nullopt},
      {"FAILED: workbench/core/CMakeFiles/morvane_core.dir/quoting.cpp.o ", std::nullopt},
      // CMake's make files
      {"[  4%] Building CXX object CMakeFiles/app.dir/main.cpp.o",
       BuildProgress{Form::Percent, 4, 100}},
      {"[ 50%] Linking CXX executable app", BuildProgress{Form::Percent, 50, 100}},
      {"[100%] Built target app", BuildProgress{Form::Percent, 100, 100}},
      {"  [ 12%] indented by a driving make", BuildProgress{Form::Percent, 12, 100}},
      {"Scanning dependencies of target app", std::nullopt},
      // n of m
      {"Compiling 3 of 10 files", BuildProgress{Form::Count, 3, 10}},
      {"Step (12 of 40): install", BuildProgress{Form::Count, 12, 40}},
      {"test 7 of 7.", BuildProgress{Form::Count, 7, 7}},
      {"Running 1 of 2 and then 2 of 2", BuildProgress{Form::Count, 1, 2}},
      // Not readings: out of range, not at the start, not whole numbers, no numbers.
      {"[5/3] more done than there are", std::nullopt},
      {"[3/0] nothing to do", std::nullopt},
      {"[101%] over", std::nullopt},
      {"main.c:3:5: note: see [1/2] below", std::nullopt},
      {"[1/2", std::nullopt},
      {"[ 5%", std::nullopt},
      {"[ %]", std::nullopt},
      {"[/]", std::nullopt},
      {"one of two", std::nullopt},
      {"v2 of 3", std::nullopt},
      {"2 of 3x", std::nullopt},
      {"12 of 5", std::nullopt},
      {"0 of 0", std::nullopt},
      {"[1234567890123/1234567890123] too long", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& r : rows) {
    // The line is printed with a failure, since the loop has one assertion for all rows.
    EXPECT_EQ(ReadBuildProgress(r.line), r.want) << r.line;
  }
}

TEST(ReadBuildProgress, AnEmbeddedNulOrACutLineIsNoReading) {
  // The escape \000 takes three octal digits, so the bytes are '[', '1', '/', NUL, '2', ']'. The
  // length 6 is needed to carry the text past the NUL.
  EXPECT_EQ(ReadBuildProgress(std::string("[1/\0002]", 6)), std::nullopt);
  // Without the closing bracket the 34 could be the front of a longer number.
  EXPECT_EQ(ReadBuildProgress("[12/34"), std::nullopt);
  EXPECT_EQ(ReadBuildProgress("Compiling 3 of"), std::nullopt);
}

}  // namespace
}  // namespace mrv
