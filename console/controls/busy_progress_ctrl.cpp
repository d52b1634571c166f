/*
 * Paints a row of blocks from a position, with WindowProc as the entry for settings, commands and
 * timer ticks. Messages that change the geometry run RecalcLayout, whose sizes BlockRect and
 * Drawable then read. In busy mode Step moves position_ at each tick; in progress mode the
 * position comes from kSetPosition and Step only repaints. Block counts, gaps and positions are
 * stored as they arrive, so Drawable, Step and OnPaint keep bad values out of divisions and off
 * the row.
 */
#include "console/controls/busy_progress_ctrl.h"

#include <algorithm>
#include <cmath>

#include "console/framework/dialog.h"
#include "platform/ui/desktop.h"
#include "platform/ui/timers.h"

namespace {

namespace ui = platform::ui;

constexpr std::uintptr_t kAnimationTimer = 1;

}  // namespace

// The 5 matches the initial sub_steps_per_block_, so 20 blocks start with 100 sub-steps.
// RecalcLayout works out the same product later.
CBusyProgressCtrl::CBusyProgressCtrl(int blocks, int position)
    : StaticText(0), blocks_(blocks), position_(position), sub_steps_(blocks * 5),
      background_(ui::ButtonFaceColour()) {}

CBusyProgressCtrl::~CBusyProgressCtrl() { StopAnimation(); }

bool CBusyProgressCtrl::Create(ui::Window& parent, const ui::Rect& rect) {
  if (!Control::Create(parent, rect, ui::kStyleOwnerDraw)) return false;
  // The system colour may have changed since the constructor read it.
  if (follow_sys_colour_) background_ = ui::ButtonFaceColour();
  RecalcLayout();
  return true;
}

BOOL CBusyProgressCtrl::SubclassDlgItem(int id, CDialog* parent) {
  ui::Control* placeholder = parent != nullptr ? parent->GetDlgItem(id) : nullptr;
  if (placeholder == nullptr) return FALSE;
  placeholder->Show(false);
  return Create(*parent, placeholder->rect()) ? TRUE : FALSE;
}

void CBusyProgressCtrl::DestroyWindow() {
  // Has to come before the base call, because the timer is killed through the window handle and
  // StopAnimation skips that once the window is gone.
  StopAnimation();
  off_screen_ = ui::Bitmap();
  StaticText::DestroyWindow();
}

// Guards the divisions in OnPaint: progress mode divides by high_ minus low_, and busy mode with
// sub-steps divides by sub_steps_. When this is false only the background is painted.
bool CBusyProgressCtrl::Drawable() const {
  if (blocks_ < 1 || block_width_ < 1 || block_height_ < 1) return false;
  if (mode_ == bpm::kModeProgress) return high_ != low_;
  return granularity_ != bpm::kSubSteps || sub_steps_ >= 1;
}

void CBusyProgressCtrl::RecalcLayout() {
  client_ = ui::Rect{0, 0, rect().width(), rect().height()};
  sub_steps_ = blocks_ * sub_steps_per_block_;
  // Avoids dividing by zero below; the zero sizes also make Drawable false.
  if (blocks_ < 1) {
    block_width_ = block_height_ = 0;
    return;
  }
  // Each block gives up one gap. A width of 210 with 20 blocks and a gap of 1 gives (210 - 20) /
  // 20 = 9.5 pixels per block.
  block_width_ = (static_cast<double>(client_.width()) - static_cast<double>(blocks_) * gap_) / blocks_;
  block_height_ = client_.height();
}

ui::Rect CBusyProgressCtrl::BlockRect(int index) const {
  if (!Drawable() || index < 0 || index >= blocks_) return {};
  // Half a gap lies before the first block and half after the last. Edges are rounded from the
  // exact value, so errors do not add up along the row: with blocks of 9.5 and a gap of 1, block 0
  // spans 1 to 10 and block 1 spans 11 to 21.
  const double left = gap_ / 2.0 + index * (block_width_ + gap_);
  return ui::Rect{static_cast<int>(std::lround(left)), 0, static_cast<int>(std::lround(left + block_width_)),
                  static_cast<int>(block_height_)};
}

int CBusyProgressCtrl::LastBusyPosition() const {
  // For 20 blocks of 5 sub-steps this is 99 in sub-steps and 19 in whole blocks. With no positions
  // it is negative, which Step checks for.
  return (granularity_ == bpm::kSubSteps ? sub_steps_ : blocks_) - 1;
}

