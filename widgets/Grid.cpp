/*
 * Implements a custom-painted grid of cells. Row 0 is the header, always drawn at the top; rows 1
 * and after are data, scrolled a row at a time from TopRow_, while columns scroll by pixels
 * through Left_. Every cell setter goes through MutableCell, which repaints the cell and drops a
 * tooltip showing on it. All geometry comes from ColumnLeft and CellRect, each column being
 * followed by a 1-pixel line. A single tooltip tool is moved to whichever cell's text is cut. A
 * registered message lets another window read the rows or column edges as text sent back by
 * WM_COPYDATA.
 */
#include "Grid.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>

#include "Gdi.h"
#include "GridProtocol.h"
#include "Hints.h"
#include "WideText.h"

namespace {

constexpr COLORREF kCellColour = RGB(255, 255, 255);
constexpr COLORREF kLineColour = RGB(192, 192, 192);
// The check box is drawn in pixels, centred in its cell by CheckBoxIn.
constexpr int kCheckBoxSize = 13;
// Text is inset on the left and right only.
constexpr int kTextInset = 2;
constexpr int kWheelRows = 3;     // rows per notch of the wheel
constexpr int kArrowPixels = 16;  // horizontal step of the arrows and of the scroll bar's arrows
constexpr int kDividerReach = 3;  // how near a divider the mouse grips it
constexpr UINT_PTR kTipTool = 1;  // the grid's one tool in the tooltip, its area moved from cell to cell

UINT ReadMessage() {
  // The message is registered once, on first use. The same name gives the same number in any
  // process, so the grid and its reader agree on it.
  static const UINT message = RegisterWindowMessageW(kGridReadMessage);
  return message;
}

UINT AlignmentFormat(TAlignment alignment) {
  switch (alignment) {
    case TAlignment::Centre: return DT_CENTER;
    case TAlignment::Right: return DT_RIGHT;
    default: return DT_LEFT;
  }
}

// These one-letter codes are the alignment field of RowsAnswer.
char AlignmentCode(TAlignment alignment) {
  switch (alignment) {
    case TAlignment::Centre: return 'C';
    case TAlignment::Right: return 'R';
    default: return 'L';
  }
}

// The signed short cast makes points left of or above the client, seen while the mouse is
// captured, come out negative rather than large.
POINT PointOf(LPARAM lParam) { return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

RECT CheckBoxIn(const RECT& cell) {
  // Example: a cell spanning 0..20 gives x = (0+20−13)/2 = 3, so the box spans 3..16.
  const int x = (cell.left + cell.right - kCheckBoxSize) / 2, y = (cell.top + cell.bottom - kCheckBoxSize) / 2;
  return {x, y, x + kCheckBoxSize, y + kCheckBoxSize};
}

// A bitmap the size of the client area that a paint draws into before showing it whole.
class TPaintBuffer {
 public:
  // The members are built in declaration order: the DC, then the bitmap, then its selection into
  // that DC.
  TPaintBuffer(HDC target, SIZE size)
      : Target_(target),
        Size_(size),
        Dc_(CreateCompatibleDC(target)),
        Bitmap_(CreateCompatibleBitmap(target, size.cx, size.cy)),
        Selection_(Dc_, Bitmap_.get()) {}
  ~TPaintBuffer() {
    // The blit is done in the destructor, so everything Paint drew appears at once when the buffer
    // leaves scope.
    BitBlt(Target_, 0, 0, Size_.cx, Size_.cy, Dc_, 0, 0, SRCCOPY);
    DeleteDC(Dc_);
  }
  TPaintBuffer(const TPaintBuffer&) = delete;
  TPaintBuffer& operator=(const TPaintBuffer&) = delete;
  HDC Dc() const { return Dc_; }

 private:
  HDC Target_;
  SIZE Size_;
  HDC Dc_;
  TBitmap Bitmap_;
  TSelection Selection_;
};

// The text of `text` that DrawText shows in `area` with `format`, its ellipsis included.
std::string DrawnText(HDC dc, const std::string& text, RECT area, UINT format) {
  std::wstring wide = QrxPlatform::Wide(text);
  const int length = static_cast<int>(wide.size());
  wide.resize(wide.size() + 4);  // DT_MODIFYSTRING may write up to four characters more
  // The length is given, so the padding is not drawn. DrawText writes the shown text and a
  // terminator into the buffer.
  DrawTextW(dc, wide.data(), length, &area, format | DT_MODIFYSTRING);
  wide.resize(wcslen(wide.c_str()));
  return QrxPlatform::Utf8(wide);
}

RECT TextAreaIn(RECT cell) {
  InflateRect(&cell, -kTextInset, 0);
  return cell;
}

}  // namespace

std::vector<int> FittedColumnWidths(std::vector<int> widths, int clientWidth) {
  if (widths.empty()) return widths;
  // One pixel is added per column for its divider line, as ColumnLeft does.
  const int needed = std::accumulate(widths.begin(), widths.end(), 0) + static_cast<int>(widths.size());
  // The widest column has the most room to spare, and the others keep their texts whole.
  int& widest = *std::max_element(widths.begin(), widths.end());
  // Only the widest column shrinks, and never below kMinColumnWidth; a tie picks the first.
  // Example: widths 100,200,50 with client 340 need 353, so 200 becomes 187. Content still too
  // wide is left to the scroll bar.
  if (needed > clientWidth) widest = std::max(kMinColumnWidth, widest - (needed - clientWidth));
  return widths;
}

TGrid::TGrid(HWND parent, int x, int y, int width, int height, std::vector<int> columnWidths, int rowHeight,
             COLORREF headerColour)
    : StartWidths_(std::move(columnWidths)),
      ColumnWidths_(StartWidths_),
      Ellipsis_(StartWidths_.size()),
      RowHeight_(rowHeight),
      HeaderColour_(headerColour) {
  // The grid starts with the header row only.
  Rows_.assign(1, std::vector<TGridCell>(ColumnWidths_.size()));
  RegisterWindowClass(kGridClassName);
  CreateHandle(kGridClassName, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, x, y,
               width, height, parent);
  // The tool's text is asked for each time it shows (TTN_GETDISPINFO); its area is the cell
  // under the mouse when that cell's text is cut, and empty otherwise.
  Tooltip_ = SharedTooltip(Handle());
  // TipTool leaves the area empty, so the tip stays hidden until TrackTip sets one.
  TTTOOLINFOW tool = TipTool();
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(Tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // Fitting comes first, so the horizontal range reflects the fitted widths.
  FitColumns();
  UpdateScrollBars();
}

void TGrid::SetColumnWidth(int col, int width) {
  // This is set even when the width stays the same, and from then on FitColumns leaves the widths
  // alone.
  SizedByUser_ = true;
  width = std::max(width, kMinColumnWidth);
  if (width == ColumnWidths_.at(col)) return;
  ColumnWidths_[col] = width;
  ForgetTip();
  UpdateScrollBars();
  // Re-clamps the scroll offset, since the content may now be narrower.
  SetLeft(Left_);
  Invalidate();
}

void TGrid::FitColumns() {
  if (SizedByUser_) return;
  // The widths are always fitted from the start widths, so a client that grows back restores them.
  std::vector<int> fitted = FittedColumnWidths(StartWidths_, ClientSize().cx);
  if (fitted == ColumnWidths_) return;
  ColumnWidths_ = std::move(fitted);
  ForgetTip();
  Invalidate();
}

void TGrid::SetRowCount(int rows) {
  // The header row is always kept.
  rows = std::max(rows, 1);
  const int previous = RowCount();
  if (rows == previous) return;
  Rows_.resize(rows, std::vector<TGridCell>(ColumnWidths_.size()));
  // The focus row is kept between 1 and the last data row. With no data rows it stays at 1.
  FocusRow_ = std::clamp(FocusRow_, 1, std::max(1, rows - 1));
  UpdateScrollBars();
  // Moving the top row repaints everything, so no per-row work is needed.
  if (TopRow_ > LastTopRow()) {
    SetTopRow(LastTopRow());
  } else {
    // Only the rows that came or went, and only where they are in view.
    for (int row = std::min(rows, previous); row < std::max(rows, previous); ++row) {
      // Rows below the partly shown foot row are off screen.
      if (row >= TopRow_ + RowsInView() + 1) break;
      InvalidateRow(row);
    }
  }
}

void TGrid::ClearCells() {
  // The header cells are cleared too, but the row count is kept.
  for (auto& row : Rows_) std::fill(row.begin(), row.end(), TGridCell{});
  Invalidate();
}

TGridCell& TGrid::MutableCell(int col, int row) {
  // The cell is repainted later by the system, so invalidating before the caller's change is
  // enough.
  InvalidateCell(col, row);
  if (TipCell_ == TCellPlace{col, row}) ForgetTip();
  return Rows_.at(row).at(col);
}

void TGrid::SetCellText(int col, int row, const std::string& text) { MutableCell(col, row).Text = text; }

void TGrid::AddCheckBox(int col, int row) {
  TGridCell& cell = MutableCell(col, row);
  cell.HasCheckBox = true;
  cell.Ticked = false;
}

void TGrid::RemoveCheckBox(int col, int row) {
  TGridCell& cell = MutableCell(col, row);
  cell.HasCheckBox = false;
  cell.Ticked = false;
}

void TGrid::SetTicked(int col, int row, bool ticked) {
  TGridCell& cell = MutableCell(col, row);
  // A cell without a check box can't be ticked.
  cell.Ticked = cell.HasCheckBox && ticked;
}

void TGrid::SetCellFontName(int col, int row, const std::string& name) { MutableCell(col, row).FontName = name; }

void TGrid::SetCellFontColour(int col, int row, COLORREF colour) { MutableCell(col, row).FontColour = colour; }

void TGrid::SetCellFontStyle(int col, int row, unsigned style) { MutableCell(col, row).FontStyle = style; }

void TGrid::SetCellAlignment(int col, int row, TAlignment alignment) { MutableCell(col, row).Alignment = alignment; }

int TGrid::ColumnLeft(int col) const {
  // Example: widths 100,50 give ColumnLeft(2) = 150 + 2 = 152.
  return std::accumulate(ColumnWidths_.begin(), ColumnWidths_.begin() + col, 0) + col;
}

int TGrid::ContentWidth() const { return ColumnLeft(ColCount()); }

RECT TGrid::CellRect(int col, int row) const {
  const int left = ColumnLeft(col) - Left_;
  // The header stays at the top. Data rows count from TopRow_, so rows above it get a negative
  // top. Example: pitch 20, TopRow_ 5, row 7 gives a top of 20·3 = 60.
  const int top = row == 0 ? 0 : RowPitch() * (1 + row - TopRow_);
  return {left, top, left + ColumnWidths_[col], top + RowHeight_};
}

std::string TGrid::ShownText(int col, int row) const {
  const TCellPlace place{col, row};
  HDC dc = CreateCompatibleDC(nullptr);
  std::string shown;
  {
    TSelection font(dc, CellFont(place));
    // This uses the same font, area and format as painting, so the result equals what is drawn,
    // ellipsis included.
    shown = DrawnText(dc, Cell(col, row).Text, TextAreaIn(CellRect(col, row)), TextFormat(place));
  }
  DeleteDC(dc);
  return shown;
}

// The header band is left out, and the partly shown foot row is not counted. Example: height 205,
// pitch 20 gives 185/20 = 9.
int TGrid::RowsInView() const { return std::max(1, static_cast<int>(ClientSize().cy - RowPitch()) / RowPitch()); }

// This is the top row that leaves a full page in view. Example: 30 rows with 9 in view give 21,
// showing rows 21..29.
int TGrid::LastTopRow() const { return std::max(1, RowCount() - RowsInView()); }

void TGrid::InvalidateCell(int col, int row) {
  RECT area = CellRect(col, row);
  InflateRect(&area, 1, 1);  // the focus outline reaches the lines
  InvalidateInView(area);
}

void TGrid::InvalidateRow(int row) {
  // The header and rows that do not exist are ignored. The area spans every column, up to the
  // content's right edge.
  if (row <= 0 || row >= RowCount()) return;
  RECT area = CellRect(0, row);
  area.right = ContentWidth() - Left_;
  InflateRect(&area, 1, 1);
  InvalidateInView(area);
}

void TGrid::InvalidateInView(const RECT& area) {
  // Invalidating costs a call to the system even off screen (a round trip under Wine): cells
  // out of view, the common case while a long list grows, are left alone.
  const RECT client{0, 0, ClientSize().cx, ClientSize().cy};
  RECT visible;
  if (IntersectRect(&visible, &area, &client)) InvalidateRect(Handle(), &visible, FALSE);
}

void TGrid::UpdateScrollBars() {
  // Showing or hiding one bar changes the client area and so the other bar: the nested
  // WM_SIZE sets both again from the new size.
  SCROLLINFO vertical{sizeof vertical,
                      SIF_RANGE | SIF_PAGE | SIF_POS,
                      0,
                      std::max(0, RowCount() - 2),
                      static_cast<UINT>(RowsInView()),
                      TopRow_ - 1,
                      0};
  SetScrollBar(SB_VERT, vertical);
  SCROLLINFO horizontal{sizeof horizontal,
                        SIF_RANGE | SIF_PAGE | SIF_POS,
                        0,
                        ContentWidth() - 1,
                        static_cast<UINT>(ClientSize().cx),
                        Left_,
                        0};
  SetScrollBar(SB_HORZ, horizontal);
}

void TGrid::SetScrollBar(int bar, SCROLLINFO& info) {
  // Drawing a scroll bar is slow (tens of milliseconds under Wine), and a growing list changes
  // the range at every row while the thumb soon stops moving on screen: the bar is drawn again
  // only when its thumb moved or resized, or when it appeared or went.
  const LONG object = bar == SB_VERT ? OBJID_VSCROLL : OBJID_HSCROLL;
  SCROLLBARINFO before{sizeof before, {}, 0, 0, 0, 0, {}};
  GetScrollBarInfo(Handle(), object, &before);
  // The first set is made without redrawing. The before and after states decide whether a second,
  // redrawing set is needed.
  SetScrollInfo(Handle(), bar, &info, FALSE);
  SCROLLBARINFO after{sizeof after, {}, 0, 0, 0, 0, {}};
  GetScrollBarInfo(Handle(), object, &after);
  if (!EqualRect(&before.rcScrollBar, &after.rcScrollBar) || before.xyThumbTop != after.xyThumbTop ||
      before.xyThumbBottom != after.xyThumbBottom || before.rgstate[0] != after.rgstate[0])
    SetScrollInfo(Handle(), bar, &info, TRUE);
}

void TGrid::SetTopRow(int row) {
  // The row is clamped to 1..LastTopRow. Only the position is passed to the bar.
  row = std::clamp(row, 1, LastTopRow());
  if (row == TopRow_) return;
  TopRow_ = row;
  ForgetTip();
  SCROLLINFO position{sizeof position, SIF_POS, 0, 0, 0, TopRow_ - 1, 0};
  SetScrollBar(SB_VERT, position);
  Invalidate();
}

void TGrid::SetLeft(int left) {
  // Clamped to 0..(content width − client width), so the right edge of the content never scrolls
  // past the client's.
  left = std::clamp(left, 0, std::max(0, ContentWidth() - static_cast<int>(ClientSize().cx)));
  if (left == Left_) return;
  Left_ = left;
  ForgetTip();
  SCROLLINFO position{sizeof position, SIF_POS, 0, 0, 0, Left_, 0};
  SetScrollBar(SB_HORZ, position);
  Invalidate();
}

void TGrid::ScrollToRow(int row) {
  if (row < TopRow_) {
    SetTopRow(row);
  } else if (row >= TopRow_ + RowsInView()) {
    // The row becomes the last full row in view. Example: 9 in view, row 30 gives top 22.
    SetTopRow(row - RowsInView() + 1);
  }
}

void TGrid::SelectRow(int row) {
  // Both the old and the new focus rows are repainted.
  InvalidateRow(FocusRow_);
  FocusRow_ = std::clamp(row, 1, std::max(1, RowCount() - 1));
  InvalidateRow(FocusRow_);
}

void TGrid::SetFocusRow(int row) {
  SelectRow(row);
  ScrollToRow(FocusRow_);
}

void TGrid::ToggleCheckBox(int row) {
  if (row <= 0 || row >= RowCount()) return;
  for (int col = 0; col < ColCount(); ++col) {
    // Only the first box in the row, from the left, is toggled. A row without a box is left as it
    // is.
    if (Cell(col, row).HasCheckBox) return Toggle({col, row});
  }
}

void TGrid::Toggle(TCellPlace box) { SetTicked(box.Col, box.Row, !Cell(box.Col, box.Row).Ticked); }

std::optional<int> TGrid::DataRowAt(int y) const {
  // y is in client coordinates. Points below the last row also give nothing.
  if (y < RowPitch()) return std::nullopt;  // the header
  const int row = TopRow_ + (y - RowPitch()) / RowPitch();
  if (row >= RowCount()) return std::nullopt;
  return row;
}

std::optional<TGrid::TCellPlace> TGrid::CellAt(POINT at) const {
  // The header answers only inside its own height. Below it, DataRowAt decides.
  const std::optional<int> row = at.y < RowHeight_ ? std::optional<int>(0) : DataRowAt(at.y);
  if (!row) return std::nullopt;
  for (int col = 0; col < ColCount(); ++col) {
    const RECT cell = CellRect(col, *row);
    // PtInRect leaves out the right edge, so a point on a divider line belongs to no column.
    if (PtInRect(&cell, at)) return TCellPlace{col, *row};
  }
  return std::nullopt;
}

std::optional<TGrid::TCellPlace> TGrid::CheckBoxAt(POINT at) const {
  const std::optional<TCellPlace> cell = CellAt(at);
  if (!cell || cell->Row == 0 || !Cell(cell->Col, cell->Row).HasCheckBox) return std::nullopt;
  return cell;
}

std::optional<int> TGrid::DividerAt(POINT at) const {
  if (at.y < 0 || at.y >= RowPitch()) return std::nullopt;
  // From the right: a column narrowed to its least can still be widened from its right side.
  for (int col = ColCount() - 1; col >= 0; --col) {
    // This is the x of the column's right divider line, as PaintLines draws it.
    const int line = ColumnLeft(col + 1) - 1 - Left_;
    if (std::abs(at.x - line) <= kDividerReach) return col;
  }
  return std::nullopt;
}

void TGrid::OnVerticalScroll(int request) {
  switch (request) {
    case SB_LINEUP: return SetTopRow(TopRow_ - 1);
    case SB_LINEDOWN: return SetTopRow(TopRow_ + 1);
    case SB_PAGEUP: return SetTopRow(TopRow_ - RowsInView());
    case SB_PAGEDOWN: return SetTopRow(TopRow_ + RowsInView());
    case SB_TOP: return SetTopRow(1);
    case SB_BOTTOM: return SetTopRow(LastTopRow());
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(Handle(), SB_VERT, &info);
      // The tracked position is read because the bar's own position has not moved yet during a
      // drag. Adding 1 turns the bar position back into a row.
      return SetTopRow(info.nTrackPos + 1);
    }
    default: return;
  }
}

void TGrid::OnHorizontalScroll(int request) {
  const int page = ClientSize().cx;
  switch (request) {
    case SB_LINELEFT: return SetLeft(Left_ - kArrowPixels);
    case SB_LINERIGHT: return SetLeft(Left_ + kArrowPixels);
    case SB_PAGELEFT: return SetLeft(Left_ - page);
    case SB_PAGERIGHT: return SetLeft(Left_ + page);
    case SB_LEFT: return SetLeft(0);
    // SetLeft clamps the full width to the last position.
    case SB_RIGHT: return SetLeft(ContentWidth());
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(Handle(), SB_HORZ, &info);
      return SetLeft(info.nTrackPos);
    }
    default: return;
  }
}

