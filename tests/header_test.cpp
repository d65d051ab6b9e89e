// The records have the same layout in C and in C++, and the 32-bit one
// where addresses are 32 bits wide.
#include <gtest/gtest.h>
#include <quorel/quorel.h>

extern "C" size_t quorel_c_request_arguments_offset(void);
extern "C" size_t quorel_c_gradient_request_size(void);

TEST(Header, CAndCppAgreeOnTheLayout) {
  EXPECT_EQ(quorel_c_request_arguments_offset(), offsetof(ApiRequest, arguments));
  EXPECT_EQ(quorel_c_gradient_request_size(), sizeof(GradientRequest));
}

TEST(Header, OffsetsMatchTheAddressWidth) {
  const size_t address = sizeof(void*);
  EXPECT_EQ(offsetof(ApiRequest, command), 12 + 2 * address);
  EXPECT_EQ(offsetof(ApiRequest, arguments), address == 4 ? 36u : 48u);
  EXPECT_EQ(sizeof(FunctionEntry), 2 + 3 * address);
  EXPECT_EQ(sizeof(GradientRequest), 60 + address);
  if (address == 4) {
    EXPECT_EQ(offsetof(ApiRequest, arguments), 36u);
    EXPECT_EQ(offsetof(ApiRequest, routine), 24u);
    EXPECT_EQ(offsetof(LibraryTable, entries), 6u);
  }
  ArgumentBlock block{};
  quorel_set_argument_handle(&block, 0x04030201);
  EXPECT_EQ(block.bytes[30], 1);
  EXPECT_EQ(block.bytes[33], 4);
}