void CBusyProgressCtrl::Step() {
  if (mode_ == bpm::kModeBusy) {
    const int last = LastBusyPosition();
    if (last < 0) return;
    // A message may have set a position outside the row, or lowered the block count below it.
    position_ = std::clamp(position_, 0, last);
    if (busy_style_ == bpm::kStyleBounce) {
      // The turn is made before the move, so an end is shown for one step only: at 19 of 0 to 19
      // the direction flips and the block goes to 18.
      if (position_ + direction_ > last || position_ + direction_ < 0) direction_ = -direction_;
      // With a single position either direction leads off the row, so the block stays put.
      if (last > 0) position_ += direction_;
    } else {
      position_ += direction_;
      // Leaving one end enters at the other: with a last position of 19, 20 becomes 0 and -1
      // becomes 19.
      if (position_ > last) position_ = 0;
      if (position_ < 0) position_ = last;
    }
  }
  Invalidate();
}

// Needs the window, so a start before Create has no effect. kSetInterval calls this again under
// the same timer id to put the new interval into force.
void CBusyProgressCtrl::StartAnimation() {
  if (!exists()) return;
  animating_ = ui::SetTimer(hwnd(), kAnimationTimer, interval_);
}

void CBusyProgressCtrl::StopAnimation() {
  if (animating_ && exists()) ui::KillTimer(hwnd(), kAnimationTimer);
  animating_ = false;
}

void CBusyProgressCtrl::ResetDirectionAndPosition() {
  direction_ = busy_style_ == bpm::kStyleWrapBackwards ? -1 : 1;
  // Also the start for the backwards style, whose first step then wraps to the last position.
  position_ = 0;
}

ui::LResult CBusyProgressCtrl::WindowProc(ui::Message& message) {
  const int value = static_cast<int>(message.wparam);
  const auto colour = static_cast<ui::Colour>(message.wparam);
  switch (message.id) {
    case bpm::kSetNumBlocks:
      blocks_ = value;
      RecalcLayout();
      Invalidate();
      return 0;
    case bpm::kSetPosition:
      position_ = value;
      Invalidate();
      return 0;
    case bpm::kSetGap:
      gap_ = value;
      RecalcLayout();
      Invalidate();
      return 0;
    case bpm::kSetInterval:
      interval_ = static_cast<std::uint32_t>(message.wparam);
      if (animating_) StartAnimation();
      return 0;
    case bpm::kSetRange:
      low_ = value;
      high_ = static_cast<int>(message.lparam);
      return 0;
    case bpm::kSetMode:
      // The animation stops even if the mode is unknown or unchanged, so kStart has to be sent
      // again afterwards.
      StopAnimation();
      // Only the two modes there are: any other value would leave the
      // control drawing nothing it knows.
      if (value == bpm::kModeBusy || value == bpm::kModeProgress) {
        mode_ = value;
        if (mode_ == bpm::kModeProgress) direction_ = 1;
      }
      Invalidate();
      return 0;
    case bpm::kStart:
      StartAnimation();
      return 0;
    case bpm::kStop:
      StopAnimation();
      return 0;
    case bpm::kStep:
      Step();
      return 0;
    case bpm::kSetBusyStyle:
      busy_style_ = value;
      // The style is stored in either mode, but the direction follows it only in busy mode. Bounce
      // keeps the current direction, since it turns by itself at the ends.
      if (mode_ == bpm::kModeBusy) {
        if (value == bpm::kStyleWrapForwards) direction_ = 1;
        if (value == bpm::kStyleWrapBackwards) direction_ = -1;
      }
      return 0;
    case bpm::kSetGranularity:
      if (mode_ == bpm::kModeBusy && (value == bpm::kWholeBlocks || value == bpm::kSubSteps)) {
        granularity_ = value;
        // Positions count blocks in one granularity and sub-steps in the other, so the old number
        // would mean a different place.
        ResetDirectionAndPosition();
      }
      return 0;
    case bpm::kSetSubSteps:
      sub_steps_per_block_ = value;
      if (mode_ == bpm::kModeBusy && granularity_ == bpm::kSubSteps) sub_steps_ = blocks_ * sub_steps_per_block_;
      return 0;
    case bpm::kSetBkColour:
      background_ = colour;
      Invalidate();
      return 0;
    case bpm::kSetEmptyColour:
      empty_ = colour;
      Invalidate();
      return 0;
    case bpm::kSetEmptyBorder:
      empty_border_ = colour;
      Invalidate();
      return 0;
    case bpm::kSetFilledColour:
      filled_ = colour;
      Invalidate();
      return 0;
    case bpm::kSetFilledBorder:
      filled_border_ = colour;
      Invalidate();
      return 0;
    case bpm::kRecalcLayout:
      RecalcLayout();
      return 0;
    case bpm::kReset:
      ResetDirectionAndPosition();
      return 0;
    case bpm::kFollowSysColour:
      follow_sys_colour_ = message.wparam != 0;
      if (follow_sys_colour_) background_ = ui::ButtonFaceColour();
      Invalidate();
      return 0;
    case ui::kWmSysColorChange:
      if (follow_sys_colour_) {
        background_ = ui::ButtonFaceColour();
        Invalidate();
      }
      return 0;
    case ui::kWmTimer:
      // Ticks of other timers on this window are ignored.
      if (message.wparam == kAnimationTimer) Step();
      return 0;
    default:
      return StaticText::WindowProc(message);
  }
}

