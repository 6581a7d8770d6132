#pragma once

#include <QRectF>

namespace tw {

class TfrxCustomMemoView;

// The area a memo's text is laid out in (and drawn in): its bounds less the gaps and the
// frame's part (across, what CalcWidth adds for the frame; down, half of each framed
// side's line), in the memo's parent's coordinates.
QRectF memoTextRect(const TfrxCustomMemoView &memo);

} // namespace tw
