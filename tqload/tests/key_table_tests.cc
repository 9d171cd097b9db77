// The catalogue's key table, written with the engine's key-type names, holds the
// very bytes the files were always created with: a changed byte would make every
// existing file fail its open check.
#include <gtest/gtest.h>

#include "schema/catalogue.h"

namespace trk::schema {
namespace {

TEST(KeyTableTest, NamedKeyTypesAreTheStoredBytes) {
  constexpr KeyDefinition kStored[kKeyTableSize] = {
      {0x02, 0, 2},  {0xC0, 3, 15},  {0x02, 0, 1},   {0xC0, 10, 17}, {0x40, 0, 9},   {0x01, 0, 2},   {0x80, 0, 18},
      {0x40, 0, 13}, {0x40, 0, 13},  {0xC1, 66, 56}, {0xC0, 86, 36}, {0x80, 13, 17}, {0x02, 26, 1},  {0xC1, 0, 11},
      {0x41, 11, 26}, {0x40, 0, 11}, {0x03, 0, 4},   {0x02, 0, 1},   {0x40, 1, 21},  {0x40, 0, 9},   {0x40, 0, 23},
      {0x40, 23, 9}, {0x40, 0, 9},   {0x41, 0, 26},  {0x41, 13, 26}, {0x00, 0, 9},   {0x00, 0, 9},   {0xC1, 0, 10},
      {0xC0, 10, 18}, {0x00, 0, 9},  {0x01, 0, 31},  {0xC0, 18, 13}, {0x40, 0, 256}, {0x40, 0, 9},
  };
  for (uint16_t row = 0; row < kKeyTableSize; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(KeyTable[row].type, kStored[row].type);
    EXPECT_EQ(KeyTable[row].offset, kStored[row].offset);
    EXPECT_EQ(KeyTable[row].length, kStored[row].length);
  }
}

}  // namespace
}  // namespace trk::schema
