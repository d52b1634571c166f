// CDlgBandwidth: the "Bandwidth" window (template 115), modeless and
// resizable, drawing the computer's traffic history (bandwidth_history.h)
// as four graphs stacked top to bottom: the last day (5-minute averages),
// the last week (30 minutes), the last four weeks (2 hours) and the last
// year (days), incoming bytes per second as green bars, outgoing as a blue
// line. It paints its own client area (bandwidth_graph.h works out what);
// the graphs are drawn again whenever the window is painted, resizing
// included, and never on a timer. The window holds no web view: nothing is
// shown in one, and a web view would cover the painted graphs.
//
// The main dialog keeps one as a member and calls Open() on command 32778
// and on window.external DisplayGraph. UI thread only.
#pragma once

#include "console/framework/dialog.h"

class CDlgBandwidth : public CDialog {
 public:
  enum {
    IDD = 115,
    IDC_FRAME_DAILY = 1204,
    IDC_FRAME_WEEKLY = 1205,
    IDC_FRAME_MONTHLY = 1206,
    IDC_FRAME_YEARLY = 1207,
    IDC_TEXT_UNITS = 1208,
    IDC_TEXT_COLOURS = 1209,
    IDC_TITLE_DAILY = 1210,
    IDC_TITLE_WEEKLY = 1211,
    IDC_TITLE_MONTHLY = 1212,
    IDC_TITLE_YEARLY = 1213,
  };

  CDlgBandwidth();

  // Makes the window when it does not exist, then shows and activates it.
  bool Open();

  // The area of graph `index` (0 daily .. 3 yearly) in client pixels.
  platform::ui::Rect GraphRect(int index) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnSize(int width, int height) override;
  void OnPaint(platform::ui::DrawingContext& dc) override;
  void OnDestroy() override;

 private:
  void Close();

  // Layout measured at initialisation (pixels).
  int left_margin_ = 0;
  int right_margin_ = 0;
  int button_bottom_margin_ = 0;
  int text_bottom_margin_ = 0;
  int title_to_frame_ = 0;
  int frame_to_title_ = 0;
  int fixed_height_ = 0;
  bool ready_ = false;
};