void TGrid::OnWheel(int delta) {
  // Partial deltas from fine wheels add up until they make a notch. Example: −200 gives −1 notch,
  // by truncation toward zero, and keeps −80, scrolling 3 rows down.
  WheelRest_ += delta;
  const int notches = WheelRest_ / WHEEL_DELTA;
  WheelRest_ -= notches * WHEEL_DELTA;
  SetTopRow(TopRow_ - notches * kWheelRows);
}

void TGrid::OnKey(WPARAM key) {
  switch (key) {
    case VK_UP: return SetFocusRow(FocusRow_ - 1);
    case VK_DOWN: return SetFocusRow(FocusRow_ + 1);
    case VK_PRIOR: return SetFocusRow(FocusRow_ - RowsInView());
    case VK_NEXT: return SetFocusRow(FocusRow_ + RowsInView());
    case VK_HOME: return SetFocusRow(1);
    case VK_END: return SetFocusRow(RowCount() - 1);
    // Left and right scroll the view; they do not move a focus.
    case VK_LEFT: return SetLeft(Left_ - kArrowPixels);
    case VK_RIGHT: return SetLeft(Left_ + kArrowPixels);
    case VK_SPACE: return ToggleCheckBox(FocusRow_);
    default: return;
  }
}

void TGrid::OnPress(POINT at) {
  // A single press may both grip a divider and select a row.
  PressedCheckBox_ = CheckBoxAt(at);
  if (const std::optional<int> col = DividerAt(at)) Drag_ = TColumnDrag{*col, at.x, ColumnWidths_[*col]};
  if (const std::optional<int> row = DataRowAt(at.y)) {
    SelectRow(*row);
    // Scrolling the selected row into view waits until the press ends.
    PressPending_ = true;
  }
}

