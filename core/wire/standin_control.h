// The stand-in engines' control socket, shared by the program rlx-engines
// and the tests that drive it.
#pragma once

// <prefix>/run/<kSimControlSocket>: a message-mode socket; each message is
// one command line of sim/README.md, each answer one message of text lines,
// the first of which is "ok" or "error: <reason>".
inline constexpr char kSimControlSocket[] = "rlx-engines.ctl";
