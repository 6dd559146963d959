#pragma once
// Life of the server process: logging, port, one client, the request loop, teardown.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint16_t kDefaultPort = 6666;
inline constexpr int kMaxArguments = 9;
// "--listen ADDRESS": listen on that IPv4 address only (the demos' servers take 127.0.0.1). Without it the
// server listens on every interface, as a server of a capture network must.
inline constexpr const char* kListenOption = "--listen";
inline constexpr std::size_t kLogFileSizeBytes = 5 * 1024 * 1024;
inline constexpr std::size_t kLogFileCount = 20;
inline constexpr const char* kLogPattern = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] [thread %t] %v";
// How long a line below error level may wait in the log file's buffer.
inline constexpr std::chrono::seconds kLogFlushInterval{1};

// Folder of the server's log files below the application-data folder; empty when that is unknown.
std::filesystem::path serverLogFolder();

// The folders the server stands in (home, application data, log folder, working folder): a client's path may
// name none of them, nor a folder holding one.
std::vector<std::filesystem::path> serverOwnFolders();

// Installs the process logger (colour console + rotating file, flushed every kLogFlushInterval and at once
// from error level on). Never fails; problems go to stderr.
void initLogging(int argc, char** argv);

// The arguments after the program name; throws std::runtime_error when there are more than 9.
std::vector<std::string> collectArguments(int argc, char** argv);

// The listening port from "-p PORT", 6666 when absent or unreadable (logged as the server does).
uint16_t selectPort(int argc, char** argv);

// The address of the first "--listen ADDRESS", read from the whole command line whatever else it holds, so
// that no fault in the other arguments widens where the server listens; the empty text when "--listen" is
// the last argument (no socket binds to it). Nothing when the option is absent: every interface.
std::optional<std::string> selectListenAddress(int argc, char** argv);

// The whole process: 0 after the client disconnected, 1 when no client could be accepted. SIGTERM and SIGINT
// still end it as they would, once the log is flushed.
int runServer(int argc, char** argv);
