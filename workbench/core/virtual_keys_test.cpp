/*
 * Checks the mapping between key symbols and virtual-key codes from both ends. A table of chosen
 * symbols pins the special cases, and a sweep over the 256 codes asks that the inverse lands on a
 * code with the same symbol.
 */
#include "core/virtual_keys.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

TEST(VirtualKeysTest, SymbolsMapBackToTheirCodes) {
  struct Row {
    std::uint32_t sym;
    unsigned vk;
  } rows[] = {
      {'j', 0x4A},    {'J', 0x4A},        {'0', 0x30},    {'9', 0x39},    {0xffb0, 0x60},
      {0xffb9, 0x69}, {0xffbe, 0x70},     {0xffd5, 0x87}, {0xffd6, 0},    {0xff9c, 0x23},
      {0xff95, 0x24}, {0xff9f, 0x2E},     {0xff8d, 0x0D}, {0xfe20, 0x09}, {0xff61, 0x2C},
      {0xffe1, 0x10}, {0xffe2, 0xA1},     {0xffe3, 0x11}, {0xffea, 0xA5}, {';', 0xBA},
      {'<', 0xE2},    {0x1008ff12, 0xAD}, {'!', 0},       {0, 0},         {0xffffff, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(VirtualKeyOfKeysym(r.sym), r.vk) << std::hex << r.sym;
}

// Every code with a symbol comes back as itself, or as the code that shares its symbol.
TEST(VirtualKeysTest, TheInverseRoundTrips) {
  for (unsigned vk = 0; vk < 256; ++vk) {
    const std::uint32_t sym = KeysymOfVirtualKey(vk);
    if (sym == 0) continue;
    const unsigned back = VirtualKeyOfKeysym(sym);
    EXPECT_EQ(KeysymOfVirtualKey(back), sym) << std::hex << vk;
    // An exact match is asked for only outside 0x10 to 0x12, 0x2A and the range from 0xA0 up; in
    // those places another code with the same symbol will do.
    if (vk < 0x10 || (vk > 0x12 && vk < 0xA0 && vk != 0x2A)) {
      EXPECT_EQ(back, vk) << std::hex << vk;
    }
  }
}

}  // namespace
}  // namespace mrv
