// The product build loads like the testable one and carries no test hooks.
#include "support.h"

TEST(Product, ServesTheHostAndExportsNoTestHooks) {
  auto library = quorel::Library::load(quorel::defaultLibraryPath());
  ASSERT_TRUE(library) << library.error();
  EXPECT_EQ(library->symbol("QuorelTestHooksGet"), nullptr);
  quorel::Host host(*library);
  quorel::Tables tables(4, 4);
  EXPECT_EQ(host.initThread(tables).version, 5000u);
  EXPECT_EQ(host.allocSlot(3), 1u);
  EXPECT_EQ(host.getSlot(1), 3u);
}

TEST(Product, AMissingLibraryOrEntryIsReportedNotFatal) {
  auto missing = quorel::Library::load(quorel::executableDirectory() / "no-such-library.so");
  EXPECT_FALSE(missing);
  // A library that loads but has no DispatchAPI: the C library of the system.
#ifdef _WIN32
  auto noEntry = quorel::Library::load("kernel32.dll");
#else
  auto noEntry = quorel::Library::load("libc.so.6");
#endif
  ASSERT_FALSE(noEntry);
  EXPECT_NE(noEntry.error().find("no DispatchAPI"), std::string::npos) << noEntry.error();
}
