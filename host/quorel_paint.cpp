// quorel-paint: a command-line host of the quorel library.
//   quorel-paint list [--library PATH]   the interface version and offered functions
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "host_kit.h"

namespace {

// Single exit status for failures: Fail returns it, and main folds the parser's non-zero codes
// into it.
constexpr int kFailure = 2;

int Fail(const std::string& message) {
  std::fprintf(stderr, "quorel-paint: %s\n", message.c_str());
  return kFailure;
}

// Prints whatever version is answered, without checkInterface. An unanswered query shows version 0
// and "0 functions", because a null table reads as an empty list. The library object must outlive
// host, which keeps only a pointer to it.
int List(const std::string& libraryPath) {
  auto library = quorel::Library::load(libraryPath);
  if (!library) return Fail(library.error());
  quorel::Host host(*library);
  quorel::InterfaceInfo info = host.queryLibrary();
  std::printf("interface version %u\n", info.version);
  auto functions = quorel::readLibraryTable(info.table);
  std::printf("%zu function%s\n", functions.size(), functions.size() == 1 ? "" : "s");
  for (const auto& f : functions) {
    std::printf("  %s  parameters %u  types \"%s\"\n", f.name.c_str(), f.paramCount, f.paramTypes.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Paints with the quorel library, loaded as a host loads it."};
  app.require_subcommand(1);
  // Lets --library, an option of the main command, also be given after "list".
  app.fallthrough();
  std::string libraryPath = quorel::defaultLibraryPath().string();
  // The option is bound to libraryPath by reference, and capture_default_str copies its present
  // value into the help text, so the default must be set beforehand.
  app.add_option("--library", libraryPath, "Path of the library to load (default: the one beside this program)")
      ->capture_default_str();

  auto* list = app.add_subcommand("list", "Print the interface version and the functions the library offers");
  list->callback([] {});

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Asking for help also arrives as a ParseError; exit prints the text and gives 0 for it.
    int code = app.exit(error);
    return code == 0 ? 0 : kFailure;
  }
  if (list->parsed()) return List(libraryPath);
  return 0;
}
