// The main window's numbers: its controls, timers, private messages and
// commands. The worker threads' messages are in core/wire/window_messages.h;
// the ones here are the main dialog's own.
#pragma once

#include <cstdint>

#include "platform/ui/ui_types.h"

// Controls.
inline constexpr int IDC_MAIN_BROWSER = 1240;
inline constexpr int IDC_LIST_CONNECTIONS = 1241;
inline constexpr int IDC_LIST_APP_RULES = 1242;
inline constexpr int IDC_LIST_STATS = 1243;
inline constexpr int IDC_LIST_NET_RULES = 1264;
inline constexpr int IDC_LIST_ALERTS = 1265;
inline constexpr int IDC_LIST_SESSIONS = 1285;
inline constexpr int IDC_BUTTON_INACTIVE = 1000;
inline constexpr int IDC_BUTTON_BLOCK_ALL = 1001;
inline constexpr int IDC_BUTTON_ACTIVE = 1002;
inline constexpr int IDC_STATUS_TEXT = 1003;

// Timers.
inline constexpr std::uintptr_t kTimerAlerts = 100;
inline constexpr std::uintptr_t kTimerUnused = 101;
inline constexpr std::uintptr_t kTimerGraphs = 102;
inline constexpr std::uintptr_t kTimerNews = 103;
inline constexpr std::uintptr_t kTimerTray = 104;
// Once, 2 s after the engine link's start began: a start still waiting
// for the link opens the splash dialog.
inline constexpr std::uintptr_t kTimerSlowStart = 105;
// Once, when the page is complete: a page that has not drawn itself by then
// does not keep the window from being shown.
inline constexpr std::uintptr_t kTimerRevealAnyway = 106;

// Periods in milliseconds.
inline constexpr std::uint32_t kAlertsPeriodHidden = 1000;
inline constexpr std::uint32_t kAlertsPeriodVisible = 15000;
inline constexpr std::uint32_t kAlertsPeriodAtOnce = 2;
inline constexpr std::uint32_t kGraphsPeriod = 60000;
inline constexpr std::uint32_t kNewsFirstDelay = 10;
inline constexpr std::uint32_t kNewsPeriod = 3600000;
inline constexpr std::uint32_t kTrayRetryPeriod = 100;
inline constexpr std::uint32_t kSlowStartDelay = 2000;
inline constexpr std::uint32_t kRevealAnywayDelay = 15000;

// The main dialog's private messages (the shell's icon callback, its own
// start-up report and the splash's).
inline constexpr platform::ui::MessageId WM_TRAY_NOTIFY = platform::ui::kWmUser + 0;
inline constexpr platform::ui::MessageId WM_STARTUP_STATUS = platform::ui::kWmUser + 2;
inline constexpr platform::ui::MessageId WM_NEWS_CHANGED = platform::ui::kWmUser + 10;
inline constexpr platform::ui::MessageId WM_SHOW_MAIN_WINDOW = platform::ui::kWmUser + 21;
// The splash dialog is up.
inline constexpr platform::ui::MessageId WM_SPLASH_READY = platform::ui::kWmUser + 22;

// Icon 100: the console's icon, in the notification area too.
inline constexpr int IDI_MAIN = 100;
inline constexpr char kMainIconResource[] = "res:icons/100.png";

// Commands.
inline constexpr int ID_TRAY_OPEN = 32772;
inline constexpr int ID_SETTINGS = 32773;
inline constexpr int ID_MINIMIZE = 32774;
inline constexpr int ID_SHOW_PROMPT = 32775;
inline constexpr int ID_CONNECTIONS = 32777;
inline constexpr int ID_BANDWIDTH = 32778;
inline constexpr int ID_REPORT_APP_BYTES = 32779;
inline constexpr int ID_REPORT_APP_CONNECTIONS = 32780;
inline constexpr int ID_REPORT_APP_REFUSALS = 32781;
inline constexpr int ID_REPORT_REMOTE_BYTES = 32782;
inline constexpr int ID_REPORT_REMOTE_CONNECTIONS = 32783;
inline constexpr int ID_REPORT_REMOTE_REFUSALS = 32784;
inline constexpr int ID_LEARN_APPLICATION = 32785;
inline constexpr int ID_LEARN_BOOT = 32786;
inline constexpr int ID_CONTINUE_LEARNING = 32787;
inline constexpr int ID_LEARN_PRESET = 32795;
// Menu 101: the first-run configuration, a number the other commands leave free.
inline constexpr int ID_FIRST_RUN = 32799;
inline constexpr int ID_ACTIVE = 32796;
inline constexpr int ID_INACTIVE = 32797;
inline constexpr int ID_BLOCK_ALL = 32798;
inline constexpr int ID_HELP_TOPICS = 32819;
inline constexpr int ID_SECURITY_HIGH = 32822;
inline constexpr int ID_SECURITY_CUSTOM = 32823;
inline constexpr int ID_SECURITY_LOW = 32824;
inline constexpr int ID_ADD_APP_SETTING = 32830;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;

// Menus.
inline constexpr int IDR_TRAY_MENU = 100;
inline constexpr int IDR_MAIN_MENU = 101;
