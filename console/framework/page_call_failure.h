// The box that tells the user a page function of an HTML dialog failed: the
// page host shows it when a call cannot be made, and CDialog when a page
// reports a failure inside a page function.
#pragma once

// The text every page-call failure shows.
inline constexpr char kPageCallFailedText[] =
    "Failed loading GUI component. Please contact customer support.";

// Shows the failure box (an error box with the product caption).
void ReportPageCallFailure();
