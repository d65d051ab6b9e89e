// version_note.cpp: the library's version in an ELF note, as the Windows build
// carries it in its version resource. The note (owner "quorel", type 1, the
// text "0.0.0.1") lies in the image's PT_NOTE segment, so a host can read it
// from the loaded library without opening the file.
#include <cstdint>

#include "quorel_version.h"

namespace {

struct VersionNote {
  uint32_t nameSize, textSize, type;
  char name[8];  // "quorel" and its NUL, padded to 4 bytes
  char text[(sizeof QUOREL_VERSION_TEXT + 3) & ~3u];
};

[[gnu::section(".note.quorel.version"), gnu::aligned(4), gnu::used]] const VersionNote kVersionNote = {
    sizeof "quorel", sizeof QUOREL_VERSION_TEXT, 1, "quorel", QUOREL_VERSION_TEXT};

}  // namespace