void TGrid::OnMove(POINT at) {
  // The width follows the mouse's offset from where the drag started, not its last move.
  if (Drag_) SetColumnWidth(Drag_->Col, Drag_->StartWidth + at.x - Drag_->StartX);
  TrackTip(at);
}

void TGrid::OnClick(std::optional<TCellPlace> released) {
  // The box is toggled only when it was released on the same box it was pressed on, and only when
  // Click_ counts the press as a click.
  if (PressedCheckBox_ && released == PressedCheckBox_) Toggle(*PressedCheckBox_);
}

void TGrid::EndPress() {
  Drag_.reset();
  if (!PressPending_) return;
  PressPending_ = false;
  ScrollToRow(FocusRow_);
}

bool TGrid::OnSetCursor() {
  POINT at;
  // WM_SETCURSOR carries no point, so the cursor position is read and made client-relative. A
  // false return leaves the default cursor.
  GetCursorPos(&at);
  ScreenToClient(Handle(), &at);
  if (!Drag_ && !DividerAt(at)) return false;
  SetCursor(SystemCursor(IDC_SIZEWE));
  return true;
}

void TGrid::TrackTip(POINT at) {
  std::optional<TCellPlace> cell = CellAt(at);
  // A tip is shown only for text that is cut. Its area is the cell clipped to the client.
  if (cell && ShownText(cell->Col, cell->Row) == Cell(cell->Col, cell->Row).Text) cell.reset();
  if (cell == TipCell_) return;
  ForgetTip();
  if (!cell) return;
  TipCell_ = cell;
  const RECT area = CellRect(cell->Col, cell->Row), client{0, 0, ClientSize().cx, ClientSize().cy};
  RECT visible;
  IntersectRect(&visible, &area, &client);
  SetTipArea(visible);
}

