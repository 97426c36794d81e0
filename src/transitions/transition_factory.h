#pragma once
// Effect classes by transition kind, and the few per-class settings the
// runner needs without knowing the classes.
#include <QRect>

#include "transitions/effect.h"

namespace vistrola {

// The pan effect shows its travel inside this rectangle of the control.
void SetPanViewRect(TTransitionEffect &effect, const QRect &view);
// Float effects draw over the whole control, never a zoom area.
bool IsFloatEffect(const TTransitionEffect &effect);

}  // namespace vistrola
