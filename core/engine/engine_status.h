// What the engine link learned of the components outside: the version
// texts the crash report shows and the engine's reset flag that the
// statistics load reads. Written by the link and its event dispatch, read
// anywhere. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "major.minor.build" of the application engine's last EngineHello; "" before.
std::string DriverVersionText();
void SetDriverVersionText(std::string text);

// "major.minor.build" of the agent's version reply; "" before.
std::string AgentVersionText();
void SetAgentVersionText(std::string text);

// Copies both version texts into `driver` and `agent` (each `size` bytes,
// NUL-terminated, cut to fit) without taking a lock or allocating: for the
// crash report, which runs in a signal handler. A text being replaced at
// that moment may come out empty.
void CopyVersionTextsForCrash(char* driver, char* agent, std::size_t size);

// The reset flag of the last EngineHello (0 before any).
std::uint32_t EngineResetFlag();
void SetEngineResetFlag(std::uint32_t flag);

// The three numbers in decimal joined by ".".
std::string VersionText(std::uint32_t major, std::uint32_t minor, std::uint32_t build);
