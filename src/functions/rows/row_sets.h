/* row_sets.h: which set of row writers the fill takes. Each set's table
   (row_writers.h) is defined in its own file, built for its instructions;
   sets.def lists them, least first, with what each needs of the processor.
   RowWritersFor (row_sets.cpp) takes, once per load of the library, the
   last set the processor runs; nothing else asks the processor. The row
   writers' kernels never see this header: one set reaches another only
   through its table. */
#ifndef QUOREL_ROW_SETS_H
#define QUOREL_ROW_SETS_H

#include <cstddef>

#include "functions/rows/row_writers.h"

/* The sets this build has: ANY always; X86 and ARM64 where the build makes
   vector rows for such a processor (src/CMakeLists.txt). */
#define QUOREL_ROWS_ON_ANY(...) __VA_ARGS__
#if defined(QUOREL_ROWS_X86)
#define QUOREL_ROWS_ON_X86(...) __VA_ARGS__
#else
#define QUOREL_ROWS_ON_X86(...)
#endif
#if defined(QUOREL_ROWS_ARM64)
#define QUOREL_ROWS_ON_ARM64(...) __VA_ARGS__
#else
#define QUOREL_ROWS_ON_ARM64(...)
#endif

namespace row_sets {
#define QUOREL_ROW_SET(name, target, needs, flags) QUOREL_ROWS_ON_##target(extern const RowWriters name;)
#include "functions/rows/sets.def"
#undef QUOREL_ROW_SET
}  // namespace row_sets

/* The set for pixels of this many bytes. */
const RowWriters& RowWritersFor(size_t bytesPerPixel);

/* The name of the set RowWritersFor gives 3- and 4-byte pixels. */
const char* RowWritersInUse();

#if defined(QUOREL_TEST_HOOKS)
/* What the test hooks reach: how many sets this processor runs, and which
   of them (0 the plain set, up to one less than that count; -1 the one
   chosen as at load) the fills that follow take for 3- and 4-byte pixels;
   false, and nothing changed, for a set it does not run. */
int RowWriterSets();
bool UseRowWriters(int set);
#endif

#endif
