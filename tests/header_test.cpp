// The public header as a host compiled against it sees it. Its static
// assertions fix each record's size and a few offsets, in C (header_c_test.c
// compiles it so) and in C++; these tests pin down the rest of what travels
// between host and library -- every other field's offset and every number --
// since the library and the tests share the header, and a field moved or a
// code renumbered in it would pass every other test while breaking every
// host built from an earlier copy.
#include <gtest/gtest.h>
#include <quorel/quorel.h>

namespace {

struct Field {
  const char* name;
  size_t offset, at32, at64;
};
#define QUOREL_FIELD(record, field, at32, at64) Field{#record "." #field, offsetof(record, field), at32, at64}

TEST(Header, FieldsTheAssertionsLeaveOpenAreWhereTheLayoutsPutThem) {
  const Field fields[] = {
      QUOREL_FIELD(ApiRequest, value, 0, 0),
      QUOREL_FIELD(ApiRequest, reserved1, 8, 16),
      QUOREL_FIELD(ApiRequest, reserved2, 28, 40),
      QUOREL_FIELD(LibraryTable, link, 0, 0),
      QUOREL_FIELD(LibraryTable, count, 4, 8),
      QUOREL_FIELD(FunctionEntry, name, 0, 0),
      QUOREL_FIELD(FunctionEntry, routine, 4, 8),
      QUOREL_FIELD(HandleTable, searchStart, 0, 0),
      QUOREL_FIELD(HandleTable, capacity, 2, 2),
      QUOREL_FIELD(SlotTable, searchStart, 0, 0),
      QUOREL_FIELD(SlotTable, inUse, 2, 2),
      QUOREL_FIELD(GradientRequest, pixels, 0, 0),
      QUOREL_FIELD(GradientRequest, rowPadding, 8, 12),
      QUOREL_FIELD(GradientRequest, bitmapHeight, 12, 16),
      QUOREL_FIELD(GradientRequest, bitmapWidth, 16, 20),
      QUOREL_FIELD(GradientRequest, direction, 20, 24),
      QUOREL_FIELD(GradientRequest, top, 24, 28),
      QUOREL_FIELD(GradientRequest, bottom, 28, 32),
      QUOREL_FIELD(GradientRequest, left, 32, 36),
      QUOREL_FIELD(GradientRequest, right, 36, 40),
      QUOREL_FIELD(GradientRequest, startRed, 40, 44),
      QUOREL_FIELD(GradientRequest, startGreen, 44, 48),
      QUOREL_FIELD(GradientRequest, startBlue, 48, 52),
      QUOREL_FIELD(GradientRequest, endRed, 52, 56),
      QUOREL_FIELD(GradientRequest, endGreen, 56, 60),
  };
  const bool wide = sizeof(void*) == 8;
  for (const Field& f : fields) EXPECT_EQ(f.offset, wide ? f.at64 : f.at32) << f.name;
}

TEST(Header, CommandCodesAndConstantsHaveTheirWireValues) {
  const std::pair<long, long> values[] = {
      {QUOREL_INIT_THREAD, 0},         {QUOREL_CALL_FUNCTION, 1},     {QUOREL_ALLOC_HANDLE, 2},
      {QUOREL_FREE_HANDLE, 4},         {QUOREL_HANDLE_TO_POINTER, 6}, {QUOREL_CALL_WITH_VALUES, 10},
      {QUOREL_CALL_WITH_ARGUMENTS, 11}, {QUOREL_QUERY_LIBRARY, 14},   {QUOREL_ALLOC_SLOT, 16},
      {QUOREL_FREE_SLOT, 17},          {QUOREL_GET_SLOT, 18},         {QUOREL_TOP_TO_BOTTOM, 1},
      {QUOREL_LEFT_TO_RIGHT, 2},       {QUOREL_DIAGONAL, 3},          {QUOREL_INTERFACE_VERSION, 5000},
      {QUOREL_ARGUMENT_HANDLE_OFFSET, 30},
  };
  for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(values[i].first, values[i].second) << "entry " << i;
}

TEST(Header, TheArgumentHandleIsTheLittleEndianWordAtByte30) {
  ArgumentBlock block{};
  quorel_set_argument_handle(&block, 0x04030201);
  EXPECT_EQ(block.bytes[29], 0);
  EXPECT_EQ(block.bytes[30], 1);
  EXPECT_EQ(block.bytes[33], 4);
  EXPECT_EQ(block.bytes[34], 0);
  EXPECT_EQ(quorel_argument_handle(&block), 0x04030201u);
}

}  // namespace