void CBusyProgressCtrl::OnPaint(ui::DrawingContext& dc) {
  // A new size: a new layout and a new off-screen bitmap.
  if (rect().width() != client_.width() || rect().height() != client_.height()) {
    RecalcLayout();
    off_screen_ = ui::Bitmap();
  }
  if (client_.width() <= 0 || client_.height() <= 0) return;
  if (off_screen_.empty()) off_screen_ = ui::Bitmap(client_.width(), client_.height());
  {
    // The inner scope ends this context before the finished bitmap is copied to the screen.
    ui::DrawingContext memory(off_screen_);
    EraseBackground(memory, client_);
    if (Drawable()) {
      if (mode_ == bpm::kModeBusy && granularity_ == bpm::kWholeBlocks) {
        for (int i = 0; i < blocks_; ++i) {
          if (i == position_) {
            DrawFilledBlock(memory, BlockRect(i));
          } else {
            DrawEmptyBlock(memory, BlockRect(i));
          }
        }
      } else {
        const double steps = mode_ == bpm::kModeBusy ? sub_steps_ : static_cast<double>(high_) - low_;
        // Converts the position to a number of blocks. In busy mode, sub-step 7 of 100 over 20
        // blocks gives 1.4: one full block, then one filled to 0.4, and the rest empty. The clamp
        // keeps positions beyond either end within the row.
        const double filled = std::clamp(position_ / steps * blocks_, 0.0, static_cast<double>(blocks_));
        const int whole = static_cast<int>(filled);
        const double fraction = filled - whole;
        for (int i = 0; i < blocks_; ++i) {
          const ui::Rect block = BlockRect(i);
          if (i < whole) {
            DrawFilledBlock(memory, block);
          } else if (i == whole && fraction > 0) {
            // Truncated to whole pixels: 0.4 of a 9 pixel block is 3.
            DrawPartialBlock(memory, block, static_cast<int>(fraction * block.width()));
          } else {
            DrawEmptyBlock(memory, block);
          }
        }
      }
    }
  }
  dc.BitBlt(0, 0, client_.width(), client_.height(), off_screen_, 0, 0);
}

void CBusyProgressCtrl::EraseBackground(ui::DrawingContext& dc, const ui::Rect& rect) {
  dc.FillRect(rect, background_);
}

void CBusyProgressCtrl::DrawEmptyBlock(ui::DrawingContext& dc, const ui::Rect& rect) {
  dc.FillRect(rect, empty_);
  dc.FrameRect(rect, empty_border_);
}

void CBusyProgressCtrl::DrawFilledBlock(ui::DrawingContext& dc, const ui::Rect& rect) {
  dc.FillRect(rect, filled_);
  dc.FrameRect(rect, filled_border_);
}

void CBusyProgressCtrl::DrawPartialBlock(ui::DrawingContext& dc, const ui::Rect& rect, int filled_width) {
  DrawEmptyBlock(dc, rect);
  // Inset by one pixel on each side so that the fill leaves the border visible, and capped at the
  // right border. A filled_width of 0 leaves just the empty block.
  const ui::Rect inside{rect.left + 1, rect.top + 1, std::min(rect.left + 1 + filled_width, rect.right - 1),
                        rect.bottom - 1};
  if (inside.width() > 0 && inside.height() > 0) dc.FillRect(inside, filled_);
}