void TGrid::ForgetTip() {
  if (!TipCell_) return;
  TipCell_.reset();
  // TTM_POP hides a tip already showing, and the empty area keeps it from coming back.
  SendMessageW(Tooltip_, TTM_POP, 0, 0);
  SetTipArea({});
}

TTTOOLINFOW TGrid::TipTool() const {
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = Handle();
  // The window and the id together name the one tool in each tooltip message.
  tool.uId = kTipTool;
  return tool;
}

void TGrid::SetTipArea(const RECT& area) {
  TTTOOLINFOW tool = TipTool();
  tool.rect = area;
  SendMessageW(Tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TGrid::RelayToTip(UINT message, WPARAM wParam, LPARAM lParam) {
  MSG relayed{Handle(), message, wParam, lParam, 0, {}};
  SendMessageW(Tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

LRESULT TGrid::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != Tooltip_ || header.code != TTN_GETDISPINFOW || !TipCell_) return 0;
  // The whole text, however long: the tooltip's own buffer holds only 80 characters.
  TipText_ = QrxPlatform::Wide(Cell(TipCell_->Col, TipCell_->Row).Text);
  // The header is the start of an NMTTDISPINFOW. TipText_ is a member, so the text outlives this
  // call while the tooltip reads it.
  auto& info = const_cast<NMTTDISPINFOW&>(reinterpret_cast<const NMTTDISPINFOW&>(header));
  info.lpszText = TipText_.data();
  return 0;
}

void TGrid::Paint(HDC dc) {
  // Everything is drawn into the buffer, then shown whole when the buffer is destroyed at the end
  // of this method.
  TPaintBuffer buffer(dc, ClientSize());
  HDC out = buffer.Dc();
  RECT client{0, 0, ClientSize().cx, ClientSize().cy};
  FillSolid(out, client, kCellColour);
  SetBkMode(out, TRANSPARENT);
  // The row partly shown at the foot is drawn too.
  const int lastRow = std::min(RowCount() - 1, TopRow_ + RowsInView());
  for (int row = TopRow_; row <= lastRow; ++row)
    for (int col = 0; col < ColCount(); ++col) PaintCell(out, {col, row}, CellRect(col, row));
  // The header is painted after the data rows, then the lines over all the cells, and last the
  // focus outline.
  for (int col = 0; col < ColCount(); ++col) PaintCell(out, {col, 0}, CellRect(col, 0));
  PaintLines(out, lastRow);
  // The focus row is outlined only while the grid has focus and the row is drawn.
  if (GetFocus() == Handle() && FocusRow_ >= TopRow_ && FocusRow_ <= lastRow) {
    RECT focus = CellRect(0, FocusRow_);
    focus.right = ContentWidth() - Left_ - 1;
    DrawFocusRect(out, &focus);
  }
}

void TGrid::PaintCell(HDC dc, TCellPlace place, const RECT& area) const {
  const TGridCell& cell = Cell(place.Col, place.Row);
  FillSolid(dc, area, place.Row == 0 ? HeaderColour_ : kCellColour);
  if (cell.HasCheckBox) {
    RECT box = CheckBoxIn(area);
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (cell.Ticked ? DFCS_CHECKED : 0));
  }
  // A check box is drawn even without text.
  if (cell.Text.empty()) return;
  TSelection font(dc, CellFont(place));
  SetTextColor(dc, cell.FontColour);
  RECT text = TextAreaIn(area);
  PaintText(dc, cell.Text, text, TextFormat(place));
}

UINT TGrid::TextFormat(TCellPlace place) const {
  const TGridCell& cell = Cell(place.Col, place.Row);
  // Path ellipsis is used only in a path column and only for text with a backslash. All other text
  // is cut at its end.
  const bool path = Ellipsis_[place.Col] == TEllipsis::Path && cell.Text.find('\\') != std::string::npos;
  return DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | AlignmentFormat(cell.Alignment) |
         (path ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS);
}

HFONT TGrid::CellFont(TCellPlace place) const {
  const TGridCell& cell = Cell(place.Col, place.Row);
  // Header cells are always bold, on top of their own style. An empty font name falls back to the
  // default face.
  const unsigned style = cell.FontStyle | (place.Row == 0 ? unsigned{kFontBold} : 0u);
  return GetFont(cell.FontName.empty() ? "Tahoma" : cell.FontName, 8, style);
}

void TGrid::PaintLines(HDC dc, int lastRow) const {
  TPen pen(CreatePen(PS_SOLID, 1, kLineColour));
  TSelection selection(dc, pen.get());
  const int right = ContentWidth() - Left_;
  // Example: pitch 20, TopRow_ 5, lastRow 14 give bottom 220, which covers the header plus 10
  // rows.
  const int bottom = RowPitch() * (2 + lastRow - TopRow_);
  for (int y = RowPitch() - 1; y < bottom; y += RowPitch()) {
    MoveToEx(dc, -Left_, y, nullptr);
    LineTo(dc, right, y);
  }
  for (int col = 1; col <= ColCount(); ++col) {
    const int x = ColumnLeft(col) - 1 - Left_;
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, bottom);
  }
}

