// library_file_posix.cpp: the loaded library's file (dladdr) and the version
// note in its PT_NOTE segments (dl_iterate_phdr), read from memory.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "library_file.h"

namespace quorel {
namespace {

// The array keeps its terminating zero, so sizeof kOwner is 7, and a note matches only if its
// recorded name size counts that zero too.
constexpr char kOwner[] = "quorel";
constexpr uint32_t kVersionType = 1;

struct Search {
  uintptr_t address;  // an address inside the library: its DispatchAPI
  bool found = false;
  std::string version;
};

// Rounds up to the next multiple of align, which must not be 0: a size of 7 with align 4 gives (7
// + 3) / 4 * 4 = 8.
size_t Padded(size_t size, size_t align) { return (size + align - 1) / align * align; }

// Notes are records of name size, text size and type, then name and text,
// each padded to the segment's alignment.
std::string VersionIn(const unsigned char* notes, size_t size, size_t align) {
  size_t at = 0;
  // Whatever advances `at` has been checked against size, so this unsigned subtraction cannot
  // wrap; fewer than 12 bytes left cannot hold another record header.
  while (size - at >= 12) {
    uint32_t nameSize, textSize, type;
    std::memcpy(&nameSize, notes + at, 4);
    std::memcpy(&textSize, notes + at + 4, 4);
    std::memcpy(&type, notes + at + 8, 4);
    size_t name = at + 12, text = name + Padded(nameSize, align), next = text + Padded(textSize, align);
    // A record that ends past the segment stops the walk before its name or text is read, and next
    // <= at catches sizes large enough to wrap the sum.
    if (next > size || next <= at) break;
    if (type == kVersionType && nameSize == sizeof kOwner && std::memcmp(notes + name, kOwner, sizeof kOwner) == 0) {
      auto* begin = reinterpret_cast<const char*>(notes + text);
      // The text ends at its first zero or after textSize bytes, so it need not be terminated.
      return std::string(begin, strnlen(begin, textSize));
    }
    at = next;
  }
  return {};
}

// dl_iterate_phdr calls this for one loaded object after another until it returns nonzero.
// Returning 0 moves on from an object that does not contain the address; 1 ends the walk even if
// the right object had no version note.
int Visit(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  for (int i = 0; i < info->dlpi_phnum && !search->found; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    // For an address below start the unsigned difference wraps to a huge value, so one comparison
    // tests both ends of the segment.
    search->found = segment.p_type == PT_LOAD && search->address - start < segment.p_memsz;
  }
  if (!search->found) return 0;
  for (int i = 0; i < info->dlpi_phnum && search->version.empty(); ++i) {
    const auto& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    search->version = VersionIn(reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr),
                                segment.p_memsz, segment.p_align == 8 ? 8 : 4);
  }
  return 1;
}

}  // namespace

Result<LibraryFile> describeLibrary(const Library& library) {
  void* entry = library.symbol("DispatchAPI");
  Dl_info where{};
  if (entry == nullptr || dladdr(entry, &where) == 0 || where.dli_fname == nullptr) {
    return std::unexpected(std::string("cannot tell which file the library was loaded from"));
  }
  Search search{reinterpret_cast<uintptr_t>(entry), false, {}};
  dl_iterate_phdr(Visit, &search);
  std::error_code error;
  auto path = std::filesystem::canonical(where.dli_fname, error);
  // If canonical fails, the name dladdr gave is kept as it is, so an unresolved path does not fail
  // the whole call.
  return LibraryFile{error ? std::filesystem::path(where.dli_fname) : path, search.version};
}

}  // namespace quorel
