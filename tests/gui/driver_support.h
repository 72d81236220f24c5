#pragma once
// What the drivers of the real Quorvex.exe share: checks that print one line each, waiting,
// finding windows of another process by caption and text, pressing buttons, capturing.
// Texts are UTF-8 here, as in the program; they are read from the windows through the W
// functions.
#include <windows.h>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

inline constexpr char kMainCaption[] = "Quorvex v1.5.0";

// The driver's own command line, the program's name first, in UTF-8: read from the wide command
// line, since the runtime's argv went through the ANSI code page, where a path's letters outside
// it are lost.
std::vector<std::string> DriverArguments();
inline constexpr char kNoticeCaption[] = "Mise à jour";

// Prints "ok - what" or "not ok - what"; counts the failures.
class TChecks {
 public:
  void Expect(bool passed, const std::string& what);
  // The closing line, and the exit code: 1 when a check failed.
  int Finish();

 private:
  int Passed_ = 0, Failed_ = 0;
};

// Times given to the waits below are the host's. A slower machine names its slowness in the
// environment, QRX_TEST_TIMEOUT_SCALE (the emulated one sets it, as it does for CTest's
// timeouts): every bound and pause then stretches by that factor. Scaled() gives a time so
// stretched, for a driver's own measures.
DWORD Scaled(DWORD ms);
// Waits until `condition` holds, at most the (scaled) timeout; whether it came.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs);
// Lets time pass, for checks that something does not happen meanwhile.
void Pause(DWORD ms);
std::string TextOf(HWND window);
std::string ClassOf(HWND window);
std::vector<HWND> Descendants(HWND parent);
// The descendants of `parent` whose text is `text`, in creation order.
std::vector<HWND> ByText(HWND parent, const std::string& text);
HWND Find(HWND parent, const std::string& text);
// Find, waiting (bounded) for the descendant to be there and to answer: a window just shown may
// not yet.
HWND WaitForChild(HWND parent, const std::string& text, DWORD timeoutMs);
// The descendant of `main` placed at (left, top) in its parent's client area, of that size: a
// control known by its place, such as a status line whose text changes.
HWND ChildAt(HWND main, int left, int top, int width, int height);
// The status lines of the results page: the antivirus one and the antispyware one.
inline HWND VirusStatusLine(HWND main) { return ChildAt(main, 48, 53, 540, 14); }
inline HWND SpywareStatusLine(HWND main) { return ChildAt(main, 48, 171, 540, 14); }
// A top-level window by class name and caption, either of which may be nullptr (any).
HWND FindTopWindow(const char* className, const char* caption);
// Waits for such a window to be shown and to answer messages; nullptr when none did in time.
HWND WaitForTopWindow(const char* className, const char* caption, DWORD timeoutMs);
void Press(HWND button);
void ClickLink(HWND link);
// The text of a message box: its static control that has text, once it has (a box is seen
// before it is filled on a slow machine); "" when none has within a bounded wait.
std::string MessageBoxText(HWND box);
// Presses a box's "OK" once it is there; whether the box then went.
bool CloseBox(HWND box);
// What a window shows now, for a failure's report: every descendant that has text, with its
// class and whether it is visible and enabled, then the program's top-level boxes; "# "-prefixed
// lines on stdout.
void DescribeState(HWND main);
// A Unix path as Wine sees it (Z: is /); a Windows path as it is.
std::string ToWindowsPath(std::string path);
// Writes what the screen shows of `window` (frame included) as a 24-bit BMP.
bool Capture(HWND window, const std::string& file);

// Real input on the X display through xdotool (run from Wine with start /unix): the mouse moves
// to the screen point (the virtual desktop sits at the screen's top-left) and clicks, or turns
// the wheel by `notches` (positive: towards the user, scrolling down). False when xdotool did
// not run.
bool RealClick(POINT at);
bool RealWheel(POINT at, int notches);
// The mouse moved to a screen point and left there; the left button pressed at one point,
// dragged through the middle and released at another.
bool RealMove(POINT at);
bool RealDrag(POINT from, POINT to);
// Two clicks `gapMs` apart, as a double click.
bool RealDoubleClick(POINT at, int gapMs);
// Keys pressed and released in turn on whatever window has the keyboard (xdotool's key names,
// space separated: "Tab Tab Return"), with the pointer resting at `over` so that the display
// gives the keys to the Wine desktop.
bool RealKeys(POINT over, const std::string& keys);
// The screen point at the centre of a window.
POINT CentreOf(HWND window);
// The window that has the keyboard focus in the thread of `window` (another process's).
HWND FocusIn(HWND window);

// A ZIP archive of stored members, each a name and its content (PKWARE's application note,
// sections 4.3.7 to 4.3.16).
struct TStoredMember {
  std::string Name;
  std::string Content;
};
std::string StoredZip(const std::vector<TStoredMember>& members);
// The names of the scan's scratch folders ("TN...") now in the folder for temporary files.
std::set<std::string> ScratchFolders();
// Those of them, not in `earlier`, that no running scan holds (their marker file is free): what
// a scan left behind. Other programs' scans may come and go meanwhile; theirs are held.
std::set<std::string> AbandonedScratchFolders(const std::set<std::string>& earlier);

// One data row of the results grid as another process reads it (widgets/GridProtocol.h).
enum class TGridCheck { None, Unticked, Ticked };
struct TGridCellLook {
  std::string Text;
  std::string FontName;  // "" for the grid's own font
  COLORREF Colour = 0;
  unsigned Style = 0;  // TFontStyle bits
  char Alignment = 'L';
};
struct TGridRow {
  TGridCheck Check = TGridCheck::None;
  // The checkbox's centre on the screen, when the row is in view.
  std::optional<POINT> CheckBoxOnScreen;
  std::array<TGridCellLook, 4> Cells;
  // The look of a removed threat: the object struck out (and nothing else), "SUPPRIME" in
  // red Arial, no checkbox.
  bool LooksRemoved() const;
};
// The results grid among the descendants of the main window.
HWND FindGrid(HWND main);
// Every data row of the grid (empty ones included); empty when the grid did not answer.
std::vector<TGridRow> ReadGrid(HWND grid);
// Where each column of the grid lies across the screen now, right excluded; empty when the grid
// did not answer.
struct TGridColumn {
  int Left = 0, Right = 0;
};
std::vector<TGridColumn> ReadGridColumns(HWND grid);

// Quorvex.exe started from a path, with the process's handles.
class TProgram {
 public:
  // `arguments` follow the quoted path of the program on its command line.
  explicit TProgram(const std::string& exe, const std::string& arguments = "");
  ~TProgram();
  bool Started() const { return Started_; }
  // Waits for the program to end; false when it is still running after `timeoutMs`.
  bool WaitForExit(DWORD timeoutMs);
  DWORD ExitCode() const;

 private:
  PROCESS_INFORMATION Process_{};
  bool Started_ = false;
};
