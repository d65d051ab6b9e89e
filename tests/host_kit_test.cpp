// The host kit's own promises, which no request to the library can show: a
// Library that was unloaded or moved from calls nothing, and a function
// table with missing texts reads safely.
#include <utility>

#include "support.h"

namespace {

// A request that the library, when called, always answers into.
ApiRequest Query() {
  ApiRequest request{};
  request.command = QUOREL_QUERY_LIBRARY;
  request.value = 11;
  request.extra = 12;
  return request;
}

// Whether sending through the object reached a library.
bool Answers(const quorel::Library& library) {
  ApiRequest request = Query();
  ApiRequest before = request;
  EXPECT_EQ(library.send(request), 0);
  return !qt::sameBytes(request, before);
}

quorel::Library LoadTestable() {
  auto library = quorel::Library::load(qt::testableLibraryPath());
  if (!library) throw std::runtime_error(library.error());
  return std::move(*library);
}

// Each test holds a second load of the image, so that it stays mapped and a
// stale entry would answer instead of crashing.
TEST(HostKit, AnUnloadedLibraryCallsNothing) {
  quorel::Library keep = LoadTestable();
  quorel::Library library = LoadTestable();
  ASSERT_TRUE(Answers(library));
  library.unload();
  EXPECT_FALSE(Answers(library));
  EXPECT_EQ(library.symbol("DispatchAPI"), nullptr);
  library.unload();  // twice is harmless
  EXPECT_TRUE(Answers(keep));
}

TEST(HostKit, AMovedFromLibraryCallsNothing) {
  quorel::Library first = LoadTestable();
  quorel::Library second = std::move(first);
  EXPECT_FALSE(Answers(first));
  EXPECT_TRUE(Answers(second));

  quorel::Library third = LoadTestable();
  third = std::move(second);
  EXPECT_FALSE(Answers(second));
  EXPECT_TRUE(Answers(third));
  EXPECT_EQ(second.symbol("DispatchAPI"), nullptr);
}

TEST(HostKit, AFunctionTableWithMissingTextsReadsThemAsEmpty) {
  FunctionEntry entries[2]{};
  entries[0].routine = 0x1000;  // no name, no parameter types
  entries[0].paramCount = 1;
  entries[1].name = reinterpret_cast<uintptr_t>("quorel_other");
  entries[1].paramCount = 2;
  entries[1].paramTypes = reinterpret_cast<uintptr_t>("CC");
  LibraryTable table{};
  table.count = 2;
  table.entries = reinterpret_cast<uintptr_t>(entries);

  auto functions = quorel::readLibraryTable(&table);
  ASSERT_EQ(functions.size(), 2u);
  EXPECT_EQ(functions[0].name, "");
  EXPECT_EQ(functions[0].paramTypes, "");
  EXPECT_EQ(functions[0].routine, 0x1000u);
  EXPECT_EQ(functions[1].name, "quorel_other");
  EXPECT_EQ(functions[1].paramTypes, "CC");

  table.entries = 0;
  EXPECT_TRUE(quorel::readLibraryTable(&table).empty());
}

TEST(HostKit, OnlyTheKitsInterfaceVersionPassesTheCheck) {
  EXPECT_TRUE(quorel::checkInterface({QUOREL_INTERFACE_VERSION, nullptr}));
  auto none = quorel::checkInterface({0, nullptr});
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("serves no requests"), std::string::npos) << none.error();
  auto other = quorel::checkInterface({4999, nullptr});
  ASSERT_FALSE(other);
  EXPECT_NE(other.error().find("version 4999, not 5000"), std::string::npos) << other.error();
}

}  // namespace
