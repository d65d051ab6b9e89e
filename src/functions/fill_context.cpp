/*
 * Binds a plan to its row writers, cache streaming choice and strip colour size, then runs one
 * direction of the blend on it.
 */
#include "functions/fill_context.h"

#include "functions/rows/row_sets.h"

void FillInDirection(const GradientPlan& plan, const Directions& blend) {
  // The size passed counts pixel bytes only, not any gap rowStep leaves between rows.
  const Fill fill{plan, RowWritersFor(plan.bytesPerPixel),
                  StreamsPastCache(plan.width * plan.height * plan.bytesPerPixel), plan.bytesPerPixel == 3 ? 3u : 4u};
  // A plan names one of the three directions.
  if (plan.direction == QUOREL_TOP_TO_BOTTOM) {
    blend.topToBottom(fill);
  } else if (plan.direction == QUOREL_LEFT_TO_RIGHT) {
    blend.leftToRight(fill);
  } else {
    blend.diagonal(fill);
  }
}
