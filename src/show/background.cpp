/*
 * Reads a slide background's fields in stream order, rebasing the texture path through the read
 * context.
 */
#include "show/background.h"

#include "show/show_format.h"
#include "show/show_stream.h"

namespace vistrola {

void TBackground::Read(ShowStream &in, const ShowReadContext &ctx) {
  in.Read(Color);
  in.Read(Brush_Style);
  Texture = ctx.Rebased(in.ReadTaggedString());
  in.Read(Use_Texture);
  in.Read(Texture_Tiled);
}

}  // namespace vistrola
