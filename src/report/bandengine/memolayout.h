#pragma once

#include <QRectF>

namespace tw {

class TfrxCustomMemoView;
class TfrxDrawText;

// The area a memo's text is laid out in (and drawn in): its bounds less the gaps and the
// frame's part (across, what CalcWidth adds for the frame; down, half of each framed
// side's line), in the memo's parent's coordinates.
QRectF memoTextRect(const TfrxCustomMemoView &memo);

// Lays the memo's text out as it is measured: its font (the highlight's when active), options,
// gaps, text area and lines.
void layOutMemo(TfrxDrawText &layout, const TfrxCustomMemoView &memo);

} // namespace tw