std::string TGrid::RowsAnswer() const {
  std::string text;
  const auto field = [&text](const std::string& value) {
    text += value;
    text += kGridFieldEnd;
  };
  for (int row = 1; row < RowCount(); ++row) {
    const TGridCell& box = Cell(0, row);
    // Only column 0's box is reported: 0 means none, 1 unticked, 2 ticked.
    field(!box.HasCheckBox ? "0" : box.Ticked ? "2" : "1");
    // The box centre is given only for fully shown rows, in client coordinates.
    const bool inView = row >= TopRow_ && row < TopRow_ + RowsInView();
    const RECT check = CheckBoxIn(CellRect(0, row));
    field(inView ? std::to_string((check.left + check.right) / 2) + "," + std::to_string((check.top + check.bottom) / 2)
                 : "");
    for (const TGridCell& cell : Rows_[row]) {
      field(cell.Text);
      field(cell.FontName);
      field(std::to_string(cell.FontColour));
      field(std::to_string(cell.FontStyle));
      field(std::string(1, AlignmentCode(cell.Alignment)));
    }
    text += kGridRecordEnd;
  }
  return text;
}

std::string TGrid::ColumnsAnswer() const {
  std::string text;
  for (int col = 0; col < ColCount(); ++col) {
    const RECT cell = CellRect(col, 0);
    // The edges are in client coordinates, so they are negative once scrolled past.
    text += std::to_string(cell.left) + "," + std::to_string(cell.right) + kGridFieldEnd;
  }
  return text + kGridRecordEnd;
}

