#include "transitions/transition_factory.h"

#include "transitions/transition_runner.h"

namespace vistrola {

// INTEGRATION-ONLY: replaced by the real factory when the effect catalogue lands.
std::unique_ptr<TTransitionEffect> CreateEffect(TTransition &descriptor, const Bitmap &, TSlide *) {
  auto e = std::make_unique<TFlickerFreeTransition>();
  e->Milliseconds = descriptor.Milliseconds;
  return e;
}
void SetPanViewRect(TTransitionEffect &, const QRect &) {}
bool IsFloatEffect(const TTransitionEffect &) { return false; }

}  // namespace vistrola
