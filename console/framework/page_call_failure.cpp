/*
 * Shows the fixed failure text in an error box that has no owner window.
 */
#include "console/framework/page_call_failure.h"

#include "console/framework/product.h"
#include "platform/ui/message_box.h"

void ReportPageCallFailure() {
  platform::ui::MessageBox(platform::ui::kNoWindow, kPageCallFailedText, kProductCaption,
                           platform::ui::kMbIconError);
}
