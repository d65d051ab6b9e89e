// quorel-paint: a command-line host of the quorel library.
//   quorel-paint list [--library PATH]   the interface version and offered functions
//   quorel-paint fill ... --out FILE     a gradient painted by the library, written as BMP or PNG
//   quorel-paint --version               its own version, and the library's version, interface and file
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "fill_command.h"
#include "host_kit.h"
#include "library_file.h"
#include "quorel_version.h"

namespace {

// The one exit status for failures: main also maps the command-line parser's own nonzero codes to
// it.
constexpr int kFailure = 2;

// Returns the exit status so that callers can print the message and leave in a single return
// statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "quorel-paint: %s\n", message.c_str());
  return kFailure;
}

int List(const std::string& libraryPath) {
  auto library = quorel::Library::load(libraryPath);
  if (!library) return Fail(library.error());
  // The host refers to the loaded library, so it is declared after it and destroyed before it.
  quorel::Host host(*library);
  auto info = quorel::checkInterface(host.queryLibrary());
  // The table is read only once checkInterface has accepted the answer; an interface this tool
  // does not support ends here with the reason.
  if (!info) return Fail(info.error());
  std::printf("interface version %u\n", info->version);
  auto functions = quorel::readLibraryTable(info->table);
  std::printf("%zu function%s\n", functions.size(), functions.size() == 1 ? "" : "s");
  for (const auto& f : functions) {
    std::printf("  %s  parameters %u  types \"%s\"\n", f.name.c_str(), f.paramCount, f.paramTypes.c_str());
  }
  return 0;
}

int Version(const std::string& libraryPath) {
  // Printed before the library is loaded, so the tool's own version appears even when loading
  // fails.
  std::printf("quorel-paint %s\n", QUOREL_VERSION_TEXT);
  auto library = quorel::Library::load(libraryPath);
  if (!library) return Fail(library.error());
  // The file is described before the library is queried, so a library whose file cannot be found
  // ends the command without its interface version being shown.
  auto file = quorel::describeLibrary(*library);
  if (!file) return Fail(file.error());
  quorel::Host host(*library);
  quorel::InterfaceInfo answer = host.queryLibrary();
  std::printf("library %s, interface version %u\n", file->version.empty() ? "(no version)" : file->version.c_str(),
              answer.version);
  std::printf("library file %s\n", file->path.string().c_str());
  // Reported as found, then refused like every other verb when this tool
  // cannot work with it.
  auto usable = quorel::checkInterface(answer);
  return usable ? 0 : Fail(usable.error());
}

// The library beside the tool, as in a build tree and on Windows, or in
// ../lib, as in an installed tree on Linux.
std::filesystem::path DefaultLibraryPath() {
  auto beside = quorel::defaultLibraryPath();
  auto installed = quorel::executableDirectory().parent_path() / "lib" / quorel::libraryFileName();
  std::error_code error;
  // The library beside the tool wins when both exist. When neither does, that path is returned
  // too, so a later load failure concerns it. With an error_code, a path that cannot be examined
  // counts as absent instead of throwing.
  if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)) return installed;
  return beside;
}

// CLI11 keeps references to the fields of `a` and fills them during parsing, so the object must
// outlive the parse. An option that is not given leaves its field at its initial value.
void AddFillOptions(CLI::App& fill, quorel::FillArguments& a) {
  fill.add_option("--size", a.size, "A new canvas of WIDTH x HEIGHT pixels, e.g. 800x450")->type_name("WxH");
  fill.add_option("--in", a.in, "Paint on a copy of this BMP or PNG image instead (exactly one of --size, --in)")
      ->type_name("PATH");
  fill.add_option("--background", a.background, "Colour of a new canvas (default: #ffffff)")->type_name("#RRGGBB");
  fill.add_option("--rect", a.rect,
                  "Rectangle to paint, in pixels counted from 0 at the top left, RIGHT and BOTTOM included "
                  "(default: the whole image)")
      ->type_name("LEFT,TOP,RIGHT,BOTTOM");
  fill.add_option("--direction", a.direction,
                  "vertical (top to bottom), horizontal (left to right) or diagonal (from the top left)")
      ->type_name("DIRECTION")
      ->capture_default_str();
  // A missing required option makes the parse throw, so runFill is not reached without both
  // colours and an output name.
  fill.add_option("--from", a.from, "Colour the gradient starts with")->type_name("#RRGGBB")->required();
  fill.add_option("--to", a.to, "Colour it blends toward")->type_name("#RRGGBB")->required();
  fill.add_flag("--dither", a.dither,
                "Paint with quorel_fillgradient_dithered instead: each pixel rounded by an 8x8 ordered dither laid "
                "on the whole image, which hides the bands between close colours");
  fill.add_option("--bits", a.bits,
                  "Bits per pixel of the bitmap the library paints and of the output: 24, or 32 to carry alpha "
                  "(default: 32 if --in has alpha, else 24)")
      ->type_name("24|32");
  fill.add_option("--out", a.out,
                  "File to write: .bmp (uncompressed, bottom-up) or .png; it is replaced only when all went well")
      ->type_name("FILE")
      ->required();
  fill.footer("--library PATH, before or after \"fill\", loads another build of the library.");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Paints with the quorel library, loaded as a host loads it.", "quorel-paint"};
  // Zero verbs must be allowed for --version to stand alone, so a bare call also parses and is
  // turned down at the end of main.
  app.require_subcommand(0, 1);  // one verb, or --version
  // Lets a verb hand options it does not know to the main command, which is how --library works
  // after "fill". Subcommands inherit this setting and the failure message when they are created,
  // so both are set before add_subcommand.
  app.fallthrough();
  // Every failure is one line on stderr.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("quorel-paint: ") + error.what() + " (see --help)\n";
  });
  // Has to be set before the option is added, since capture_default_str shows the string's current
  // value in the help.
  std::string libraryPath = DefaultLibraryPath().string();
  app.add_option("--library", libraryPath, "Path of the library to load (default: the one beside this program, or in ../lib)")
      ->capture_default_str();
  bool version = false;
  app.add_flag("--version", version, "Print the version of quorel-paint and of the library it loads");

  auto* list = app.add_subcommand("list", "Print the interface version and the functions the library offers");
  list->callback([] {});

  // Lives in main because the options registered below write into it during parse and runFill
  // reads it afterwards.
  quorel::FillArguments fillArguments;
  auto* fill = app.add_subcommand("fill",
                                  "Paint a gradient with the library's quorel_fillgradient (with --dither, "
                                  "quorel_fillgradient_dithered) and write the image");
  AddFillOptions(*fill, fillArguments);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // A request for help also arrives as a ParseError: exit prints the help and returns 0, which
    // is kept. Real errors return various nonzero codes, all reduced to kFailure.
    int code = app.exit(error);
    return code == 0 ? 0 : kFailure;
  }
  // Tested before the verbs, so "list --version" prints the versions and does not list the
  // functions.
  if (version) return Version(libraryPath);
  if (list->parsed()) return List(libraryPath);
  if (fill->parsed()) {
    try {
      // Command-line errors have been dealt with by now; what remains comes back as an error
      // value, apart from running out of memory, which arrives as an exception.
      auto done = quorel::runFill(fillArguments, libraryPath);
      return done ? 0 : Fail(done.error());
    } catch (const std::bad_alloc&) {
      // A picture within the limits can still outgrow a 32-bit address space.
      return Fail("out of memory");
    }
  }
  // Reached when parsing succeeded with neither a verb nor --version, as when the program is run
  // without arguments; the exit status is 2.
  return Fail("a verb is required: list or fill (see --help)");
}
