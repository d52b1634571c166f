// CBusyProgressCtrl: a row of blocks that shows either that something is
// busy (one block, or a part of one, moving along the row) or how far a
// piece of work has got (blocks filled up to the position). It is driven by
// its messages (kBpm*, below), like the host's common controls, and paints
// into an off-screen bitmap through the toolkit's drawing context before
// copying it to the screen, so it never shows half a frame.
//
// Animation runs on a user-interface timer of the control's own at its
// interval: no second thread touches the control. kBpmStart and kBpmStop
// start and stop it; destroying the control stops it.
//
// Sizes that would divide by zero or draw negative blocks (no blocks, a
// range with high equal to low, no sub-steps, gaps wider than the control)
// draw an empty control: only its background. UI thread only.
#pragma once

#include <cstdint>

#include "console/framework/bool.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/colour.h"
#include "platform/ui/drawing.h"

class CDialog;

// The control's messages; wParam as each line says, lParam 0 unless it
// says otherwise.
namespace bpm {
using platform::ui::kWmUser;
using platform::ui::MessageId;
inline constexpr MessageId kSetNumBlocks = kWmUser + 1;     // wParam: block count
inline constexpr MessageId kSetPosition = kWmUser + 2;      // wParam: position
inline constexpr MessageId kSetGap = kWmUser + 3;           // wParam: pixels between blocks
inline constexpr MessageId kSetInterval = kWmUser + 4;      // wParam: ms between animation steps
inline constexpr MessageId kSetRange = kWmUser + 5;         // wParam: low, lParam: high
inline constexpr MessageId kSetMode = kWmUser + 6;          // wParam: kModeBusy or kModeProgress
inline constexpr MessageId kStart = kWmUser + 7;            // start the animation
inline constexpr MessageId kStop = kWmUser + 8;             // stop the animation
inline constexpr MessageId kStep = kWmUser + 9;             // one step
inline constexpr MessageId kSetBusyStyle = kWmUser + 10;    // wParam: kStyle*
inline constexpr MessageId kSetGranularity = kWmUser + 11;  // wParam: kWholeBlocks or kSubSteps
inline constexpr MessageId kSetSubSteps = kWmUser + 12;     // wParam: sub-steps per block
inline constexpr MessageId kSetBkColour = kWmUser + 13;     // wParam: colour
inline constexpr MessageId kSetEmptyColour = kWmUser + 14;
inline constexpr MessageId kSetEmptyBorder = kWmUser + 15;
inline constexpr MessageId kSetFilledColour = kWmUser + 16;
inline constexpr MessageId kSetFilledBorder = kWmUser + 17;
inline constexpr MessageId kRecalcLayout = kWmUser + 18;
inline constexpr MessageId kReset = kWmUser + 19;           // direction and position back to the start
inline constexpr MessageId kFollowSysColour = kWmUser + 20; // wParam: BOOL

inline constexpr int kModeBusy = 1;
inline constexpr int kModeProgress = 2;
inline constexpr int kStyleBounce = 1;
inline constexpr int kStyleWrapForwards = 2;
inline constexpr int kStyleWrapBackwards = 4;
inline constexpr int kWholeBlocks = 1;
inline constexpr int kSubSteps = 2;
}  // namespace bpm

class CBusyProgressCtrl : public platform::ui::StaticText {
 public:
  // The default colours.
  static constexpr platform::ui::Colour kEmptyColour = platform::ui::Rgb(160, 190, 220);
  static constexpr platform::ui::Colour kFilledColour = platform::ui::Rgb(190, 220, 255);
  static constexpr platform::ui::Colour kBorderColour = platform::ui::Rgb(50, 90, 135);

  explicit CBusyProgressCtrl(int blocks = 20, int position = 0);
  ~CBusyProgressCtrl() override;

  // Creates the control in `parent` at `rect` (pixels).
  bool Create(platform::ui::Window& parent, const platform::ui::Rect& rect);
  // Takes the place of control `id` of `parent` (made from the dialog's
  // template): the placeholder is hidden and this control created at its
  // rectangle.
  BOOL SubclassDlgItem(int id, CDialog* parent);

  platform::ui::LResult WindowProc(platform::ui::Message& message) override;
  void DestroyWindow() override;

  int block_count() const { return blocks_; }
  int position() const { return position_; }
  int direction() const { return direction_; }
  int mode() const { return mode_; }
  int low() const { return low_; }
  int high() const { return high_; }
  std::uint32_t interval() const { return interval_; }
  bool animating() const { return animating_; }
  platform::ui::Colour background() const { return background_; }
  // The block rectangles of the current layout, for tests and subclasses;
  // block i at index i. Empty when the sizes make no blocks.
  platform::ui::Rect BlockRect(int index) const;

 protected:
  void OnPaint(platform::ui::DrawingContext& dc) override;
  virtual void EraseBackground(platform::ui::DrawingContext& dc, const platform::ui::Rect& rect);
  virtual void DrawEmptyBlock(platform::ui::DrawingContext& dc, const platform::ui::Rect& rect);
  virtual void DrawFilledBlock(platform::ui::DrawingContext& dc, const platform::ui::Rect& rect);
  virtual void DrawPartialBlock(platform::ui::DrawingContext& dc, const platform::ui::Rect& rect, int filled_width);

 private:
  void RecalcLayout();
  // The last position of the moving block (or sub-step) in busy mode.
  int LastBusyPosition() const;
  void Step();
  void StartAnimation();
  void StopAnimation();
  void ResetDirectionAndPosition();
  // True when the sizes make blocks that can be drawn.
  bool Drawable() const;

  int blocks_;
  int direction_ = 1;
  int position_;
  platform::ui::Rect client_;
  double block_width_ = 0;
  double block_height_ = 0;
  int gap_ = 1;
  bool animating_ = false;
  std::uint32_t interval_ = 100;
  int low_ = 0;
  int high_ = 100;
  int mode_ = bpm::kModeBusy;
  int busy_style_ = bpm::kStyleWrapForwards;
  int granularity_ = bpm::kWholeBlocks;
  int sub_steps_per_block_ = 5;
  int sub_steps_;
  platform::ui::Colour background_;
  platform::ui::Colour empty_ = kEmptyColour;
  platform::ui::Colour empty_border_ = kBorderColour;
  platform::ui::Colour filled_ = kFilledColour;
  platform::ui::Colour filled_border_ = kBorderColour;
  bool follow_sys_colour_ = true;
  // Made at the first paint and at the first paint after a new size.
  platform::ui::Bitmap off_screen_;
};
