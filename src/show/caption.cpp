/*
 * Holds a caption's text joining, copying, style-sheet overrides and stream reading. ApplyStyle
 * copies a source caption, then lets the sheet's default caption replace the groups its
 * CaptionOptions bits select. Read decodes one caption, choosing field widths and extra fields by
 * the features the read context reports.
 */
#include "show/caption.h"

#include "show/show_format.h"
#include "show/show_stream.h"
#include "show/slide.h"
#include "show/style_sheet.h"

namespace vistrola {

std::string TSlideCaption::JoinedText() const {
  std::string s;
  for (const std::string &l : Lines) s += l;
  return s;
}

void TSlideCaption::CopyFrom(const TSlideCaption &o) {
  Lines = o.Lines;
  FontName = o.FontName;
  FontSize = o.FontSize;
  FontColor = o.FontColor;
  FontStyle = o.FontStyle;
  FontHeight = o.FontHeight;
  BackColor = o.BackColor;
  Transparent = o.Transparent;
  Top = o.Top;
  Left = o.Left;
  Width = o.Width;
  CaptionBorderWidth = o.CaptionBorderWidth;
  CaptionBorderColor = o.CaptionBorderColor;
  Alignment = o.Alignment;
  HorzPlacement = o.HorzPlacement;
  VertPlacement = o.VertPlacement;
  FontFlags = o.FontFlags;
  CaptionOptions = o.CaptionOptions;
  Visible = o.Visible;
  SingleLine = o.SingleLine;
  ZoomToCaption = o.ZoomToCaption;
}

// The bits tested are those just copied from source; e.g. 0x0C (font and justification) takes font
// and placement from the sheet but keeps the source's border and background.
void TSlideCaption::ApplyStyle(const TSlideCaption &source, const TStyleSheet &sheet) {
  CopyFrom(source);
  const TSlideCaption &d = sheet.DefaultCaption;
  if (CaptionOptions & ssCaptionFont) {
    FontName = d.FontName;
    FontSize = d.FontSize;
    FontColor = d.FontColor;
    FontStyle = d.FontStyle;
    FontHeight = d.FontHeight;
    FontFlags = d.FontFlags;
  }
  if (CaptionOptions & ssCaptionJustification) {
    Alignment = d.Alignment;
    HorzPlacement = d.HorzPlacement;
    VertPlacement = d.VertPlacement;
  }
  if (CaptionOptions & ssCaptionBorder) {
    CaptionBorderWidth = d.CaptionBorderWidth;
    CaptionBorderColor = d.CaptionBorderColor;
  }
  if (CaptionOptions & ssCaptionBackground) {
    BackColor = d.BackColor;
    Transparent = d.Transparent;
  }
}

void TSlideCaption::Read(ShowStream &in, const ShowReadContext &ctx, const TSlide *owner) {
  // With kFeature82 the box is stored in 32 bits and truncated into the 16-bit fields; older
  // streams store 16 bits, and the 32-bit fields are widened copies.
  if (ctx.Has(kFeature82)) {
    in.Read(Top32);
    in.Read(Left32);
    in.Read(Width32);
    Top = int16_t(Top32);
    Left = int16_t(Left32);
    Width = int16_t(Width32);
  } else {
    in.Read(Top);
    in.Read(Left);
    in.Read(Width);
    Top32 = Top;
    Left32 = Left;
    Width32 = Width;
  }
  FontName = in.ReadTaggedString();
  in.Read(FontSize);
  in.Read(FontColor);
  in.Read(FontStyle);
  in.Read(BackColor);
  in.Read(Transparent);
  in.Read(CaptionBorderWidth);
  in.Read(CaptionBorderColor);
  Lines = in.ReadTaggedStringList();
  in.Read(Alignment);
  in.Read(HorzPlacement);
  in.Read(VertPlacement);
  in.Read(FontFlags);
  // Before kFeature70 placement was only on or off, so any nonzero value maps to 1 (centred).
  if (!ctx.Has(kFeature70)) {
    HorzPlacement = HorzPlacement ? 1 : 0;
    VertPlacement = VertPlacement ? 1 : 0;
  }
  if (ctx.Has(kFeature80)) {
    in.Read(CaptionOptions);
    in.Read(Visible);
    in.Read(SingleLine);
    in.Read(ZoomToCaption);
  } else {
    // Older streams carry no per-caption options, so the owning slide's Style_Sheet_Options apply,
    // or 0 for the style sheet's caption; Visible, SingleLine and ZoomToCaption keep their current
    // values.
    CaptionOptions = owner ? owner->Style_Sheet_Options : 0;
  }
}

}  // namespace vistrola