LRESULT TGrid::AnswerReader(HWND reader, LPARAM request) {
  // A return of 0 means failure: the reader window is gone or the send failed. Otherwise the
  // answer is the count of columns or rows.
  if (!IsWindow(reader)) return 0;
  std::string text = request == kGridReadColumns ? ColumnsAnswer() : RowsAnswer();
  COPYDATASTRUCT data{kGridReadTag, static_cast<DWORD>(text.size()), text.data()};
  DWORD_PTR ignored = 0;
  // Not SMTO_ABORTIFHUNG: the reader waits inside its own send, so it answers, yet the system
  // may count it as hung when it had not looked at its queue for a few seconds before.
  if (!SendMessageTimeoutW(reader, WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()), reinterpret_cast<LPARAM>(&data),
                           SMTO_NORMAL, 5000, &ignored))
    return 0;
  return request == kGridReadColumns ? ColCount() : RowCount();
}

LRESULT TGrid::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // The registered number is not a constant, so it is checked before the switch.
  if (message == ReadMessage()) return AnswerReader(reinterpret_cast<HWND>(wParam), lParam);
  // The moves and the buttons, which a tooltip follows (the wheel it does not).
  if (message >= WM_MOUSEFIRST && message <= WM_MBUTTONDBLCLK) RelayToTip(message, wParam, lParam);
  switch (message) {
    // A new size re-fits the columns, resets both bars and re-clamps both scroll offsets.
    case WM_SIZE:
      FitColumns();
      UpdateScrollBars();
      SetTopRow(TopRow_);
      SetLeft(Left_);
      return 0;
    case WM_VSCROLL: OnVerticalScroll(LOWORD(wParam)); return 0;
    case WM_HSCROLL: OnHorizontalScroll(LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: OnWheel(GET_WHEEL_DELTA_WPARAM(wParam)); return 0;
    case WM_LBUTTONDOWN:
      // Taking focus on a press lets the keys reach OnKey.
      SetFocus(Handle());
      Click_.Follow(Handle(), message, lParam);
      OnPress(PointOf(lParam));
      return 0;
    case WM_MOUSEMOVE: OnMove(PointOf(lParam)); return 0;
    case WM_LBUTTONUP: {
      // A drag ends where the button came up, whether or not a move told that place first.
      if (Drag_) OnMove(PointOf(lParam));
      // Looked for before the mouse is let go: letting it go ends the press, which may scroll.
      const std::optional<TCellPlace> released = CheckBoxAt(PointOf(lParam));
      if (Click_.Follow(Handle(), message, lParam)) OnClick(released);
      EndPress();
      return 0;
    }
    case WM_CAPTURECHANGED:
      Click_.Follow(Handle(), message, lParam);
      // Losing the capture to another window ends the press without a click, dropping any drag and
      // the pending scroll.
      if (reinterpret_cast<HWND>(lParam) != Handle()) EndPress();
      return 0;
    case WM_SETCURSOR:
      // Only the client area gets the sizing cursor.
      if (LOWORD(lParam) == HTCLIENT && OnSetCursor()) return TRUE;
      return TPaintedWindow::HandleMessage(message, wParam, lParam);
    case WM_NOTIFY: return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_KEYDOWN: OnKey(wParam); return 0;
    // The arrows and other keys come here as WM_KEYDOWN instead of being used for dialog
    // navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    // The focus outline depends on focus, so its row is repainted on both.
    case WM_KILLFOCUS: InvalidateRow(FocusRow_); return 0;
    default: return TPaintedWindow::HandleMessage(message, wParam, lParam);
  }
}
